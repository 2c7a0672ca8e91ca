// Positions between the assembler's lines and byte columns and the
// protocol's lines and UTF-16 columns.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lsp/text_map.h"

namespace tarvek::lsp {
namespace {

TEST(Utf16, CountsCodeUnitsOfUtf8) {
    struct Case {
        std::string text;
        int units;
    } cases[] = {
        {"", 0},
        {"movlw 1", 7},
        {"; \xc3\xa9t\xc3\xa9", 5},  // é: two bytes, one unit
        {"; \xe2\x82\xac", 3},       // €: three bytes, one unit
        {"; \xf0\x9f\x98\x80", 4},   // an emoji: four bytes, a surrogate pair
        {"\xff\xfe", 2},             // invalid bytes: one unit each
        {"\xe2\x82", 2},             // a sequence cut short
    };
    for (const Case& c : cases) EXPECT_EQ(utf16_length(c.text), c.units) << c.text;
}

TEST(Utf16, ByteOfCodeUnit) {
    const std::string line =
        "a\xc3\xa9"
        "b\xf0\x9f\x98\x80"
        "c";  // a é b 😀 c
    struct Case {
        int character;
        std::size_t byte;
    } cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 4}, {5, 8}, {6, 9}, {99, 9}};
    for (const Case& c : cases) EXPECT_EQ(utf16_to_byte(line, c.character), c.byte) << c.character;
}

TEST(TextMap, AssemblerLinesAndEditorLines) {
    // A line over 254 bytes arrives in pieces, each counted as a line by
    // the assembler; CR LF reads as LF.
    std::string long_line(300, 'x');
    auto text = std::make_shared<const std::string>("one\r\n" + long_line + "\n\xc3\xa9 two\nlast");
    TextMap map(text);
    EXPECT_EQ(map.line_count(), 4);
    EXPECT_EQ(map.line(0), "one");
    struct Case {
        std::int32_t assembler_line, column;
        int line, character;
    } cases[] = {
        {1, 0, 0, 0}, {1, 3, 0, 3}, {2, 0, 1, 0}, {2, 253, 1, 253}, {3, 0, 1, 254}, {3, 46, 1, 300},
        {4, 0, 2, 0}, {4, 3, 2, 2}, {5, 2, 3, 2}, {6, 0, 3, 4},     {1, 99, 0, 3},
    };
    for (const Case& c : cases) {
        Position p = map.to_editor(c.assembler_line, c.column);
        EXPECT_EQ(p.line, c.line) << c.assembler_line << ":" << c.column;
        EXPECT_EQ(p.character, c.character) << c.assembler_line << ":" << c.column;
    }
    // And back, for positions inside the text.
    for (const Case& c : cases) {
        if (c.assembler_line > 5 || c.column == 99 || (c.assembler_line == 3 && c.column == 46)) continue;
        std::int32_t line, column;
        map.to_assembler(Position{c.line, c.character}, line, column);
        EXPECT_EQ(line, c.assembler_line) << c.line << ":" << c.character;
        EXPECT_EQ(column, c.column) << c.line << ":" << c.character;
    }
    EXPECT_EQ(map.editor_line(3), 1);
}

TEST(TextMap, LongLineEndingExactlyAtAPiece) {
    // 254 bytes and the line feed: the line feed alone is a piece of its own.
    auto text = std::make_shared<const std::string>(std::string(254, 'y') + "\nnext\n");
    TextMap map(text);
    EXPECT_EQ(map.editor_line(1), 0);
    EXPECT_EQ(map.editor_line(2), 0);
    EXPECT_EQ(map.editor_line(3), 1);
}

}  // namespace
}  // namespace tarvek::lsp
