// The lines that give a source in Microchip's dialect away, and the one
// note a run of tarvek's syntax gives when such a line fails.
#include <string>

#include <gtest/gtest.h>

#include "assembler/microchip_lines.h"
#include "test_support.h"

namespace tarvek {
namespace {

TEST(MicrochipLines, StatementWordsOfTheDialect) {
    struct Row {
        const char* line;
        bool dialect;
    };
    // clang-format off
    const Row rows[] = {
        {"\tlist p=16f628a ; the processor\n", true},
        {"LIST P=16F628A\n",                   true},   // column 0: no label
        {"\tLIST\tR = DEC\n",                  true},
        {"\tlist\n",                           false},  // no option: could be a macro of the program
        {"#include <p16f628a.inc>\n",          true},
        {"\t# include \"p16f84.inc\"\n",       true},
        {"#define LED PORTB,0\n",              true},
        {"#ifdef DEBUG\n",                     true},
        {"#undefine LED\n",                    true},
        {"#pragma once\n",                     false},
        {"#\n",                                false},
        {"\tinclude <p16f84.inc>\n",           true},
        {"\tinclude p16f84.inc\n",             true},
        {"\tinclude \"regs.inc\"\n",           false},  // tarvek's own INCLUDE
        {"\t__CONFIG _WDT_OFF & _XT_OSC\n",    true},
        {"__config 0x3FF1\n",                  true},
        {"\t__IDLOCS 0x1234\n",                true},
        {"\tcblock 0x20\n",                    true},
        {"\tENDC\n",                           true},
        {"\tprocessor 16f84a\n",               true},
        {"\tradix dec\n",                      true},
        {"\terrorlevel -302\n",                true},
        {"\tbankisel table\n",                 true},
        {"\tpageselw table\n",                 true},
        {"\tmessg \"hello\"\n",                true},
        {"start\tcblock 0x20\n",               true},   // after a label in column 0
        {"start: __config 0x3FF1\n",           true},
        {"  start: cblock 0x20\n",             false},  // an indented word is the statement word
        {"\tmovf count,w\n",                   false},
        {"; __CONFIG in a comment\n",          false},
        {"\tdevice pic16f84\n",                false},
        {"processor equ 5\n",                  true},   // looked at only when the line has failed
        {"",                                   false},
    };
    // clang-format on
    for (const Row& row : rows) EXPECT_EQ(is_microchip_line(row.line), row.dialect) << row.line;
}

// The same source fails in both syntaxes (the include file does not
// exist); only the run of tarvek's syntax suggests the other.
TEST(MicrochipLines, NoHintInARunOfTheDialect) {
    const std::string source = "#include <no_such_header.inc>\n";
    test::Assembly tarvek_run = test::assemble_text(source, {"-pic16f84"});
    EXPECT_EQ(tarvek_run.status, 1);
    EXPECT_NE(tarvek_run.messages.find(MICROCHIP_SYNTAX_HINT), std::string::npos) << tarvek_run.messages;
    test::Assembly microchip_run = test::assemble_text(source, {"-pic16f84", "--syntax=microchip"});
    EXPECT_EQ(microchip_run.status, 1);
    EXPECT_EQ(microchip_run.messages.find(MICROCHIP_SYNTAX_HINT), std::string::npos) << microchip_run.messages;
    EXPECT_EQ(microchip_run.messages.find("Note:"), std::string::npos) << microchip_run.messages;
}

}  // namespace
}  // namespace tarvek
