#include "lsp/text_buffer.h"

#include <algorithm>
#include <cstring>

namespace tarvek::lsp {

std::size_t TextBuffer::offset_of(Position position) const {
    int line = std::max(position.line, 0);
    if (line >= lines_.line_count()) return size();
    std::size_t start = lines_.start(line);
    std::size_t line_end = line + 1 < lines_.line_count() ? lines_.start(line + 1) - 1 : size();
    // The line up to the column at most (four bytes a code unit at most),
    // however long the line.
    std::size_t end = std::min(line_end, start + 4 * static_cast<std::size_t>(std::max(position.character, 0)) + 4);
    std::string text;
    text.reserve(end - start);
    for (std::size_t i = start; i < end; i++) text += at(i);
    return start + utf16_to_byte(text, position.character);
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
    if (viewed_ && gap_ == size() && text.size() <= gap_size_ + (end - begin)) {
        // The text was read whole since the last edit, and the next read
        // comes after this edit, as one keystroke is answered before the
        // next: the bytes after the edit move once, by the change in
        // length (not at all when it keeps the length), where moving the
        // gap to the edit and back would move them twice. A second edit
        // before the next read goes by the gap.
        std::size_t old_size = size();
        std::memmove(bytes_.data() + begin + text.size(), bytes_.data() + end, old_size - end);
        std::memcpy(bytes_.data() + begin, text.data(), text.size());
        gap_ = old_size - (end - begin) + text.size();
        gap_size_ = bytes_.size() - gap_;
        viewed_ = false;
        lines_.replace(begin, end, text, size(), [this](std::size_t offset) { return at(offset); });
        return;
    }
    viewed_ = false;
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
    lines_.replace(begin, end, text, size(), [this](std::size_t offset) { return at(offset); });
}

std::string_view TextBuffer::view() {
    move_gap(size());
    viewed_ = true;
    return std::string_view(bytes_.data(), size());
}

}  // namespace tarvek::lsp
