// An open document's text, edited in place: a gap buffer. The text lies in
// one string with a gap at the place of the last edit, so a run of edits
// near each other (typing) moves only the bytes between them, never the
// whole document. Reading the text whole moves the gap to the end, once
// after a run of edits; the analysis that reads it costs as much anyway.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "lsp/line_table.h"
#include "lsp/text_map.h"

namespace tarvek::lsp {

class TextBuffer {
public:
    explicit TextBuffer(std::string text) : bytes_(std::move(text)), gap_(bytes_.size()), lines_(bytes_) {}

    std::size_t size() const { return bytes_.size() - gap_size_; }

    // The byte offset of an editor position: its line (the end of the text
    // past the last line) and the UTF-16 column within it (clamped to it).
    std::size_t offset_of(Position position) const;

    // Replaces the bytes [begin, end) (clamped to the text) with `text`.
    void replace(std::size_t begin, std::size_t end, std::string_view text);

    // The whole text, contiguous. Valid until the next replace.
    std::string_view view();
    // Its lines, as they are after the last replace.
    const LineTable& lines() const { return lines_; }

private:
    char at(std::size_t offset) const { return offset < gap_ ? bytes_[offset] : bytes_[offset + gap_size_]; }
    void move_gap(std::size_t to);

    std::string bytes_;    // text before the gap, the gap, text after it
    std::size_t gap_ = 0;  // where the gap starts
    std::size_t gap_size_ = 0;
    bool viewed_ = false;  // read whole since the last edit
    LineTable lines_;
};

}  // namespace tarvek::lsp
