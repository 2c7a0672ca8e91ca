// The checks that follow the code: where they must stay silent (what is
// not known, devices of one page or bank, registers every bank has) and
// where they must speak. One row per program; the expected text is every
// warning line.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "pass/diagnostic.h"
#include "test_support.h"

namespace tarvek {
namespace {

// One program and its expected warnings. `options` is passed as a single option (a device such as
// -pic16f877a or a level such as -w2). `warnings` is every warning line in order, and the text
// "Error: " marks a program that must fail instead.
struct Row {
    const char* what;
    const char* options;  // one option, or ""
    const char* source;
    const char* warnings;
};

// Each source is assembled as t.asm, so "set at t.asm:N" names line N of the source. In the page 1
// row, MOVLW 0x08 and MOVWF PCLATH select page 1, which is right for CALL 0x800 but still selected
// after it returns, so the GOTO $ at address 3 warns. On the 16F57, BSF FSR,5 with bit 6 not known
// gives "bank 1 or 3", so 0x10 warns while 0x08 and 0x06, below 0x10, do not. On the 16F59, 0xE0
// in FSR selects bank 7, and 0x70 lies in bank 3.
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
    {"INCF PCLATH forgets them", "-pic16f877a", "        org 0\n        incf 0x0A, 1\n        call 0x800\n", ""},
    {"a skip's both ways meet: RP0 not known", "-pic16f877a",
     "        org 0\n        btfss 0x20, 0\n        bsf 3, 5\n        clrf 0x86\n        clrf 0x06\n", ""},
    {"both ways agree: RP0 known", "-pic16f877a",
     "        org 0\n        bsf 3, 5\n        btfss 0x20, 0\n        nop\n        clrf 0x06\n",
     "Warning: Register 0x20 (bank 0) accessed with bank 1 selected (bank bits set at t.asm:2)\n"
     "Warning: Register PORTB (0x6, bank 0) accessed with bank 1 selected (bank bits set at t.asm:2)\n"},
    {"registers of every bank and shared RAM never warn", "-pic16f877a",
     "        org 0\n        bsf 3, 5\n        clrf 0x0B\n        clrf 0x0A\n        clrf 0x70\n        clrf 0xF0\n"
     "        bsf 3, 6\n        clrf 0x1F0\n        clrf 0x7F\n        clrf 0x103\n",
     ""},
    {"an interrupt routine starts with nothing known", "-pic16f877a",
     "        org 0\n        goto $\n        org 4\n        clrf 0x86\n        call 0x800\n        retfie\n", ""},
    {"code that runs into address 4 is no interrupt routine", "-pic16f877a",
     "        org 0\n        nop\n        nop\n        nop\n        nop\n        clrf 0x86\n",
     "Warning: Register TRISB (0x86, bank 1) accessed with bank 0 selected (bank bits at their reset value)\n"},
    {"the first table's devices get no bank check", "-pic16c74",
     "        org 0\n        clrf 0x06\n        bsf 3, 5\n        clrf 0x06\n", ""},
    {"12-bit: FSR bank bits are compared; 0x00-0x0F is in every bank", "-pic16f57",
     "        org 0\n        bsf 4, 5\n        clrf 0x10\n        clrf 0x08\n        clrf 0x2F\n        clrf 0x06\n",
     "Warning: Register 0x10 (bank 0) accessed with bank 1 or 3 selected (bank bits set at t.asm:2)\n"},
    {"12-bit: the program starts at the last word", "-pic16f57",
     "        org 0\n        goto 0x200\n        org 0x7FF\n        bsf 3, 5\n", ""},
    {"12-bit: PA1 set, a GOTO to page 1", "-pic16f57", "        org 0\n        bsf 3, 6\n        goto 0x200\n",
     "Warning: GOTO to 0x200 (page 1) with page 2 selected (page bits set at t.asm:2)\n"},
    {"a program with errors is not checked", "-pic16f877a", "        org 0\n        call 0x800\n        movlw 300\n",
     "Error: "},
    {"-w2: a computed jump with PCLATH not known", "-w2",
     "        device pic16f877a\n        org 0\n        incf 0x0A, 1\n        addwf 2, 1\n",
     "Warning: Computed jump with the page bits not known (page bits last written at t.asm:3)\n"},
    {"-w2 on one page: no computed jump warning", "-w2",
     "        device pic16f84a\n        org 0\n        incf 0x0A, 1\n        addwf 2, 1\n", ""},
    {"RP1 compared: a bank 2 register with bank 0 selected", "-pic16f877a",
     "        org 0\n        clrf 0x10C\n        bsf 3, 6\n        clrf 0x10C\n        clrf 0x106\n        clrf 0x06\n",
     "Warning: Register EEDATA (0x10C, bank 2) accessed with bank 0 selected (bank bits at their reset value)\n"},
    {"RAM that bank 1 mirrors (16F84A) and RAM of bank 0 from bank 1 (16F628A)", "-pic16f84a",
     "        org 0\n        bsf 3, 5\n        clrf 0x0C\n        clrf 0x4F\n        clrf 0x8C\n", ""},
    {"16F628A: bank 0 RAM with bank 1 selected", "-pic16f628a",
     "        org 0\n        bsf 3, 5\n        clrf 0x20\n        clrf 0x6F\n        clrf 0x70\n",
     "Warning: Register 0x20 (bank 0) accessed with bank 1 selected (bank bits set at t.asm:2)\n"
     "Warning: Register 0x6F (bank 0) accessed with bank 1 selected (bank bits set at t.asm:2)\n"},
    {"12F509: RAM of bank 1 with FSR bit 5 cleared by CLRF FSR", "-pic12f509",
     "        org 0\n        clrf 4\n        clrf 0x30\n        clrf 0x10\n        clrf 0x2F\n",
     "Warning: Register 0x30 (bank 1) accessed with bank 0 selected (bank bits set at t.asm:2)\n"},
    {"16F59: eight banks through FSR bits 5 to 7", "-pic16f59",
     "        org 0\n        movlw 0xE0\n        movwf 4\n        clrf 0xF0\n        clrf 0x70\n",
     "Warning: Register 0x70 (bank 3) accessed with bank 7 selected (bank bits set at t.asm:3)\n"},
    {"-w2: RP1 not known, RP0 right for both banks that remain", "-w2",
     "        device pic16f877a\n        org 0\n        movf 0x70, 0\n        movwf 3\n        bcf 3, 5\n"
     "        clrf 0x06\n        clrf 0x20\n",
     "Warning: Register 0x20 (bank 0) accessed with the bank bits not known (bank bits last written at t.asm:4)\n"},
    {"-w2: a CALL within page 0 with PCLATH not known", "-w2",
     "        device pic16f877a\n        org 0\n        movf 0x70, 0\n        movwf 0x0A\n        call 0x10\n"
     "        clrf 0x0A\n        call 0x10\n        goto $\n        org 0x10\n        return\n",
     // The subroutine leaves PCLATH alone: after each CALL it is as it
     // was at that CALL, cleared before the second, so the GOTO is right.
     "Warning: CALL to 0x10 (page 0) with the page bits not known (page bits last written at t.asm:4)\n"},
    {"-w2 on the 12-bit core: FSR not defined at reset", "-w2",
     "        device pic12f509\n        org 0\n        clrf 0x10\n        clrf 0x07\n        bcf 4, 5\n        clrf "
     "0x10\n",
     "Warning: Register 0x10 (bank 0) accessed with the bank bits not known\n"},
    {"12-bit: a table routine's MOVWF PCL returns; the mistake after the CALL is found", "-pic16f57",
     "        org 0\n        movlw 1\n        call 0x10\n        bsf 4, 5\n        clrf 0x10\n        goto $\n"
     "        org 0x10\n        movwf 2\n        retlw 0\n        retlw 1\n",
     "Warning: Register 0x10 (bank 0) accessed with bank 1 or 3 selected (bank bits set at t.asm:4)\n"},
    {"-w2: a subroutine that sets RP0 on one way only leaves it not known", "-w2",
     "        device pic16f877a\n        config FOSC=XT, WDTE=OFF, LVP=OFF\n        org 0\n        call 0x10\n"
     "        clrf 0x06\n        goto $\n        org 0x10\n        btfsc 0x70, 0\n        bsf 3, 5\n        return\n",
     "Warning: Register PORTB (0x6, bank 0) accessed with the bank bits not known\n"},
    {"the calibration RETLW of a 14-bit part changes only W", "-w2",
     "        device pic12f675\n        org 0\n        call 0x3FF\n        bsf 3, 5\n        movwf 0x90\n", ""},
    {"enhanced: STATUS bits 5 and 6 select no bank, BSR does", "-pic16f1847",
     "        org 0\n        bsf 3, 5\n        clrf 0x20\n        clrf 0xA0\n",
     "Warning: Register 0xA0 (bank 1) accessed with bank 0 selected (bank bits at their reset value)\n"},
    {"enhanced: the core registers and common RAM at any bank's address", "-pic16f1847",
     "        org 0\n        movlb 5\n        clrf 0x70\n        clrf 0x1F0\n        bcf 0x38B, 7\n"
     "        movf 0xF88, 0\n        clrf 0x20\n",
     "Warning: Register 0x20 (bank 0) accessed with bank 5 selected (bank bits set at t.asm:2)\n"},
    {"enhanced: writes through INDF0, INDF1 and MOVWI leave BSR known", "-pic16f1847",
     "        org 0\n        movlb 1\n        clrf 0\n        movwf 1\n        movwi 0[FSR1]\n        movwi FSR0++\n"
     "        clrf 0x20\n",
     "Warning: Register 0x20 (bank 0) accessed with bank 1 selected (bank bits set at t.asm:2)\n"},
    {"enhanced: MOVLB 24 of 32 banks, a bank 25 register", "-pic16f1789",
     "        org 0\n        movlb 24\n        clrf 0xC20\n        clrf 0xCA0\n",
     "Warning: Register 0xCA0 (bank 25) accessed with bank 24 selected (bank bits set at t.asm:2)\n"},
    {"enhanced: MOVLP for page 5 of eight, a CALL to page 7", "-pic16f1789",
     "        org 0\n        movlp 0x28\n        call 0x2800\n        call 0x3800\n        org 0x2800\n        return\n"
     "        org 0x3800\n        return\n",
     "Warning: CALL to 0x3800 (page 7) with page 5 selected (page bits set at t.asm:2)\n"},
    {"enhanced: RESET ends its way", "-pic16f1847",
     "        org 0\n        movlb 1\n        reset\n        clrf 0x20\n", ""},
    {"-w2 enhanced: a BRA to a word without code stops the checks", "-w2",
     "        device pic16f1847\n        org 0\n        bra 0x10\n",
     "Warning: Checks stop at this BRA: no code at 0x10\n"},
    {"-w2 enhanced: BRW and BRA need no page bits, CALLW does", "-w2",
     "        device pic16f1847\n        org 0\n        goto 0x10\n        org 0x10\n        movf 0x70, 0\n"
     "        movwf 0x0A\n        brw\n        bra $ + 2\n        callw\n        goto $\n",
     "Warning: Computed jump with the page bits not known (page bits last written at t.asm:6)\n"
     "Warning: GOTO to 0x15 (page 0) with the page bits not known (page bits last written at t.asm:6)\n"},
};

// Assembles each row and keeps only the lines that start with "Warning: ", so errors and other
// output stay out of the comparison while the order of the warnings still counts.
TEST(BankPageChecks, Rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> options;
        // An empty options string adds no option, rather than an empty argument.
        if (*row.options) options.push_back(row.options);
        test::Assembly a = test::assemble_text(row.source, options);
        std::string warnings;
        std::istringstream lines(a.messages);
        // The rows set no CONFIG: that warning is not the checks'.
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Warning: ", 0) == 0 && line.rfind("Warning: No CONFIG: ", 0) != 0) warnings += line + "\n";
        std::string expected = row.warnings;
        // A failing program only needs some error and no warning at all, since the checks do not
        // run on a program with errors.
        if (expected == "Error: ") {
            EXPECT_NE(a.messages.find("Error: "), std::string::npos) << a.messages;
            EXPECT_EQ(warnings, "");
        } else {
            // Compared whole: a missing, extra or reordered warning fails, and the full messages
            // are printed with it.
            EXPECT_EQ(warnings, expected) << a.messages;
        }
    }
}

// Code that many subroutines reach by GOTO (more than the flow keeps
// apart) still returns to their CALLs with what they knew: a correct
// program stays silent at -w2.
TEST(BankPageChecks, ManyTailCallsStaySilent) {
    // main calls init, which clears RP0, and then twenty times calls subN and clears PORTB. Each
    // subN sets RP0 and jumps to common, which clears TRISB in bank 1, clears RP0 and returns. So
    // bank 0 is selected at every CLRF 0x06, and it is still selected on the jump back to main.
    std::string source =
        "        device pic16f877a\n        config FOSC=XT, WDTE=OFF, LVP=OFF\n        org 0\n"
        "main    call init\n        clrf 0x06\n";
    std::string subroutines;
    for (int n = 0; n < 20; n++) {
        source += "        call sub" + std::to_string(n) + "\n        clrf 0x06\n";
        // Each subN ends in a GOTO, not a RETURN, so common's RETURN must serve all twenty CALLs.
        subroutines += "sub" + std::to_string(n) + "   bsf 3, 5\n        goto common\n";
    }
    source += "        goto main\ninit    bcf 3, 5\n        return\n" + subroutines +
              "common  clrf 0x86\n        bcf 3, 5\n        return\n";
    // -w2 also reports bits that are not known, so silence here means the bits are known and right
    // after each return, not merely not wrong.
    test::Assembly a = test::assemble_text(source, {"-w2"});
    EXPECT_EQ(a.status, 0);
    // The CONFIG line keeps the missing-CONFIG warning away, so the messages must be empty as a
    // whole.
    EXPECT_EQ(a.messages, "");
}

// Keeps every message record.
struct Kept final : DiagnosticSink {
    // Records are kept in arrival order, and the test below compares them by index.
    std::vector<Diagnostic> records;
    void report(const Diagnostic& d) override { records.push_back(d); }
};

// The record of a check's warning has the instruction as its place and
// context and the instruction that set the bits as its related place;
// other messages, and a warning whose bits no one instruction set, have
// no related place.
TEST(BankPageChecks, RecordsNameTheSetterAsTheRelatedPlace) {
    const std::string source =
        "        device pic16f877a\n"  // 1
        "        org 0\n"
        "        clrf 0x86\n"  // 3: bank 1 register at reset
        "        bsf 3, 5\n"
        "        clrf 0x06\n"  // 5: bank 0 register, bank 1 set at 4
        " label  nop\n"        // 6: a label not in column 0
        "        movf 0x20, 0\n"
        "        movwf 0x0A\n"
        "        goto $\n";  // 9: page bits written at 8
    tarvek::Run run;
    Kept kept;
    // The sink is set before assembling, so every message of the run reaches Kept, the label
    // warning included.
    run.sink = &kept;
    test::Assembly a;
    test::assemble_into(run, a, source, {"-w2"});
    // A related_line of 0 stands for no related place.
    struct Expected {
        std::int32_t line;
        std::string starts;
        std::int32_t related_line;
    };
    const Expected expected[] = {
        {6, "Label not in the beginning", 0},
        {3, "Register TRISB (0x86, bank 1)", 0},
        {5, "Register PORTB (0x6, bank 0)", 4},
        {7, "Register 0x20", 4},
        {9, "GOTO to 0x6", 8},
        {0, "No CONFIG: PIC16F877A", 0},  // no place in the source
    };
    // Asserted, because the loop below indexes the records by this table.
    ASSERT_EQ(kept.records.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); i++) {
        const Diagnostic& d = kept.records[i];
        SCOPED_TRACE(d.text);
        EXPECT_EQ(d.line, expected[i].line);
        // rfind at position 0 tests that the text starts with the expected words.
        EXPECT_EQ(d.text.rfind(expected[i].starts, 0), 0u);
        EXPECT_EQ(d.related_line, expected[i].related_line);
        // The related file is t.asm exactly when there is a related line, and empty otherwise.
        EXPECT_EQ(d.related_file, expected[i].related_line ? "t.asm" : "");
        if (expected[i].line == 0) {
            EXPECT_FALSE(d.has_context);
            continue;
        }
        // Its context is its own line, as for the messages of the pass.
        std::istringstream lines(source);
        std::string line;
        // Reads up to the expected line and leaves it, without its newline, in `line`; source_line
        // must hold it with the newline.
        for (std::int32_t n = 0; n < expected[i].line; n++) std::getline(lines, line);
        EXPECT_TRUE(d.has_context);
        EXPECT_EQ(d.context_file, "t.asm");
        EXPECT_EQ(d.context_line, expected[i].line);
        EXPECT_EQ(d.source_line, line + "\n");
    }
}

// The examples are correct programs: the checks say nothing about them,
// also at -w2.
TEST(BankPageChecks, ExamplesAreSilentAtW2) {
    namespace fs = std::filesystem;
    // TARVEK_SOURCE_DIR is a preprocessor macro naming the source tree. Its examples directory
    // holds the .asm programs and the macros.inc they may include.
    const fs::path dir = fs::path(TARVEK_SOURCE_DIR) / "examples";
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        // Only .asm files are programs; macros.inc is handed to each assembly as an extra file
        // under that name.
        if (entry.path().extension() != ".asm") continue;
        seen++;
        SCOPED_TRACE(entry.path().filename().string());
        test::Assembly a =
            test::assemble_text(test::slurp(entry.path()), {"-w2"}, {{"macros.inc", test::slurp(dir / "macros.inc")}});
        EXPECT_EQ(a.status, 0);
        EXPECT_EQ(a.messages, "");
    }
    // At least seven programs must be found, so an empty or wrong directory cannot pass with
    // nothing checked.
    EXPECT_GE(seen, 7);
}

// A listing of several megabytes with warnings near its start, in its
// middle and near its end: the text that the warnings move is carried down
// a block at a time, and comes out whole. Every entry keeps its number in
// order, each warning stands right before its instruction, and the symbol
// table follows intact.
TEST(BankPageChecks, WarningsGoIntoABigListingWhole) {
    // Five parts, each made of BSF RP0, 6000 comment lines of 123 bytes, a CLRF PORTB with bank 1
    // selected and BCF RP0. That gives 5 × 6000 × 123 = 3,690,000 bytes of source, so the listing
    // passes the 3 MB bound below.
    std::string source = "        device pic16f877a\n        config FOSC=HS, WDTE=OFF\n        org 0\n";
    const std::string filler(120, 'x');
    int mistakes = 0;
    for (int part = 0; part < 5; part++) {
        // A wrong bank after the filler of each part: 0x06 (PORTB) with bank 1 selected.
        source += "        bsf 3, 5\n";
        for (int i = 0; i < 6000; i++) source += "; " + filler + "\n";
        // The comment names the part, so a failing entry shows which mistake it is.
        source += "        clrf 0x06 ; mistake " + std::to_string(part) + "\n        bcf 3, 5\n";
        mistakes++;
    }
    source += "done    goto done\n";
    tarvek::Run run;
    test::Assembly a;
    test::assemble_into(run, a, source, {"-l", "-s"});
    ASSERT_EQ(a.status, 0) << a.messages;
    // 3u << 20 is 3145728 bytes.
    ASSERT_GT(a.listing.size(), 3u << 20);
    std::istringstream lines(a.listing);
    std::string line, previous_warning;
    int entry = 0, warnings = 0;
    bool symbols = false;
    // Warning lines are counted and remembered. Blank lines, lines starting with ** or "name ",
    // and everything from the symbol table on are skipped. Every other line must be an entry that
    // starts with its number.
    while (std::getline(lines, line)) {
        if (line.rfind("Warning: Register PORTB", 0) == 0) {
            warnings++;
            previous_warning = line;
            continue;
        }
        if (line == "Symbol Table:") symbols = true;
        if (symbols || line.empty() || line.rfind("**", 0) == 0 || line.rfind("name ", 0) == 0) continue;
        ASSERT_TRUE(!line.empty() && line[0] >= '0' && line[0] <= '9') << line;
        int number = std::stoi(line);  // the entry's number, four digits or more
        // Entry numbers must run 1, 2, 3 without a gap or a repeat, so text that was lost or
        // carried down twice shows here.
        ASSERT_EQ(number, ++entry) << line;
        // The entry right after a warning must be the CLRF that the warning is about.
        if (!previous_warning.empty()) {
            EXPECT_NE(line.find("clrf 0x06 ; mistake"), std::string::npos) << line;
        }
        previous_warning.clear();
    }
    // One warning per mistake: five, none lost or doubled.
    EXPECT_EQ(warnings, mistakes);
    EXPECT_TRUE(symbols);
    // The label done must appear at the start of a line after the symbol table's header, so the
    // table reaches its end.
    EXPECT_NE(a.listing.find("\ndone     ", a.listing.find("Symbol Table:")), std::string::npos);
}

}  // namespace
}  // namespace tarvek
