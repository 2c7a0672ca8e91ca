// An open document's text, edited in place: a gap buffer. The text lies in
// one string with a gap at the place of the last edit, so a run of edits
// near each other (typing) moves only the bytes between them, never the
// whole document. Reading the text whole moves the gap to the end, once
// after a run of edits; the analysis that reads it costs as much anyway.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "lsp/text_map.h"

namespace tarvek::lsp {

class TextBuffer {
public:
    explicit TextBuffer(std::string text) : bytes_(std::move(text)), gap_(bytes_.size()) {}

    std::size_t size() const { return bytes_.size() - gap_size_; }

    // The byte offset of an editor position: its line (the end of the text
    // past the last line) and the UTF-16 column within it (clamped to it).
    // Lines are found from the last one looked up, so a position near the
    // last edit costs little however long the text.
    std::size_t offset_of(Position position);

    // Replaces the bytes [begin, end) (clamped to the text) with `text`.
    void replace(std::size_t begin, std::size_t end, std::string_view text);

    // The whole text, contiguous. Valid until the next replace.
    std::string_view view();

private:
    char at(std::size_t offset) const { return offset < gap_ ? bytes_[offset] : bytes_[offset + gap_size_]; }
    // The offset of the first line feed at or after `from`; size() if none.
    std::size_t next_line_feed(std::size_t from) const;
    // The offset just after the last line feed before `before`; 0 if none.
    std::size_t line_start_before(std::size_t before) const;
    void move_gap(std::size_t to);

    std::string bytes_;    // text before the gap, the gap, text after it
    std::size_t gap_ = 0;  // where the gap starts
    std::size_t gap_size_ = 0;
    int anchor_line_ = 0;     // a line whose start is known...
    std::size_t anchor_ = 0;  // ...and that start
};

}  // namespace tarvek::lsp
