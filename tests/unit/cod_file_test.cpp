// The .cod writer, checked against its real readers: gpvc (gputils' viewer)
// must read back the code, symbols, files and line records; gpsim must load
// the file, stop on `break e <label>` at the label's address and show and
// step through the source lines; and gpasm's own .cod for the same program
// must agree in what both hold. The programs are laid out by hand (source
// lines with the words they make), so no assembler run is involved.
#include "output/cod_file.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/devices.h"
#include "gpvc_view.h"

namespace tarvek {
namespace {

using test::GpvcRecord;
using test::GpvcView;
using test::parse_gpvc;

namespace fs = std::filesystem;

constexpr std::size_t BLOCK_SIZE = 512;

bool installed(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

#define REQUIRE_PROGRAM(program, package)                                                          \
    if (!installed(program))                                                                       \
    GTEST_SKIP() << program << " is not installed (Debian package " package "); the check of the " \
                 << ".cod file by a real reader is skipped"

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A tool's output for a failure message, cut short: gpsim prints endless
// garbage after a script error until the timeout stops it.
std::string shown(const std::string& output) {
    return output.size() <= 6000 ? output : output.substr(0, 6000) + "\n[... cut]";
}

// A scratch directory, removed afterwards.
struct ScratchDir {
    fs::path path;
    ScratchDir() {
        static int counter = 0;
        path = fs::temp_directory_path() / ("tarvek-cod-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~ScratchDir() { fs::remove_all(path); }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path / name, std::ios::binary) << text;
    }
    // Runs `command` in the directory, standard input empty; returns its
    // exit status and leaves its output in `output`.
    int run(const std::string& command, std::string& output) const {
        int status = std::system(("cd '" + path.string() + "' && " + command + " </dev/null >out.txt 2>&1").c_str());
        output = slurp(path / "out.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// ---- Programs laid out by hand ---------------------------------------------

// One source line in assembly order and the words it makes; `org` places
// its first word, otherwise the words follow the previous ones.
struct SourceLine {
    std::string text;
    std::vector<std::uint16_t> words = {};
    long org = -1;
    std::uint32_t file = 0;
};

struct Program {
    const char* name;
    std::string processor;  // gputils' form
    std::uint32_t register_limit;
    std::vector<std::string> files;
    std::vector<SourceLine> lines;
    std::vector<CodSymbol> symbols;  // other than the labels, which come from the lines
};

struct Built {
    CodImage image;
    std::map<std::string, std::string> texts;  // source file contents
};

// The image of a program: every word gets a line entry; a name in column
// one of a line that makes words is a label for its first word.
Built build(const Program& p) {
    Built b;
    b.image.processor = p.processor;
    b.image.cod_name = "t.cod";
    b.image.version = "1.06";
    b.image.register_limit = p.register_limit;
    b.image.time = {2026, 12, 17, 4, 46};
    b.image.files = p.files;
    b.image.symbols = p.symbols;
    std::vector<std::uint32_t> line_numbers(p.files.size(), 0);
    std::uint32_t address = 0;
    for (const SourceLine& line : p.lines) {
        b.texts[p.files[line.file]] += line.text + "\n";
        std::uint32_t number = ++line_numbers[line.file];
        if (line.words.empty()) continue;
        if (line.org >= 0) address = static_cast<std::uint32_t>(line.org);
        if (!line.text.empty() && !std::isspace(static_cast<unsigned char>(line.text[0])) && line.text[0] != ';') {
            b.image.symbols.push_back({line.text.substr(0, line.text.find_first_of(" \t")), address, COD_LABEL});
        }
        for (std::uint16_t w : line.words) {
            b.image.words.push_back({address, w});
            b.image.lines.push_back({address, line.file, number});
            address++;
        }
    }
    return b;
}

// clang-format off
// A 16F84 program with an included file of equates, one with a subroutine,
// registers, ID locations, a configuration word, a data table and EEPROM data.
const Program F84 = {"16F84", "16f84", 0x50, {"main.asm", "regs.inc", "sub.inc"}, {
    {"; 16F84 program for the .cod check"},
    {"        include \"regs.inc\""},
    {"; register and bit equates", {}, -1, 1},
    {"INTCON  equ     0x0B", {}, -1, 1},
    {"T0IF    equ     2", {}, -1, 1},
    {"F       equ     1", {}, -1, 1},
    {"        __CONFIG 0x3FF1", {0x3FF1}, 0x2007},
    {"        __IDLOCS 0x1234", {0x1, 0x2, 0x3, 0x4}, 0x2000},
    {"        cblock  0x0C"},
    {"        counter"},
    {"        temp"},
    {"        endc"},
    {"LIMIT   equ     5"},
    {"        org     0x000"},
    {"reset_v goto    start", {0x2807}, 0x000},
    {"        org     0x004"},
    {"isr     movwf   temp", {0x008D}, 0x004},
    {"        bcf     INTCON, T0IF", {0x110B}},
    {"        retfie", {0x0009}},
    {"start   clrf    counter", {0x018C}},
    {"        movlw   LIMIT", {0x3005}},
    {"loop    incf    counter, F", {0x0A8C}},
    {"        call    delay", {0x200E}},
    {"        decfsz  WREG_TMP, F", {0x0B8E}},
    {"        goto    loop", {0x2809}},
    {"        goto    start", {0x2807}},
    {"        include \"sub.inc\""},
    {"; a subroutine", {}, -1, 2},
    {"WREG_TMP equ    0x0E", {}, -1, 2},
    {"delay   nop", {0x0000}, -1, 2},
    {"        nop", {0x0000}, -1, 2},
    {"        return", {0x0008}, -1, 2},
    {"table   dw      0x3FFF, 0x1234, 0x0001", {0x3FFF, 0x1234, 0x0001}},
    {"        org     0x2100"},
    {"eedata  de      0x11, 0x22, \"AB\"", {0x11, 0x22, 0x41, 0x42}, 0x2100},
    {"        end"},
}, {
    {"counter", 0x0C, COD_REGISTER}, {"temp", 0x0D, COD_REGISTER},
    {"INTCON", 0x0B, COD_CONSTANT}, {"T0IF", 2, COD_CONSTANT}, {"F", 1, COD_CONSTANT},
    {"LIMIT", 5, COD_CONSTANT}, {"WREG_TMP", 0x0E, COD_CONSTANT},
}};

// A 12C508 program: code in both 256-word pages, ID locations after program
// memory and the configuration word at 0xFFF.
const Program C508 = {"12C508", "12c508", 0x20, {"main.asm"}, {
    {"; 12C508 program for the .cod check"},
    {"OSCCAL  equ     0x05"},
    {"        __CONFIG 0x0FEA", {0x0FEA}, 0xFFF},
    {"        __IDLOCS 0xABCD", {0xA, 0xB, 0xC, 0xD}, 0x200},
    {"        cblock  0x07"},
    {"        cnt"},
    {"        endc"},
    {"        org     0x000"},
    {"        movwf   OSCCAL", {0x0025}, 0x000},
    {"        goto    main", {0x0A02}},
    {""},
    {"main    clrf    cnt", {0x0067}},
    {"again   incf    cnt, 1", {0x02A7}},
    {"        call    sub1", {0x0906}},
    {"        goto    again", {0x0A03}},
    {""},
    {"sub1    nop", {0x0000}},
    {"        retlw   0", {0x0800}},
    {""},
    {"        org     0x100"},
    {"far     nop", {0x0000}, 0x100},
    {"        goto    main", {0x0A02}},
    {"        end"},
}, {
    {"OSCCAL", 0x05, COD_CONSTANT}, {"cnt", 0x07, COD_REGISTER},
}};

// A 16C54 program: execution starts at the last word, which jumps to 0.
const Program C54 = {"16C54", "16c54", 0x20, {"main.asm"}, {
    {"; 16C54 program for the .cod check"},
    {"PORTB   equ     0x06"},
    {"        cblock  0x08"},
    {"        count"},
    {"        endc"},
    {"        org     0x000"},
    {"start   movlw   0x00", {0x0C00}, 0x000},
    {"        tris    PORTB", {0x0006}},
    {"next    incf    count, 1", {0x02A8}},
    {"        movf    count, 0", {0x0208}},
    {"        movwf   PORTB", {0x0026}},
    {"        goto    next", {0x0A02}},
    {"        org     0x1FF"},
    {"rvec    goto    start", {0x0A00}, 0x1FF},
    {"        end"},
}, {
    {"PORTB", 0x06, COD_CONSTANT}, {"count", 0x08, COD_REGISTER},
}};
// clang-format on

const Program* const PROGRAMS[] = {&F84, &C508, &C54};

// Writes the .cod file of `b` as t.cod, and its sources, into `dir`.
void write_files(const ScratchDir& dir, const Built& b) {
    ASSERT_TRUE(write_cod_file((dir.path / "t.cod").string(), b.image));
    for (const auto& [name, text] : b.texts) dir.write(name, text);
}

// ---- gpvc's view of a .cod file ---------------------------------------------

GpvcView gpvc(const ScratchDir& dir, const std::string& cod = "t.cod") {
    std::string output;
    int status = dir.run("gpvc -a " + cod, output);
    EXPECT_EQ(status, 0) << output;
    return parse_gpvc(std::move(output));
}

const char* type_name(CodSymbolKind kind) {
    switch (kind) {
        case COD_REGISTER: return "c_short";
        case COD_LABEL: return "address";
        case COD_CONSTANT: return "constant";
    }
    return "?";
}

// Runs of consecutive addresses of `words`.
std::vector<std::pair<std::uint32_t, std::uint32_t>> runs_of(const std::map<std::uint32_t, std::uint16_t>& words) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    for (const auto& [address, value] : words) {
        if (!runs.empty() && runs.back().second + 1 == address)
            runs.back().second = address;
        else
            runs.push_back({address, address});
    }
    return runs;
}

TEST(CodFile, GpvcReadsBackCodeSymbolsFilesAndLines) {
    REQUIRE_PROGRAM("gpvc", "gputils");
    for (const Program* p : PROGRAMS) {
        SCOPED_TRACE(p->name);
        ScratchDir dir;
        Built b = build(*p);
        write_files(dir, b);
        GpvcView v = gpvc(dir);
        SCOPED_TRACE(v.text);

        EXPECT_EQ(v.processor, p->processor);
        std::map<std::uint32_t, std::uint16_t> words;
        for (const CodWord& w : b.image.words) words[w.address] = w.value;
        for (const auto& [address, value] : v.code) {
            auto it = words.find(address);
            EXPECT_EQ(value, it == words.end() ? 0 : it->second) << "word " << std::hex << address;
        }
        for (const auto& [address, value] : words) EXPECT_TRUE(v.code.count(address)) << "word " << std::hex << address;
        EXPECT_EQ(v.rom, runs_of(words));

        std::map<std::string, std::pair<std::uint32_t, std::string>> symbols;
        for (const CodSymbol& s : b.image.symbols) symbols[s.name] = {s.value, type_name(s.kind)};
        EXPECT_EQ(v.symbols, symbols);

        EXPECT_EQ(v.files, p->files);
        std::vector<GpvcRecord> lines;
        for (const CodLine& l : b.image.lines) lines.push_back({l.line, l.address, 0x80, p->files[l.file]});
        EXPECT_EQ(v.lines, lines);
    }
}

// ---- gpsim -------------------------------------------------------------------

// gpsim's transcript of `script` on `cod` (none when empty) in `dir`. A
// breakpoint on cycle 10000 ends a `run` whose label breakpoint could not be
// set; the timeout guards against the rest (after a script error gpsim
// never reaches `quit`).
std::string gpsim(const ScratchDir& dir, const std::string& script, const std::string& cod = "t.cod") {
    dir.write("t.stc", "break c 10000\n" + script);
    std::string out;
    int status = dir.run("timeout 20 gpsim -i -E " + (cod.empty() ? "" : "-s " + cod + " ") + "-c t.stc", out);
    EXPECT_NE(status, 124) << "gpsim did not come back: a breakpoint never reached, or a script error\n" << shown(out);
    EXPECT_EQ(status, 0) << shown(out);
    return out;
}

// gpsim's messages for a file it cannot use fully.
void expect_no_load_problem(const std::string& out) {
    for (const char* problem :
         {"break cannot be set", ".cod range error", "No source file info", "No long symbol table info",
          "is not a valid processor", "you need to specify processor"}) {
        EXPECT_EQ(out.find(problem), std::string::npos) << "gpsim says: " << problem;
    }
}

// Where gpsim's first breakpoint stopped ("Execution at <label>(0x9)"): the
// position of that message in `out` (npos when there is none) and the PC.
// (gpsim's `pc` command is no help: some processor models reject it.)
std::size_t stopped_at(const std::string& out, std::uint32_t& pc) {
    static const std::regex stop(R"(Hit a Breakpoint!\n.*Execution at \S*\(0x([0-9a-f]+)\))");
    std::smatch m;
    if (!std::regex_search(out, m, stop)) return std::string::npos;
    pc = static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16));
    return static_cast<std::size_t>(m.position(0));
}

// Line `number` (1-based) of a source file.
std::string text_of(const Built& b, const std::string& file, std::uint32_t number) {
    std::istringstream in(b.texts.at(file));
    std::string line;
    for (std::uint32_t i = 0; i < number && std::getline(in, line); i++) {
    }
    return line;
}

// Where gpsim must stop for `break e <label>`, which source line it must
// show there, and which lines the next two steps execute.
struct Stop {
    const Program* program;
    const char* label;
    std::uint32_t pc;
    const char* file;
    std::uint32_t line, next_line;
};

// clang-format off
const Stop STOPS[] = {
    {&F84,  "loop",  0x009, "main.asm", 18, 19},
    {&F84,  "delay", 0x00E, "sub.inc",   3,  4},  // a subroutine in an included file
    {&C508, "again", 0x003, "main.asm", 13, 14},  // reached after the PC wraps from 0x1FF to 0
    {&C508, "sub1",  0x006, "main.asm", 17, 18},
    {&C54,  "start", 0x000, "main.asm",  7,  8},  // reached from the reset vector at 0x1FF
    {&C54,  "next",  0x002, "main.asm",  9, 10},
};
// clang-format on

std::string stop_script(const Stop& s) { return std::string("break e ") + s.label + "\nrun\nlist\nstep\nstep\nquit\n"; }

// The checks of one stop on gpsim's transcript.
void expect_stop(const Stop& s, const Built& b, const std::string& out) {
    expect_no_load_problem(out);
    std::uint32_t pc = 0;
    std::size_t at = stopped_at(out, pc);
    ASSERT_NE(at, std::string::npos) << "no breakpoint hit";
    EXPECT_EQ(pc, s.pc);
    std::string after = out.substr(at);
    EXPECT_NE(after.find(std::string("listing ./") + s.file), std::string::npos) << "list shows another file";
    EXPECT_NE(after.find("==>" + text_of(b, s.file, s.line) + "\n"), std::string::npos)
        << "list does not point at the label's line";
    std::size_t first = after.find("\n" + std::to_string(s.line) + ": " + text_of(b, s.file, s.line) + "\n");
    std::size_t second = after.find("\n" + std::to_string(s.next_line) + ": " + text_of(b, s.file, s.next_line) + "\n");
    EXPECT_NE(first, std::string::npos) << "the first step does not show the label's line";
    EXPECT_NE(second, std::string::npos) << "the second step does not show the next line";
    EXPECT_LT(first, second);
}

TEST(CodFile, GpsimBreaksOnLabelsAndStepsThroughSourceLines) {
    REQUIRE_PROGRAM("gpsim", "gpsim");
    for (const Stop& s : STOPS) {
        SCOPED_TRACE(std::string(s.program->name) + " break e " + s.label);
        ScratchDir dir;
        Built b = build(*s.program);
        write_files(dir, b);
        std::string out = gpsim(dir, stop_script(s));
        SCOPED_TRACE(shown(out));
        expect_stop(s, b, out);
    }
}

// A register name must lie inside the part's data memory: gpsim crashes on
// one at 0x100 (16F84 and 12C508 alike), so the writer makes it a constant.
TEST(CodFile, GpsimSurvivesARegisterNameBeyondDataMemory) {
    REQUIRE_PROGRAM("gpsim", "gpsim");
    for (const Program* p : PROGRAMS) {
        SCOPED_TRACE(p->name);
        ScratchDir dir;
        Built b = build(*p);
        b.image.symbols.push_back({"too_far", 0x100, COD_REGISTER});
        write_files(dir, b);
        std::string out = gpsim(dir, "break e " +
                                         std::string(p == &F84    ? "loop"
                                                     : p == &C508 ? "again"
                                                                  : "next") +
                                         "\nrun\nquit\n");
        expect_no_load_problem(out);
        std::uint32_t pc = 0;
        EXPECT_NE(stopped_at(out, pc), std::string::npos) << shown(out);
    }
}

// The processor field is the lower-case device name; gpsim looks up "p" + it.
TEST(CodFile, ProcessorNames) {
    // clang-format off
    const std::pair<const char*, const char*> cases[] = {
        {"16F84", "16f84"}, {"PIC16F84", "16f84"}, {"pic12c508", "12c508"}, {"P16C54", "16c54"},
        {"14000", "14000"}, {"16C554A", "16c554a"}, {"", ""},
    };
    // clang-format on
    for (const auto& [device, name] : cases) EXPECT_EQ(cod_processor_name(device), name) << device;
}

// Every device of the assembler that gpsim simulates loads under its name.
TEST(CodFile, GpsimKnowsTheProcessorNamesOfItsDevices) {
    REQUIRE_PROGRAM("gpsim", "gpsim");
    ScratchDir dir;
    std::string list = gpsim(dir, "processor list\nquit\n", "");
    std::set<std::string> known;
    static const std::regex name(R"(\bpic([0-9a-z]+))");
    for (std::sregex_iterator it(list.begin(), list.end(), name), end; it != end; ++it) known.insert((*it)[1]);
    ASSERT_TRUE(known.count("16f84")) << list;
    for (const DeviceInfo* d = device_table; d->name; d++) {
        std::string processor = cod_processor_name(d->name);
        if (!known.count(processor)) continue;  // e.g. 16C52: gpsim has no model of it
        SCOPED_TRACE(d->name);
        CodImage image;
        image.processor = processor;
        image.files = {"main.asm"};
        image.words = {{0, 0x0000}, {1, static_cast<std::uint16_t>(d->core == CORE_12BIT ? 0x0A01 : 0x2801)}};
        image.lines = {{0, 0, 1}, {1, 0, 2}};
        image.symbols = {{"here", 1, COD_LABEL}};
        ASSERT_TRUE(write_cod_file((dir.path / "t.cod").string(), image));
        dir.write("main.asm", "        nop\nhere    goto    here\n");
        std::string out = gpsim(dir, "break e here\nrun\nquit\n");
        expect_no_load_problem(out);
        std::uint32_t pc = 0;
        EXPECT_NE(stopped_at(out, pc), std::string::npos) << shown(out);
        EXPECT_EQ(pc, 1u);
    }
}

// The words of a macro expansion carry the file and line of the macro body
// (as gpasm records them), so stepping through an expansion shows the body.
TEST(CodFile, GpsimStepsThroughAMacroBody) {
    REQUIRE_PROGRAM("gpsim", "gpsim");
    const std::string source =
        "; macro expansion\n"       // 1
        "F       equ     1\n"       // 2
        "bump    macro   reg\n"     // 3
        "        incf    reg, F\n"  // 4
        "        incf    reg, F\n"  // 5
        "        endm\n"            // 6
        "v1      equ     0x0C\n"    // 7
        "        org     0\n"       // 8
        "start   clrf    v1\n"      // 9
        "        bump    v1\n"      // 10
        "next    goto    start\n"   // 11
        "        end\n";            // 12
    CodImage image;
    image.processor = "16f84";
    image.files = {"main.asm"};
    image.words = {{0, 0x018C}, {1, 0x0A8C}, {2, 0x0A8C}, {3, 0x2800}};
    image.lines = {{0, 0, 9}, {1, 0, 4}, {2, 0, 5}, {3, 0, 11}};
    image.symbols = {
        {"start", 0, COD_LABEL}, {"next", 3, COD_LABEL}, {"F", 1, COD_CONSTANT}, {"v1", 0x0C, COD_CONSTANT}};
    ScratchDir dir;
    ASSERT_TRUE(write_cod_file((dir.path / "t.cod").string(), image));
    dir.write("main.asm", source);
    const std::string script = "break e next\nrun\nstep\nstep\nstep\nstep\nquit\n";
    std::string out = gpsim(dir, script);
    SCOPED_TRACE(shown(out));
    expect_no_load_problem(out);
    std::uint32_t pc = 0;
    std::size_t step = stopped_at(out, pc);
    ASSERT_NE(step, std::string::npos);
    EXPECT_EQ(pc, 3u);
    for (const char* shows : {"\n11: next    goto    start\n", "\n9: start   clrf    v1\n",
                              "\n4:         incf    reg, F\n", "\n5:         incf    reg, F\n"}) {
        step = out.find(shows, step);
        ASSERT_NE(step, std::string::npos) << "the steps do not show, in order, " << shows;
    }
    if (!installed("gpasm"))
        GTEST_SKIP() << "gpasm is not installed (Debian package gputils); no comparison with its file";
    std::string assembled;
    ASSERT_EQ(dir.run("gpasm -p16f84 main.asm", assembled), 0) << assembled;
    std::string theirs = gpsim(dir, script, "main.cod");
    auto after_load = [](const std::string& transcript) {
        return transcript.substr(std::min(transcript.size(), transcript.find("load c")));
    };
    EXPECT_EQ(after_load(out), after_load(theirs));
}

// ---- gpasm's .cod for the same programs ---------------------------------------

TEST(CodFile, AgreesWithGpasmsFile) {
    REQUIRE_PROGRAM("gpasm", "gputils");
    REQUIRE_PROGRAM("gpvc", "gputils");
    for (const Program* p : PROGRAMS) {
        SCOPED_TRACE(p->name);
        ScratchDir dir;
        Built b = build(*p);
        write_files(dir, b);
        std::string out;
        ASSERT_EQ(dir.run("gpasm -p" + p->processor + " main.asm", out), 0) << out;
        GpvcView ours = gpvc(dir), theirs = gpvc(dir, "main.cod");
        SCOPED_TRACE("ours:\n" + ours.text + "\ngpasm's:\n" + theirs.text);

        // The same words in the same places, and the same files in the same order.
        EXPECT_EQ(ours.processor, theirs.processor);
        EXPECT_EQ(ours.code, theirs.code);
        EXPECT_EQ(ours.rom, theirs.rom);
        EXPECT_EQ(ours.files, theirs.files);
        // gpasm has more symbols (its built-in constants) but agrees on ours.
        for (const auto& [symbol, value_type] : ours.symbols) {
            auto it = theirs.symbols.find(symbol);
            ASSERT_NE(it, theirs.symbols.end()) << symbol;
            EXPECT_EQ(it->second, value_type) << symbol;
        }
        // gpasm records the first word of each line (flags 0x80; 0x90 is a
        // line without words); every such record is one of ours, which has
        // one record for every word.
        std::set<std::tuple<std::uint32_t, std::uint32_t, std::string>> records;
        for (const GpvcRecord& r : ours.lines) records.insert({r.address, r.line, r.file});
        int compared = 0;
        for (const GpvcRecord& r : theirs.lines) {
            if (r.flags != 0x80) continue;
            compared++;
            EXPECT_TRUE(records.count({r.address, r.line, r.file}))
                << r.file << ":" << r.line << " at " << std::hex << r.address;
        }
        EXPECT_GT(compared, 0);
    }
}

// gpsim behaves the same on both files: the transcripts after loading
// match, but for gpsim's note that ours is not from gputils.
TEST(CodFile, GpsimRunsAsOnGpasmsFile) {
    REQUIRE_PROGRAM("gpasm", "gputils");
    REQUIRE_PROGRAM("gpsim", "gpsim");
    auto after_load = [](const std::string& transcript) {
        std::size_t at = transcript.find("load c");
        std::istringstream in(at == std::string::npos ? "" : transcript.substr(at));
        std::string kept;
        for (std::string line; std::getline(in, line);) {
            if (line.find("File not from gputils") == std::string::npos) kept += line + "\n";
        }
        return kept;
    };
    for (const Stop& s : STOPS) {
        SCOPED_TRACE(std::string(s.program->name) + " break e " + s.label);
        ScratchDir dir;
        Built b = build(*s.program);
        write_files(dir, b);
        std::string out;
        ASSERT_EQ(dir.run("gpasm -p" + s.program->processor + " main.asm", out), 0) << out;
        std::string ours = after_load(gpsim(dir, stop_script(s)));
        std::string theirs = after_load(gpsim(dir, stop_script(s), "main.cod"));
        EXPECT_NE(ours.find("Hit a Breakpoint!"), std::string::npos) << shown(ours);
        EXPECT_EQ(ours, theirs);
    }
}

// ---- The file's structure, checked without the tools ------------------------------

// Walks a .cod file as its readers do and lists what would lead them astray:
// block numbers outside the file, a memory map not in exactly one block or
// without its terminating entry, text fields longer than readers accept,
// file-name slots with gaps, repeats or long names, line blocks using their
// last eight bytes, symbol records crossing a block or without the zero byte
// after them. `words` gets the words loaded through the memory maps.
std::string structure_problems(const std::string& f, std::map<std::uint32_t, std::uint16_t>* words = nullptr) {
    std::ostringstream problems;
    if (f.empty() || f.size() % BLOCK_SIZE != 0) return "size not a multiple of 512";
    const std::size_t blocks = f.size() / BLOCK_SIZE;
    if (blocks > 0xFFFF) problems << "more than 65535 blocks; ";
    auto u8 = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(f[at])); };
    auto u16 = [&](std::size_t at) { return u8(at) | u8(at + 1) << 8; };
    // A block range: 0,0 or first <= last inside the file.
    auto range = [&](std::size_t at, unsigned& first, unsigned& last) {
        first = u16(at), last = u16(at + 2);
        if (first == 0 && last == 0) return true;
        return first > 0 && first <= last && last < blocks;
    };
    struct Text {
        std::size_t at, room;
    };
    for (Text t :
         {Text{0x100, 63}, Text{0x140, 7}, Text{0x14A, 18}, Text{0x15E, 11}, Text{0x16A, 63}, Text{0x1C5, 8}}) {
        if (u8(t.at) > t.room) problems << "text at " << t.at << " too long; ";
    }

    std::set<std::size_t> directories;
    for (std::size_t dir = 0;;) {
        if (!directories.insert(dir).second) {
            problems << "directory chain loops; ";
            break;
        }
        std::size_t d = dir * BLOCK_SIZE;
        unsigned first, last;
        if (!range(d + 0x1BB, first, last) || first == 0 || first != last) {
            problems << "memory map of directory " << dir << " not one block; ";
        } else {
            std::size_t map = first * BLOCK_SIZE, k = 0;
            for (; k < 128 && (u16(map + 4 * k) || u16(map + 4 * k + 2)); k++) {
                unsigned from = u16(map + 4 * k), to = u16(map + 4 * k + 2);
                if (from > to || from % 2 || to % 2 == 0) problems << "memory map entry " << k << " malformed; ";
                for (unsigned byte = from; words && byte < to; byte += 2) {
                    unsigned code = u16(d + 2 * (byte / BLOCK_SIZE));
                    if (code == 0 || code >= blocks) {
                        problems << "word " << byte / 2 << " of directory " << dir << " has no code block; ";
                        break;
                    }
                    (*words)[u16(d + 0x1B7) * 0x8000u + byte / 2] =
                        static_cast<std::uint16_t>(u16(code * BLOCK_SIZE + byte % BLOCK_SIZE));
                }
            }
            if (k > 127) problems << "memory map without a terminating entry; ";
        }
        for (std::size_t i = 0; i < 128; i++) {
            if (u16(d + 2 * i) >= blocks) problems << "code block outside the file; ";
        }
        std::size_t next = u16(d + 0x1B9);
        if (next == 0) break;
        if (next >= blocks) {
            problems << "next directory outside the file; ";
            break;
        }
        dir = next;
    }

    unsigned first, last;
    if (!range(0x1AE, first, last)) problems << "file-name range; ";
    std::set<std::string> names;
    bool gap = false;
    for (std::size_t b = first; first && b <= last; b++) {
        for (std::size_t slot = 0; slot < 8; slot++) {
            std::size_t at = b * BLOCK_SIZE + 64 * slot;
            if (u8(at) == 0) {
                gap = true;
                continue;
            }
            if (gap) problems << "empty file-name slot before a name; ";
            if (u8(at) > 63) problems << "file name longer than its slot; ";
            if (!names.insert(f.substr(at + 1, u8(at))).second) problems << "repeated file name; ";
        }
    }
    if (!range(0x1B2, first, last)) problems << "line range; ";
    for (std::size_t b = first; first && b <= last; b++) {
        for (std::size_t i = 504; i < 512; i++) {
            if (f[b * BLOCK_SIZE + i]) problems << "line block " << b << " uses its last bytes; ";
        }
    }
    if (!range(0x1CE, first, last)) problems << "symbol range; ";
    for (std::size_t b = first; first && b <= last; b++) {
        for (std::size_t p = 0; p < 512 && u8(b * BLOCK_SIZE + p);) {
            std::size_t n = u8(b * BLOCK_SIZE + p);
            if (n > 127) problems << "symbol name longer than 127; ";
            if (p + n + 7 >= 512) {
                problems << "symbol record crossing block " << b << "; ";
                break;
            }
            p += n + 7;
        }
    }
    return problems.str();
}

// ---- At the format's limits ----------------------------------------------------

// Names at and past their limits, repeated and unusable file names, and line
// entries that cannot be stored. gpvc shows what was kept; gpsim must still
// number the files right, find a 127-character label and show the source
// of a file whose name has 63 characters.
TEST(CodFile, WhatIsKeptAtTheLimits) {
    REQUIRE_PROGRAM("gpvc", "gputils");
    const std::string label(127, 'L'), too_long_label(128, 'M');
    const std::string long_file = std::string(59, 'n') + ".inc";      // 63 bytes: fits
    const std::string too_long_file = std::string(60, 'x') + ".inc";  // 64 bytes: no slot
    CodImage image;
    image.processor = "16f84";
    image.compiler = "an-overlong-compiler-name";  // gpsim refuses a name of 12 or more
    image.version = std::string(25, '9');
    image.register_limit = 0x50;
    image.files = {"main.asm", too_long_file, "", "main.asm", long_file};
    image.words = {{0, 0x0000}, {1, 0x0000}, {2, 0x0000}, {3, 0x2800}};
    // clang-format off
    image.lines = {
        {0, 0, 1},
        {1, 1, 1},        // a file without a slot: dropped
        {1, 2, 2},        // an empty name: dropped
        {2, 3, 3},        // the repeat of main.asm: main.asm
        {3, 4, 2},        // after the dropped names, still the 63-byte name
        {2, 7, 1},        // no such file: dropped
        {2, 0, 70000},    // line beyond 16 bits: dropped
        {0x10000, 0, 1},  // address beyond 16 bits: dropped
        {0xFFFF, 0, 65535},
    };
    image.symbols = {
        {label, 3, COD_LABEL},
        {too_long_label, 0, COD_LABEL},  // dropped
        {"", 1, COD_LABEL},              // dropped
        {"reg", 0x4F, COD_REGISTER},
        {"big", 0x50, COD_REGISTER},     // outside data memory: a constant
        {"k", 0xDEADBEEF, COD_CONSTANT},
    };
    // clang-format on
    ScratchDir dir;
    ASSERT_TRUE(write_cod_file((dir.path / "t.cod").string(), image));

    // (Before the sources exist: gpvc aborts on a line number past the end
    // of a file it can read.)
    GpvcView v = gpvc(dir);
    SCOPED_TRACE(shown(v.text));
    EXPECT_NE(v.text.find("Compiler:                 an-overlong\n"), std::string::npos);
    EXPECT_NE(v.text.find("Compiler version:         " + std::string(18, '9') + "\n"), std::string::npos);
    EXPECT_EQ(v.files, (std::vector<std::string>{"main.asm", long_file}));
    EXPECT_EQ(v.lines, (std::vector<GpvcRecord>{{1, 0, 0x80, "main.asm"},
                                                {3, 2, 0x80, "main.asm"},
                                                {2, 3, 0x80, long_file},
                                                {65535, 0xFFFF, 0x80, "main.asm"}}));
    std::map<std::string, std::pair<std::uint32_t, std::string>> symbols = {{label, {3, "address"}},
                                                                            {"reg", {0x4F, "c_short"}},
                                                                            {"big", {0x50, "constant"}},
                                                                            {"k", {0xDEADBEEF, "constant"}}};
    EXPECT_EQ(v.symbols, symbols);

    if (!installed("gpsim"))
        GTEST_SKIP() << "gpsim is not installed (Debian package gpsim); its part of the check is skipped";
    dir.write("main.asm", "        nop     ; one\n        nop     ; two\n        nop     ; three\n");
    dir.write(long_file, "; included\n" + label + " goto 0\n");
    std::string out = gpsim(dir, "break e " + label + "\nrun\nlist\nstep\nstep\nstep\nstep\nquit\n");
    SCOPED_TRACE(shown(out));
    expect_no_load_problem(out);
    std::uint32_t pc = 0;
    std::size_t at = stopped_at(out, pc);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(pc, 3u);
    std::string after = out.substr(at);
    EXPECT_NE(after.find("listing ./" + long_file), std::string::npos);
    EXPECT_NE(after.find("==>" + label + " goto 0\n"), std::string::npos);
    // Stepping: word 3 (the 63-byte file's line 2), 0 (main.asm line 1), 1
    // (no source: its file was dropped), 2 (main.asm line 3 through the repeat).
    std::size_t step = after.find("\nstep\n");
    for (std::string shows : {"\n2: " + label + " goto 0\n", std::string("\n1:         nop     ; one\n"),
                              std::string("\n3:         nop     ; three\n")}) {
        step = after.find(shows, step);
        ASSERT_NE(step, std::string::npos) << "the steps do not show, in order, " << shows;
    }
    EXPECT_EQ(after.find("; two"), std::string::npos) << "a line of a dropped file";
}

// What the file leaves out by its limits, as -g reports it: names too long
// for their fields, and files with lines past the 256 the file can number.
// A file without source lines (a register file) is no loss to report.
TEST(CodFile, OmissionsCountedOncePerKind) {
    CodImage image;
    const std::string long_file = std::string(60, 'x') + ".inc";  // 64 bytes
    image.files = {"main.asm", long_file, long_file + "2", std::string(70, 'r') + ".inc"};
    for (int i = 0; i < 260; i++) image.files.push_back("f" + std::to_string(i) + ".inc");
    image.files.push_back("main.asm");  // a repeat keeps its slot
    for (std::uint32_t f = 0; f < image.files.size(); f++)
        if (f != 3) image.lines.push_back({f, f, 1});
    image.symbols = {{std::string(127, 'a'), 0, COD_LABEL},
                     {std::string(128, 'b'), 1, COD_LABEL},
                     {std::string(200, 'c'), 2, COD_CONSTANT}};
    CodOmissions left_out = cod_omissions(image);
    EXPECT_EQ(left_out.long_symbols, 2u);
    EXPECT_EQ(left_out.first_long_symbol, std::string(128, 'b'));
    EXPECT_EQ(left_out.long_file_names, 2u);
    EXPECT_EQ(left_out.first_long_file_name, long_file);
    // Slots: main.asm and f0..f254; f255..f259 have none.
    EXPECT_EQ(left_out.files_past_limit, 5u);
    EXPECT_EQ(left_out.first_file_past_limit, "f255.inc");

    CodImage fits;
    fits.files = {"main.asm", std::string(63, 'n')};
    fits.lines = {{0, 0, 1}, {1, 1, 1}};
    fits.symbols = {{std::string(127, 'a'), 0, COD_LABEL}};
    CodOmissions none = cod_omissions(fits);
    EXPECT_EQ(none.long_symbols + none.long_file_names + none.files_past_limit, 0u);
}

// More than 127 runs of words: the runs are joined across the smallest gaps
// so that the memory map stays in one block, and gpsim loads every word.
TEST(CodFile, RunsBeyondOneMemoryMapBlockAreJoinedAcrossTheSmallestGaps) {
    REQUIRE_PROGRAM("gpvc", "gputils");
    CodImage image;
    image.processor = "16f84";
    image.files = {"main.asm"};
    // Fourteen words one apart (13 gaps of one word), then 126 words five
    // apart: 140 runs. The 13 one-word gaps are joined, leaving 127 runs.
    std::map<std::uint32_t, std::uint16_t> words;
    for (std::uint32_t a = 0; a <= 26; a += 2) words[a] = static_cast<std::uint16_t>(0x3000 | a);
    std::uint32_t last = 0;
    for (std::uint32_t k = 0; k < 126; k++) words[last = 40 + 5 * k] = static_cast<std::uint16_t>(0x3000 | k);
    words[0] = static_cast<std::uint16_t>(0x2800 | last);     // goto last
    words[last] = static_cast<std::uint16_t>(0x2800 | last);  // last: goto last
    for (const auto& [address, value] : words) image.words.push_back({address, value});
    image.lines = {{0, 0, 1}, {last, 0, 2}};
    image.symbols = {{"last", last, COD_LABEL}};
    ScratchDir dir;
    ASSERT_TRUE(write_cod_file((dir.path / "t.cod").string(), image));
    dir.write("main.asm", "        goto    last\nlast    goto    last\n");

    GpvcView v = gpvc(dir);
    SCOPED_TRACE(shown(v.text));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs = {{0, 26}};
    for (std::uint32_t k = 0; k < 126; k++) runs.push_back({40 + 5 * k, 40 + 5 * k});
    EXPECT_EQ(v.rom, runs);
    for (std::uint32_t a = 0; a <= 26; a++) {
        EXPECT_EQ(v.code[a], words.count(a) ? words[a] : 0) << "word " << a;  // a joined gap holds 0
    }
    for (const auto& [address, value] : words) EXPECT_EQ(v.code[address], value) << "word " << address;

    if (!installed("gpsim"))
        GTEST_SKIP() << "gpsim is not installed (Debian package gpsim); its part of the check is skipped";
    std::string out = gpsim(dir, "break e last\nrun\nquit\n");
    SCOPED_TRACE(shown(out));
    expect_no_load_problem(out);
    std::uint32_t pc = 0;
    ASSERT_NE(stopped_at(out, pc), std::string::npos);
    EXPECT_EQ(pc, last);
}

// Words at and above word 0x8000 (the enhanced 14-bit parts' configuration
// words and EEPROM) need a second directory block, chained from the first.
TEST(CodFile, WordsAbove32KGoToAChainedDirectory) {
    REQUIRE_PROGRAM("gpvc", "gputils");
    CodImage image;
    image.processor = "16f1823";
    image.files = {"main.asm"};
    // clang-format off
    image.words = {{0, 0x3001}, {1, 0x3E01}, {2, 0x2801},  // movlw 1; loop: addlw 1; goto loop
                   {0x8007, 0x3FE4}, {0x8008, 0x1FFF},     // configuration: watchdog off
                   {0xF000, 1}, {0xF001, 2}, {0xF002, 3}};  // EEPROM
    // clang-format on
    image.lines = {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}};
    image.symbols = {{"loop", 1, COD_LABEL}};
    ScratchDir dir;
    ASSERT_TRUE(write_cod_file((dir.path / "t.cod").string(), image));
    dir.write("main.asm", "        movlw   1\nloop    addlw   1\n        goto    loop\n");

    GpvcView v = gpvc(dir);
    SCOPED_TRACE(shown(v.text));
    EXPECT_NE(v.text.find("Next directory block:     0001"), std::string::npos);
    EXPECT_NE(v.text.find("High word of 64k address: 0001"), std::string::npos);
    EXPECT_EQ(v.rom,
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 2}, {0x8007, 0x8008}, {0xF000, 0xF002}}));
    for (const CodWord& w : image.words) EXPECT_EQ(v.code[w.address], w.value) << std::hex << w.address;

    if (!installed("gpsim"))
        GTEST_SKIP() << "gpsim is not installed (Debian package gpsim); its part of the check is skipped";
    // (gpsim 0.31 does not load this part's EEPROM at 0xF000, not even
    // from gpasm's file; gpvc above shows it is there.)
    std::string out = gpsim(dir, "break e loop\nrun\nlist\nquit\n");
    SCOPED_TRACE(shown(out));
    expect_no_load_problem(out);
    EXPECT_NE(out.find("Disabling WDT"), std::string::npos) << "configuration word not loaded";
    std::uint32_t pc = 0;
    ASSERT_NE(stopped_at(out, pc), std::string::npos);
    EXPECT_EQ(pc, 1u);
    EXPECT_NE(out.find("==>loop    addlw   1\n"), std::string::npos);
}

// Tables spread over many blocks: 99 files (gpvc refuses more), 400
// symbols of up to 127 characters, 1000 line records.
TEST(CodFile, TablesSpanManyBlocks) {
    REQUIRE_PROGRAM("gpvc", "gputils");
    CodImage image;
    image.processor = "16c65";
    for (int i = 0; i < 99; i++) image.files.push_back("f" + std::to_string(i) + ".inc");
    for (std::uint32_t a = 0; a < 1000; a++) {
        image.words.push_back({a, static_cast<std::uint16_t>(a)});
        image.lines.push_back({a, a % 99, a + 1});
    }
    for (std::uint32_t i = 0; i < 400; i++) {
        std::string name = "s" + std::to_string(i) + "_";
        name.resize(std::max<std::size_t>(name.size(), i % 128), 'z');
        image.symbols.push_back({name, i * 0x01010101u, static_cast<CodSymbolKind>(i % 2 ? COD_LABEL : COD_CONSTANT)});
    }
    ScratchDir dir;
    ASSERT_TRUE(write_cod_file((dir.path / "t.cod").string(), image));
    GpvcView v = gpvc(dir);
    SCOPED_TRACE(shown(v.text));

    EXPECT_EQ(v.files, image.files);
    std::vector<GpvcRecord> lines;
    for (const CodLine& l : image.lines) lines.push_back({l.line, l.address, 0x80, image.files[l.file]});
    EXPECT_EQ(v.lines, lines);
    std::map<std::string, std::pair<std::uint32_t, std::string>> symbols;
    for (const CodSymbol& sym : image.symbols) symbols[sym.name] = {sym.value, type_name(sym.kind)};
    EXPECT_EQ(v.symbols, symbols);
}

// The file number is a byte: of 300 files the first 256 get a slot (32
// blocks) and the lines of the others are dropped. gpsim itself uses file
// numbers up to 127 only.
TEST(CodFile, FileNumbersStopAt256) {
    CodImage image;
    image.processor = "16f84";
    for (int i = 0; i < 300; i++) image.files.push_back("f" + std::to_string(i) + ".inc");
    image.words = {{0, 0x0000}, {1, 0x2801}};  // nop; here: goto here
    image.lines = {{0, 0, 1}, {1, 127, 2}, {0, 255, 1}, {0, 256, 1}, {0, 299, 1}};
    image.symbols = {{"here", 1, COD_LABEL}};
    std::string bytes = cod_bytes(image);
    ASSERT_EQ(structure_problems(bytes), "");
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
    };
    unsigned first = u16(0x1AE), last = u16(0x1B0);
    EXPECT_EQ(last - first + 1, 32u);
    std::size_t slot = last * BLOCK_SIZE + 7 * 64;
    EXPECT_EQ(bytes.substr(slot + 1, static_cast<unsigned char>(bytes[slot])), "f255.inc");
    std::size_t lines = u16(0x1B2) * BLOCK_SIZE;
    EXPECT_EQ(static_cast<unsigned char>(bytes[lines + 2 * 6]), 255u) << "third record";
    EXPECT_EQ(bytes[lines + 3 * 6 + 1], 0) << "a fourth record";

    REQUIRE_PROGRAM("gpsim", "gpsim");
    ScratchDir dir;
    ASSERT_TRUE(write_cod_file((dir.path / "t.cod").string(), image));
    dir.write("f0.inc", "        nop\n");
    dir.write("f127.inc", "; f127\nhere    goto    here\n");
    std::string out = gpsim(dir, "break e here\nrun\nlist\nquit\n");
    SCOPED_TRACE(shown(out));
    expect_no_load_problem(out);
    EXPECT_NE(out.find("listing ./f127.inc"), std::string::npos);
    EXPECT_NE(out.find("==>here    goto    here\n"), std::string::npos);
}

// Random images, most of them nonsense: the file keeps its structure and
// holds every word that can be stored.
TEST(CodFile, ArbitraryImagesKeepTheFileWellFormed) {
    std::mt19937 random(20261217);
    auto pick = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n)(random); };
    auto text = [&](std::uint32_t max) {
        std::string t(pick(max), ' ');
        for (char& c : t) c = static_cast<char>(pick(255));
        return t;
    };
    for (int round = 0; round < 300; round++) {
        SCOPED_TRACE(round);
        CodImage image;
        image.processor = text(20);
        image.compiler = text(30);
        image.version = text(30);
        image.notice = text(100);
        image.cod_name = text(100);
        image.time = {static_cast<int>(pick(3000)) - 500, static_cast<int>(pick(15)) - 1,
                      static_cast<int>(pick(40)) - 2, static_cast<int>(pick(30)) - 2, static_cast<int>(pick(70)) - 2};
        image.register_limit = pick(0x200);
        std::uint32_t count = pick(300);
        for (std::uint32_t i = 0; i < count; i++) {
            std::uint32_t address = pick(3) == 0 ? pick(0xFFFFFFFF) : pick(2) == 0 ? pick(0x2200) : pick(0x10000);
            image.words.push_back({address, static_cast<std::uint16_t>(pick(0xFFFF))});
        }
        const std::vector<std::string> pool = {"a.asm", "b.inc", "", std::string(63, 'c'), std::string(64, 'd')};
        for (std::uint32_t i = pick(300); i > 0; i--) image.files.push_back(pick(1) ? pool[pick(4)] : text(80));
        for (std::uint32_t i = pick(500); i > 0; i--) {
            image.lines.push_back(
                {pick(0x20000), pick(static_cast<std::uint32_t>(image.files.size()) + 2), pick(100000)});
        }
        for (std::uint32_t i = pick(300); i > 0; i--) {
            image.symbols.push_back({text(200), pick(0xFFFFFFFF), static_cast<CodSymbolKind>(pick(300))});
        }

        std::map<std::uint32_t, std::uint16_t> words;
        std::string bytes = cod_bytes(image);
        EXPECT_EQ(structure_problems(bytes, &words), "");
        std::map<std::uint32_t, std::uint16_t> expected;
        for (const CodWord& w : image.words) {
            if (w.address < 0x80000000) expected[w.address] = w.value;
        }
        for (const auto& [address, value] : expected) {
            auto it = words.find(address);
            ASSERT_NE(it, words.end()) << "word " << std::hex << address << " lost";
            EXPECT_EQ(it->second, value) << "word " << std::hex << address;
        }
        EXPECT_EQ(cod_bytes(image), bytes) << "not the same file twice";
    }
}

// Block numbers are 16 bits: with a word in each of 30000 segments the file
// stops at 65535 blocks. 17 files take three blocks and each segment three
// (directory, memory map, code), so 21844 segments fill the file and no
// block is left for line records and symbols.
TEST(CodFile, BlockNumbersNeverPassSixteenBits) {
    CodImage image;
    image.processor = "16f84";
    for (int i = 0; i < 17; i++) image.files.push_back("f" + std::to_string(i) + ".inc");
    for (std::uint32_t k = 0; k < 30000; k++) image.words.push_back({k * 0x8000, static_cast<std::uint16_t>(k)});
    image.lines = {{0, 0, 1}};
    image.symbols = {{"x", 0, COD_LABEL}};
    std::string bytes = cod_bytes(image);
    std::map<std::uint32_t, std::uint16_t> words;
    EXPECT_EQ(structure_problems(bytes, &words), "");
    EXPECT_EQ(bytes.size(), 0xFFFF * BLOCK_SIZE);
    ASSERT_EQ(words.size(), 21844u);
    EXPECT_EQ(words.rbegin()->first, 21843u * 0x8000);
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
    };
    EXPECT_EQ(u16(0x1AE), 21844 * 2) << "file names after the directories and code blocks";
    EXPECT_EQ(u16(0x1B2), 0) << "line records without room";
    EXPECT_EQ(u16(0x1CE), 0) << "symbols without room";
}

TEST(CodFile, WritesTheBytesAndReportsFailure) {
    Built b = build(F84);
    ScratchDir dir;
    ASSERT_TRUE(write_cod_file((dir.path / "t.cod").string(), b.image));
    EXPECT_EQ(slurp(dir.path / "t.cod"), cod_bytes(b.image));
    EXPECT_FALSE(write_cod_file((dir.path / "no-such-dir" / "t.cod").string(), b.image));
    EXPECT_FALSE(write_cod_file(dir.path.string(), b.image)) << "a directory is not a file";
}

}  // namespace
}  // namespace tarvek
