/*
 * Converts between file: URIs and local paths, and keeps the text of open documents by path.
 * Client edits are applied either as whole replacements or as range replacements on a buffer that
 * is first copied while an analysis still shares it.
 */
#include "lsp/documents.h"

#include <filesystem>

namespace tarvek::lsp {

namespace {

// Gives the value of one hex digit of either case, or -1 for any other byte, so the decoder can
// tell a real escape from a stray percent sign.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> uri_to_path(const std::string& uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
    std::string rest = uri.substr(scheme.size());
    // file://host/path: only the local host (empty or "localhost").
    std::size_t slash = rest.find('/');
    if (slash == std::string::npos) return std::nullopt;
    std::string host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    std::string path;
    for (std::size_t i = slash; i < rest.size(); i++) {
        // A '%' followed by two hex digits decodes to one byte; for example "%20" gives 2*16+0 =
        // 32, a space. A '%' without two digits after it is kept as written.
        if (rest[i] == '%' && i + 2 < rest.size() && hex_value(rest[i + 1]) >= 0 && hex_value(rest[i + 2]) >= 0) {
            path += static_cast<char>(hex_value(rest[i + 1]) * 16 + hex_value(rest[i + 2]));
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            break;
        } else {
            path += rest[i];
        }
    }
    // A path holding a NUL byte, which only a %00 escape can produce, gives no path at all.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return std::filesystem::path(path).lexically_normal().string();
}

std::string path_to_uri(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (char ch : path) {
        auto c = static_cast<unsigned char>(ch);
        // Unreserved characters and '/' pass through unchanged; every other byte, including each
        // byte of a UTF-8 sequence, becomes %XX in uppercase hex.
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            uri += ch;
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

void DocumentStore::open(const std::string& path, const std::string& uri, std::string text, int version) {
    documents_[path] = Document{uri, std::make_shared<TextBuffer>(std::move(text)), version};
}

bool DocumentStore::change(const std::string& path, const TextChange& change, int version) {
    auto found = documents_.find(path);
    if (found == documents_.end()) return false;
    Document& document = found->second;
    if (change.whole) {
        document.text = std::make_shared<TextBuffer>(change.text);
    } else {
        // Copy on write: an analysis still holding this buffer keeps reading the old text, and the
        // edit goes to a fresh copy.
        if (document.text.use_count() > 1) document.text = std::make_shared<TextBuffer>(*document.text);
        TextBuffer& text = *document.text;
        // Both ends are mapped before the replace; a reversed range is clamped so that it inserts
        // at start and removes nothing.
        std::size_t end = text.offset_of(change.end);
        std::size_t begin = text.offset_of(change.start);
        text.replace(begin, std::max(begin, end), change.text);
    }
    document.version = version;
    return true;
}

const Document* DocumentStore::find(const std::string& path) const {
    auto found = documents_.find(path);
    return found == documents_.end() ? nullptr : &found->second;
}

}  // namespace tarvek::lsp
