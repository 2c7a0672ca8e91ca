// CONFIG fuse settings, one row per device and operand: the configuration
// word left by the directive (also when it fails part-way) and the message,
// if any. Successful words are checked again in the HEX file's config record.
#include <gtest/gtest.h>

#include "pass/run.h"
#include "test_support.h"

namespace tarvek {
namespace {

// What one assembly leaves behind: word is the run's first configuration word, messages the
// assembler's printed text, and hex the HEX file's text, which the error rows expect to be empty.
struct Outcome {
    unsigned word = 0;
    std::string messages;
    std::string hex;
};

// Assembles `source` for `device` and keeps the run's configuration word.
Outcome assemble_for(const std::string& device, const std::string& source) {
    // The Run is created here rather than inside assemble_into so that its config_words can still
    // be read once assembly is over; the device goes in as a command-line option, "-pic" plus the
    // row's name, e.g. "-pic16C84".
    Run run;
    test::Assembly a;
    test::assemble_into(run, a, source, {"-pic" + device});
    // Only the first configuration word is returned, because every row and test here looks only at
    // that word.
    return {run.config_words[0], a.messages, a.hex};
}

// One CONFIG case: the device and its fuse type, the operand written after CONFIG, the word
// expected afterwards and the expected error, if any.
struct Row {
    const char* device;
    // Checked against the device's own fuse_type, and used as the index into covered, so it must
    // lie between 1 and 12.
    int fuse_type;        // of the device, to show every type is covered
    const char* operand;  // written after CONFIG
    // Rows whose first assignment fails expect 0xFFFF, while rows that fail after earlier
    // assignments expect those assignments' bits, e.g. 0x3FEB for "WDT=off, CP=on, MCLR=on".
    unsigned word;        // config_words[0] afterwards
    // Written without the "Error: " prefix, which the test adds when it searches the messages.
    const char* message;  // the error, or null
};

// clang-format off
const Row rows[] = {
    // fuse type 1
    {"16C54",   1, "OSC=RC, WDT=on, CP=off",              0x0FFF, nullptr},
    {"16C57",   1, "CP=on",                                0x0FF7, nullptr},
    {"16C54",   1, "PWRT=on",                              0xFFFF, "No power-up timer in PIC16C54"},
    {"16C54",   1, "OSC=INTRC",                            0xFFFF, "Invalid oscillator type INTRC for PIC16C54"},
    // fuse type 2
    {"12C508",  2, "OSC=INTRC, WDT=off, CP=off, MCLR=off", 0x0FEA, nullptr},
    {"12C509",  2, "OSC=EXTRC, MCLR=on, CP=on",            0x0FF7, nullptr},
    {"12C508",  2, "OSC=HS",                               0xFFFF, "Invalid oscillator type HS for PIC12C508"},
    {"12C508",  2, "PWRT=off",                             0xFFFF, "No power-up timer in PIC12C508"},
    // fuse type 3
    {"12C671",  3, "OSC=EXTRC_CLKOUT, WDT=off, CP=on, PWRT=on, MCLR=on", 0x0087, nullptr},
    {"12C672",  3, "OSC=INTRC, CP=off, WDT=on",            0x3FFC, nullptr},
    {"12C671",  3, "OSC=INTRC_CLKOUT, PWRT=off, MCLR=off", 0x3F7D, nullptr},
    {"12C671",  3, "OSC=RC",                               0xFFFF, "Invalid oscillator type RC for PIC12C671"},
    {"12C671",  3, "osc=rc",                               0xFFFF, "Invalid oscillator type rc for PIC12C671"},
    // fuse type 4
    {"16C84",   4, "OSC=XT, WDT=off, PWRT=on, CP=off",     0x3FF9, nullptr},
    {"16C84",   4, "WDT=on",                               0x3FFF, nullptr},
    {"16C61",   4, "CP=on, PWRT=off",                      0x3FE7, nullptr},
    {"16C84",   4, "MCLR=on",                              0xFFFF, "No MCLRE in PIC16C84"},
    {"16C84",   4, "MCLR=maybe",                           0xFFFF, "CONFIG syntax error"},
    {"16C71",   4, "BOD=on",                               0xFFFF, "No BODEN in PIC16C71"},
    // fuse type 5
    {"16C74",   5, "OSC=LP, CP=on, PWRT=off",              0x3FC4, nullptr},
    {"16C62",   5, "PWRT=on, CP=off",                      0x3FFF, nullptr},
    // fuse type 6
    {"16C77",   6, "OSC=HS, BOD=off, PWRT=on, CP=on",      0x0086, nullptr},
    {"16C62A",  6, "CP=off, BOD=on",                       0x3FFF, nullptr},
    // fuse type 7
    {"16C558",  7, "WDT=off, CP=off",                      0x3FFB, nullptr},
    {"16C924",  7, "CP=on, PWRT=on",                       0x00C7, nullptr},
    {"16C554",  7, "BOD=on",                               0xFFFF, "No BODEN in PIC16C554"},
    // fuse type 8
    {"16F84",   8, "OSC=HS, WDT=off, PWRT=on, CP=off",     0x3FF2, nullptr},
    {"16F84",   8, "CP=on",                                0x000F, nullptr},
    {"16C83",   8, "cp=OFF, Osc=hs",                       0x3FFE, nullptr},
    // fuse type 9
    {"16C711",  9, "CP=on, BOD=on",                        0x004F, nullptr},
    {"16C710",  9, "CP=off, BOD=off",                      0x3FBF, nullptr},
    // fuse type 10
    {"16C715", 10, "MPE=off, OSC=LP",                      0x3F7C, nullptr},
    {"16C715", 10, "CP=on, MPE=on, BOD=on, PWRT=on",       0x00C7, nullptr},
    // fuse type 11
    {"16C622", 11, "CP=on, PWRT=on, OSC=XT",               0x00C5, nullptr},
    {"16C620", 11, "MPE=on",                               0xFFFF, "No MPEEN in PIC16C620"},
    // fuse type 12
    {"14000",  12, "OSC=IN, CP=on",                        0x3F4F, nullptr},
    {"14C000", 12, "OSC=HS, WDT=off, PWRT=off",            0x3FFA, nullptr},
    {"14000",  12, "OSC=INTRC, CP=off",                    0x3FFF, nullptr},
    {"14000",  12, "OSC=XT",                               0xFFFF, "Invalid oscillator type XT for PIC14000"},
    // switch words, in any letter case
    {"16C84",   4, "WDT=Enabled",                          0x3FFF, nullptr},
    {"16C84",   4, "WDT=ENABLE",                           0x3FFF, nullptr},
    {"16C84",   4, "wdt=yes, Pwrt=On",                     0x3FFF, nullptr},
    {"16C84",   4, "WDT=disabled",                         0x3FFB, nullptr},
    {"16C84",   4, "WDT=No",                               0x3FFB, nullptr},
    {"16C84",   4, "WDT=enab",                             0xFFFF, "CONFIG syntax error"},
    // the four ways of writing "="
    {"16C84",   4, "OSC=HS",                               0x3FFE, nullptr},
    {"16C84",   4, "OSC =HS",                              0x3FFE, nullptr},
    {"16C84",   4, "OSC= HS",                              0x3FFE, nullptr},
    {"16C84",   4, "OSC = HS",                             0x3FFE, nullptr},
    // a later assignment to the same field wins
    {"16C84",   4, "OSC=HS, OSC=XT",                       0x3FFD, nullptr},
    {"16C84",   4, "CP=on, CP=off",                        0x3FFF, nullptr},
    // syntax
    {"16C84",   4, "WDT=1",                                0xFFFF, "CONFIG syntax error"},
    {"16C84",   4, "WDT=maybe",                            0xFFFF, "CONFIG syntax error"},
    {"16C84",   4, "WDT off",                              0xFFFF, "'=' expected"},
    {"16C84",   4, "WDT",                                  0xFFFF, "'=' expected"},
    {"16C84",   4, "WDT=",                                 0xFFFF, "CONFIG syntax error"},
    {"16C84",   4, "",                                     0xFFFF, "CONFIG syntax error"},
    {"16C84",   4, "FOO=on",                               0xFFFF, "CONFIG syntax error"},
    {"16C84",   4, "OSC=FOO",                              0xFFFF, "CONFIG syntax error"},
    {"16C84",   4, "OSC=on",                               0xFFFF, "CONFIG syntax error"},
    {"16C84",   4, "WDT=HS",                               0xFFFF, "CONFIG syntax error"},
    {"16C84",   4, "WDT=off,",                             0x3FFB, "CONFIG syntax error"},
    {"16C84",   4, "WDT=off CP=on",                        0x3FFB, "Extraneous characters after a valid source line"},
    // assignments before a failing one stay
    {"16C84",   4, "WDT=off, CP=on, MCLR=on",              0x3FEB, "No MCLRE in PIC16C84"},
    {"16F84",   8, "OSC=LP, BOD=on",                       0x3FFC, "No BODEN in PIC16F84"},
};
// clang-format on

TEST(Config, EachRowGivesItsWordOrMessage) {
    // Indexed directly by fuse type, so entry 0 is never used; each of types 1 to 12 must be
    // marked by at least one row.
    bool covered[13] = {};
    for (const Row& row : rows) {
        // Every row runs inside this one test, so each failure is labelled with its device and
        // operand.
        SCOPED_TRACE(std::string(row.device) + ": CONFIG " + row.operand);
        // Rows name devices without the "pic" prefix, the same form assemble_for appends to
        // "-pic".
        const DeviceInfo* device = find_device(row.device);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->fuse_type, row.fuse_type);
        covered[row.fuse_type] = true;

        // The org and nop give the program one instruction, so a successful run writes a HEX file
        // in which the configuration word can be checked again below.
        Outcome out =
            assemble_for(row.device, std::string("        config ") + row.operand + "\n        org 0\n        nop\n");
        EXPECT_EQ(out.word, row.word) << std::hex << out.word;
        if (row.message) {
            // The message must fill a whole line, preceded by "\nError: " and followed by a line
            // feed, so a shorter message that is only the start of a longer one does not match.
            EXPECT_NE(out.messages.find(std::string("\nError: ") + row.message + "\n"), std::string::npos)
                << out.messages;
            // Each failing row must report exactly one error and must write no HEX file.
            EXPECT_NE(out.messages.find("1 error found"), std::string::npos) << out.messages;
            EXPECT_TRUE(out.hex.empty());
        } else {
            // A successful row must print nothing at all, warnings included.
            EXPECT_EQ(out.messages, "") << out.messages;
            // The HEX file's words are keyed by address; the device's configuration address must
            // appear exactly once and hold the same word that the run kept in config_words[0].
            auto words = test::hex_words(out.hex);
            ASSERT_EQ(words.count(device->config_address), 1u) << out.hex;
            EXPECT_EQ(words[device->config_address], row.word);
        }
    }
    // Starts at 1 because no device has fuse type 0.
    for (int type = 1; type <= 12; type++) EXPECT_TRUE(covered[type]) << "fuse type " << type;
}

// A CONFIG refused part-way still set bits, so a second one is refused; one
// that failed before changing anything leaves the word empty and allows it.
TEST(Config, SecondDirectiveOnlyWhileWordEmpty) {
    // WDT=off is applied, giving 0x3FFB, before MCLR=on fails on the 16C84; because the word has
    // already changed, the following CONFIG is refused.
    Outcome partly =
        assemble_for("16C84", "        config WDT=off, MCLR=on\n        config CP=off\n        org 0\n        nop\n");
    EXPECT_EQ(partly.word, 0x3FFBu);
    EXPECT_NE(partly.messages.find("Error: No MCLRE in PIC16C84\n"), std::string::npos) << partly.messages;
    // The error is searched for directly after the echoed line "config CP=off", which ties it to
    // the second directive and not to the first.
    EXPECT_NE(partly.messages.find("        config CP=off\nError: Multiple CONFIG definitions\n"), std::string::npos)
        << partly.messages;

    // WDT=maybe is a syntax error before any bit is set, so the word stays unset, the second
    // CONFIG is accepted, and it sets WDT=off to give 0x3FFB.
    Outcome retried =
        assemble_for("16C84", "        config WDT=maybe\n        config WDT=off\n        org 0\n        nop\n");
    EXPECT_EQ(retried.word, 0x3FFBu);
    EXPECT_EQ(retried.messages.find("Multiple CONFIG"), std::string::npos) << retried.messages;

    // Repeating an identical operand is refused as well; the word keeps the 0x000F that the first
    // CONFIG CP=on set.
    Outcome twice = assemble_for("16F84", "        config CP=on\n        config CP=on\n        org 0\n        nop\n");
    EXPECT_EQ(twice.word, 0x000Fu);
    EXPECT_NE(twice.messages.find("Error: Multiple CONFIG definitions\n"), std::string::npos) << twice.messages;
}

}  // namespace
}  // namespace tarvek
