// Hover texts of the words that are no names a program defines: what the
// line's statement makes of a word, on which device.
#include <gtest/gtest.h>

#include <string>

#include "codegen/devices.h"
#include "lsp/word_help.h"

namespace tarvek::lsp {
namespace {

// One question about a hover and one part its answer must contain; a long hover text is split over
// several rows with the same line and word, each row checking one part.
struct Row {
    const char* line;
    const char* word;    // its first occurrence in the line is asked about
    const char* device;  // the analysis's device, or null
    const char* shows;   // a part of the text; "" when there is none
};

// Asks `help` about the span from the word's first occurrence to just past it: for FOSC in "
// config  FOSC=HS, WDTE=OFF" that is 16 to 20. A word missing from its line fails the test and
// returns an empty string without calling `help`. The device is looked up by name only when the
// row gives one; otherwise `help` gets nullptr.
std::string ask(const Row& row, std::string (*help)(std::string_view, std::size_t, std::size_t, const DeviceInfo*)) {
    std::string line = row.line;
    std::size_t begin = line.find(row.word);
    EXPECT_NE(begin, std::string::npos) << row.word << " in " << row.line;
    if (begin == std::string::npos) return {};
    const DeviceInfo* device = row.device ? find_device_named(row.device) : nullptr;
    return help(line, begin, begin + std::string(row.word).size(), device);
}

// An empty `shows` demands an empty text; any other value only has to occur somewhere in the text.
// The trace names the line and the word, since many rows share both.
void check(const Row& row, const std::string& text) {
    SCOPED_TRACE(std::string(row.line) + " / " + row.word);
    if (*row.shows == '\0')
        EXPECT_EQ(text, "");
    else
        EXPECT_NE(text.find(row.shows), std::string::npos) << text;
}

// operand_help on CONFIG lines: a field name gives its mask and the address of its configuration
// word, and a setting gives its value inside that mask. The directive and the names match in any
// case, the text shows them in upper case, and a label before the directive changes nothing.
TEST(WordHelp, ConfigFieldsAndSettingsOfFlashParts) {
    const Row rows[] = {
        {"        config  FOSC=HS, WDTE=OFF", "FOSC", "16F877A",
         "**FOSC**: CONFIG field of PIC16F877A, the bits 0x0003 of the configuration word (0x2007)"},
        {"        config  FOSC=HS, WDTE=OFF", "FOSC", "16F877A", "settings: LP, XT, HS, EXTRC"},
        {"        config  FOSC=HS, WDTE=OFF", "HS", "16F877A", "**FOSC=HS**: 0x0002 in the bits 0x0003"},
        {"        config  FOSC = hs, WDTE=OFF", "hs", "16F877A", "**FOSC=HS**"},
        {"        CONFIG  fosc=HS", "fosc", "16F877A", "**FOSC**"},
        {"start   config  WDTE=OFF", "WDTE", "16F628A", "**WDTE**: CONFIG field of PIC16F628A"},
        {"        config  WDTE=OFF", "OFF", "16F628A", "**WDTE=OFF**: 0x0000 in the bits 0x0004"},
        // A part with two configuration words names the one the field is in.
        {"        config  FOSC=INTOSCIO, BOR4V=BOR21V", "BOR4V", "16F887", "of the second configuration word (0x2008)"},
        {"        config  FOSC=INTOSCIO, BOR4V=BOR21V", "FOSC", "16F887", "of the first configuration word (0x2007)"},
        // No field of the device, no setting of the field, no CONFIG line,
        // a comment, the first table's keywords, no device.
        {"        config  NOSUCH=1", "NOSUCH", "16F877A", ""},
        {"        config  FOSC=NOSUCH", "NOSUCH", "16F877A", ""},
        {"        movlw   FOSC", "FOSC", "16F877A", ""},
        {"        nop     ; config FOSC=HS", "FOSC", "16F877A", ""},
        {"        config  osc=xt", "osc", "16F84", ""},
        {"        config  FOSC=HS", "FOSC", nullptr, ""},
    };
    for (const Row& row : rows) check(row, ask(row, operand_help));
}

// A DEVICE operand, quoted or not, in any case and with or without the PIC prefix, is described as
// the part it names. The row that names Pic16C84 under a 16F877A analysis shows the named part's
// 64 bytes of EEPROM, not the analysis's device. An unknown part, or a part name that is not a
// DEVICE operand, gives no text.
TEST(WordHelp, DeviceNamedByDevice) {
    const Row rows[] = {
        {"        device  pic16f628a", "pic16f628a", nullptr, "**PIC16F628A**: 14-bit core"},
        {"        device  pic16f628a", "pic16f628a", nullptr, "program memory: 2048 words (1 page)"},
        {"        device  pic16f628a", "pic16f628a", nullptr, "data memory: 4 banks of 128 registers"},
        {"        device  pic16f628a", "pic16f628a", nullptr, "data EEPROM: 128 bytes"},
        {"        device  pic16f628a", "pic16f628a", nullptr,
         "CONFIG: field names (WDTE, PWRTE, FOSC, MCLRE, BOREN, LVP, CPD, CP)"},
        {"        device  pic16f628a", "pic16f628a", nullptr, "register file: `p16f628a.inc`"},
        {"        DEVICE  \"16c57\"", "16c57", nullptr, "**PIC16C57**: 12-bit core"},
        {"        DEVICE  \"16c57\"", "16c57", nullptr, "2048 words (4 pages)"},
        {"        device  Pic16C84", "Pic16C84", "16F877A", "data EEPROM: 64 bytes"},
        {"        device  Pic16C84", "Pic16C84", nullptr, "CONFIG: keywords"},
        {"        device  rfpic12f675f", "rfpic12f675f", nullptr, "register file: `rf675f.inc`"},
        {"        device  pic16f999", "pic16f999", nullptr, ""},
        {"        movlw   pic16f84", "pic16f84", nullptr, ""},
    };
    for (const Row& row : rows) check(row, ask(row, operand_help));
}

// keyword_help: PAGESEL and BANKSEL, in any case, tell which bits they set and how many words they
// take on the device, or per core when there is no device. high and low need an opening
// parenthesis after them. The words that stand for devices match only in their exact case, and
// __DEVICE names the selected device or says that none is selected.
TEST(WordHelp, PageselBankselHighLowAndDeviceWords) {
    const Row rows[] = {
        {"        pagesel far", "pagesel", "16F877A", "PCLATH bit 3 from address bit 11, bit 4 from bit 12"},
        {"        pagesel far", "pagesel", "16F877A", "PIC16F877A: 4 pages of 2048 words, 2 words"},
        {"        PAGESEL far", "PAGESEL", "16F628A", "PIC16F628A: 1 page of 2048 words, no words"},
        {"        pagesel far", "pagesel", "16C57", "STATUS bit 5 (PA0) from address bit 9"},
        {"        pagesel far", "pagesel", "16C57", "PIC16C57: 4 pages of 512 words, 2 words"},
        {"        pagesel far", "pagesel", nullptr, "12-bit core: STATUS bit 5 (PA0)"},
        {"        banksel TRISB", "banksel", "16F628A",
         "STATUS bit 5 (RP0) from address bit 7, bit 6 (RP1) from bit 8"},
        {"        banksel TRISB", "banksel", "16F628A", "PIC16F628A: 4 banks of 128 registers, 2 words"},
        {"        banksel TRISB", "banksel", "16F84", "PIC16F84: 2 banks of 128 registers, 1 word"},
        {"        banksel 0x30", "banksel", "16F59", "PIC16F59: 8 banks of 32 registers, 3 words"},
        {"        movlw   high(start)", "high", nullptr, "**high**(x): bits 8 to 15"},
        {"        movlw   HIGH (start)", "HIGH", nullptr, "**high**(x)"},
        {"        movlw   low(start)", "low", nullptr, "**low**(x): bits 0 to 7"},
        {"        movlw   high", "high", nullptr, ""},
        {"        nop     ; pagesel far", "pagesel", "16F877A", ""},
        {"        movlw   start", "start", nullptr, ""},
        // The words that stand for devices.
        {"        if      defined(__DEVICE)", "__DEVICE", "16F628A", "the device is PIC16F628A"},
        {"        error   not for __DEVICE", "__DEVICE", nullptr, "no device is selected"},
        {"        if      defined(__16F628A)", "__16F628A", "16F877A", "defined (as 1) when the device is PIC16F628A"},
        {"        if      defined(__16F628A)", "__16F628A", "16F877A", "the device is PIC16F877A"},
        {"        if      defined(__rfPIC12F675F)", "__rfPIC12F675F", nullptr, "when the device is rfPIC12F675F"},
        {"        if      defined(__16f628a)", "__16f628a", nullptr, ""},
        {"        if      defined(__device)", "__device", nullptr, ""},
        {"        if      defined(__16F999)", "__16F999", nullptr, ""},
    };
    // These rows go to keyword_help, while the two tests above go to operand_help.
    for (const Row& row : rows) check(row, ask(row, keyword_help));
}

}  // namespace
}  // namespace tarvek::lsp
