// The tokens of Microchip's dialect where a longer form must win over a
// shorter one: the assignment operators, and the escapes of character
// constants and strings.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "microchip/dialect.h"
#include "pass/run.h"

namespace tarvek {
namespace {

// The tokens of `line` in the hexadecimal radix, each as its text, or as
// #value for a number.
std::vector<std::string> shown_tokens(const std::string& line) {
    Run run;
    run.err_stream = std::tmpfile();
    bool ok = false;
    microchip::Tokens tokens = microchip::tokenize(run, line, 16, ok);
    std::fclose(run.err_stream);
    EXPECT_TRUE(ok) << line;
    std::vector<std::string> out;
    for (const microchip::Token& t : tokens)
        out.push_back(t.kind == microchip::Tok::number ? "#" + std::to_string(t.value) : t.text);
    return out;
}

TEST(MicrochipTokens, LongestOperatorAndEscapes) {
    struct Row {
        const char* line;
        std::vector<std::string> tokens;
    };
    // clang-format off
    const Row rows[] = {
        {"x <<= 2",           {"x", "<<=", "#2"}},
        {"x >>= 2",           {"x", ">>=", "#2"}},
        {"x>=2",              {"x", ">=", "#2"}},
        {"x << 2",            {"x", "<<", "#2"}},
        {"x %= 3",            {"x", "%=", "#3"}},
        {"x &= 3",            {"x", "&=", "#3"}},
        {"x |= 3",            {"x", "|=", "#3"}},
        {"x ^= 3",            {"x", "^=", "#3"}},
        {"x && y",            {"x", "&&", "y"}},
        {"x++",               {"x", "++"}},
        {"movlw '\\x41'",     {"movlw", "#65"}},
        {"movlw '\\x3B' ; c", {"movlw", "#59"}},      // ';' in the constant starts no comment
        {"movlw '\\x7'",      {"movlw", "#7"}},
        {"movlw A'\\x42'",    {"movlw", "#66"}},
        {"movlw '\\n'",       {"movlw", "#10"}},
        {"dt \"a\\x42c\"",    {"dt", "aBc"}},
        {"dt \"\\x4A\\x4b\"", {"dt", "JK"}},
    };
    // clang-format on
    for (const Row& row : rows) EXPECT_EQ(shown_tokens(row.line), row.tokens) << row.line;
}

}  // namespace
}  // namespace tarvek
