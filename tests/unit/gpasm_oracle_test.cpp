// An independent check of both instruction encoders: gpasm and gpdasm
// (gputils) serve as black-box oracles. Every instruction form is assembled
// by tarvek and by gpasm and the words compared; the example programs are
// assembled by tarvek and disassembled by gpdasm, and the instructions read
// back must be those of the source lines.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace tarvek::test {
namespace {

namespace fs = std::filesystem;

bool installed(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

#define REQUIRE_PROGRAM(program) \
    if (!installed(program))     \
    GTEST_SKIP() << program << " is not installed (Debian package gputils); the oracle check is skipped"

// A scratch directory for one oracle run, removed afterwards.
struct ScratchDir {
    fs::path path;
    ScratchDir() {
        static int counter = 0;
        path =
            fs::temp_directory_path() / ("tarvek-oracle-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~ScratchDir() { fs::remove_all(path); }
    // Runs `command` in the directory; its output goes to out.txt.
    int run(const std::string& command) const {
        return std::system(("cd '" + path.string() + "' && " + command + " >out.txt 2>&1").c_str());
    }
    std::string output() const { return slurp(path / "out.txt"); }
};

// The words gpasm makes of `source` for `processor` (for example 16f84).
std::map<unsigned, unsigned> gpasm_words(const std::string& processor, const std::string& source) {
    ScratchDir dir;
    std::ofstream(dir.path / "t.asm") << source;
    int status = dir.run("gpasm -p" + processor + " -o t.hex t.asm");
    EXPECT_EQ(status, 0) << "gpasm failed:\n" << dir.output();
    return hex_words(slurp(dir.path / "t.hex"));
}

std::map<unsigned, unsigned> tarvek_words(const std::string& processor, const std::string& source) {
    Assembly a = assemble_text(source, {"-pic" + processor});
    EXPECT_EQ(a.status, 0);
    EXPECT_TRUE(a.hex_written) << a.messages;
    return hex_words(a.hex);
}

struct OracleTable {
    const char* processor;
    std::vector<const char*> lines;  // one instruction word each
};

// Assembles all lines of a table as one program with both assemblers and
// compares them word by word. `differences` maps a line to the word gpasm is
// known to give for it, where tarvek deliberately gives another.
void compare_with_gpasm(const OracleTable& table, const std::map<std::string, unsigned>& differences = {}) {
    std::string source = "        org 0x0\n";
    for (const char* line : table.lines) source += std::string("        ") + line + "\n";
    source += "        end\n";
    auto ours = tarvek_words(table.processor, source);
    auto theirs = gpasm_words(table.processor, source);
    ASSERT_EQ(ours.size(), table.lines.size());
    ASSERT_EQ(theirs.size(), table.lines.size());
    for (unsigned address = 0; address < table.lines.size(); address++) {
        std::string line = table.lines[address];
        SCOPED_TRACE(std::string("PIC") + table.processor + ": " + line);
        unsigned expected = theirs[address];
        if (auto d = differences.find(line); d != differences.end()) {
            EXPECT_EQ(expected, d->second) << "gpasm no longer differs here";
            continue;
        }
        EXPECT_EQ(ours[address], expected) << std::hex << "tarvek 0x" << ours[address] << ", gpasm 0x" << expected;
    }
}

TEST(GpasmOracle, FourteenBitInstructionsMatchGpasm) {
    REQUIRE_PROGRAM("gpasm");
    // clang-format off
    compare_with_gpasm({"16f84", {
        "addlw 0x0", "addlw 0xff", "addlw -0x80",
        "addwf 0x7f,0x0", "addwf 0x20,0x1", "addwf 0x0c",
        "andlw 0xa5", "andwf 0x0c,0x0", "andwf 0x0c,0x1",
        "bcf 0x3,0x0", "bcf 0x7f,0x7", "bsf 0x3,0x5", "bsf 0x0c,0x3",
        "btfsc 0x3,0x2", "btfsc 0x0d,0x6", "btfss 0x0c,0x7", "btfss 0x3,0x1",
        "call 0x0", "call 0x3ff", "call 0x155",
        "clrf 0x0", "clrf 0x7f", "clrw", "clrwdt",
        "comf 0x0c,0x0", "comf 0x0c,0x1", "decf 0x0c,0x0", "decf 0x4f,0x1",
        "decfsz 0x0c,0x0", "decfsz 0x0c,0x1",
        "goto 0x0", "goto 0x3ff", "goto 0x2aa",
        "incf 0x0c,0x0", "incf 0x0c,0x1", "incfsz 0x0c,0x0", "incfsz 0x0c,0x1",
        "iorlw 0x0f", "iorlw 0xf0", "iorwf 0x0c,0x0", "iorwf 0x0c,0x1",
        "movlw 0x0", "movlw 0xff", "movlw -0x1", "movlw 0x55",
        "movf 0x0c,0x0", "movf 0x0c,0x1", "movwf 0x0", "movwf 0x7f",
        "nop", "option", "retfie",
        "retlw 0x0", "retlw 0xff", "return",
        "rlf 0x0c,0x0", "rlf 0x0c,0x1", "rrf 0x0c,0x0", "rrf 0x0c,0x1",
        "sleep", "sublw 0x10", "sublw 0xff",
        "subwf 0x0c,0x0", "subwf 0x0c,0x1", "swapf 0x0c,0x0", "swapf 0x0c,0x1",
        "tris 0x5", "tris 0x6", "tris 0x7",
        "xorlw 0xff", "xorlw 0x5a", "xorwf 0x0c,0x0", "xorwf 0x0c,0x1",
    }},
    // The one expected difference: gpasm encodes CLRW as 0x0103, tarvek
    // keeps 0x0100 on the first table's devices.
    {{"clrw", 0x0103}});
    // On the flash parts CLRW is gpasm's word.
    compare_with_gpasm({"16f628a", {"clrw", "clrf 0x20", "clrw"}});
    compare_with_gpasm({"16f877a", {"clrw", "nop"}});
    // The full 8K program memory: 11 address bits kept, page bits dropped.
    compare_with_gpasm({"16c66", {"goto 0x7ff", "call 0x7ff", "goto 0x1fff", "call 0x800", "goto 0x1234"}});
    compare_with_gpasm({"16c84", {"clrf 0x2f", "movwf 0x30", "goto 0x3ff"}});
    // clang-format on
}

TEST(GpasmOracle, TwelveBitInstructionsMatchGpasm) {
    REQUIRE_PROGRAM("gpasm");
    // clang-format off
    compare_with_gpasm({"16c54", {
        "addwf 0x1f,0x0", "addwf 0x10,0x1", "addwf 0x0c",
        "andlw 0xa5", "andwf 0x0c,0x0", "andwf 0x0c,0x1",
        "bcf 0x3,0x0", "bcf 0x1f,0x7", "bsf 0x3,0x5", "bsf 0x0c,0x3",
        "btfsc 0x3,0x2", "btfsc 0x0d,0x6", "btfss 0x0c,0x7", "btfss 0x3,0x1",
        "call 0x0", "call 0xff", "call 0x55",
        "clrf 0x0", "clrf 0x1f", "clrw", "clrwdt",
        "comf 0x0c,0x0", "comf 0x0c,0x1", "decf 0x0c,0x0", "decf 0x1e,0x1",
        "decfsz 0x0c,0x0", "decfsz 0x0c,0x1",
        "goto 0x0", "goto 0x1ff", "goto 0x155",
        "incf 0x0c,0x0", "incf 0x0c,0x1", "incfsz 0x0c,0x0", "incfsz 0x1f",
        "iorlw 0x0f", "iorlw 0xff", "iorwf 0x0c,0x0", "iorwf 0x0c,0x1",
        "movlw 0x0", "movlw 0xff", "movlw -0x80", "movlw 0x55",
        "movf 0x0c,0x0", "movf 0x0c,0x1", "movwf 0x0", "movwf 0x1f",
        "nop", "option",
        "retlw 0x0", "retlw 0xff",
        "rlf 0x0c,0x0", "rlf 0x0c,0x1", "rrf 0x0c,0x0", "rrf 0x0c,0x1",
        "sleep",
        "subwf 0x0c,0x0", "subwf 0x0c,0x1", "swapf 0x0c,0x0", "swapf 0x0c,0x1",
        "tris 0x5", "tris 0x6", "tris 0x7",
        "xorlw 0xff", "xorlw 0x5a", "xorwf 0x0c,0x0", "xorwf 0x0c,0x1",
    }});
    // Beyond the first page: GOTO keeps 9 bits, CALL 8 (lower half only).
    compare_with_gpasm({"16c56", {"goto 0x3ff", "goto 0x200", "call 0x2ff", "call 0x200"}});
    compare_with_gpasm({"16c57", {"goto 0x7ff", "call 0x6ff"}});
    compare_with_gpasm({"12c508", {"movwf 0x5", "tris 0x6", "option", "goto 0x1ff", "call 0xff"}});
    // clang-format on
}

// The enhanced mid-range core: all 49 instructions, in every operand form,
// on three parts. FSR0 and FSR1 are defined for gpasm, which reads them as
// the registers' addresses; in tarvek they are the syntax's own words, and
// definitions of those names change nothing.
TEST(GpasmOracle, EnhancedInstructionsMatchGpasm) {
    REQUIRE_PROGRAM("gpasm");
    // clang-format off
    const std::vector<const char*> lines = {
        "addlw 0x0", "addlw 0xff", "addwf 0x7f,0x0", "addwf 0x20,0x1",
        "addwfc 0x20,0x0", "addwfc 0x7f,0x1",
        "andlw 0xa5", "andwf 0x0c,0x0", "andwf 0x0c,0x1",
        "asrf 0x20,0x0", "asrf 0x70,0x1",
        "bcf 0x3,0x0", "bcf 0x7f,0x7", "bsf 0x3,0x5", "bsf 0x0c,0x3",
        "bra $", "bra $+0x100", "bra $-0xff", "bra $+0x1",
        "brw",
        "btfsc 0x3,0x2", "btfss 0x0c,0x7",
        "call 0x0", "call 0x7ff", "call 0x155", "callw",
        "clrf 0x0", "clrf 0x7f", "clrw", "clrwdt",
        "comf 0x0c,0x0", "comf 0x0c,0x1", "decf 0x0c,0x0", "decf 0x4f,0x1",
        "decfsz 0x0c,0x0", "decfsz 0x0c,0x1",
        "goto 0x0", "goto 0x7ff", "goto 0x2aa",
        "incf 0x0c,0x0", "incf 0x0c,0x1", "incfsz 0x0c,0x0", "incfsz 0x0c,0x1",
        "iorlw 0x0f", "iorwf 0x0c,0x0", "iorwf 0x0c,0x1",
        "lslf 0x20,0x0", "lslf 0x21,0x1", "lsrf 0x20,0x0", "lsrf 0x7e,0x1",
        "moviw ++FSR0", "moviw --FSR0", "moviw FSR0++", "moviw FSR0--",
        "moviw ++FSR1", "moviw --FSR1", "moviw FSR1++", "moviw FSR1--",
        "moviw 0x0[FSR0]", "moviw 0x1f[FSR0]", "moviw -0x20[FSR1]", "moviw -0x3[FSR1]",
        "movlb 0x0", "movlb 0x1f", "movlb 0x5",
        "movlp 0x0", "movlp 0x7f", "movlp 0x18",
        "movlw 0x0", "movlw 0xff", "movf 0x0c,0x0", "movf 0x0c,0x1", "movwf 0x0", "movwf 0x7f",
        "movwi ++FSR0", "movwi --FSR0", "movwi FSR0++", "movwi FSR0--",
        "movwi ++FSR1", "movwi --FSR1", "movwi FSR1++", "movwi FSR1--",
        "movwi 0x0[FSR1]", "movwi 0x1f[FSR1]", "movwi -0x20[FSR0]", "movwi 0x5[FSR0]",
        "addfsr FSR0, 0x0", "addfsr FSR0, 0x1f", "addfsr FSR1, -0x20", "addfsr FSR1, -0x1",
        "nop", "option", "reset", "retfie", "retlw 0x0", "retlw 0xff", "return",
        "rlf 0x0c,0x0", "rlf 0x0c,0x1", "rrf 0x0c,0x0", "rrf 0x0c,0x1",
        "sleep", "sublw 0x10", "subwf 0x0c,0x0", "subwf 0x0c,0x1",
        "subwfb 0x20,0x0", "subwfb 0x7f,0x1",
        "swapf 0x0c,0x0", "swapf 0x0c,0x1",
        "tris 0x5", "tris 0x6", "tris 0x7",
        "xorlw 0xff", "xorwf 0x0c,0x0", "xorwf 0x0c,0x1",
        // Full register addresses keep the bits within the bank.
        "movwf 0xfff", "clrf 0x8c", "bsf 0x10c,0x2", "lslf 0x120,0x1",
    };
    // PAGESEL is one MOVLP (none on a part of one page), BANKSEL one MOVLB;
    // a later label's too.
    const std::string selections =
        "        org 0x0\n"
        "        pagesel 0x0\n        pagesel 0x7ff\n        pagesel 0x800\n        pagesel far\n"
        "        banksel 0x0\n        banksel 0x8c\n        banksel 0x120\n        banksel 0xfff\n"
        "        pagesel far\n        goto far\n"
        "        org 0x7fe\n"
        "far     nop\n"
        "        end\n";
    // clang-format on
    for (const char* processor : {"12f1822", "16f1827", "16f1939"}) {
        OracleTable table{processor, lines};
        std::string source = "FSR0    equ 0x4\nFSR1    equ 0x6\n        org 0x0\n";
        for (const char* line : lines) source += std::string("        ") + line + "\n";
        source += "        end\n";
        auto ours = tarvek_words(processor, source);
        auto theirs = gpasm_words(processor, source);
        ASSERT_EQ(ours.size(), lines.size()) << processor;
        ASSERT_EQ(theirs.size(), lines.size()) << processor;
        for (unsigned address = 0; address < lines.size(); address++) {
            SCOPED_TRACE(std::string("PIC") + processor + ": " + lines[address]);
            EXPECT_EQ(ours[address], theirs[address])
                << std::hex << "tarvek 0x" << ours[address] << ", gpasm 0x" << theirs[address];
        }
        EXPECT_EQ(tarvek_words(processor, selections), gpasm_words(processor, selections)) << processor;
    }
}

// A RETLW string list against gpasm's DT, which builds the same table.
TEST(GpasmOracle, RetlwTablesMatchGpasmDt) {
    REQUIRE_PROGRAM("gpasm");
    for (const char* processor : {"16f84", "16c54"}) {
        SCOPED_TRACE(processor);
        auto ours = tarvek_words(processor, "        org 0x0\n        retlw \"Hi, there!\", 0x0, \"x\"\n        end\n");
        auto theirs = gpasm_words(processor, "        org 0x0\n        dt \"Hi, there!\", 0x0, \"x\"\n        end\n");
        EXPECT_EQ(ours.size(), 12u);
        EXPECT_EQ(ours, theirs);
    }
}

// high() and low() of labels above and below, against gpasm's operators of
// the same names.
TEST(GpasmOracle, HighAndLowOfLabelsMatchGpasm) {
    REQUIRE_PROGRAM("gpasm");
    const std::string source =
        "        org 0x2a5\n"
        "back    movlw high(back)\n"
        "        movlw low(back)\n"
        "        movlw high(fwd)\n"
        "        retlw low(fwd)\n"
        "        andlw high(fwd)\n"
        "        iorlw low(back + 0x123)\n"
        "        xorlw high(0x1234)\n"
        "        org 0x5e1\n"
        "fwd     retlw high(fwd)\n"
        "        end\n";
    for (const char* processor : {"16f877a", "16f57"}) {
        SCOPED_TRACE(processor);
        auto ours = tarvek_words(processor, source);
        EXPECT_EQ(ours.size(), 8u);
        EXPECT_EQ(ours, gpasm_words(processor, source));
    }
}

// PAGESEL and BANKSEL against gpasm's directives of the same names, on
// devices with one, two and four pages and one, two and four banks, for
// labels above and below, the first table's four-bank devices among them
// (the 16C57 and 16C58A on the 12-bit core, the 16C66, 67, 76, 77, 923 and
// 924 on the 14-bit). Not compared: the 16F59, on whose eight banks gpasm
// stops with an assertion.
TEST(GpasmOracle, PageselAndBankselMatchGpasm) {
    REQUIRE_PROGRAM("gpasm");
    const std::string source =
        "        org 0\n"
        "back    nop\n"
        "        pagesel back\n"
        "        pagesel fwd\n"
        "        pagesel 0x3ff\n"
        "        banksel 0x1a5\n"
        "        banksel 0x0f\n"
        "        banksel 0x85\n"
        "        banksel 0x125\n"
        "        banksel 0x45\n"
        "        banksel 0x65\n"
        "        banksel 0xe5\n"
        "        banksel later\n"
        "        org 0x3f0\n"
        "fwd     nop\n"
        "later   equ 0x1e5\n"
        "        end\n";
    for (const char* processor :
         {"16f84a", "16f84", "16f628a", "16f873a", "16f877a", "16c74", "16c56", "12f509", "16f57", "12c509", "16c57",
          "16c58a", "16c66", "16c67", "16c76", "16c77", "16c923", "16c924"}) {
        SCOPED_TRACE(processor);
        auto ours = tarvek_words(processor, source);
        EXPECT_GT(ours.size(), 2u);
        EXPECT_EQ(ours, gpasm_words(processor, source));
    }
}

// ---- The examples, disassembled -------------------------------------------

fs::path examples_dir() { return fs::path(TARVEK_SOURCE_DIR) / "examples"; }

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Splits at commas outside double quotes.
std::vector<std::string> split_operands(const std::string& text) {
    std::vector<std::string> items;
    std::string item;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) {
            items.push_back(trim(item));
            item.clear();
        } else {
            item += c;
        }
    }
    if (!trim(item).empty() || !items.empty()) items.push_back(trim(item));
    return items;
}

// The value of a plain operand: a number (decimal, 0x.., b'..') or a symbol
// from the listing's symbol table; nothing for an expression.
std::optional<long> operand_value(const std::string& text, const std::map<std::string, long>& symbols) {
    static const std::regex decimal("[0-9]+"), hex("0[xX][0-9a-fA-F]+"), binary("[bB]'([01]+)'");
    std::smatch m;
    if (std::regex_match(text, decimal)) return std::stol(text, nullptr, 10);
    if (std::regex_match(text, hex)) return std::stol(text, nullptr, 16);
    if (std::regex_match(text, m, binary)) return std::stol(m[1].str(), nullptr, 2);
    if (auto s = symbols.find(text); s != symbols.end()) return s->second;
    return std::nullopt;
}

struct SourceInstruction {
    std::string mnemonic;
    std::vector<std::optional<long>> operands;
    std::string line;  // for messages
};

// Reads the listing: for every program word, the instruction of the source
// line that made it (each item of a RETLW list gets its own word).
std::map<unsigned, SourceInstruction> instructions_from_listing(const std::string& listing) {
    static const std::regex entry(R"((\d{4})..([0-9A-F]{4})[ ?]([0-9A-F]{4}) (.*))");
    static const std::regex continuation(R"((\d{4}). ([0-9A-F]{4}) ([0-9A-F]{4}))");
    static const std::regex symbol_line(R"((\S+) +(-?\d+)  0x[0-9a-f]+)");

    std::map<std::string, long> symbols;
    std::istringstream in(listing);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        std::smatch m;
        if (std::regex_match(line, m, symbol_line)) symbols[m[1].str()] = std::stol(m[2].str());
    }

    std::map<unsigned, SourceInstruction> result;
    std::vector<SourceInstruction> pending;  // RETLW items for the continuation lines
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::regex_match(line, m, continuation)) {
            if (!pending.empty()) {
                result[std::stoul(m[2].str(), nullptr, 16)] = pending.front();
                pending.erase(pending.begin());
            }
            continue;
        }
        pending.clear();
        if (!std::regex_match(line, m, entry)) continue;
        std::string text = m[4].str();
        // Drop the comment (a semicolon outside a string).
        bool quoted = false;
        for (std::size_t i = 0; i < text.size(); i++) {
            if (text[i] == '"') quoted = !quoted;
            if (text[i] == ';' && !quoted) {
                text.resize(i);
                break;
            }
        }
        std::istringstream fields(text);
        std::string mnemonic;
        if (!text.empty() && !std::isspace(static_cast<unsigned char>(text[0]))) fields >> mnemonic;  // label
        fields >> mnemonic;
        mnemonic = lower(mnemonic);
        if (mnemonic == "edata") continue;  // EEPROM, not program memory
        std::string rest;
        std::getline(fields, rest);
        std::vector<SourceInstruction> words;
        if (mnemonic == "retlw") {
            for (const std::string& item : split_operands(rest)) {
                if (item.size() >= 2 && item.front() == '"') {
                    for (char c : item.substr(1, item.size() - 2))
                        words.push_back({mnemonic, {static_cast<unsigned char>(c)}, line});
                } else {
                    words.push_back({mnemonic, {operand_value(item, symbols)}, line});
                }
            }
        } else {
            SourceInstruction insn{mnemonic, {}, line};
            for (const std::string& item : split_operands(rest)) insn.operands.push_back(operand_value(item, symbols));
            words.push_back(insn);
        }
        result[std::stoul(m[2].str(), nullptr, 16)] = words.front();
        pending.assign(words.begin() + 1, words.end());
    }
    return result;
}

struct Disassembled {
    unsigned word;
    std::string mnemonic;
    std::vector<long> operands;
};

std::map<unsigned, Disassembled> gpdasm_listing(const std::string& processor, const std::string& hex) {
    ScratchDir dir;
    std::ofstream(dir.path / "t.hex") << hex;
    EXPECT_EQ(dir.run("gpdasm -p" + processor + " t.hex"), 0) << dir.output();
    static const std::regex line_re(R"(([0-9a-f]+):\s+([0-9a-f]+)\s+(\S+)\s*(.*))");
    std::map<unsigned, Disassembled> result;
    std::istringstream in(dir.output());
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, line_re)) continue;
        Disassembled d{static_cast<unsigned>(std::stoul(m[2].str(), nullptr, 16)), lower(m[3].str()), {}};
        for (const std::string& item : split_operands(m[4].str())) d.operands.push_back(std::stol(item, nullptr, 16));
        result[std::stoul(m[1].str(), nullptr, 16)] = d;
    }
    return result;
}

// The bits of operand `index` that the word keeps, for comparing a source
// value with the one gpdasm decoded.
long operand_mask(const std::string& mnemonic, std::size_t index, bool core14) {
    if (mnemonic == "goto") return core14 ? 0x7FF : 0x1FF;
    if (mnemonic == "call") return core14 ? 0x7FF : 0xFF;
    if (mnemonic == "tris") return 0x7;
    if (mnemonic.size() == 5 && mnemonic.substr(3) == "lw") return 0xFF;  // movlw, retlw, andlw, ...
    if (index == 0) return core14 ? 0x7F : 0x1F;
    bool bit_form = mnemonic == "bcf" || mnemonic == "bsf" || mnemonic == "btfsc" || mnemonic == "btfss";
    return bit_form ? 0x7 : 0x1;
}

struct Example {
    const char* file;
    const char* processor;
    unsigned program_size;
    bool core14;
};

const Example EXAMPLES[] = {
    {"blink.asm", "16f84", 1024, true},
    {"counter.asm", "16f84", 1024, true},
    {"candle.asm", "12c508", 512, false},
};

TEST(GpdasmOracle, ExampleProgramsDisassembleToTheirSource) {
    REQUIRE_PROGRAM("gpdasm");
    for (const Example& example : EXAMPLES) {
        SCOPED_TRACE(example.file);
        Assembly a = assemble_text(slurp(examples_dir() / example.file), {"-l", "-s"});
        ASSERT_TRUE(a.hex_written) << a.messages;
        EXPECT_EQ(a.messages, "");
        auto words = hex_words(a.hex);
        auto source = instructions_from_listing(a.listing);
        auto disassembly = gpdasm_listing(example.processor, a.hex);
        ASSERT_FALSE(source.empty());

        for (const auto& [address, d] : disassembly) {
            if (address >= example.program_size) continue;  // ID, configuration, EEPROM
            char where[32];
            std::snprintf(where, sizeof where, "address 0x%03X", address);
            SCOPED_TRACE(where);
            EXPECT_EQ(d.word, words[address]);
            auto s = source.find(address);
            ASSERT_NE(s, source.end()) << "gpdasm found a word that no source line made";
            SCOPED_TRACE(s->second.line);
            EXPECT_EQ(d.mnemonic, s->second.mnemonic);
            for (std::size_t i = 0; i < s->second.operands.size() && i < d.operands.size(); i++) {
                if (!s->second.operands[i]) continue;  // an expression: not evaluated here
                long mask = operand_mask(d.mnemonic, i, example.core14);
                long expected = *s->second.operands[i];
                if (mask == 0x1 && expected != 0) expected = 1;  // any non-zero destination is 1
                EXPECT_EQ(d.operands[i] & mask, expected & mask) << "operand " << i;
            }
        }
        for (const auto& [address, s] : source) EXPECT_TRUE(disassembly.count(address)) << s.line;
    }
}

}  // namespace
}  // namespace tarvek::test
