// The checks that follow the code: where they must stay silent (what is
// not known, devices of one page or bank, registers every bank has) and
// where they must speak. One row per program; the expected text is every
// warning line.
#include <gtest/gtest.h>

#include <sstream>

#include "test_support.h"

namespace tarvek {
namespace {

struct Row {
    const char* what;
    const char* options;  // one option, or ""
    const char* source;
    const char* warnings;
};

const Row rows[] = {
    {"one page: a GOTO far away is not checked", "-pic16f84a",
     "        org 0\n        bsf 0x0A, 3\n        goto 0x300\n", ""},
    {"PCLATH from W of unknown value: silent by default", "-pic16f877a",
     "        org 0\n        movf 0x20, 0\n        movwf 0x0A\n        call 0x800\n        goto $\n", ""},
    {"MOVLW then MOVWF PCLATH selects page 1", "-pic16f877a",
     "        org 0\n        movlw 0x08\n        movwf 0x0A\n        call 0x800\n        goto $\n"
     "        org 0x800\n        return\n",
     "Warning: GOTO to 0x3 (page 0) with page 1 selected (page bits set at t.asm:3)\n"},
    {"an INDF write forgets the bits", "-pic16f877a",
     "        org 0\n        movlw 0x08\n        movwf 0x0A\n        clrf 0\n        call 0x800\n", ""},
    {"INCF PCLATH forgets them", "-pic16f877a",
     "        org 0\n        incf 0x0A, 1\n        call 0x800\n", ""},
    {"a skip's both ways meet: RP0 not known", "-pic16f877a",
     "        org 0\n        btfss 0x20, 0\n        bsf 3, 5\n        clrf 0x86\n        clrf 0x06\n", ""},
    {"both ways agree: RP0 known", "-pic16f877a",
     "        org 0\n        bsf 3, 5\n        btfss 0x20, 0\n        nop\n        clrf 0x06\n",
     "Warning: Register 0x20 (bank 0) accessed with bank 1 selected (bank bits set at t.asm:2)\n"
     "Warning: Register 0x6 (bank 0) accessed with bank 1 selected (bank bits set at t.asm:2)\n"},
    {"registers of every bank and shared RAM never warn", "-pic16f877a",
     "        org 0\n        bsf 3, 5\n        clrf 0x0B\n        clrf 0x0A\n        clrf 0x70\n        clrf 0xF0\n"
     "        bsf 3, 6\n        clrf 0x1F0\n        clrf 0x7F\n        clrf 0x103\n", ""},
    {"an interrupt routine starts with nothing known", "-pic16f877a",
     "        org 0\n        goto $\n        org 4\n        clrf 0x86\n        call 0x800\n        retfie\n", ""},
    {"code that runs into address 4 is no interrupt routine", "-pic16f877a",
     "        org 0\n        nop\n        nop\n        nop\n        nop\n        clrf 0x86\n",
     "Warning: Register 0x86 (bank 1) accessed with bank 0 selected (bank bits at their reset value)\n"},
    {"the first table's devices get no bank check", "-pic16c74",
     "        org 0\n        clrf 0x06\n        bsf 3, 5\n        clrf 0x06\n", ""},
    {"12-bit: FSR bank bits are compared; 0x00-0x0F is in every bank", "-pic16f57",
     "        org 0\n        bsf 4, 5\n        clrf 0x10\n        clrf 0x08\n        clrf 0x2F\n        clrf 0x06\n",
     "Warning: Register 0x10 (bank 0) accessed with bank 1 or 3 selected (bank bits set at t.asm:2)\n"},
    {"12-bit: the program starts at the last word", "-pic16f57",
     "        org 0\n        goto 0x200\n        org 0x7FF\n        bsf 3, 5\n",
     ""},
    {"12-bit: PA1 set, a GOTO to page 1", "-pic16f57",
     "        org 0\n        bsf 3, 6\n        goto 0x200\n",
     "Warning: GOTO to 0x200 (page 1) with page 2 selected (page bits set at t.asm:2)\n"},
    {"a program with errors is not checked", "-pic16f877a",
     "        org 0\n        call 0x800\n        movlw 300\n", "Error: "},
    {"-w2: a computed jump with PCLATH not known", "-w2",
     "        device pic16f877a\n        org 0\n        incf 0x0A, 1\n        addwf 2, 1\n",
     "Warning: Computed jump with the page bits not known (page bits last written at t.asm:3)\n"},
    {"-w2 on one page: no computed jump warning", "-w2",
     "        device pic16f84a\n        org 0\n        incf 0x0A, 1\n        addwf 2, 1\n", ""},
};

TEST(BankPageChecks, Rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> options;
        if (*row.options) options.push_back(row.options);
        test::Assembly a = test::assemble_text(row.source, options);
        std::string warnings;
        std::istringstream lines(a.messages);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Warning: ", 0) == 0) warnings += line + "\n";
        std::string expected = row.warnings;
        if (expected == "Error: ") {
            EXPECT_NE(a.messages.find("Error: "), std::string::npos) << a.messages;
            EXPECT_EQ(warnings, "");
        } else {
            EXPECT_EQ(warnings, expected) << a.messages;
        }
    }
}

}  // namespace
}  // namespace tarvek
