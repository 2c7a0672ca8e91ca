// The table of lines a document keeps through its edits against the table
// found in its text afresh, and the positions a map answers from it
// against a plain model of the reader's pieces; then the source index of a
// document edited many times against that of the same text opened anew.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codegen/devices.h"
#include "lsp/analysis.h"
#include "lsp/documents.h"
#include "lsp/line_table.h"
#include "lsp/text_buffer.h"
#include "lsp/text_map.h"

namespace tarvek::lsp {
namespace {

// A linear congruential step that wraps modulo 2^32 through unsigned overflow. It returns bits 8
// and up, reduced modulo n, so n must not be zero. The same seed always replays the same edits.
struct Random {
    std::uint32_t state;
    std::uint32_t operator()(std::uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    }
};

// The reader's pieces, the slow way: each line with its line feed (CR LF
// counting as LF) in pieces of 254 bytes; a last line without a line feed
// makes pieces only when it has bytes.
struct ModelPiece {
    // The zero-based index into model_lines.
    int line;
    // The byte offset in the line where this piece starts: 0, 254, 508, and so on.
    std::size_t offset;
};

// Splits on LF only and leaves any CR in the line. There is always one more line than line feeds:
// "" gives one empty line, and "a\n" gives "a" and "".
std::vector<std::string> model_lines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

std::vector<ModelPiece> model_pieces(const std::string& text) {
    std::vector<std::string> lines = model_lines(text);
    std::vector<ModelPiece> pieces;
    for (std::size_t l = 0; l < lines.size(); l++) {
        // A trailing CR is dropped only before a line feed. A lone CR at the very end, or one
        // inside a line, counts as a byte.
        bool feed = l + 1 < lines.size();
        std::size_t content = lines[l].size();
        if (feed && content > 0 && lines[l].back() == '\r') content--;
        // The feed counts as one byte. For example, 254 'y' plus LF gives 255 bytes and pieces at
        // 0 and 254; 253 bytes plus CR LF gives 254 bytes and a single piece. A last line of zero
        // bytes gives none.
        for (std::size_t offset = 0; offset < content + (feed ? 1 : 0); offset += 254)
            pieces.push_back({static_cast<int>(l), offset});
    }
    return pieces;
}

// The kept table is checked line by line against one rebuilt from the text, then piece by piece
// against the model. A failed ASSERT here returns only from this helper.
void expect_same_table(const LineTable& kept, const LineTable& fresh, const std::string& text, int step) {
    ASSERT_EQ(kept.line_count(), fresh.line_count()) << step;
    for (int l = 0; l < fresh.line_count(); l++) {
        ASSERT_EQ(kept.start(l), fresh.start(l)) << step << " line " << l;
        ASSERT_EQ(kept.pieces_of(l), fresh.pieces_of(l)) << step << " line " << l;
        ASSERT_EQ(kept.first_piece(l), fresh.first_piece(l)) << step << " line " << l;
    }
    std::vector<ModelPiece> pieces = model_pieces(text);
    ASSERT_EQ(kept.piece_count(), pieces.size()) << step;
    for (std::size_t i = 0; i < pieces.size(); i++) {
        int line;
        std::size_t offset;
        kept.piece_at(i, line, offset);
        ASSERT_EQ(line, pieces[i].line) << step << " piece " << i;
        ASSERT_EQ(offset, pieces[i].offset) << step << " piece " << i;
    }
}

// Random edits of every kind a client sends: typing, line feeds (LF and
// CR LF) inserted and deleted, lines joined, long lines made and cut,
// pastes of many lines, and now and then the whole text replaced.
TEST(LineTable, EditsAgreeWithTheTableOfTheTextAnew) {
    const std::string long_line(600, 'w');
    // There are eight entries, indexed by next(8). They include an empty insertion, a lone CR, and
    // both bytes of a two-byte UTF-8 character.
    const char* const texts[] = {"", "x", "\n", "\r\n", "\r", "two\nlines\n", "\xc3\xa9", "a\nb\nc\nd\ne\n"};
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        Random next{seed};
        std::string model;
        for (int i = 0; i < 200; i++) {
            model += "line " + std::to_string(i);
            if (i % 37 == 5) model += long_line.substr(0, 200 + 50 * (i % 5));
            model += i % 11 == 3 ? "\r\n" : "\n";
        }
        TextBuffer buffer(model);
        for (int step = 0; step < 1500; step++) {
            // One time in ten, begin is anywhere in the text. Otherwise it is up to 7 bytes past
            // the start of a line from 70 to 129, with that line clamped to the last line because
            // edits can shrink the text. Either way begin can land between CR and LF or inside a
            // UTF-8 sequence.
            std::size_t begin =
                next(10) == 0 ? next(static_cast<std::uint32_t>(model.size() + 1))
                              : std::min(model.size(), buffer.lines().start(std::min(buffer.lines().line_count() - 1,
                                                                                     static_cast<int>(next(60)) + 70)) +
                                                           next(8));
            // One time in three, up to 299 bytes are removed, otherwise 0 to 2. The end is clamped
            // to the text's size.
            std::size_t end = std::min(model.size(), begin + (next(3) == 0 ? next(300) : next(3)));
            // Now and then a long line, or one whose CR decides whether it
            // makes one piece or two.
            std::string inserted = next(20) == 0   ? long_line.substr(0, next(600))
                                   : next(20) == 0 ? long_line.substr(0, 252 + next(4)) + "\r\n"
                                                   : texts[next(8)];
            // About one step in 200 replaces the whole text.
            if (next(200) == 0) {
                begin = 0;
                end = model.size();
            }
            buffer.replace(begin, end, inserted);
            // The model takes the same edit. std::string::replace wants a count, hence end -
            // begin.
            model.replace(begin, end - begin, inserted);
            // Checking every seventh step and each of steps 1491 to 1499 ensures the final state
            // is always compared.
            if (step % 7 == 0 || step > 1490) {
                ASSERT_EQ(buffer.view(), model) << step;
                expect_same_table(buffer.lines(), LineTable(model), model, step);
                // Needed because the helper's ASSERTs return only from the helper.
                if (testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

// The map's answers, from a document's kept table, against the model of
// the pieces: every assembler line and column and every editor position.
TEST(TextMap, AnswersFromAKeptTableAgreeWithThePieces) {
    // The lines are: one ending in CR LF; one of exactly 254 bytes, whose LF becomes a piece of
    // its own; one of 700 bytes plus CR LF, giving pieces at 0, 254 and 508; one starting with a
    // two-byte é; and "end" with no feed.
    std::string model = "first\r\n" + std::string(254, 'y') + "\n" + std::string(700, 'z') + "\r\n\xc3\xa9 x\nend";
    auto buffer = std::make_shared<TextBuffer>("");
    // The text is built by edits rather than given whole, so the map reads a table kept through
    // replace.
    buffer->replace(0, 0, model.substr(0, 40));
    buffer->replace(40, 40, model.substr(40));
    // After this line feed, "end" has a feed and the new empty last line makes no piece.
    buffer->replace(model.size(), model.size(), "\n");
    model += "\n";
    TextMap map(buffer, buffer->view(), &buffer->lines());
    std::vector<std::string> lines = model_lines(model);
    std::vector<ModelPiece> pieces = model_pieces(model);
    ASSERT_EQ(map.line_count(), static_cast<int>(lines.size()));
    // A line without its CR, except the last line, which has no feed to strip.
    auto content = [&](int l) {
        std::string s = lines[static_cast<std::size_t>(l)];
        if (static_cast<std::size_t>(l) + 1 < lines.size() && !s.empty() && s.back() == '\r') s.pop_back();
        return s;
    };
    for (int l = 0; l < map.line_count(); l++) EXPECT_EQ(map.line(l), content(l)) << l;
    // Goes two assembler lines past the last piece. Those lines are expected to answer as the last
    // piece p.
    for (std::size_t i = 0; i < pieces.size() + 2; i++) {
        auto assembler_line = static_cast<std::int32_t>(i + 1);
        std::size_t p = std::min(i, pieces.size() - 1);
        EXPECT_EQ(map.editor_line(assembler_line), pieces[p].line) << i;
        std::string text = content(pieces[p].line);
        std::size_t begin, end;
        map.piece(assembler_line, begin, end);
        // Begin and end are clamped to the content. The feed-only piece of the 254-byte line has
        // begin = end = 254.
        EXPECT_EQ(begin, std::min(pieces[p].offset, text.size())) << i;
        bool more = p + 1 < pieces.size() && pieces[p + 1].line == pieces[p].line;
        EXPECT_EQ(end, std::min(more ? pieces[p + 1].offset : text.size(), text.size())) << i;
        // A column of 400 passes the end of any piece, so the position clamps to the end of the
        // line's content.
        for (std::int32_t column : {0, 3, 253, 400}) {
            Position at = map.to_editor(assembler_line, column);
            if (i >= pieces.size()) {
                EXPECT_EQ(at.line, map.line_count() - 1);
                continue;
            }
            // The byte is the piece's offset plus the column, clamped to the content, and the
            // character is the UTF-16 length before it. For example, column 3 on "é x" is byte 3,
            // which is "é " and so 2 units.
            std::size_t byte = std::min(pieces[i].offset + static_cast<std::size_t>(column), text.size());
            EXPECT_EQ(at.line, pieces[i].line) << i << ":" << column;
            EXPECT_EQ(at.character, utf16_length(std::string_view(text).substr(0, byte))) << i << ":" << column;
        }
    }
    // Character 900 on the 700-byte line is converted to a byte, which lands in the piece at 508.
    for (int l = 0; l < map.line_count(); l++)
        for (int character : {0, 1, 253, 254, 300, 699, 900}) {
            std::int32_t line, column;
            map.to_assembler(Position{l, character}, line, column);
            std::size_t byte = utf16_to_byte(content(l), character);
            std::size_t piece = pieces.size();
            for (std::size_t i = 0; i < pieces.size(); i++)
                if (pieces[i].line == l && pieces[i].offset <= byte) piece = i;
            if (piece == pieces.size()) {
                EXPECT_EQ(line, 0) << l << ":" << character;
                continue;
            }
            EXPECT_EQ(line, static_cast<std::int32_t>(piece + 1)) << l << ":" << character;
            EXPECT_EQ(column, static_cast<std::int32_t>(byte - pieces[piece].offset)) << l << ":" << character;
        }
}

// A document edited keystroke by keystroke and analysed after each: its
// index and its map agree with those of the same text opened anew.
TEST(SourceIndex, AnEditedDocumentIndexesAsTheSameTextOpenedAnew) {
    const char* const path = "/mem/edit.asm";
    // The first seven lines set up a device, an origin, a macro, an equ and a set.
    std::string text =
        "        device  pic16f877a\n"
        "        org     0\n"
        "bump    macro\n"
        "        incf    counter, F\n"
        "        endm\n"
        "counter equ     0x20\n"
        "step    set     0\n";
    // Each of the 30 blocks adds a label, a macro use, a set redefinition, a local block with an =
    // label, and a forward goto.
    for (int n = 0; n < 30; n++)
        text += "loop" + std::to_string(n) +
                "   movlw   1\n"
                "        bump\n"
                "step    set     step + 1\n"
                "        local\n"
                "=inner  decfsz  counter, F\n"
                "        goto    =inner\n"
                "        endlocal\n"
                "        goto    later\n";
    text += "later   goto    loop0\n        end\n";
    DocumentStore edited;
    edited.open(path, path_to_uri(path), text, 1);
    AnalysisSettings settings;
    const char* const retyped[] = {"movlw   2", "goto    loop3", "local", "endlocal", "bump", "later", "step    set 9"};
    Random next{7};
    for (int version = 2; version < 60; version++) {
        // Retype the end of a line after its label column.
        std::vector<std::string> lines = model_lines(text);
        // The line is chosen from 7 up to lines.size() - 3. That never touches the seven setup
        // lines, the end line or the empty line after the final feed, but it can reach the "later"
        // line.
        int line = 7 + static_cast<int>(next(static_cast<std::uint32_t>(lines.size() - 9)));
        std::string old = lines[static_cast<std::size_t>(line)];
        // The first 8 bytes, the label column, are kept. For example, "loop3   movlw   1" becomes
        // "loop3   local".
        std::string now = old.substr(0, std::min<std::size_t>(8, old.size())) + retyped[next(7)];
        TextChange change;
        change.whole = false;
        change.start = {line, 0};
        // The text is all ASCII, so the byte length equals the UTF-16 character count.
        change.end = {line, static_cast<int>(old.size())};
        change.text = now;
        // Versions rise by one with each change, starting after the open at 1.
        ASSERT_TRUE(edited.change(path, change, version));
        // The line's start is read from the edited document's own table and used to apply the same
        // edit to the plain string.
        std::size_t at = edited.find(path)->text->lines().start(line);
        text.replace(at, old.size(), now);

        auto analysis = analyze_document(path, edited, settings);
        DocumentStore fresh;
        // The fresh store opens the same text at version 1 each time.
        fresh.open(path, path_to_uri(path), text, 1);
        auto anew = analyze_document(path, fresh, settings);
        const SourceIndex& a = analysis->index;
        const SourceIndex& b = anew->index;
        // Definitions are compared in order and field by field. Asserting the size first keeps the
        // indexing in range.
        ASSERT_EQ(a.definitions.size(), b.definitions.size()) << version;
        for (std::size_t i = 0; i < a.definitions.size(); i++) {
            const Definition& x = a.definitions[i];
            const Definition& y = b.definitions[i];
            EXPECT_EQ(x.name, y.name);
            EXPECT_EQ(x.kind, y.kind);
            EXPECT_EQ(x.span.line, y.span.line);
            EXPECT_EQ(x.span.column, y.span.column);
            EXPECT_EQ(x.value, y.value);
            EXPECT_EQ(x.entity, y.entity);
            EXPECT_EQ(x.block, y.block);
        }
        ASSERT_EQ(a.uses.size(), b.uses.size()) << version;
        for (std::size_t i = 0; i < a.uses.size(); i++) {
            EXPECT_EQ(a.uses[i].span.line, b.uses[i].span.line);
            EXPECT_EQ(a.uses[i].entity, b.uses[i].entity);
            EXPECT_EQ(a.uses[i].definition, b.uses[i].definition);
        }
        ASSERT_EQ(a.blocks.size(), b.blocks.size()) << version;
        for (std::size_t i = 0; i < a.blocks.size(); i++) {
            EXPECT_EQ(a.blocks[i].first_line, b.blocks[i].first_line);
            EXPECT_EQ(a.blocks[i].last_line, b.blocks[i].last_line);
            EXPECT_EQ(a.blocks[i].parent, b.blocks[i].parent);
        }
        const TextMap* map = analysis->map(path);
        const TextMap* map_anew = anew->map(path);
        ASSERT_TRUE(map && map_anew);
        ASSERT_EQ(map->line_count(), map_anew->line_count());
        for (int l = 0; l < map->line_count(); l++) ASSERT_EQ(map->line(l), map_anew->line(l)) << version;
        // Each later version edits this same text, so the test stops at the first version with any
        // failure.
        if (testing::Test::HasFailure()) return;
    }
}

}  // namespace
}  // namespace tarvek::lsp
