// The spelling distance behind "Unknown instruction": which words are one
// edit from a statement word, and what each pseudo-instruction turns into.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assembler/instruction_words.h"
#include "pass/run.h"
#include "test_support.h"

namespace tarvek {
namespace {

TEST(InstructionWords, OneEditApart) {
    struct Row {
        const char* a;
        const char* b;
        bool near;
    };
    // clang-format off
    const Row rows[] = {
        {"retrun", "return", true},   // neighbours swapped
        {"clrwtd", "clrwdt", true},   // at the end
        {"ertrun", "return", false},  // two swaps
        {"nopp",   "nop",    true},   // a letter more
        {"nnop",   "nop",    true},   // at the start
        {"gto",    "goto",   true},   // a letter less
        {"gt",     "goto",   false},  // two letters less
        {"oto",    "goto",   true},   // the first letter less
        {"movlx",  "movlw",  true},   // a letter changed
        {"xovlx",  "movlw",  false},  // two changed
        {"nop",    "nop",    false},  // the same word is no misspelling
        {"rtuern", "return", false},  // three letters turned round
        {"ab",     "ba",     true},
        {"a",      "if",     false},
        {"i",      "if",     true},
        {"",       "if",     false},
    };
    // clang-format on
    for (const Row& row : rows) {
        EXPECT_EQ(one_edit_apart(row.a, row.b), row.near) << row.a << " / " << row.b;
        EXPECT_EQ(one_edit_apart(row.b, row.a), row.near) << row.b << " / " << row.a;
    }
}

TEST(InstructionWords, NearStatementWords) {
    struct Row {
        const char* word;
        const char* near;
    };
    // clang-format off
    const Row rows[] = {
        {"retrun",   "return"},
        {"Retrun",   "return"},            // mixed case: lower case
        {"RETRUN",   "RETURN"},            // all upper case: upper case
        {"clrwd",    "clrw or clrwdt"},
        {"movfw",    "movlw, movf or movwf"},
        {"edn",      "end"},               // directives after the mnemonics
        {"endfi",    "endif"},
        {"incldue",  "include"},
        {"bankse",   "banksel"},
        {"defned",   ""},                  // functions begin no statement
        {"banana",   ""},
        {"loop",     ""},
        {"return",   ""},                  // (a keyword never reaches here)
    };
    // clang-format on
    for (const Row& row : rows) EXPECT_EQ(near_instruction_words(row.word), row.near) << row.word;
}

TEST(InstructionWords, PseudoInstructions) {
    struct Row {
        const char* word;
        const char* replacement;  // null: no pseudo-instruction
        bool takes_operands;
    };
    // clang-format off
    const Row rows[] = {
        {"skpz",  "btfss STATUS, Z",           false},
        {"SKPNZ", "btfsc STATUS, Z",           false},
        {"skpc",  "btfss STATUS, C",           false},
        {"skpnc", "btfsc STATUS, C",           false},
        {"clrc",  "bcf STATUS, C",             false},
        {"setc",  "bsf STATUS, C",             false},
        {"movfw", "movf f, W",                 true},
        {"tstf",  "movf f, F",                 true},
        {"bz",    "btfsc STATUS, Z then goto", true},
        {"bnz",   "btfss STATUS, Z then goto", true},
        {"bc",    "btfsc STATUS, C then goto", true},
        {"bnc",   "btfss STATUS, C then goto", true},
        {"lcall", "pagesel then call",         true},
        {"lgoto", "pagesel then goto",         true},
        {"movf",  nullptr,                     false},
        {"skp",   nullptr,                     false},
    };
    // clang-format on
    for (const Row& row : rows) {
        const PseudoInstruction* p = find_pseudo_instruction(row.word);
        if (!row.replacement) {
            EXPECT_EQ(p, nullptr) << row.word;
            continue;
        }
        ASSERT_NE(p, nullptr) << row.word;
        EXPECT_STREQ(p->replacement, row.replacement) << row.word;
        EXPECT_EQ(p->takes_operands, row.takes_operands) << row.word;
    }
}

struct Kept final : DiagnosticSink {
    std::vector<Diagnostic> records;
    void report(const Diagnostic& d) override { records.push_back(d); }
};

// A misspelt instruction is found after the last line, but its record has
// the word's own line as place and context, and the word's columns (not in
// a macro expansion, whose line is not the file's); a near word named
// further down keeps the warning of a label, at its line.
TEST(InstructionWords, LateMessagesHaveTheWordsPlace) {
    const std::string source =
        "        device pic16f84\n"  // 1
        "m       macro\n"
        "        nopp\n"
        "        endm\n"
        "        org 0\n"  // 5
        "  retrun ; oops\n"
        "        m\n"  // 7: the macro's nopp
        "        gto\n"
        "        goto gto\n";
    tarvek::Run run;
    Kept kept;
    run.sink = &kept;
    test::Assembly a;
    test::assemble_into(run, a, source, {});
    EXPECT_EQ(a.status, 1);
    EXPECT_FALSE(a.hex_written);
    struct Expected {
        const char* text;
        std::int32_t line;
        const char* macro;
        std::int32_t column, end_column;
        const char* source_line;
    };
    const Expected expected[] = {
        {"Unknown instruction 'retrun' (did you mean return?)", 6, "", 2, 8, "  retrun ; oops\n"},
        {"Unknown instruction 'nopp' (did you mean nop?)", 7, "m", 0, 0, "        nopp\n"},
        {"Label not in the beginning of a line", 8, "", 8, 11, "        gto\n"},
    };
    ASSERT_EQ(kept.records.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); i++) {
        const Diagnostic& d = kept.records[i];
        SCOPED_TRACE(d.text);
        EXPECT_EQ(d.text, expected[i].text);
        EXPECT_EQ(d.file, "t.asm");
        EXPECT_EQ(d.line, expected[i].line);
        EXPECT_EQ(d.macro, expected[i].macro);
        EXPECT_EQ(d.column, expected[i].column);
        EXPECT_EQ(d.end_column, expected[i].end_column);
        EXPECT_TRUE(d.has_context);
        EXPECT_EQ(d.context_line, expected[i].line);
        EXPECT_EQ(d.source_line, expected[i].source_line);
    }
}

}  // namespace
}  // namespace tarvek
