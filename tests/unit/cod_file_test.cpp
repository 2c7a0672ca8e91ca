// The .cod writer, checked against its real readers: gpvc (gputils' viewer)
// must read back the code, symbols, files and line records; gpsim must load
// the file, stop on `break e <label>` at the label's address and show and
// step through the source lines; and gpasm's own .cod for the same program
// must agree in what both hold. The programs are laid out by hand (source
// lines with the words they make), so no assembler run is involved.
#include "output/cod_file.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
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

namespace tarvek {
namespace {

namespace fs = std::filesystem;

bool installed(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

#define REQUIRE_PROGRAM(program, package)                                                         \
    if (!installed(program))                                                                      \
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

struct GpvcRecord {
    std::uint32_t line, address;
    unsigned flags;
    std::string file;
    bool operator==(const GpvcRecord&) const = default;
};

struct GpvcView {
    std::string text;  // the whole output, for messages
    std::string processor;
    std::map<std::uint32_t, std::uint16_t> code;                   // the code dump
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rom;       // "using ROM a to b"
    std::map<std::string, std::pair<std::uint32_t, std::string>> symbols;  // value, type name
    std::vector<std::string> files;
    std::vector<GpvcRecord> lines;
};

GpvcView gpvc(const ScratchDir& dir, const std::string& cod = "t.cod") {
    GpvcView v;
    int status = dir.run("gpvc -a " + cod, v.text);
    EXPECT_EQ(status, 0) << v.text;
    static const std::regex processor(R"(Processor:\s+(\S+))");
    static const std::regex dump(R"(([0-9a-f]{6}):  ((?:[0-9a-f]{4} ?)+)\s*)");
    static const std::regex rom(R"(using ROM ([0-9a-f]+) to ([0-9a-f]+))");
    static const std::regex symbol(R"((\S+) = ([0-9a-f]+), type = (\S+)\s*)");
    static const std::regex record(R"(\s*\d+\s+(\d+)\s+([0-9A-F]{6})\s+([0-9a-f]{2}) \S{8}\s+(\S+)\s*)");
    std::istringstream in(v.text);
    std::string section;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (line.find("Code Dump") != std::string::npos || line.find("Long Symbol Table") != std::string::npos ||
            line.find("Source File Information") != std::string::npos ||
            line.find("Line Number Information") != std::string::npos || line.find("ROM Usage") != std::string::npos) {
            section = line;
            continue;
        }
        if (std::regex_search(line, m, processor)) v.processor = m[1];
        if (section.find("Code Dump") != std::string::npos && std::regex_match(line, m, dump)) {
            std::uint32_t address = std::stoul(m[1], nullptr, 16);
            std::istringstream words(m[2].str());
            for (std::string w; words >> w;) v.code[address++] = static_cast<std::uint16_t>(std::stoul(w, nullptr, 16));
        } else if (std::regex_search(line, m, rom)) {
            v.rom.push_back({std::stoul(m[1], nullptr, 16), std::stoul(m[2], nullptr, 16)});
        } else if (section.find("Long Symbol") != std::string::npos && std::regex_match(line, m, symbol)) {
            v.symbols[m[1]] = {std::stoul(m[2], nullptr, 16), m[3]};
        } else if (section.find("Source File") != std::string::npos) {
            if (!line.empty() && line[0] != '-') v.files.push_back(line);
            if (line.empty() && !v.files.empty()) section.clear();
        } else if (section.find("Line Number") != std::string::npos && std::regex_match(line, m, record)) {
            v.lines.push_back({static_cast<std::uint32_t>(std::stoul(m[1])), static_cast<std::uint32_t>(std::stoul(m[2], nullptr, 16)),
                               static_cast<unsigned>(std::stoul(m[3], nullptr, 16)), m[4]});
        }
    }
    return v;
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
        if (!runs.empty() && runs.back().second + 1 == address) runs.back().second = address;
        else runs.push_back({address, address});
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
    for (const char* problem : {"break cannot be set", ".cod range error", "No source file info", "No long symbol table info",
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

std::string stop_script(const Stop& s) {
    return std::string("break e ") + s.label + "\nrun\nlist\nstep\nstep\nquit\n";
}

// The checks of one stop on gpsim's transcript.
void expect_stop(const Stop& s, const Built& b, const std::string& out) {
    expect_no_load_problem(out);
    std::uint32_t pc = 0;
    std::size_t at = stopped_at(out, pc);
    ASSERT_NE(at, std::string::npos) << "no breakpoint hit";
    EXPECT_EQ(pc, s.pc);
    std::string after = out.substr(at);
    EXPECT_NE(after.find(std::string("listing ./") + s.file), std::string::npos) << "list shows another file";
    EXPECT_NE(after.find("==>" + text_of(b, s.file, s.line) + "\n"), std::string::npos) << "list does not point at the label's line";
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
        std::string out = gpsim(dir, "break e " + std::string(p == &F84 ? "loop" : p == &C508 ? "again" : "next") + "\nrun\nquit\n");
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
            EXPECT_TRUE(records.count({r.address, r.line, r.file})) << r.file << ":" << r.line << " at " << std::hex << r.address;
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

}  // namespace
}  // namespace tarvek
