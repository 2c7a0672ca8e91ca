// Expressions, one source per row: `v equ <expression>` on a 16F84, between
// an optional setup and teardown, followed by `after equ 7`. A value row
// reads v's value from its listing entry and expects no message; a message
// row expects exactly that one error, and the next line to be assembled as
// usual.
#include <cstdint>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace tarvek {
namespace {

struct Row {
    std::string expression;
    std::int32_t value = 0;
    const char* message = nullptr;  // the expected error, or none for a value
    const char* setup = "";
    const char* teardown = "";
};

Row V(std::string expression, std::int32_t value, const char* setup = "", const char* teardown = "") {
    return {std::move(expression), value, nullptr, setup, teardown};
}
Row E(std::string expression, const char* message, const char* setup = "", const char* teardown = "") {
    return {std::move(expression), 0, message, setup, teardown};
}

const char* const MACRO = "mac     macro\n        endm\n";
const char* const FORWARD = "        org 0\n        goto later\n";  // later is SK_UNDEFINED
const char* const DEFINE_LATER = "later   nop\n";
const char* const LATER_AT_3 = "        org 3\nlater   nop\n";
const char* const LOCAL_T = "        local\n=t      equ 4\n";
const char* const ENDLOCAL = "        endlocal\n";
const char* const X_AND_V = "x       equ 3\ny       set 4\n";

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// The listing entry of the `v equ` line: "NNNN  XXXXXXXX  v equ ...".
bool listed_value(const std::string& listing, std::int32_t& value) {
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > 16 && line.compare(16, 6, "v  equ") == 0 &&
            line.find_first_not_of("0123456789ABCDEF", 6) == 14) {
            value = static_cast<std::int32_t>(std::stoul(line.substr(6, 8), nullptr, 16));
            return true;
        }
    }
    return false;
}

TEST(Expression, ValuesAndMessages) {
    // clang-format off
    const Row rows[] = {
        // Precedence: & binds like *, | ^ << >> like +; all left-associative.
        V("2 + 3 * 4", 14),               V("(2 + 3) * 4", 20),
        V("-2 * 3", -6),                  V("~0", -1),
        V("1 | 2 & 3", 3),                V("6 & 3 + 1", 3),
        V("1 + 1 << 2", 8),               V("6 ^ 3 | 8", 13),
        V("10 - 4 - 3", 3),               V("100 / 10 / 5", 2),
        V("7 & 3 * 2", 6),                V("2 * 3 % 4", 2),
        // Comparisons: signed, -1 or 0, chained from the left.
        V("3 == 3", -1),                  V("3 != 3", 0),
        V("3 <> 4", -1),                  V("-1 < 0", -1),
        V("2 =< 2", -1),                  V("2 <= 1", 0),
        V("3 => 4", 0),                   V("3 >= 3", -1),
        V("4 > 3", -1),                   V("1 < 2 < 3", -1),
        V("3 > 2 > 1", 0),                V("1 + 1 == 2", -1),
        V("(1 == 1) & (2 == 2)", -1),     V("~(1 == 2)", -1),
        // One unary prefix, on a primary only.
        V("5 * -3", -15),                 V("5 - -3", 8),
        V("-(-5)", 5),                    E("~-(5)", "Expression syntax error"),
        E("--5", "Expression syntax error"),
        E("-~5", "Expression syntax error"),
        E("~~5", "Expression syntax error"),
        E("+5", "Expression syntax error"),
        // Shifts use the low 5 bits of the count; >> propagates the sign.
        V("1 << 33", 2),                  V("5 >> 32", 5),
        V("1 << 31", INT32_MIN),          V("-8 >> 1", -4),
        V("-1 >> 31", -1),                V("0x40000000 >> -1", 0),
        // Truncating division, remainder with the dividend's sign, wrap-around.
        V("-7 / 2", -3),                  V("-7 % 2", -1),
        V("7 % -2", 1),                   V("7 / -2", -3),
        V("2147483647 + 1", INT32_MIN),   V("65536 * 65536", 0),
        V("-2147483648 - 1", INT32_MAX),  V("-2147483648 / -1", INT32_MIN),
        V("-2147483648 % -1", 0),         V("0x7fffffff * 2", -2),
        E("1 / 0", "Division by zero"),   E("1 % (2 - 2)", "Division by zero"),
        // Bit masks: bit numbers without separators, each 0 to 31.
        V("[0 1 7]", 0x83),               V("[31]", INT32_MIN),
        V("[]", 0),                       V("[0 3 7]", 0x89),
        V("[1+1 2]", 4),                  V("[0] | [4]", 0x11),
        E("[32]", "bit number out of range"),
        E("[-1]", "bit number out of range"),
        E("[0,1]", "Expression syntax error"),
        E("[0 1", "Expression syntax error"),
        // Parentheses and operands that cannot start an expression.
        V("((7))", 7),                    V("'A' + 1", 66),
        E("(1", "')' expected"),          E("1 +", "Expression syntax error"),
        E("", "Expression syntax error"), E("\"s\"", "Expression syntax error"),
        E("1 2", "Extraneous characters after a valid source line"),
        // The location counter: the current address of the ORG mode.
        E("$", "ORG value not set"),      E(".", "ORG value not set"),
        E("1 + $", "ORG value not set"),
        V("$", 0x10, "        org 0x10\n"),
        V("$ + 1", 0x12, "        org 0x10\n        nop\n"),
        V(".", 8, "        org 5,reg\n        ds 3\n"),
        V("$", 3, "        org 2,edata\n        edata 1\n"),
        // Names: global and local, macros, names only referenced so far.
        V("x + 1", 4, X_AND_V),           V("y", 4, X_AND_V),
        V("lbl", 0x20, "        org 0x20\nlbl\n"),
        E("nothing", "Undefined symbol 'nothing'"),
        E("1 + later", "Undefined symbol 'later'", FORWARD, DEFINE_LATER),
        E("mac", "Invalid usage of macro name 'mac'", MACRO),
        E("1 + mac", "Invalid usage of macro name 'mac'", MACRO),
        E("=t", "Local symbol outside a LOCAL block"),
        V("=t * 2", 8, LOCAL_T, ENDLOCAL),
        E("=u", "Undefined symbol '=u'", LOCAL_T, ENDLOCAL),
        E("t", "Undefined symbol 't'", LOCAL_T, ENDLOCAL),
        E("=x", "Undefined symbol '=x'", "x       equ 1\n        local\n", ENDLOCAL),
        // defined
        V("defined(x)", 0),               V("defined(x)", -1, X_AND_V),
        V("defined(y)", -1, X_AND_V),     V("defined(lbl)", -1, "        org 0\nlbl\n"),
        V("defined(mac)", 0, MACRO),      V("defined(later)", 0, FORWARD, DEFINE_LATER),
        V("defined(=t)", -1, LOCAL_T, ENDLOCAL),
        V("defined(=x)", 0, "x       equ 1\n        local\n", ENDLOCAL),
        V("DEFINED(x) + 1", 0, X_AND_V),
        E("defined x", "'(' expected"),   E("defined(3)", "Symbol expected"),
        E("defined()", "Symbol expected"),
        E("defined(x", "')' expected"),   E("defined(=t)", "Local symbol outside a LOCAL block"),
        // streq
        V("streq(\"abc\", \"abc\")", -1), V("streq(\"abc\", \"ABC\")", 0),
        V("streq(\"\", \"\")", -1),       V("streq(\"ab\", \"abc\")", 0),
        E("streq \"a\"", "'(' expected"),
        E("streq(a, \"a\")", "Quoted string expected"),
        E("streq(\"a\" \"b\")", "',' expected"),
        E("streq(\"a\", b)", "Quoted string expected"),
        E("streq(\"a\", \"b\"", "')' expected"),
        // isstr
        V("isstr(\"x\")", -1),            V("isstr(name)", 0),
        V("isstr(1+2)", 0),               V("isstr()", 0),
        V("isstr(\"\")", -1),
        E("isstr(\"a\" \"b\")", "')' expected"),
        E("isstr", "'(' expected"),       E("isstr(1, 2)", "')' expected"),
        E("isstr(1", "')' expected"),
        V("isstr(,)", 0),                 V("isstr(, 5)", 0),               V("isstr(,\"a\")", 0),
        E("isstr((1))", "Extraneous characters after a valid source line"),
        // chrval
        V("chrval(\"AB\", 1)", 66),       V("chrval(\"AB\", 0) + 1", 66),
        V("chrval(\"AB\", 2)", -1),       V("chrval(\"AB\", -1)", -1),
        V("chrval(\"\", 0)", -1),         V("chrval(\"\xff\", 0)", 255),
        E("chrval", "'(' expected"),      E("chrval(1, 1)", "Quoted string expected"),
        E("chrval(\"AB\" 1)", "',' expected"),
        E("chrval(\"AB\", 1", "')' expected"),
        E("chrval(\"AB\", nothing)", "Undefined symbol 'nothing'"),
        E("chrval(\"AB\", )", "Expression syntax error"),
        // high and low: bits 8 to 15 and 0 to 7, in any letter case, as
        // functions only while no symbol or macro of that spelling exists.
        V("high(0x1234)", 0x12),          V("low(0x1234)", 0x34),
        V("HIGH (0x12345)", 0x23),        V("Low(-1) + 1", 256),
        V("high(-1)", 255),               V("2 * high(0x300) + 1", 7),
        V("high(low(0x1234) << 8)", 0x34),
        V("low(later)", 3, LATER_AT_3),
        E("high(nothing)", "Undefined symbol 'nothing'"),
        E("low(later)", "Undefined symbol 'later'", FORWARD, DEFINE_LATER),
        E("high(5", "')' expected"),      E("high()", "Expression syntax error"),
        V("high", 3, "high    equ 3\n"),
        E("high(2)", "Extraneous characters after a valid source line", "high    equ 3\n"),
        V("high(0x1234)", 0x12, "HIGH    equ 3\n"),
        E("low(2)", "Invalid usage of macro name 'low'", "low     macro\n        endm\n"),
        V("high(0x1234)", 0x12, "        org 0\n        goto high\n", "high    nop\n"),
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE("v equ " + row.expression + "   after: " + row.setup);
        std::string source = std::string(row.setup) + "v  equ " + row.expression + "\nafter   equ 7\n" + row.teardown;
        test::Assembly a = test::assemble_text(source, {"-pic16f84", "-l"});
        ASSERT_EQ(a.status, row.message ? 1 : 0) << a.messages;
        // The line after the expression is assembled normally.
        EXPECT_NE(a.listing.find("00000007  after   equ 7\n"), std::string::npos) << a.listing;
        if (row.message) {
            EXPECT_EQ(count_of(a.messages, "Error: "), 1u) << a.messages;
            EXPECT_NE(a.messages.find(std::string("Error: ") + row.message + "\n"), std::string::npos) << a.messages;
            EXPECT_NE(a.messages.find("1 error found\n"), std::string::npos) << a.messages;
        } else {
            EXPECT_EQ(count_of(a.messages, "Error: "), 0u) << a.messages;
            std::int32_t value = 0;
            ASSERT_TRUE(listed_value(a.listing, value)) << a.listing;
            EXPECT_EQ(value, row.value);
        }
    }
}

// An invalid character is never consumed by the tokenizer, so skipping the
// argument of isstr must stop at it rather than ask for tokens forever.
TEST(Expression, IsstrStopsAtAnInvalidCharacter) {
    test::Assembly a = test::assemble_text("v  equ isstr(1 @ 2)\nafter   equ 7\n", {"-pic16f84", "-l"});
    ASSERT_EQ(a.status, 1) << a.messages;
    EXPECT_NE(a.messages.find("Error: Invalid token\n"), std::string::npos) << a.messages;
    EXPECT_NE(a.messages.find("Error: ')' expected\n"), std::string::npos) << a.messages;
    EXPECT_NE(a.messages.find("2 errors found\n"), std::string::npos) << a.messages;
    EXPECT_NE(a.listing.find("00000007  after   equ 7\n"), std::string::npos) << a.listing;
}

}  // namespace
}  // namespace tarvek
