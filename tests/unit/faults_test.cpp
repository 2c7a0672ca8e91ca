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
    std::string long_comment = "        device pic16f84\n        org 0\n; " + std::string(100000, 'x') + "\n        nop\n";
    test::Assembly a = test::assemble_text(long_comment, {"-l"});
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(count(a.messages, "Fatal error: too many errors, aborting\n"), 1);

    std::string long_name = "        device pic16f84\n        org 0\n" + std::string(100000, 'a') + " nop\n";
    test::Assembly b = test::assemble_text(long_name, {"-l"});
    EXPECT_EQ(b.status, 1);
    EXPECT_EQ(count(b.messages, "Fatal error: too many errors, aborting\n"), 1);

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

TEST(Faults, DeepIncludesAndRecursionStopWithAMessage) {
    // Each file includes the next, far deeper than any real program.
    std::map<std::string, std::string> files;
    for (int i = 0; i < 500; i++) files["f" + std::to_string(i) + ".inc"] = "        include \"f" + std::to_string(i + 1) + ".inc\"\n        nop\n";
    test::Assembly chain = test::assemble_text("        device pic16f84\n        org 0\n        include \"f0.inc\"\n", {}, files);
    EXPECT_EQ(chain.status, 0);
    EXPECT_EQ(count(chain.messages, "Error: Can't open include file 'f199.inc'"), 1) << chain.messages.substr(0, 400);

    test::Assembly self = test::assemble_text("        device pic16f84\n        org 0\n        include \"t.asm\"\n");
    EXPECT_EQ(self.status, 0);
    EXPECT_EQ(count(self.messages, "Error: Can't open include file 't.asm'"), 1);

    test::Assembly recursion =
        test::assemble_text("        device pic16f84\nm       macro\n        m\n        endm\n        org 0\n        m\n");
    EXPECT_EQ(recursion.status, 1);
    EXPECT_NE(recursion.messages.find("Fatal error: Macro expansions nested too deeply (max. 1000)\n"), std::string::npos);
}

// Found by fuzzing: a macro that calls itself with more than nine arguments
// warns at every level; the nesting bound keeps that work small.
TEST(Faults, RecursionWithManyArgumentsStopsAtTheBound) {
    test::Assembly a = test::assemble_text("        device pic16f84\n"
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
    std::string source = "        device pic16f84\n"
                         "        org 0\n"
                         "again   macro\n"
                         "        \"" + std::string(240, 'x') + "\n"
                         "               again" + std::string(1, '\0') + "\n"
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
