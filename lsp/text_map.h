// Positions in a text, between the assembler's view and the editor's.
// The assembler counts lines as its reader delivers them: a line longer
// than its line buffer arrives in several pieces, each counted as a line,
// and columns are bytes within a piece. The Language Server Protocol counts
// lines split at line feeds and columns in UTF-16 code units.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/line_table.h"

namespace tarvek::lsp {

struct Position {
    int line = 0;       // from 0
    int character = 0;  // UTF-16 code units from the start of the line
};

// UTF-16 code units in the UTF-8 bytes `text` (a byte that starts no
// valid sequence counts as one unit, as its replacement character would).
int utf16_length(std::string_view text);
// The byte offset in `line` of the code unit `character` (clamped to the
// line; a position inside a surrogate pair or a sequence goes to its start).
std::size_t utf16_to_byte(std::string_view line, int character);

class TextMap {
public:
    explicit TextMap(std::shared_ptr<const std::string> text) : TextMap(text, *text) {}
    // `text` stays as it is while `owner`, which holds it, is kept, and so
    // do its `lines` when given (an open document's, kept through its
    // edits); without them the map finds the lines itself.
    TextMap(std::shared_ptr<const void> owner, std::string_view text, const LineTable* lines = nullptr);

    int line_count() const { return lines_->line_count(); }
    // The line's text without its line end (LF or CR LF).
    std::string_view line(int index) const;

    // The editor position of byte `column` of the assembler's line
    // `assembler_line` (from 1); positions past the text are clamped.
    Position to_editor(std::int32_t assembler_line, std::int32_t column) const;
    // The assembler line and byte column of an editor position.
    void to_assembler(Position position, std::int32_t& assembler_line, std::int32_t& column) const;
    // The editor line of an assembler line.
    int editor_line(std::int32_t assembler_line) const;
    // The bytes of the piece the assembler reads as `assembler_line`,
    // within its editor line: [begin, end).
    void piece(std::int32_t assembler_line, std::size_t& begin, std::size_t& end) const;

    std::string_view text() const { return text_; }

private:
    std::shared_ptr<const void> owner_;
    std::string_view text_;
    std::unique_ptr<const LineTable> own_lines_;  // when none were given
    const LineTable* lines_;
};

}  // namespace tarvek::lsp
