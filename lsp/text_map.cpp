#include "lsp/text_map.h"

#include <algorithm>
#include <cstring>

namespace tarvek::lsp {

namespace {

// Bytes in the reader's line buffer, as input/reader.cpp fills it.
constexpr std::size_t PIECE_BYTES = 254;

// The length of the UTF-8 sequence at `p` (1 for an invalid byte) and the
// code units it makes.
std::size_t sequence(std::string_view text, std::size_t p, int& units) {
    auto c = static_cast<unsigned char>(text[p]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    units = 1;
    if (n == 0 || p + n > text.size()) return 1;
    for (std::size_t i = 1; i < n; i++)
        if ((static_cast<unsigned char>(text[p + i]) >> 6) != 2) return 1;
    if (n == 4) units = 2;
    return n;
}

}  // namespace

int utf16_length(std::string_view text) {
    int total = 0;
    for (std::size_t p = 0; p < text.size();) {
        int units;
        p += sequence(text, p, units);
        total += units;
    }
    return total;
}

std::size_t utf16_to_byte(std::string_view line, int character) {
    int at = 0;
    std::size_t p = 0;
    while (p < line.size()) {
        int units;
        std::size_t n = sequence(line, p, units);
        if (at + units > character) break;
        at += units;
        p += n;
    }
    return p;
}

TextMap::TextMap(std::shared_ptr<const void> owner, std::string_view text) : owner_(std::move(owner)), text_(text) {
    std::string_view t = text_;
    line_starts_.push_back(0);
    for (const char* at = t.data(); !t.empty();) {
        const void* feed = std::memchr(at, '\n', static_cast<std::size_t>(t.data() + t.size() - at));
        if (!feed) break;
        at = static_cast<const char*>(feed) + 1;
        line_starts_.push_back(static_cast<std::size_t>(at - t.data()));
    }
    pieces_.reserve(line_starts_.size());
    // The reader's pieces: a line with its line feed (CR LF reads as LF)
    // in pieces of at most PIECE_BYTES; a last line without a line feed
    // makes pieces only when it has bytes.
    for (int l = 0; l < line_count(); l++) {
        std::size_t content = line(l).size();
        bool has_feed = static_cast<std::size_t>(l + 1) < line_starts_.size();
        std::size_t total = content + (has_feed ? 1 : 0);
        for (std::size_t offset = 0; offset < total; offset += PIECE_BYTES) pieces_.push_back({l, offset});
    }
}

std::string_view TextMap::line(int index) const {
    if (index < 0 || index >= line_count()) return {};
    std::size_t begin = line_starts_[static_cast<std::size_t>(index)];
    std::size_t end = static_cast<std::size_t>(index + 1) < line_starts_.size()
                          ? line_starts_[static_cast<std::size_t>(index + 1)] - 1
                          : text_.size();
    std::string_view view(text_.data() + begin, end - begin);
    if (!view.empty() && view.back() == '\r' && static_cast<std::size_t>(index + 1) < line_starts_.size())
        view.remove_suffix(1);
    return view;
}

int TextMap::editor_line(std::int32_t assembler_line) const {
    if (assembler_line < 1 || pieces_.empty()) return 0;
    std::size_t i = std::min(static_cast<std::size_t>(assembler_line - 1), pieces_.size() - 1);
    return pieces_[i].line;
}

void TextMap::piece(std::int32_t assembler_line, std::size_t& begin, std::size_t& end) const {
    begin = end = 0;
    if (assembler_line < 1 || pieces_.empty()) return;
    std::size_t i = static_cast<std::size_t>(assembler_line - 1);
    if (i >= pieces_.size()) i = pieces_.size() - 1;
    std::string_view text = line(pieces_[i].line);
    begin = std::min(pieces_[i].offset, text.size());
    end = (i + 1 < pieces_.size() && pieces_[i + 1].line == pieces_[i].line) ? pieces_[i + 1].offset : text.size();
    end = std::min(end, text.size());
}

Position TextMap::to_editor(std::int32_t assembler_line, std::int32_t column) const {
    Position position;
    if (assembler_line < 1 || pieces_.empty()) return position;
    std::size_t i = static_cast<std::size_t>(assembler_line - 1);
    if (i >= pieces_.size()) {
        // Past the text (the end of input): the end of the last line.
        position.line = line_count() - 1;
        position.character = utf16_length(line(position.line));
        return position;
    }
    std::string_view text = line(pieces_[i].line);
    std::size_t byte = std::min(pieces_[i].offset + static_cast<std::size_t>(std::max(column, 0)), text.size());
    position.line = pieces_[i].line;
    position.character = utf16_length(text.substr(0, byte));
    return position;
}

void TextMap::to_assembler(Position position, std::int32_t& assembler_line, std::int32_t& column) const {
    assembler_line = 0;
    column = 0;
    if (position.line < 0 || position.line >= line_count()) return;
    std::size_t byte = utf16_to_byte(line(position.line), position.character);
    // The first piece of the line, then the one that holds the byte.
    auto first = std::lower_bound(pieces_.begin(), pieces_.end(), position.line,
                                  [](const Piece& p, int l) { return p.line < l; });
    if (first == pieces_.end() || first->line != position.line) return;
    auto piece = first;
    while (piece + 1 != pieces_.end() && (piece + 1)->line == position.line && (piece + 1)->offset <= byte) ++piece;
    assembler_line = static_cast<std::int32_t>(piece - pieces_.begin()) + 1;
    column = static_cast<std::int32_t>(byte - piece->offset);
}

}  // namespace tarvek::lsp
