#include "lsp/text_buffer.h"

#include <algorithm>
#include <cstring>

namespace tarvek::lsp {

std::size_t TextBuffer::next_line_feed(std::size_t from) const {
    if (from < gap_) {
        if (const void* found = std::memchr(bytes_.data() + from, '\n', gap_ - from))
            return static_cast<std::size_t>(static_cast<const char*>(found) - bytes_.data());
        from = gap_;
    }
    std::size_t after = from + gap_size_;
    if (after < bytes_.size())
        if (const void* found = std::memchr(bytes_.data() + after, '\n', bytes_.size() - after))
            return static_cast<std::size_t>(static_cast<const char*>(found) - bytes_.data()) - gap_size_;
    return size();
}

std::size_t TextBuffer::line_start_before(std::size_t before) const {
    while (before > 0) {
        if (at(before - 1) == '\n') return before;
        before--;
    }
    return 0;
}

std::size_t TextBuffer::offset_of(Position position) {
    // Forward from the anchor, or from the start when the line lies before it.
    if (position.line < anchor_line_) {
        // Back from the anchor when the line is nearer to it than to the start.
        if (anchor_line_ - position.line <= position.line) {
            while (anchor_line_ > position.line && anchor_ > 0) {
                anchor_ = line_start_before(anchor_ - 1);
                anchor_line_--;
            }
        } else {
            anchor_line_ = 0;
            anchor_ = 0;
        }
    }
    while (anchor_line_ < position.line) {
        std::size_t feed = next_line_feed(anchor_);
        if (feed == size()) return size();
        anchor_ = feed + 1;
        anchor_line_++;
    }
    // The line up to the column at most (four bytes a code unit at most),
    // however long the line.
    std::size_t end =
        std::min(next_line_feed(anchor_), anchor_ + 4 * static_cast<std::size_t>(std::max(position.character, 0)) + 4);
    std::string line;
    line.reserve(end - anchor_);
    for (std::size_t i = anchor_; i < end; i++) line += at(i);
    return anchor_ + utf16_to_byte(line, position.character);
}

void TextBuffer::move_gap(std::size_t to) {
    if (to < gap_) {
        std::memmove(bytes_.data() + to + gap_size_, bytes_.data() + to, gap_ - to);
    } else if (to > gap_) {
        std::memmove(bytes_.data() + gap_, bytes_.data() + gap_ + gap_size_, to - gap_);
    }
    gap_ = to;
}

void TextBuffer::replace(std::size_t begin, std::size_t end, std::string_view text) {
    begin = std::min(begin, size());
    end = std::clamp(end, begin, size());
    // The anchor stays good while it lies at or before the edit.
    if (anchor_ > begin) {
        anchor_line_ = 0;
        anchor_ = 0;
    }
    move_gap(begin);
    gap_size_ += end - begin;  // the replaced bytes join the gap
    if (text.size() > gap_size_) {
        // A new string with a gap in proportion to the text, so that
        // growing by typing copies the text rarely.
        std::size_t gap = text.size() + size() / 8 + 4096;
        std::string grown;
        grown.reserve(size() + gap);
        grown.append(bytes_, 0, gap_);
        grown.append(gap, '\0');
        grown.append(bytes_, gap_ + gap_size_, std::string::npos);
        bytes_ = std::move(grown);
        gap_size_ = gap;
    }
    std::memcpy(bytes_.data() + gap_, text.data(), text.size());
    gap_ += text.size();
    gap_size_ -= text.size();
}

std::string_view TextBuffer::view() {
    move_gap(size());
    return std::string_view(bytes_.data(), size());
}

}  // namespace tarvek::lsp
