// The examples for the enhanced mid-range core, steps1840.asm (PIC12F1840)
// and fsr1705.asm (PIC16F1705), in gpsim's models of their parts: each is
// assembled by tarvek with its debug file (-g) and run from reset, and
// gpsim stops on every write to the port latch the example drives.
#include <cstdint>
#include <filesystem>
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

#define REQUIRE_GPSIM(example)                                                                              \
    if (!program_installed("gpsim"))                                                                        \
    GTEST_SKIP() << "gpsim is not installed (Debian package gpsim); the run of " << example << " in it is " \
                 << "skipped"

// Assembles examples/<name>.asm in `dir` with a debug file; the register
// files come from the shipped include directory.
void assemble_example(const ScratchDir& dir, const std::string& name) {
    dir.write(name + ".asm", slurp(ROOT / "examples" / (name + ".asm")));
    ScratchDir::Result result = dir.run({"-g", "-I" + (ROOT / "include").string(), name + ".asm"});
    ASSERT_EQ(result.status, 0) << result.messages;
    EXPECT_EQ(result.messages, "");
    ASSERT_TRUE(fs::exists(dir / (name + ".cod")));
}

std::vector<unsigned> values_of(const GpsimTrace& trace) {
    std::vector<unsigned> values;
    for (const RegisterWrite& w : trace.writes) values.push_back(w.value);
    return values;
}

// The light runs RA0, RA1, RA2, RA1 and round again, after LATA is cleared.
// A step comes each 25 interrupts of Timer 0, 125 counts of 4 instructions
// apart: some 12 600 cycles (a write to TMR0 costs the counts of a few
// cycles), which only an interrupt routine that runs and returns to the
// main loop gives. (The first step waits longer: the first overflow comes
// after 256 counts.) The routine selects bank 0 for TMR0 and
// leaves it so; the main loop writes LATA in bank 2 after it all the same,
// as RETFIE brings its BSR back.
TEST(EnhancedExamples, Steps1840RunsTheLightToAndFro) {
    REQUIRE_GPSIM("steps1840.asm");
    ScratchDir dir;
    assemble_example(dir, "steps1840");
    const std::vector<unsigned> expected = {0x0, 0x1, 0x2, 0x4, 0x2, 0x1, 0x2, 0x4, 0x2, 0x1};
    GpsimTrace trace =
        trace_writes_of(dir, "-s steps1840.cod", "lata", expected.size(), 200000, {"trisa", "ansela", "laps", "bsr"});
    ASSERT_EQ(values_of(trace), expected) << "gpsim's run:\n" << shown(trace.transcript);
    for (std::size_t i = 3; i < trace.writes.size(); i++) {
        std::uint64_t apart = trace.writes[i].cycle - trace.writes[i - 1].cycle;
        EXPECT_GT(apart, 12500u) << "step " << i;
        EXPECT_LT(apart, 12700u) << "step " << i;
    }
    EXPECT_EQ(trace.registers["laps"], 2u) << "two rounds of the pattern shown to their end";
    EXPECT_EQ(trace.registers["trisa"], 0x38u) << "RA0 to RA2 outputs (TRISA has six bits)";
    EXPECT_EQ(trace.registers["ansela"], 0x00u);
    EXPECT_EQ(trace.registers["bsr"], 0x02u) << "the main loop's bank";
}

// FSR0 reads the table 3, 1, 4, 1, 5, 9, 2, 6 from program memory, FSR1
// writes it into linear memory and reads it back from the last number to
// the first; then come twice the sum (62) and the sixth number (9), and the
// next round. The routine that writes LATC is in page 1.
TEST(EnhancedExamples, Fsr1705ShowsTheNumbersThroughBothPointers) {
    REQUIRE_GPSIM("fsr1705.asm");
    ScratchDir dir;
    assemble_example(dir, "fsr1705");
    const std::vector<unsigned> expected = {6, 2, 9, 5, 1, 4, 1, 3, 62, 9, 6, 2};
    GpsimTrace trace = trace_writes_of(dir, "-s fsr1705.cod", "latc", expected.size(), 20000,
                                       {"trisc", "sum", "fsr1h", "fsr1l", "pclath"});
    EXPECT_EQ(values_of(trace), expected) << "gpsim's run:\n" << shown(trace.transcript);
    EXPECT_EQ(trace.registers["trisc"], 0x00u) << "port C: all outputs";
    EXPECT_EQ(trace.registers["sum"], 8u) << "6 + 2 of the second round";
    EXPECT_EQ(trace.registers["fsr1h"], 0x20u) << "FSR1 in linear memory";
    EXPECT_EQ(trace.registers["fsr1l"], 0x06u) << "at the seventh number, read last";
    EXPECT_EQ(trace.registers["pclath"], 0x08u) << "page 1 still, as the CALL before the stop left it";
}

}  // namespace
}  // namespace tarvek::test
