// Where the lines of a text start, kept through edits: the editor's lines
// (split at line feeds) and the assembler's (each line read in pieces of
// at most PIECE_BYTES, its line feed included). An edit updates the lines
// it touches; the starts of the lines after it move by one shift that is
// carried out lazily, only over the lines between one edit and the next,
// so that typing into a document of any length costs about the same.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tarvek::lsp {

// Bytes in the reader's line buffer, as input/reader.cpp fills it.
constexpr std::size_t PIECE_BYTES = 254;

class LineTable {
public:
    LineTable() = default;  // the one line of an empty text
    explicit LineTable(std::string_view text);

    int line_count() const { return static_cast<int>(starts_.size()); }
    // The offset of the first byte of `line`, in [0, line_count()).
    std::size_t start(int line) const {
        auto i = static_cast<std::size_t>(line);
        return i >= shift_from_ ? starts_[i] + shift_ : starts_[i];
    }
    // The line that holds byte `offset` (offsets past the text: the last line).
    int line_of(std::size_t offset) const;

    // Follows an edit: the bytes [begin, end) of the text were replaced by
    // `inserted`; the text is now `size` bytes long and `byte_at(offset)`
    // reads it.
    template <typename ByteAt>
    void replace(std::size_t begin, std::size_t end, std::string_view inserted, std::size_t size, ByteAt byte_at);

    // The assembler's lines, from 0 here: how many there are, where the
    // piece `index` (below piece_count()) starts, and the pieces of an
    // editor line (none for an empty last line: it has no line feed).
    std::size_t piece_count() const;
    void piece_at(std::size_t index, int& line, std::size_t& offset) const;
    std::size_t first_piece(int line) const;
    int pieces_of(int line) const;

private:
    // A line read in more than one piece, with the pieces more than one
    // per line of all such lines before it.
    struct LongLine {
        int line;
        int pieces;
        std::size_t extra_before;
    };
    // Lines up to this many bytes (line feed included) are one piece.
    static int pieces_for(std::size_t bytes) { return static_cast<int>((bytes + PIECE_BYTES - 1) / PIECE_BYTES); }

    // Moves the start of the pending shift to line `index`.
    void move_shift(std::size_t index);
    // After lines [first, first + old_count) were replaced by
    // [first, first + new_count), of which `added` are long.
    void replace_long_lines(int first, int old_count, int new_count, const std::vector<LongLine>& added);

    std::vector<std::size_t> starts_{0};  // of each line, less shift_ from shift_from_ on
    std::size_t shift_from_ = 1;          // the first line the shift applies to
    std::size_t shift_ = 0;               // added modulo 2^N: a negative shift wraps
    std::size_t size_ = 0;                // of the text
    std::vector<LongLine> long_lines_;    // by line
};

template <typename ByteAt>
void LineTable::replace(std::size_t begin, std::size_t end, std::string_view inserted, std::size_t size,
                        ByteAt byte_at) {
    int first = line_of(begin);
    int last = line_of(end);
    // The lines that started in [begin + 1, end] are gone; each line feed
    // inserted starts one. The lines after the edit move with its bytes.
    move_shift(static_cast<std::size_t>(first) + 1);
    std::vector<std::size_t> added;
    for (std::size_t i = 0; i < inserted.size(); i++)
        if (inserted[i] == '\n') added.push_back(begin + i + 1);
    auto at = starts_.begin() + first + 1;
    std::size_t removed = static_cast<std::size_t>(last - first);
    std::size_t common = std::min(removed, added.size());
    std::copy(added.begin(), added.begin() + static_cast<std::ptrdiff_t>(common), at);
    at += static_cast<std::ptrdiff_t>(common);
    if (removed > common)
        starts_.erase(at, at + static_cast<std::ptrdiff_t>(removed - common));
    else
        starts_.insert(at, added.begin() + static_cast<std::ptrdiff_t>(common), added.end());
    shift_from_ = static_cast<std::size_t>(first) + 1 + added.size();
    shift_ += inserted.size() - (end - begin);
    size_ = size;

    // The pieces of the lines the edit made: their line feed counts, a CR
    // before it does not (the reader reads CR LF as LF).
    std::vector<LongLine> long_added;
    int count = line_count();
    for (int line = first; line <= first + static_cast<int>(added.size()); line++) {
        std::size_t bytes;
        if (line + 1 < count) {
            std::size_t feed = start(line + 1) - 1;
            bytes = feed - start(line) + 1;
            if (feed > start(line) && byte_at(feed - 1) == '\r') bytes--;
        } else {
            bytes = size_ - start(line);
        }
        if (int pieces = pieces_for(bytes); pieces > 1) long_added.push_back({line, pieces, 0});
    }
    replace_long_lines(first, last - first + 1, static_cast<int>(added.size()) + 1, long_added);
}

}  // namespace tarvek::lsp
