// The letter-case helpers every part of tarvek folds case with: ASCII
// letters only, every other byte as it is.
#include <gtest/gtest.h>

#include <string>

#include "input/text.h"

namespace tarvek {
namespace {

TEST(Text, LowerAndUpperFoldAsciiLettersOnly) {
    struct Row {
        std::string text, lowered, uppered;
    };
    const Row rows[] = {
        {"", "", ""},
        {"PIC16F84a", "pic16f84a", "PIC16F84A"},
        {"rfPIC12F675F", "rfpic12f675f", "RFPIC12F675F"},
        {"_a.Z@[`{09", "_a.z@[`{09", "_A.Z@[`{09"},                       // the bytes beside the letters stay
        {"\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9", "\xC3\x89T\xC3\xA9"},  // UTF-8 bytes stay
        {std::string("A\0b", 3), std::string("a\0b", 3), std::string("A\0B", 3)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(lower(row.text), row.lowered);
        EXPECT_EQ(upper(row.text), row.uppered);
    }
    for (int c = 0; c < 256; c++) {
        char ch = static_cast<char>(c);
        bool capital = c >= 'A' && c <= 'Z', small = c >= 'a' && c <= 'z';
        EXPECT_EQ(to_lower_ascii(ch), capital ? static_cast<char>(c + 32) : ch) << c;
        EXPECT_EQ(to_upper_ascii(ch), small ? static_cast<char>(c - 32) : ch) << c;
    }
}

TEST(Text, ComparisonsIgnoreTheCaseOfLettersOnly) {
    struct Row {
        const char* a;
        const char* b;
        bool equal, starts;  // equals_ignoring_case(a, b), starts_with_ignoring_case(a, b)
    };
    const Row rows[] = {
        {"PAGESEL", "pagesel", true, true},
        {"PageSel", "pagesel", true, true},
        {"pagesel", "pagese", false, true},
        {"pagese", "pagesel", false, false},
        {"Pic16F84", "PIC", false, true},
        {"P", "PIC", false, false},
        {"", "", true, true},
        {"abc", "", false, true},
        {"[", "{", false, false},  // '[' is 'Z' + 1, '{' is 'z' + 1: no letters
        {"@", "`", false, false},
        {"\xC9", "\xE9", false, false},  // Latin-1 E acute, both cases: not ASCII
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " / " + row.b);
        EXPECT_EQ(equals_ignoring_case(row.a, row.b), row.equal);
        EXPECT_EQ(starts_with_ignoring_case(row.a, row.b), row.starts);
    }
}

}  // namespace
}  // namespace tarvek
