/*
 * Converts between the assembler's positions (piece lines from 1, byte columns) and the editor's
 * (lines from 0, UTF-16 columns). It does this through a LineTable that knows where each editor
 * line starts and which pieces split it. One UTF-8 decoder serves both directions, so the lengths
 * and byte offsets agree. The table is either borrowed from the caller or built here from the
 * text, which `owner_` keeps alive.
 */
#include "lsp/text_map.h"

#include <algorithm>
#include <cstring>

namespace tarvek::lsp {

namespace {

// The length of the UTF-8 sequence at `p` (1 for an invalid byte) and the
// code units it makes.
std::size_t sequence(std::string_view text, std::size_t p, int& units) {
    auto c = static_cast<unsigned char>(text[p]);
    // The lead byte gives the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
    // four; any other byte, a stray continuation byte included, gives 0.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    units = 1;
    // A sequence cut off by the end of the text, or broken by a byte that is no 10xxxxxx
    // continuation, falls back to one byte of one unit.
    if (n == 0 || p + n > text.size()) return 1;
    for (std::size_t i = 1; i < n; i++)
        if ((static_cast<unsigned char>(text[p + i]) >> 6) != 2) return 1;
    // Only four-byte sequences lie beyond the Basic Multilingual Plane and take a surrogate pair.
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
        // Stops before a character that would pass the column: with character 1 on a line that
        // starts with a four-byte sequence, 0 + 2 > 1, so p stays 0, the start of the pair.
        if (at + units > character) break;
        at += units;
        p += n;
    }
    return p;
}

TextMap::TextMap(std::shared_ptr<const void> owner, std::string_view text, const LineTable* lines)
    : owner_(std::move(owner)), text_(text) {
    if (!lines) own_lines_ = std::make_unique<const LineTable>(text);
    lines_ = lines ? lines : own_lines_.get();
}

std::string_view TextMap::line(int index) const {
    if (index < 0 || index >= line_count()) return {};
    std::size_t begin = lines_->start(index);
    bool has_feed = index + 1 < line_count();
    // start(index + 1) - 1 is the line feed that ends this line; the last line runs to the end of
    // the text.
    std::size_t end = has_feed ? lines_->start(index + 1) - 1 : text_.size();
    std::string_view view(text_.data() + begin, end - begin);
    // A CR is dropped only before a line feed; a CR ending the last line stays.
    if (!view.empty() && view.back() == '\r' && has_feed) view.remove_suffix(1);
    return view;
}

int TextMap::editor_line(std::int32_t assembler_line) const {
    std::size_t count = lines_->piece_count();
    if (assembler_line < 1 || count == 0) return 0;
    int line;
    std::size_t offset;
    // An assembler line past the last piece maps to the editor line of the last piece.
    lines_->piece_at(std::min(static_cast<std::size_t>(assembler_line - 1), count - 1), line, offset);
    return line;
}

void TextMap::piece(std::int32_t assembler_line, std::size_t& begin, std::size_t& end) const {
    begin = end = 0;
    std::size_t count = lines_->piece_count();
    if (assembler_line < 1 || count == 0) return;
    std::size_t i = std::min(static_cast<std::size_t>(assembler_line - 1), count - 1);
    int line;
    std::size_t offset;
    lines_->piece_at(i, line, offset);
    std::string_view text = this->line(line);
    begin = std::min(offset, text.size());
    end = text.size();
    if (i + 1 < count) {
        int next_line;
        std::size_t next_offset;
        lines_->piece_at(i + 1, next_line, next_offset);
        // The piece ends where the next begins only when both lie on the same editor line;
        // otherwise it runs to the end of its line.
        if (next_line == line) end = next_offset;
    }
    end = std::min(end, text.size());
}

Position TextMap::to_editor(std::int32_t assembler_line, std::int32_t column) const {
    Position position;
    std::size_t count = lines_->piece_count();
    if (assembler_line < 1 || count == 0) return position;
    std::size_t i = static_cast<std::size_t>(assembler_line - 1);
    if (i >= count) {
        // Past the text (the end of input): the end of the last line.
        position.line = line_count() - 1;
        position.character = utf16_length(line(position.line));
        return position;
    }
    int line;
    std::size_t offset;
    lines_->piece_at(i, line, offset);
    std::string_view text = this->line(line);
    std::size_t byte = std::min(offset + static_cast<std::size_t>(std::max(column, 0)), text.size());
    position.line = line;
    position.character = utf16_length(text.substr(0, byte));
    return position;
}

void TextMap::to_assembler(Position position, std::int32_t& assembler_line, std::int32_t& column) const {
    assembler_line = 0;
    column = 0;
    if (position.line < 0 || position.line >= line_count()) return;
    std::size_t byte = utf16_to_byte(line(position.line), position.character);
    // The piece of the line that holds the byte.
    int pieces = lines_->pieces_of(position.line);
    if (pieces == 0) return;
    // The byte picks its piece by division, and the last piece takes any remainder. For example,
    // byte 2 * PIECE_BYTES + 5 on a line of two pieces gives within = 1 and column PIECE_BYTES +
    // 5.
    std::size_t within = std::min(byte / PIECE_BYTES, static_cast<std::size_t>(pieces) - 1);
    assembler_line = static_cast<std::int32_t>(lines_->first_piece(position.line) + within) + 1;
    column = static_cast<std::int32_t>(byte - within * PIECE_BYTES);
}

}  // namespace tarvek::lsp
