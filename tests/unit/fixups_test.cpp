// Forward references still patch the program image when the run fails, so
// the words behind an error are checked here on the Run itself: the object
// file that would show them is not written after an error.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "pass/run.h"
#include "test_support.h"

namespace tarvek {
namespace {

// Assembles `source` for `device` into `run`, leaving its images for
// inspection.
test::Assembly assemble_in(Run& run, const char* device, const std::string& source) {
    test::Assembly result;
    test::assemble_into(run, result, source, {std::string("-pic") + device});
    return result;
}

TEST(Fixups, PatchWordsAlsoWhenTheRunFails) {
    struct Case {
        const char* what;
        const char* device;
        const char* source;
        std::map<int, unsigned> words;
        const char* message;  // one message the run must report
    };
    const Case cases[] = {
        {"a SET after the reference: the value in force at the end",
         "16F84",
         "\torg 0\n\tmovlw var\nvar\tset 4\nvar\tset 9\n",
         {{0, 0x3009}},
         "Multiply defined symbol 'var'"},
        {"goto later+1 patches from later alone",
         "16F84",
         "\torg 0\n\tgoto later+1\n\tnop\nlater\tnop\n",
         {{0, 0x2802}, {1, 0x0000}},
         "Extraneous characters after a valid source line"},
        {"12-bit CALL into the upper half is reported and patched",
         "16C57",
         "\torg 0\n\tcall sub\n\torg 0x150\nsub\tretlw 0\n",
         {{0, 0x0950}},
         "CALL address in upper half of a page (label 'sub')"},
        {"a literal reference takes the low byte of any value",
         "16F84",
         "\torg 0\n\tmovlw big\n\tretlw big\n\taddlw big\nbig\tequ 0x1A5\n\tmovlw 0x1A5\n",
         {{0, 0x30A5}, {1, 0x34A5}, {2, 0x3EA5}, {3, 0xFFFF}},
         "8-bit literal out of range"},
        {"a 14-bit GOTO keeps 11 bits of the target, a 12-bit GOTO 9",
         "16F84",
         "\torg 0\n\tgoto far\n\tcall far\nfar\tequ 0x0FFF\n\tgoto undefined_too\n",
         {{0, 0x2FFF}, {1, 0x27FF}, {2, 0x2800}},
         "Undefined label 'undefined_too'"},
        {"12-bit GOTO",
         "16C57",
         "\torg 0\n\tgoto far\nfar\tequ 0x7FF\n\tgoto nowhere\n",
         {{0, 0x0BFF}, {1, 0x0A00}},
         "Undefined label 'nowhere'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tarvek::Run run;
        test::Assembly r = assemble_in(run, c.device, c.source);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.messages.find(c.message), std::string::npos) << r.messages;
        for (const auto& [address, word] : c.words) EXPECT_EQ(run.code_image[address], word) << "at " << address;
        EXPECT_TRUE(run.global_fixups.empty());
    }
}

// A reference made while no location is set gets no record; the word still
// goes to address 0 with its operand field 0.
TEST(Fixups, NoRecordWithoutALocation) {
    tarvek::Run run;
    test::Assembly r = assemble_in(run, "16F84", "\tgoto later\nlater\tnop\n");
    EXPECT_NE(r.messages.find("ORG value not set"), std::string::npos) << r.messages;
    EXPECT_EQ(run.code_image[0], 0x2800);
    EXPECT_EQ(run.code_image[1], 0x0000);
}

}  // namespace
}  // namespace tarvek
