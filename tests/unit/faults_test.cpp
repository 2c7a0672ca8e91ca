// Inputs no one writes on purpose: the run must end with its messages and
// the right exit status, never crash, hang or leave a broken object file.
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace tarvek {
namespace {

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
    return n;
}

TEST(Faults, HugeLinesAndStrayBytesGiveMessagesNotCrashes) {
    // A line is read in chunks of 254 characters and a comment ends only its
    // chunk: the rest of a 100,000-character comment line is read as source,
    // which here gives error after error until the run stops.
    std::string long_comment =
        "        device pic16f84\n        org 0\n; " + std::string(100000, 'x') + "\n        nop\n";
    test::Assembly a = test::assemble_text(long_comment, {"-l"});
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(count(a.messages, "Fatal error: too many errors, aborting\n"), 1);

    std::string long_name = "        device pic16f84\n        org 0\n" + std::string(100000, 'a') + " nop\n";
    test::Assembly b = test::assemble_text(long_name, {"-l"});
    EXPECT_EQ(b.status, 1);
    EXPECT_EQ(count(b.messages, "Fatal error: too many errors, aborting\n"), 1);

    // No code and no error: nothing to write, and no failure.
    test::Assembly nuls = test::assemble_text(std::string(10000, '\0'), {"-l", "-s"});
    EXPECT_EQ(nuls.status, 0);
    EXPECT_EQ(nuls.messages, "No code generated\n");

    std::string high;
    for (int i = 0; i < 4096; i++) high += static_cast<char>(128 + (i * 37) % 128);
    test::Assembly c = test::assemble_text(high, {"-pic16f84", "-l", "-s"});
    EXPECT_NE(c.messages.find("Error: Invalid token"), std::string::npos);
}

TEST(Faults, TheTwentiethErrorEndsTheRun) {
    std::string source = "        device pic16f84\n        org 0\n";
    for (int i = 0; i < 20000; i++) source += "        movlw 1 + undefined_name\n";
    test::Assembly a = test::assemble_text(source);
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(count(a.messages, "Error: Undefined symbol 'undefined_name'"), 20);
    EXPECT_EQ(count(a.messages, "Fatal error: too many errors, aborting\n"), 1);
    EXPECT_FALSE(a.hex_written);
}

// Include chains and macro recursion run as deep as real programs take them
// (macro recursion is how a source loops); what runs away stops at the
// run's bounds with a message.
TEST(Faults, DeepIncludesAndRecursionRunFarThenStopWithAMessage) {
    // Each file includes the next: 250 levels, far deeper than a real program.
    std::map<std::string, std::string> files;
    for (int i = 0; i < 250; i++)
        files["f" + std::to_string(i) + ".inc"] =
            "        include \"f" + std::to_string(i + 1) + ".inc\"\n        nop\n";
    files["f250.inc"] = "        nop\n";
    test::Assembly chain =
        test::assemble_text("        device pic16f84\n        org 0\n        include \"f0.inc\"\n", {}, files);
    EXPECT_EQ(chain.status, 0) << chain.messages.substr(0, 400);
    EXPECT_EQ(chain.messages, "");
    EXPECT_EQ(test::hex_words(chain.hex).size(), 251u);

    // A file that includes itself stops at the bound (or the system's limit
    // on open files, whichever comes first): one error, no object file.
    tarvek::Run bounded;
    bounded.limits.max_file_depth = 40;
    test::Assembly self;
    test::assemble_into(bounded, self, "        device pic16f84\n        org 0\n        include \"t.asm\"\n");
    EXPECT_EQ(self.status, 1);
    EXPECT_EQ(count(self.messages, "Error: Can't open include file 't.asm'"), 1);
    EXPECT_FALSE(self.hex_written);

    test::Assembly recursion = test::assemble_text(
        "        device pic16f84\nm       macro\n        m\n        endm\n        org 0\n        m\n");
    EXPECT_EQ(recursion.status, 1);
    EXPECT_NE(recursion.messages.find("Fatal error: Macro expansions nested too deeply (max. 250000)\n"),
              std::string::npos);
}

// A macro that loops by calling itself, stopped by a SET counter, 100,000
// levels deep: each level leaves its IF open until the levels below it
// have returned.
TEST(Faults, MacroRecursionLoopsAHundredThousandLevelsDeep) {
    const std::string looping =
        "        device pic16f84\n"
        "n       set 0\n"
        "loop    macro\n"
        "        \\1\n"
        "n       set n + 1\n"
        "        if n < 100000\n"
        "        loop \\1\n"
        "        endif\n"
        "        endm\n"
        "        org 0\n";
    test::Assembly fits =
        test::assemble_text(looping + "        loop\n        retlw (n >> 8) & 0xFF\nlast    equ n\n", {"-l", "-s"});
    EXPECT_EQ(fits.status, 0) << fits.messages.substr(0, 400);
    EXPECT_EQ(fits.messages, "");
    EXPECT_EQ(test::hex_words(fits.hex), (std::map<unsigned, unsigned>{{0, 0x3486}}));
    EXPECT_NE(fits.listing.find("last                  100000  0x186a0\n"), std::string::npos);

    // A word per level: far more than the 16F84's 1K words.
    test::Assembly overflow = test::assemble_text(looping + "        loop nop\n");
    EXPECT_EQ(overflow.status, 1);
    EXPECT_NE(
        overflow.messages.find(
            "(Macro loop line 1) File 't.asm' at line 11:\n        nop\nFatal error: Code address out of range\n"),
        std::string::npos);
    EXPECT_FALSE(overflow.hex_written);
}

// Found by fuzzing: a macro that calls itself with more than nine arguments
// warns at every level. The fuzz target runs with lower bounds, as here, to
// keep that work small.
TEST(Faults, RecursionWithManyArgumentsStopsAtTheBound) {
    tarvek::Run run;
    run.limits.max_macro_depth = 1000;
    test::Assembly a;
    test::assemble_into(run, a,
                        "        device pic16f84\n"
                        "down    macro\n"
                        "        down ,,,,,,,,,,,,\n"
                        "        endm\n"
                        "        org 0\n"
                        "        down\n",
                        {"-l"});
    EXPECT_EQ(a.status, 1);
    // Levels 2 to 1000 are called with 12 empty arguments: 3 warnings each.
    EXPECT_EQ(count(a.messages, "Warning: Too many macro arguments (max. 9)\n"), 999 * 3);
    EXPECT_EQ(count(a.messages, "Fatal error: Macro expansions nested too deeply (max. 1000)\n"), 1);
}

// Found by fuzzing: a body line stored with a NUL byte in it loses its line
// feed, so the macro's own name at its end is completed only after the
// expansion has ended. At the end of the input that calls the macro again,
// without end and without nesting. (The string opened on the first body
// line runs into the second and is cut at 255 characters, which makes the
// second line the one stored.)
TEST(Faults, AMacroCallingItselfAtTheEndOfInputStops) {
    std::string source =
        "        device pic16f84\n"
        "        org 0\n"
        "again   macro\n"
        "        \"" +
        std::string(240, 'x') +
        "\n"
        "               again" +
        std::string(1, '\0') +
        "\n"
        "        endm\n"
        "        again";
    test::Assembly a = test::assemble_text(source);
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(count(a.messages, "Fatal error: Too many macro calls (max. 1000000)\n"), 1);
}

TEST(Faults, AnExistingObjectFileSurvivesAFailedRun) {
    const std::string old_hex = ":00000001FF\n";
    // An error in the source, then a fatal error: neither touches t.hex.
    for (const char* source : {"        device pic16f84\n        org 0\n        movlw 300\n",
                               "        device pic16f84\n        org 0\n        nop\n        org 0x400\n"
                               "        goto 0\n        org 0x3FF\n        nop\n        nop\n"}) {
        namespace fs = std::filesystem;
        fs::path dir = fs::temp_directory_path() / ("tarvek-keep-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "t.asm") << source;
        std::ofstream(dir / "t.hex") << old_hex;
        std::FILE* err = std::tmpfile();
        fs::path previous = fs::current_path();
        fs::current_path(dir);
        run_tarvek({"t.asm"}, err);
        fs::current_path(previous);
        std::fclose(err);
        EXPECT_EQ(test::slurp(dir / "t.hex"), old_hex) << source;
        EXPECT_FALSE(fs::exists(dir / "t.hex.tarvek-tmp"));
        fs::remove_all(dir);
    }
}

}  // namespace
}  // namespace tarvek
