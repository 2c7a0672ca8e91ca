// The example pages877a.asm in gpsim's model of the PIC16F877A: its main
// loop in page 0 calls a subroutine in each of pages 1, 2 and 3 through
// pagesel, one of them sets TRISB through banksel, and the one in page 3
// reads a RETLW table by a computed jump whose PCLATH comes from
// high(table). The program is assembled by tarvek in-process and run from
// reset; gpsim stops where the calls and the jump must land, and on every
// write to port B.
#include <cstdint>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "simulator.h"
#include "test_support.h"

namespace tarvek::test {
namespace {

namespace fs = std::filesystem;

const fs::path ROOT = TARVEK_SOURCE_DIR;

#define REQUIRE_GPSIM()                                                                              \
    if (!program_installed("gpsim"))                                                                 \
    GTEST_SKIP() << "gpsim is not installed (Debian package gpsim); the run of pages877a.asm in it " \
                 << "is skipped"

// The example's addresses, as its ORGs place them.
constexpr unsigned SETUP = 0x0800;    // page 1
constexpr unsigned FLASH = 0x1000;    // page 2
constexpr unsigned PATTERN = 0x1800;  // page 3
constexpr unsigned TABLE = 0x1806;    // its four RETLWs

// Well past the 16 stops below (about 150 cycles from reset).
constexpr std::uint64_t CYCLE_LIMIT = 2000;

std::string assemble_example() {
    Assembly a = assemble_text(slurp(ROOT / "examples/pages877a.asm"), {},
                               {{"p16f877a.inc", slurp(ROOT / "include/p16f877a.inc")}});
    EXPECT_EQ(a.status, 0) << a.messages;
    EXPECT_EQ(a.messages, "");
    EXPECT_TRUE(a.hex_written);
    return a.hex;
}

TEST(PagesExample, SubroutinesAreWhereTheOrgsPutThem) {
    std::string hex = assemble_example();
    auto words = hex_words(hex);
    // setup begins with banksel TRISB: BSF STATUS,RP0 and BCF STATUS,RP1.
    EXPECT_EQ(words[SETUP], 0x1683u) << hex;
    EXPECT_EQ(words[SETUP + 1], 0x1303u) << hex;
    EXPECT_EQ(words[FLASH], 0x30FFu) << hex;        // movlw 0xFF
    EXPECT_EQ(words[PATTERN], 0x3903u) << hex;      // andlw 3
    EXPECT_EQ(words[PATTERN + 2], 0x3018u) << hex;  // movlw high(table)
    EXPECT_EQ(words[TABLE], 0x3481u) << hex;        // retlw 0x81
}

struct Stop {
    unsigned address;  // of the execution breakpoint hit
    unsigned portb;    // port B there
};

// Runs the example with execution breakpoints on its subroutines and its
// table entries; returns each stop with port B's value there.
std::vector<Stop> run_to_breakpoints(const std::string& hex, std::size_t stops, std::string& transcript) {
    ScratchDir dir;
    dir.write("t.hex", hex);
    std::string script;
    for (unsigned address : {SETUP, FLASH, PATTERN, TABLE, TABLE + 1, TABLE + 2, TABLE + 3}) {
        char line[32];
        std::snprintf(line, sizeof line, "break e 0x%X\n", address);
        script += line;
    }
    for (std::size_t i = 0; i < stops; i++) script += "break c " + std::to_string(CYCLE_LIMIT + i) + "\n";
    for (std::size_t i = 0; i < stops; i++) script += "run\nportb\n";
    script += "quit\n";
    dir.write("t.stc", script);
    run_in(dir, "timeout 20 gpsim -i -p p16f877a -c t.stc t.hex", transcript);

    // "0: p16f877a Execution at line_0800(0x800)", later "portb = 0x1".
    static const std::regex execution(R"(Execution at \S*\(0x([0-9A-Fa-f]+)\))");
    static const std::regex value(R"((?:^|> )portb = 0x([0-9A-Fa-f]+)\s*$)");
    std::vector<Stop> seen;
    bool pending = false;
    std::istringstream in(transcript);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, execution)) {
            seen.push_back({static_cast<unsigned>(std::stoul(m[1].str(), nullptr, 16)), 0});
            pending = true;
        } else if (pending && std::regex_search(line, m, value)) {
            seen.back().portb = static_cast<unsigned>(std::stoul(m[1].str(), nullptr, 16));
            pending = false;
        }
    }
    return seen;
}

// Each CALL lands on its subroutine in the other page, and the computed
// jump on the table entry for `step`, 0 to 3 and round again. Port B at
// each stop holds the mark of the subroutine before: 0x01 from setup, 0xFF
// from flash, and the pattern that main wrote after the table read.
TEST(PagesExample, CallsLandInTheirPagesAndTheJumpOnItsEntry) {
    REQUIRE_GPSIM();
    std::string hex = assemble_example();
    const std::vector<Stop> expected = {
        {SETUP, 0x00},     {FLASH, 0x01}, {PATTERN, 0xFF}, {TABLE, 0xFF},     {FLASH, 0x81}, {PATTERN, 0xFF},
        {TABLE + 1, 0xFF}, {FLASH, 0x42}, {PATTERN, 0xFF}, {TABLE + 2, 0xFF}, {FLASH, 0x24}, {PATTERN, 0xFF},
        {TABLE + 3, 0xFF}, {FLASH, 0x18}, {PATTERN, 0xFF}, {TABLE, 0xFF},
    };
    std::string transcript;
    std::vector<Stop> seen = run_to_breakpoints(hex, expected.size(), transcript);
    ASSERT_EQ(seen.size(), expected.size()) << "gpsim's run:\n" << shown(transcript);
    for (std::size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE("stop " + std::to_string(i));
        EXPECT_EQ(seen[i].address, expected[i].address) << "gpsim's run:\n" << shown(transcript);
        if (i > 0) {  // at the first stop port B is still the reset value
            EXPECT_EQ(seen[i].portb, expected[i].portb);
        }
    }
}

// Port B is written in the order the example's comments give: setup's
// 0x01 once, then flash's 0xFF before each pattern, the patterns 0x81,
// 0x42, 0x24, 0x18 and again from 0x81. A pattern read from the wrong page
// or entry, or a return to the wrong page, would break the sequence.
TEST(PagesExample, PortBShowsTheMarksInOrder) {
    REQUIRE_GPSIM();
    std::string hex = assemble_example();
    const std::vector<unsigned> expected = {0x01, 0xFF, 0x81, 0xFF, 0x42, 0xFF, 0x24, 0xFF, 0x18, 0xFF, 0x81};
    GpsimTrace trace = trace_writes("p16f877a", hex, "portb", expected.size(), CYCLE_LIMIT, {"trisb", "pclath"});
    std::vector<unsigned> values;
    for (const RegisterWrite& w : trace.writes) values.push_back(w.value);
    EXPECT_EQ(values, expected) << "gpsim's run:\n" << shown(trace.transcript);
    EXPECT_EQ(trace.registers["trisb"], 0x00u) << "port B: all outputs";
    EXPECT_EQ(trace.registers["pclath"], 0x00u) << "page 0 again after pagesel $";
}

}  // namespace
}  // namespace tarvek::test
