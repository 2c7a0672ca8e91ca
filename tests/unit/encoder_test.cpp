// Both instruction sets, one table per core: a source line (after "org 0")
// and the program words it leaves at addresses 0, 1, ... together with
// every warning and error it reports. Words are read from the program image,
// so lines with errors (which write no object file) still show their words.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pass/run.h"
#include "test_support.h"

namespace tarvek {
namespace {

// Words as "3E10 0000", so that a failure shows them the way a listing does.
std::string hex_list(const std::vector<unsigned>& words) {
    std::string text;
    char word[8];
    for (unsigned w : words) {
        std::snprintf(word, sizeof word, "%s%04X", text.empty() ? "" : " ", w);
        text += word;
    }
    return text;
}

struct Encoded {
    std::vector<unsigned> words;  // image words from address 0 up, contiguous
    std::string messages;         // "Error: ..." and "Warning: ..." lines
    bool contiguous = true;
};

Encoded encode_source(const std::string& device, int warning_level, const std::string& lines) {
    Run run;
    run.code_checks = false;  // single words: a GOTO across pages is what some rows encode
    test::Assembly a;
    test::assemble_into(run, a, "        org 0\n" + lines + "\n",
                        {"-pic" + device, "-w" + std::to_string(warning_level)});
    // A run with errors fails.
    EXPECT_EQ(a.status, a.messages.find("Error: ") == std::string::npos ? 0 : 1) << a.messages;

    Encoded result;
    std::istringstream messages(a.messages);
    for (std::string line; std::getline(messages, line);)
        if (line.rfind("Error: ", 0) == 0 || line.rfind("Warning: ", 0) == 0) result.messages += line + "\n";
    for (int address = 0; address < CODE_IMAGE_SIZE; address++) {
        if (run.code_image[address] == EMPTY_WORD) continue;
        if (address != static_cast<int>(result.words.size())) result.contiguous = false;
        result.words.push_back(run.code_image[address]);
    }
    return result;
}

struct Row {
    // One or more lines separated by "\n", each indented as a statement; a
    // line starting with "." is written from column 1 without the dot (a label).
    const char* source;
    std::vector<unsigned> words;
    const char* messages = "";
    const char* device = nullptr;  // the table's device when null
    int warning_level = 0;
};

void check_table(const char* default_device, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        std::string device = row.device ? row.device : default_device;
        SCOPED_TRACE("PIC" + device + " -w" + std::to_string(row.warning_level) + ": " + row.source);
        std::string source;
        std::istringstream in(row.source);
        for (std::string line; std::getline(in, line);)
            source += (!line.empty() && line[0] == '.' ? line.substr(1) : "        " + line) + "\n";
        Encoded e = encode_source(device, row.warning_level, source);
        EXPECT_TRUE(e.contiguous);
        EXPECT_EQ(hex_list(e.words), hex_list(row.words));
        EXPECT_EQ(e.messages, row.messages);
    }
}

constexpr const char* REG = "Error: Register file address out of range\n";
constexpr const char* BIT = "Error: Bit number out of range\n";
constexpr const char* LIT = "Error: 8-bit literal out of range\n";
constexpr const char* ADDR = "Error: GOTO/CALL address out of range\n";
constexpr const char* DEST = "Warning: Destination speficier omitted\n";
constexpr const char* COMMA = "Error: ',' expected\n";
constexpr const char* TRIS = "Error: Invalid register address for TRIS\n";
constexpr const char* LOCAL = "Error: Local symbol outside a LOCAL block\n";
constexpr const char* SYNTAX = "Error: Syntax error\n";

TEST(Encoder, FourteenBitCore) {
    // clang-format off
    check_table("16F84", {
        // Every mnemonic in its plain form.
        {"addlw 0x10",        {0x3E10}},
        {"addwf 0x20,0",      {0x0720}},
        {"addwf 0x20,1",      {0x07A0}},
        {"andlw 0xF0",        {0x39F0}},
        {"andwf 0x7F,0",      {0x057F}},
        {"bcf 3,0",           {0x1003}},
        {"bsf 3,5",           {0x1683}},
        {"btfsc 3,2",         {0x1903}},
        {"btfss 3,2",         {0x1D03}},
        {"call 0x123",        {0x2123}},
        {"clrf 0x20",         {0x01A0}},
        {"clrw",              {0x0100}},
        // The flash parts take CLRW as 0x0103, the first table's 14-bit
        // devices keep 0x0100.
        {"config WDTE = OFF\nclrw", {0x0103}, "", "16F628A"},
        {"config WDTE = OFF\nclrw", {0x0103}, "", "16F877A"},
        {"config WDTE = OFF\nclrw", {0x0103}, "", "12F675"},
        {"clrw",              {0x0100}, "", "16C74"},
        {"clrw",              {0x0100}, "", "12C671"},
        {"clrwdt",            {0x0064}},
        {"comf 0x0C,1",       {0x098C}},
        {"decf 0x0C,0",       {0x030C}},
        {"decfsz 0x0C,1",     {0x0B8C}},
        {"goto 0x3FF",        {0x2BFF}},
        {"incf 0x0C,1",       {0x0A8C}},
        {"incfsz 0x0C,0",     {0x0F0C}},
        {"iorlw 0x0F",        {0x380F}},
        {"iorwf 0x0C,0",      {0x040C}},
        {"movlw 0x55",        {0x3055}},
        {"movf 0x0C,0",       {0x080C}},
        {"movwf 0x20",        {0x00A0}},
        {"nop",               {0x0000}},
        {"option",            {0x0062}},
        {"retfie",            {0x0009}},
        {"retlw 0x42",        {0x3442}},
        {"return",            {0x0008}},
        {"rlf 0x0C,1",        {0x0D8C}},
        {"rrf 0x0C,0",        {0x0C0C}},
        {"sleep",             {0x0063}},
        {"sublw 0x10",        {0x3C10}},
        {"subwf 0x0C,1",      {0x028C}},
        {"swapf 0x0C,1",      {0x0E8C}},
        {"tris 6",            {0x0066}},
        {"xorlw 0xFF",        {0x3AFF}},
        {"xorwf 0x0C,1",      {0x068C}},
        {"NOP\nMovWF 0x21",   {0x0000, 0x00A1}},

        // Destination: omitted means 1, warned only from -w1; any non-zero is 1.
        {"addwf 0x20",        {0x07A0}},
        {"addwf 0x20",        {0x07A0}, DEST, nullptr, 1},
        {"addwf 0x20,5",      {0x07A0}},
        {"movf 0x20,0",       {0x0820}, "", nullptr, 2},

        // The register bound is 0x7F on every device; the f,d form masks it,
        // CLRF, MOVWF and the bit forms OR it in whole (never added).
        {"addwf 0xA0,1",      {0x07A0}, REG},
        {"addwf -1,0",        {0x077F}, REG},
        {"movwf 0x85",        {0x0085}, REG},
        {"clrf 0x85",         {0x0185}, REG},
        {"bcf 0x83,1",        {0x1083}, REG},
        {"bsf 3,8",           {0x1403}, BIT},
        {"btfss 3,9",         {0x1C83}, BIT},
        {"bcf 3",             {},       COMMA},
        {"bcf 3\nnop",        {0x0000}, COMMA},

        // Literals: -128..255. The expression forms still emit the low 8 bits;
        // MOVLW, ADDLW and RETLW items emit nothing, the next word takes the address.
        {"movlw 0xFF",        {0x30FF}},
        {"movlw -1",          {0x30FF}},
        {"movlw -128",        {0x3080}},
        {"andlw 256",         {0x3900}, LIT},
        {"iorlw -129",        {0x387F}, LIT},
        {"sublw 0x1FF",       {0x3CFF}, LIT},
        {"xorlw 300\nnop",    {0x3A2C, 0x0000}, LIT},
        {"movlw 300\nnop",    {0x0000}, LIT},
        {"addlw -129\nnop",   {0x0000}, LIT},
        {"retlw 256\nnop",    {0x0000}, LIT},
        {"retlw \"AB\", 0",   {0x3441, 0x3442, 0x3400}},
        {"retlw \"\", 7",     {0x3407}},
        {"retlw 1, 300, 2",   {0x3401}, "Error: 8-bit literal out of range\nError: Syntax error\n"},

        // Program addresses: 11 bits kept, range checked against the device.
        {"goto 0x7FF",        {0x2FFF}, "", "16C62"},
        {"goto 0x800",        {0x2800}, "", "16C66"},
        {"call 0x1FFF",       {0x27FF}, "", "16C66"},
        {"goto 0x800",        {0x2800}, ADDR, "16C84"},
        {"call 0x400",        {0x2400}, ADDR, "16C84"},
        {"goto -1",           {0x2FFF}, ADDR},
        {"goto later\n.later nop",      {0x2801, 0x0000}},
        {"call later\n.later nop",      {0x2001, 0x0000}},
        {".top nop\ngoto top+2",        {0x0000, 0x2802}},
        {"goto =x\nnop",      {0x0000}, LOCAL},
        {"call =x",           {},       LOCAL},

        // TRIS: ports 5..7 only; TRIS and OPTION warn from -w2 only.
        {"tris 5\ntris 7",    {0x0065, 0x0067}},
        {"tris 4",            {0x0064}, TRIS},
        {"tris 6",            {0x0066}, "", nullptr, 1},
        {"tris 6",            {0x0066}, "Warning: TRIS instruction not recommended\n", nullptr, 2},
        {"tris 8",            {0x0068}, "Error: Invalid register address for TRIS\n"
                                        "Warning: TRIS instruction not recommended\n", nullptr, 2},
        {"option",            {0x0062}, "", nullptr, 1},
        {"option",            {0x0062}, "Warning: OPTION instruction not recommended\n", nullptr, 2},

        // A failed operand abandons the line; a statement that is no mnemonic.
        {"movwf nothere\nnop", {0x0000}, "Error: Undefined symbol 'nothere'\n"},
        {", 4\nnop",          {0x0000}, SYNTAX},
        {"123",               {},       SYNTAX},
    });
    // clang-format on
}

TEST(Encoder, TwelveBitCore) {
    // clang-format off
    check_table("16C54", {
        {"addwf 0x10,0",      {0x1D0}},
        {"addwf 0x10,1",      {0x1F0}},
        {"andlw 0xF0",        {0xEF0}},
        {"andwf 0x1F,0",      {0x15F}},
        {"bcf 3,0",           {0x403}},
        {"bsf 3,5",           {0x5A3}},
        {"btfsc 3,2",         {0x643}},
        {"btfss 3,7",         {0x7E3}},
        {"call 0x0FF",        {0x9FF}},
        {"clrf 6",            {0x066}},
        {"clrw",              {0x040}},
        {"clrwdt",            {0x004}},
        {"comf 0x0C,1",       {0x26C}},
        {"decf 0x0C,0",       {0x0CC}},
        {"decfsz 0x0C,1",     {0x2EC}},
        {"goto 0x1FF",        {0xBFF}},
        {"incf 0x0C,1",       {0x2AC}},
        {"incfsz 0x1F",       {0x3FF}},
        {"iorlw 0xFF",        {0xDFF}},
        {"iorwf 0x0C,0",      {0x10C}},
        {"movlw 0x55",        {0xC55}},
        {"movf 0x0C,0",       {0x20C}},
        {"movwf 6",           {0x026}},
        {"nop",               {0x000}},
        {"option",            {0x002}},
        {"retlw 0x42",        {0x842}},
        {"rlf 0x0C,1",        {0x36C}},
        {"rrf 0x0C,0",        {0x30C}},
        {"sleep",             {0x003}},
        {"subwf 0x0C,1",      {0x0AC}},
        {"swapf 0x0C,1",      {0x3AC}},
        {"tris 6",            {0x006}},
        {"xorlw 0xFF",        {0xFFF}},
        {"xorwf 0x0C,1",      {0x1AC}},

        // The four instructions the core lacks: nothing parsed or emitted.
        {"addlw 1\nnop",      {0x000}, "Error: Unimplemented instruction for PIC16C54\n"},
        {"sublw 1\nnop",      {0x000}, "Error: Unimplemented instruction for PIC16C54\n"},
        {"return\nnop",       {0x000}, "Error: Unimplemented instruction for PIC16C54\n"},
        {"retfie\nsleep",     {0x003}, "Error: Unimplemented instruction for PIC12C508\n", "12C508"},

        // Destination and register: bound 0x1F, masked only in the f,d form.
        {"addwf 0x10",        {0x1F0}},
        {"addwf 0x10",        {0x1F0}, DEST, nullptr, 1},
        {"addwf 0x10,5",      {0x1F0}},
        {"addwf 0x20",        {0x1E0}, REG},
        {"addwf 0x20",        {0x1E0}, "Error: Register file address out of range\n"
                                       "Warning: Destination speficier omitted\n", nullptr, 1},
        {"movwf 0x25",        {0x025}, REG},
        {"clrf 0x25",         {0x065}, REG},
        {"bsf 0x23,1",        {0x523}, REG},
        {"bsf 3,8",           {0x503}, BIT},
        {"bcf 3\nnop",        {0x000}, COMMA},

        // Literals.
        {"movlw -1",          {0xCFF}},
        {"xorlw 300\nnop",    {0xF2C, 0x000}, LIT},
        {"andlw -129",        {0xE7F}, LIT},
        {"movlw 300\nnop",    {0x000}, LIT},
        {"retlw \"Hi\"",      {0x848, 0x869}},
        {"retlw \"AB\", 0",   {0x841, 0x842, 0x800}},
        {"retlw 2, -200\nnop", {0x802, 0x000}, LIT},

        // GOTO keeps 9 bits, CALL 8 and only the lower half of a page.
        {"goto 0x200",        {0xA00}, ADDR},
        {"goto 0x200",        {0xA00}, "", "16C56"},
        {"goto 0x3FF",        {0xBFF}, "", "16C56"},
        {"goto 0x7FF",        {0xBFF}, "", "16C57"},
        {"call 0x100",        {0x900}, "Error: CALL address in upper half of a page\n"},
        {"call 0x1FF",        {0x9FF}, "Error: CALL address in upper half of a page\n"},
        {"call 0x200",        {0x900}, ADDR},
        {"call 0x200",        {0x900}, "", "16C56"},
        {"call 0x300",        {0x900}, "Error: CALL address in upper half of a page\n", "16C56"},
        {"goto done\n.done nop", {0xA01, 0x000}},
        {"call sub\n.sub nop",  {0x901, 0x000}},
        {"goto =x\nnop",      {0x000}, LOCAL},
        {"call =x",           {},      LOCAL},

        // TRIS is the bare port number; neither TRIS nor OPTION warns here.
        {"tris 5\ntris 7",    {0x005, 0x007}},
        {"tris 4",            {0x004}, TRIS},
        {"tris 6\noption",    {0x006, 0x002}, "", nullptr, 2},
        {"tris 6\noption",    {0x006, 0x002}, "", nullptr, 9},

        {"movwf nothere\nnop", {0x000}, "Error: Undefined symbol 'nothere'\n"},
        {", 4\nnop",          {0x000}, SYNTAX},
    });
    // clang-format on
}

}  // namespace
}  // namespace tarvek
