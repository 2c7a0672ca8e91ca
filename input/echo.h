// User input echoed in a message: a name or word as the user wrote it, cut
// to a length a message can show. Tokens are at most 255 bytes and pass
// whole; a command-line argument, a file name or an editor's setting may
// be megabytes long and is cut, with "..." to show that it was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvek {

constexpr std::size_t MAX_ECHO_BYTES = 256;

// `text` when it has at most MAX_ECHO_BYTES bytes; else its start, not
// cutting a UTF-8 sequence in two, and "...", MAX_ECHO_BYTES bytes at most.
inline std::string echo(std::string_view text) {
    if (text.size() <= MAX_ECHO_BYTES) return std::string(text);
    std::size_t keep = MAX_ECHO_BYTES - 3;
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) keep--;
    std::string shown;
    shown.reserve(keep + 3);
    shown.append(text.data(), keep).append(3, '.');
    return shown;
}

}  // namespace tarvek
