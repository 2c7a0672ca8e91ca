// The spelling distance behind "Unknown instruction": which words are one
// edit from a statement word, and what each pseudo-instruction turns into.
#include <string>

#include <gtest/gtest.h>

#include "assembler/instruction_words.h"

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

}  // namespace
}  // namespace tarvek
