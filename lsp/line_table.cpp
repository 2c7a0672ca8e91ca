/*
 * Builds and queries the line starts and long-line list that the header declares. The constructor
 * finds the line feeds once and records each line longer than one piece. After that, start() and
 * line_of() read through the pending shift, and the template replace() keeps both lists in step
 * through move_shift and replace_long_lines. The piece queries count pieces from 0 by adding each
 * long line's running extra_before.
 */
#include "lsp/line_table.h"

#include <cstring>

namespace tarvek::lsp {

LineTable::LineTable(std::string_view text) : size_(text.size()) {
    // An empty text keeps the single start 0. Each line feed found begins a line just after it, so
    // "ab\ncd\n" gives starts 0, 3 and 6, the third line being empty.
    for (const char* at = text.data(); text.size() > 0;) {
        const void* feed = std::memchr(at, '\n', static_cast<std::size_t>(text.data() + text.size() - at));
        if (!feed) break;
        at = static_cast<const char*>(feed) + 1;
        starts_.push_back(static_cast<std::size_t>(at - text.data()));
    }
    shift_from_ = starts_.size();
    std::size_t extra = 0;
    for (int line = 0; line < line_count(); line++) {
        std::size_t bytes;
        if (line + 1 < line_count()) {
            std::size_t feed = starts_[static_cast<std::size_t>(line) + 1] - 1;
            bytes = feed - starts_[static_cast<std::size_t>(line)] + 1;
            // A CR just before the line feed is not counted, since the reader reads CR LF as LF;
            // the last line has no line feed to count.
            if (feed > starts_[static_cast<std::size_t>(line)] && text[feed - 1] == '\r') bytes--;
        } else {
            bytes = size_ - starts_[static_cast<std::size_t>(line)];
        }
        if (bytes <= PIECE_BYTES) continue;
        // A line of 600 bytes takes (600 + 253) / 254 = 3 pieces and adds 2 to the extra pieces of
        // every later long line.
        int pieces = pieces_for(bytes);
        long_lines_.push_back({line, pieces, extra});
        extra += static_cast<std::size_t>(pieces) - 1;
    }
}

int LineTable::line_of(std::size_t offset) const {
    // The last line whose start is at or before the offset.
    int low = 0, high = line_count() - 1;
    while (low < high) {
        // Rounding the middle up lets low move to it without the loop stalling when high is low +
        // 1.
        int middle = low + (high - low + 1) / 2;
        if (start(middle) <= offset)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

void LineTable::move_shift(std::size_t index) {
    index = std::min(index, starts_.size());
    // Moving forward makes the entries passed over absolute by adding the shift; moving back
    // subtracts it again, so start() returns the same offsets either way.
    if (index > shift_from_) {
        for (std::size_t i = shift_from_; i < index; i++) starts_[i] += shift_;
    } else {
        for (std::size_t i = index; i < shift_from_ && i < starts_.size(); i++) starts_[i] -= shift_;
    }
    shift_from_ = index;
}

void LineTable::replace_long_lines(int first, int old_count, int new_count, const std::vector<LongLine>& added) {
    auto by_line = [](const LongLine& l, int line) { return l.line < line; };
    auto from = std::lower_bound(long_lines_.begin(), long_lines_.end(), first, by_line);
    auto to = std::lower_bound(from, long_lines_.end(), first + old_count, by_line);
    std::size_t index = static_cast<std::size_t>(from - long_lines_.begin());
    from = long_lines_.erase(from, to);
    long_lines_.insert(from, added.begin(), added.end());
    // The lines after the edit move by the lines it added or removed, and
    // the extra pieces are summed again from the first entry it touched.
    std::size_t extra =
        index > 0 ? long_lines_[index - 1].extra_before + static_cast<std::size_t>(long_lines_[index - 1].pieces) - 1
                  : 0;
    for (std::size_t i = index; i < long_lines_.size(); i++) {
        // Only the entries past the inserted ones are old lines that come after the edit; the
        // inserted ones already carry their new line numbers.
        if (i >= index + added.size()) long_lines_[i].line += new_count - old_count;
        long_lines_[i].extra_before = extra;
        extra += static_cast<std::size_t>(long_lines_[i].pieces) - 1;
    }
}

std::size_t LineTable::piece_count() const {
    std::size_t extra = long_lines_.empty()
                            ? 0
                            : long_lines_.back().extra_before + static_cast<std::size_t>(long_lines_.back().pieces) - 1;
    bool last_is_empty = size_ == start(line_count() - 1);
    return starts_.size() - (last_is_empty ? 1 : 0) + extra;
}

void LineTable::piece_at(std::size_t index, int& line, std::size_t& offset) const {
    // The last long line whose first piece is at or before the index.
    auto after = std::partition_point(long_lines_.begin(), long_lines_.end(), [&](const LongLine& l) {
        // A long line's first piece is its line plus the extra pieces before it. This value rises
        // along the list, which partition_point requires.
        return static_cast<std::size_t>(l.line) + l.extra_before <= index;
    });
    offset = 0;
    if (after == long_lines_.begin()) {
        line = static_cast<int>(index);
        return;
    }
    const LongLine& l = *(after - 1);
    std::size_t first = static_cast<std::size_t>(l.line) + l.extra_before;
    if (index < first + static_cast<std::size_t>(l.pieces)) {
        line = l.line;
        offset = (index - first) * PIECE_BYTES;
    } else {
        line = static_cast<int>(index - l.extra_before - static_cast<std::size_t>(l.pieces) + 1);
    }
}

std::size_t LineTable::first_piece(int line) const {
    auto after = std::lower_bound(long_lines_.begin(), long_lines_.end(), line,
                                  [](const LongLine& l, int at) { return l.line < at; });
    if (after == long_lines_.begin()) return static_cast<std::size_t>(line);
    const LongLine& l = *(after - 1);
    // A long line at `line` itself adds nothing before its own first piece; only the extra pieces
    // of those before it count.
    return static_cast<std::size_t>(line) + l.extra_before + static_cast<std::size_t>(l.pieces) - 1;
}

int LineTable::pieces_of(int line) const {
    auto found = std::lower_bound(long_lines_.begin(), long_lines_.end(), line,
                                  [](const LongLine& l, int at) { return l.line < at; });
    if (found != long_lines_.end() && found->line == line) return found->pieces;
    return line + 1 == line_count() && size_ == start(line) ? 0 : 1;
}

}  // namespace tarvek::lsp
