// The .cod debug file that -g writes, checked on whole runs of the
// assembler through its real readers: gpsim stops on labels of the example
// programs and steps through INCLUDE files and macro calls on the source
// lines the listing shows; gpvc reads back, for a program and its twin in
// gpasm's syntax, what gpasm writes; and the file follows the object file's
// rules when a run fails. (cod_file_test.cpp checks the file format's
// writer itself, on images laid out by hand.)
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "gpvc_view.h"
#include "output/cod_file.h"
#include "simulator.h"

namespace tarvek::test {
namespace {

namespace fs = std::filesystem;

#define REQUIRE_PROGRAM(program, package)                                                          \
    if (!program_installed(program))                                                               \
    GTEST_SKIP() << program << " is not installed (Debian package " package "); the check of the " \
                 << "debug file by a real reader is skipped"

const fs::path SOURCE_DIR = TARVEK_SOURCE_DIR;

// Runs `command` in `dir` with standard input empty; returns its exit status
// (124 when `timeout` stopped it) and leaves its output in `output`.
int run_in(const fs::path& dir, const std::string& command, std::string& output) {
    int status = std::system(("cd '" + dir.string() + "' && " + command + " </dev/null >tool.txt 2>&1").c_str());
    output = slurp(dir / "tool.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The lines of a text file, without their line ends.
std::vector<std::string> lines_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Where a line stands: a file (as named in the test) and a 1-based number.
struct Place {
    std::string file;
    int line = 0;
    bool operator==(const Place&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Place& p) { return out << p.file << ":" << p.line; }

// The one line of `files` (in `dir`) whose text is `text`; line 0 when there
// is none or more than one, which the caller reports.
Place place_of(const fs::path& dir, const std::vector<std::string>& files, const std::string& text, int& matches) {
    Place found;
    matches = 0;
    for (const std::string& file : files) {
        std::vector<std::string> lines = lines_of(dir / file);
        for (std::size_t i = 0; i < lines.size(); i++) {
            if (lines[i] != text) continue;
            if (++matches == 1) found = {file, static_cast<int>(i + 1)};
        }
    }
    return matches == 1 ? found : Place{};
}

// ---- The listing --------------------------------------------------------------

// One listing entry (see "Listing file" in docs/language.md): columns 1-4
// the entry number, 5 the macro mark, 7-16 the data, 17- the source line.
struct ListingEntry {
    bool macro = false;  // '+': a line of a macro expansion
    int address = -1;    // the address shown, -1 for none
    bool word = false;   // a word or byte placed at `address`
    std::string text;    // empty on a continuation line
};

struct Listing {
    std::vector<ListingEntry> entries;
    std::map<std::string, unsigned> symbols;  // the symbol table (-s)
};

bool hex_digits(const std::string& s, std::size_t at, std::size_t n) {
    if (s.size() < at + n) return false;
    for (std::size_t i = at; i < at + n; i++)
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

Listing parse_listing(const std::string& text) {
    Listing listing;
    static const std::regex symbol(R"((\S+)\s+(\d+)\s+0x([0-9a-f]+))");
    std::istringstream in(text);
    bool symbols = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "Symbol Table:") symbols = true;
        std::smatch m;
        if (symbols) {
            if (std::regex_match(line, m, symbol))
                listing.symbols[m[1]] = static_cast<unsigned>(std::stoul(m[3], nullptr, 16));
            continue;
        }
        if (line.size() < 15 || !hex_digits(line, 0, 4) || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
        ListingEntry e;
        e.macro = line[4] == '+';
        if (hex_digits(line, 6, 4) && line[14] != ' ' && !hex_digits(line, 6, 8)) {
            e.address = static_cast<int>(std::stoul(line.substr(6, 4), nullptr, 16));
            e.word = (line[10] == ' ' || line[10] == '?') && hex_digits(line, 11, 4);
        } else if (hex_digits(line, 6, 4) && line.compare(10, 6, "      ") == 0) {
            e.address = static_cast<int>(std::stoul(line.substr(6, 4), nullptr, 16));
        }
        e.text = line.size() > 16 ? line.substr(16) : "";
        listing.entries.push_back(e);
    }
    return listing;
}

// The first entry from `from` on that places a word at `address`; npos
// when there is none.
std::size_t word_entry(const Listing& listing, unsigned address, std::size_t from = 0) {
    for (std::size_t i = from; i < listing.entries.size(); i++) {
        const ListingEntry& e = listing.entries[i];
        if (e.word && e.address == static_cast<int>(address)) return i;
    }
    return std::string::npos;
}

// The source line a debugger must show for the word of entry `i`: its own
// line, or for a word of a macro expansion the line of the call in the
// file, the nearest entry before it that is no expansion line (with nested
// macros, the outermost call); for a continuation, the line it continues.
std::string line_shown_for(const Listing& listing, std::size_t i) {
    while (i > 0 && (listing.entries[i].macro || listing.entries[i].text.empty())) i--;
    return listing.entries[i].text;
}

// The entry where `label` is defined (the label in column one).
std::size_t label_entry(const Listing& listing, const std::string& label) {
    for (std::size_t i = 0; i < listing.entries.size(); i++) {
        const std::string& t = listing.entries[i].text;
        if (listing.entries[i].macro || t.compare(0, label.size(), label) != 0) continue;
        if (t.size() == label.size() || t[label.size()] == ' ' || t[label.size()] == '\t' || t[label.size()] == ':')
            return i;
    }
    return std::string::npos;
}

// ---- gpsim ----------------------------------------------------------------------

// The processors gpsim simulates, in gputils' form ("16f84").
const std::set<std::string>& gpsim_processors() {
    static const std::set<std::string> known = [] {
        ScratchDir dir;
        dir.write("list.stc", "processor list\nquit\n");
        std::string out;
        run_in(dir.path(), "timeout 20 gpsim -i -E -c list.stc", out);
        std::set<std::string> names;
        static const std::regex name(R"(\bpic([0-9a-z]+))");
        for (std::sregex_iterator it(out.begin(), out.end(), name), end; it != end; ++it) names.insert((*it)[1]);
        return names;
    }();
    return known;
}

// What gpsim printed for one command of a script.
struct GpsimOutput {
    std::string command;
    std::string text;
};

// gpsim's transcript of `script` run on `cod` in `dir`, cut at the
// commands. A breakpoint on cycle `cycle_limit` ends a run whose label is
// never reached; the timeout guards against the rest.
std::vector<GpsimOutput> run_gpsim(const fs::path& dir, const std::string& cod, const std::string& script,
                                   std::string& transcript, unsigned cycle_limit = 100000) {
    // (gpsim changes into the directory of the script: it stays beside the
    // .cod file.)
    std::ofstream(dir / "t.stc") << "break c " << cycle_limit << "\n" << script << "quit\n";
    int status = run_in(dir, "timeout 20 gpsim -i -E -s " + cod + " -c t.stc", transcript);
    EXPECT_NE(status, 124) << "gpsim did not come back\n" << shown(transcript);
    EXPECT_EQ(status, 0) << shown(transcript);
    for (const char* problem :
         {"break cannot be set", ".cod range error", "No source file info", "No long symbol table info",
          "is not a valid processor", "you need to specify processor"}) {
        EXPECT_EQ(transcript.find(problem), std::string::npos) << "gpsim says: " << problem << "\n"
                                                               << shown(transcript);
    }
    // gpsim echoes each command of the script on a line of its own, the
    // first one after its prompt.
    static const std::regex command(R"((?:\*\*gpsim> )?(step|list|run|quit|break .*))");
    std::vector<GpsimOutput> outputs;
    std::istringstream in(transcript);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, command))
            outputs.push_back({m[1], ""});
        else if (!outputs.empty())
            outputs.back().text += line + "\n";
    }
    return outputs;
}

// A `step`: the address of the word executed and the source line gpsim
// shows for it ("0x...03 p16f84 0x0008 0x018C clrf REG00C" then
// "25: delay   clrf    COUNT1"); line 0 when gpsim showed none.
struct Step {
    int address = -1;
    int line = 0;
    std::string text;
};

Step step_of(const std::string& output) {
    static const std::regex executed(
        R"(0x[0-9A-F]{16} \S+ 0x([0-9A-F]{4}) 0x[0-9A-F]{4} [^\n]*\n(?:(\d+): ([^\n]*))?)");
    Step s;
    std::smatch m;
    if (!std::regex_search(output, m, executed)) return s;
    s.address = static_cast<int>(std::stoul(m[1], nullptr, 16));
    if (m[2].matched) {
        s.line = std::stoi(m[2]);
        s.text = m[3];
    }
    return s;
}

// A `list`: the file gpsim shows, as a path from `dir`, and the line it
// points at ("==>").
struct Shown {
    fs::path file;
    std::string text;
    bool found = false;
};

Shown list_of(const fs::path& dir, const std::string& output) {
    static const std::regex listing(R"(listing (\S+) Starting line)");
    Shown s;
    std::smatch m;
    if (!std::regex_search(output, m, listing)) return s;
    fs::path file = m[1].str();
    s.file = fs::weakly_canonical(file.is_absolute() ? file : dir / file);
    std::size_t arrow = output.find("\n==>");
    if (arrow == std::string::npos) return s;
    s.text = output.substr(arrow + 4, output.find('\n', arrow + 4) - (arrow + 4));
    s.found = true;
    return s;
}

// Where the breakpoint of a `run` stopped ("Execution at delay(0x8)"); -1
// when no breakpoint was hit.
int stop_of(const std::string& output) {
    static const std::regex stop(R"(Hit a Breakpoint!\n.*Execution at \S*\(0x([0-9a-f]+)\))");
    std::smatch m;
    return std::regex_search(output, m, stop) ? static_cast<int>(std::stoul(m[1], nullptr, 16)) : -1;
}

bool same_file(const fs::path& a, const fs::path& b) { return fs::weakly_canonical(a) == fs::weakly_canonical(b); }

// ---- The examples: a label breakpoint in gpsim -------------------------------

// For each example, a label that the program reaches within a few cycles.
// gpsim must stop there (the address the listing's symbol table gives the
// label) and show the source line of the label's first word: the line the
// listing shows for that address, or for a word of a macro expansion the
// line of the call.
struct ExampleStop {
    const char* example;
    const char* label;
    const char* why;
};

// clang-format off
const ExampleStop EXAMPLE_STOPS[] = {
    {"blink",     "delay",       "a subroutine"},
    {"counter",   "show",        "after the EEPROM read, the macro calls bank0 and bank1 before it"},
    {"candle",    "next_random", "a label alone on its line: the word is on the next line"},
    {"sos",       "loop",        "a label on a macro call: its first word comes from the expansion of nested macros"},
    {"blink628a", "wait",        "a subroutine"},
    {"pages877a", "pattern",     "a subroutine in page 3, reached through pagesel"},
    // gpsim has no factory calibration word at 0x3FF: the CALL runs into the
    // erased word, the PC wraps round to 0 and passes reset a second time.
    {"osccal675", "reset",       "address 0, reached again"},
    {"steps1840", "pattern",     "a table of RETLW words that BRW jumps into"},
    {"fsr1705",   "copy",        "a loop of MOVIW and MOVWI"},
};
// clang-format on

std::string device_of(const fs::path& source) {
    static const std::regex device(R"(^\s+device\s+(\S+))", std::regex::icase);
    for (const std::string& line : lines_of(source)) {
        std::smatch m;
        if (std::regex_search(line, m, device)) return m[1];
    }
    return "";
}

TEST(DebugFile, GpsimStopsOnALabelOfEachExample) {
    REQUIRE_PROGRAM("gpsim", "gpsim");
    int examples = 0;
    for (const auto& entry : fs::directory_iterator(SOURCE_DIR / "examples")) {
        if (entry.path().extension() != ".asm") continue;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE("examples/" + name + ".asm");
        const ExampleStop* stop = nullptr;
        for (const ExampleStop& s : EXAMPLE_STOPS)
            if (name == s.example) stop = &s;
        ASSERT_NE(stop, nullptr) << "no label is chosen for this example in EXAMPLE_STOPS";
        SCOPED_TRACE(std::string("break e ") + stop->label + ": " + stop->why);
        std::string processor = cod_processor_name(device_of(entry.path()));
        if (!gpsim_processors().count(processor)) {
            std::printf("examples/%s.asm: gpsim does not simulate the %s, not checked\n", name.c_str(),
                        processor.c_str());
            continue;
        }
        examples++;

        // The example and the files it includes from examples/; the register
        // files come from the shipped include directory through -I.
        ScratchDir dir;
        for (const auto& file : fs::directory_iterator(SOURCE_DIR / "examples"))
            if (file.path().extension() == ".asm" || file.path().extension() == ".inc")
                fs::copy_file(file.path(), dir / file.path().filename().string());
        ScratchDir::Result result =
            dir.run({"-g", "-l", "-s", "-I" + (SOURCE_DIR / "include").string(), name + ".asm"});
        ASSERT_EQ(result.status, 0) << result.messages;
        ASSERT_TRUE(fs::exists(dir / (name + ".cod")));

        Listing listing = parse_listing(slurp(dir / (name + ".lst")));
        ASSERT_TRUE(listing.symbols.count(stop->label)) << "not in the listing's symbol table";
        const unsigned address = listing.symbols[stop->label];
        std::size_t label = label_entry(listing, stop->label);
        ASSERT_NE(label, std::string::npos) << "the listing has no line defining the label";
        std::size_t word = word_entry(listing, address, label);
        ASSERT_NE(word, std::string::npos) << "the listing places no word at the label";
        const std::string expected = line_shown_for(listing, word);
        int matches = 0;
        Place place = place_of(dir.path(), {name + ".asm"}, expected, matches);
        ASSERT_EQ(matches, 1) << "the line \"" << expected << "\" is not once in " << name << ".asm";

        std::string transcript;
        std::vector<GpsimOutput> out = run_gpsim(
            dir.path(), name + ".cod", std::string("break e ") + stop->label + "\nrun\nlist\nstep\n", transcript);
        SCOPED_TRACE(shown(transcript));
        ASSERT_EQ(out.size(), 6u);  // break c, break e, run, list, step, quit
        EXPECT_EQ(stop_of(out[2].text), static_cast<int>(address));
        Shown list = list_of(dir.path(), out[3].text);
        ASSERT_TRUE(list.found) << "list shows no source";
        EXPECT_TRUE(same_file(list.file, dir / place.file)) << list.file;
        EXPECT_EQ(list.text, expected);
        Step step = step_of(out[4].text);
        EXPECT_EQ(step.address, static_cast<int>(address));
        EXPECT_EQ(step.line, place.line);
        EXPECT_EQ(step.text, expected);
    }
    if (examples == 0) GTEST_SKIP() << "gpsim simulates none of the examples' devices";
}

// ---- Stepping through an INCLUDE file and macro calls -------------------------

// A macro defined in the INCLUDE file and called from both files, one
// macro nested in the other, and a subroutine in the INCLUDE file. Every
// comment differs, so that a text names one line.
const std::string STEP_MAIN =
    "; steps through an INCLUDE file and macro calls\n"
    "        device  pic16f84\n"
    "        include \"code.inc\"\n"
    "        org     0\n"
    "start   movlw   3               ; in main.asm\n"
    "        triple  0x0C            ; a macro call in main.asm\n"
    "        call    sub             ; into the INCLUDE file\n"
    "        nop                     ; back in main.asm\n"
    "done    goto    done            ; the end\n"
    "        end\n";

const std::string STEP_INCLUDE =
    "; code.inc: two macros and a subroutine\n"
    "pair    macro                   ; two instructions\n"
    "        incf    \\1, 1\n"
    "        decf    \\1, 1\n"
    "        endm\n"
    "triple  macro                   ; a word of its own and a nested call\n"
    "        movwf   \\1\n"
    "        pair    \\1\n"
    "        endm\n"
    "        org     0x10\n"
    "sub     movlw   7               ; in code.inc\n"
    "        triple  0x0D            ; a macro call in code.inc\n"
    "        return                  ; leaving code.inc\n";

TEST(DebugFile, StepsThroughAnIncludeFileAndMacroCallsOnTheListingsLines) {
    REQUIRE_PROGRAM("gpsim", "gpsim");
    ScratchDir dir;
    dir.write("main.asm", STEP_MAIN);
    dir.write("code.inc", STEP_INCLUDE);
    ScratchDir::Result result = dir.run({"-g", "-l", "main.asm"});
    ASSERT_EQ(result.status, 0) << result.messages;
    Listing listing = parse_listing(slurp(dir / "main.lst"));
    SCOPED_TRACE(slurp(dir / "main.lst"));

    // The words in the order they run: main's start and its macro call,
    // the subroutine in code.inc with its call, back to main.
    const std::vector<unsigned> path = {0, 1, 2, 3, 4, 0x10, 0x11, 0x12, 0x13, 0x14, 5, 6, 6};
    // What the listing says of each: the line shown, found in the files.
    std::vector<Place> places;
    std::vector<std::string> texts;
    for (unsigned address : path) {
        std::size_t word = word_entry(listing, address);
        ASSERT_NE(word, std::string::npos) << "no word at " << address;
        texts.push_back(line_shown_for(listing, word));
        int matches = 0;
        places.push_back(place_of(dir.path(), {"main.asm", "code.inc"}, texts.back(), matches));
        ASSERT_EQ(matches, 1) << "the line \"" << texts.back() << "\" is not once in the files";
    }
    // The macro words carry the lines of the calls, in the calling file.
    EXPECT_EQ(places[1], (Place{"main.asm", 6}));
    EXPECT_EQ(places[7], (Place{"code.inc", 12}));

    // gpsim from reset: a list before each step shows the file and line of
    // the word about to run, the step the line of the word it ran.
    std::string script = "list\n";
    for (std::size_t i = 0; i < path.size(); i++) script += "step\nlist\n";
    std::string transcript;
    std::vector<GpsimOutput> out = run_gpsim(dir.path(), "main.cod", script, transcript);
    SCOPED_TRACE(shown(transcript));
    ASSERT_EQ(out.size(), 2 + 2 * path.size() + 1);
    for (std::size_t i = 0; i < path.size(); i++) {
        SCOPED_TRACE("step " + std::to_string(i + 1) + ", the word at " + std::to_string(path[i]));
        Shown before = list_of(dir.path(), out[1 + 2 * i].text);
        ASSERT_EQ(out[1 + 2 * i].command, "list");
        EXPECT_TRUE(before.found) << "list shows no source";
        EXPECT_TRUE(same_file(before.file, dir / places[i].file)) << before.file;
        EXPECT_EQ(before.text, texts[i]);
        ASSERT_EQ(out[2 + 2 * i].command, "step");
        Step step = step_of(out[2 + 2 * i].text);
        EXPECT_EQ(step.address, static_cast<int>(path[i]));
        EXPECT_EQ(step.line, places[i].line);
        EXPECT_EQ(step.text, texts[i]);
    }
}

// ---- gpasm's file for the same program ----------------------------------------

GpvcView gpvc(const fs::path& dir, const std::string& cod) {
    std::string output;
    // (gpvc reads the source files from the directory it runs in.)
    EXPECT_EQ(run_in(dir, "gpvc -a " + cod, output), 0) << output;
    return parse_gpvc(std::move(output));
}

// The same program in tarvek's syntax and in gpasm's, line for line, so
// that both files give each word the same line number. code.inc is read by
// both as it is.
const std::string TWIN_TARVEK =
    "; a program and its twin in gpasm's syntax, line for line\n"
    "        device  pic16f84\n"
    "        config  osc=xt, wdt=off, pwrt=on, cp=off\n"
    "        picid   1, 2, 3, 4\n"
    "LIMIT   equ     5\n"
    "F       equ     1\n"
    "        org     0x0C, reg\n"
    "count   ds      1\n"
    "temp    ds      2\n"
    "                                ; (the twin's ENDC)\n"
    "bump    macro\n"
    "        incf    \\1, F\n"
    "        incf    \\1, F\n"
    "        endm\n"
    "        org     0\n"
    "reset   goto    start\n"
    "        org     4\n"
    "isr     movwf   temp\n"
    "        retfie\n"
    "start   movlw   LIMIT\n"
    "        movwf   count\n"
    "loop    bump    count\n"
    "        call    sub\n"
    "        decfsz  count, F\n"
    "        goto    loop\n"
    "table   retlw   1, 2, 3\n"
    "here\n"
    "        goto    start\n"
    "        include \"code.inc\"\n"
    "        org     0, edata\n"
    "eedata  edata   0x11, 0x22\n"
    "        end\n";

const std::string TWIN_GPASM =
    "; a program and its twin in gpasm's syntax, line for line\n"
    "        processor 16f84\n"
    "        __config 0x3FF1\n"
    "        __idlocs 0x1234\n"
    "LIMIT   equ     5\n"
    "F       equ     1\n"
    "        cblock  0x0C\n"
    "        count\n"
    "        temp:2\n"
    "        endc\n"
    "bump    macro   reg\n"
    "        incf    reg, F\n"
    "        incf    reg, F\n"
    "        endm\n"
    "        org     0\n"
    "reset   goto    start\n"
    "        org     4\n"
    "isr     movwf   temp\n"
    "        retfie\n"
    "start   movlw   LIMIT\n"
    "        movwf   count\n"
    "loop    bump    count\n"
    "        call    sub\n"
    "        decfsz  count, F\n"
    "        goto    loop\n"
    "table   dt      1, 2, 3\n"
    "here\n"
    "        goto    start\n"
    "        include \"code.inc\"\n"
    "        org     0x2100\n"
    "eedata  de      0x11, 0x22\n"
    "        end\n";

const std::string TWIN_INCLUDE =
    "; code.inc: a subroutine, the same text for both assemblers\n"
    "sub     movlw   0x2A\n"
    "        movwf   temp\n"
    "        bump    temp\n"
    "        swapf   temp, F\n"
    "        return\n";

// Compared: the processor, every word (program, ID locations,
// configuration word, EEPROM) and the runs of used words, the source file
// names, the labels, the register names and the constants, and the line
// table where both write it. Not compared:
//   - the header's compiler name, version, notice, date and time, and the
//     .cod name: they tell who wrote the file and when;
//   - gpasm's further constants (__CODE_END, __VECTOR_INT, ...): gpasm's
//     own, with no counterpart in tarvek;
//   - the EEPROM label: gpasm makes it a label at 0x2100, where gpsim finds
//     no instruction to put it on; tarvek writes it as a constant with its
//     EEPROM address, 0;
//   - the lines of the words of macro expansions: gpasm records the lines of
//     the macro body (in the file of the definition), tarvek the line of the
//     call, as its messages and its listing name it (checked above);
//   - gpasm's records for lines without words (flags 0x90) and for the ID
//     locations, the configuration word and EEPROM data: gpsim uses records
//     for program words only; tarvek writes none of these;
//   - the second and further words of a line (RETLW lists): gpasm records a
//     line's first word only, tarvek every word (each must then carry the
//     line of the first).
TEST(DebugFile, AgreesWithGpasmsFileForATwinProgram) {
    REQUIRE_PROGRAM("gpasm", "gputils");
    REQUIRE_PROGRAM("gpvc", "gputils");
    ScratchDir ours, theirs;
    ours.write("main.asm", TWIN_TARVEK);
    ours.write("code.inc", TWIN_INCLUDE);
    theirs.write("main.asm", TWIN_GPASM);
    theirs.write("code.inc", TWIN_INCLUDE);
    ScratchDir::Result result = ours.run({"-g", "-l", "main.asm"});
    ASSERT_EQ(result.status, 0) << result.messages;
    std::string gpasm_out;
    ASSERT_EQ(run_in(theirs.path(), "gpasm main.asm", gpasm_out), 0) << gpasm_out;
    ASSERT_FALSE(slurp(theirs / "main.hex").empty()) << gpasm_out;
    EXPECT_EQ(hex_words(slurp(ours / "main.hex")), hex_words(slurp(theirs / "main.hex"))) << "the twins differ";

    GpvcView a = gpvc(ours.path(), "main.cod"), b = gpvc(theirs.path(), "main.cod");
    SCOPED_TRACE("tarvek's file:\n" + a.text + "\ngpasm's file:\n" + b.text);
    EXPECT_EQ(a.processor, b.processor);
    EXPECT_EQ(a.code, b.code);
    EXPECT_EQ(a.rom, b.rom);
    EXPECT_EQ(a.files, (std::vector<std::string>{"main.asm", "code.inc"}));
    EXPECT_EQ(a.files, b.files);

    // Symbols: all of tarvek's are gpasm's, but the EEPROM label; gpasm's
    // labels and register names are all tarvek's.
    for (const auto& [name, value_type] : a.symbols) {
        if (name == "eedata") {
            EXPECT_EQ(value_type, (std::pair<unsigned, std::string>{0, "constant"}));
            continue;
        }
        auto it = b.symbols.find(name);
        ASSERT_NE(it, b.symbols.end()) << name << " is not in gpasm's file";
        EXPECT_EQ(it->second, value_type) << name;
    }
    for (const auto& [name, value_type] : b.symbols) {
        if (name == "eedata" || (value_type.second != "address" && value_type.second != "c_short")) continue;
        EXPECT_TRUE(a.symbols.count(name)) << name << " is missing";
    }

    // The line table. Macro expansions are told by the listing.
    Listing listing = parse_listing(slurp(ours / "main.lst"));
    std::set<unsigned> expanded;
    for (const ListingEntry& e : listing.entries)
        if (e.macro && e.word) expanded.insert(static_cast<unsigned>(e.address));
    EXPECT_EQ(expanded, (std::set<unsigned>{8, 9, 0x13, 0x14}));
    const unsigned program_words = 0x400;
    std::map<unsigned, std::pair<unsigned, std::string>> our_lines;  // address: line, file
    for (const GpvcRecord& r : a.lines) {
        EXPECT_EQ(r.flags, 0x80u);
        EXPECT_TRUE(our_lines.emplace(r.address, std::pair{r.line, r.file}).second) << "two records for " << r.address;
    }
    for (const auto& [from, to] : a.rom) {  // the words used, by the memory map
        for (unsigned address = from; address <= to && address < program_words; address++)
            EXPECT_TRUE(our_lines.count(address)) << "no line for the word at " << address;
    }
    int compared = 0;
    for (const GpvcRecord& r : b.lines) {
        if (r.flags != 0x80 || r.address >= program_words || expanded.count(r.address)) continue;
        compared++;
        EXPECT_EQ(our_lines[r.address], (std::pair{r.line, r.file})) << "the word at " << r.address;
    }
    EXPECT_EQ(compared, 14);
    // The RETLW list at 0x0D: three words, one line.
    for (unsigned address : {0x0Du, 0x0Eu, 0x0Fu})
        EXPECT_EQ(our_lines[address], (std::pair<unsigned, std::string>{26, "main.asm"}));
}

// ---- Names -------------------------------------------------------------------------

// The .cod file's name is the object file's with the extension .cod, and
// the source files are named in it relative to its directory, wherever the
// source, the INCLUDE file and the object file are. gpsim then finds the
// source: it stops on `here` and shows its line.
struct NameCase {
    const char* what;
    std::vector<std::string> args;
    std::string cod;                 // the .cod file, from the directory of the run
    std::vector<std::string> files;  // the file names in it
};

const std::string NAMES_MAIN =
    "        device  pic16f84\n"
    "        include \"defs.inc\"\n"
    "        org     0\n"
    "        nop\n"
    "here    goto    here\n";

const std::string NAMES_INCLUDE = "; defs.inc\nK       equ     1\n";

TEST(DebugFile, SourcesAreNamedFromTheDirectoryOfTheCodFile) {
    const bool have_gpvc = program_installed("gpvc"), have_gpsim = program_installed("gpsim");
    // clang-format off
    const NameCase cases[] = {
        {"all in the directory of the run", {"-g", "prog.asm"}, "prog.cod", {"prog.asm", "defs.inc"}},
        {"source given as ./", {"-g", "./prog.asm"}, "prog.cod", {"prog.asm", "defs.inc"}},
        {"object named by -o", {"-g", "-ofirmware.hex", "prog.asm"}, "firmware.cod", {"prog.asm", "defs.inc"}},
        {"-o without extension", {"-g", "-ofirmware", "prog"}, "firmware.cod", {"prog.asm", "defs.inc"}},
        {"-o with two dots", {"-g", "-ov1.2.bin", "prog.asm"}, "v1.2.cod", {"prog.asm", "defs.inc"}},
        {"object in a directory below", {"-g", "-oout/prog.hex", "prog.asm"}, "out/prog.cod", {"../prog.asm", "../defs.inc"}},
        {"source in a directory below", {"-g", "src/prog.asm"}, "src/prog.cod", {"prog.asm", "defs.inc"}},
        {"source and object apart", {"-g", "-oout/p.hex", "src/prog.asm"}, "out/p.cod", {"../src/prog.asm", "../src/defs.inc"}},
        {"INCLUDE file through -I", {"-g", "-Iinc", "-oout/p.hex", "prog.asm"}, "out/p.cod", {"../prog.asm", "../inc/defs.inc"}},
    };
    // clang-format on
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        fs::create_directories(dir / "out");
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "inc");
        bool in_src = c.args.back().rfind("src/", 0) == 0;
        dir.write(in_src ? "src/prog.asm" : "prog.asm", NAMES_MAIN);
        bool through_i = std::find(c.args.begin(), c.args.end(), "-Iinc") != c.args.end();
        dir.write(through_i ? "inc/defs.inc" : in_src ? "src/defs.inc" : "defs.inc", NAMES_INCLUDE);
        ScratchDir::Result result = dir.run(c.args);
        ASSERT_EQ(result.status, 0) << result.messages;
        std::vector<std::string> cods;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            if (entry.path().extension() == ".cod") cods.push_back(fs::relative(entry.path(), dir.path()).string());
        EXPECT_EQ(cods, std::vector<std::string>{c.cod});

        fs::path cod = dir / c.cod;
        if (!have_gpvc) continue;
        GpvcView v = gpvc(cod.parent_path(), cod.filename().string());
        EXPECT_EQ(v.files, c.files) << v.text;
        if (!have_gpsim) continue;
        std::string transcript;
        std::vector<GpsimOutput> out =
            run_gpsim(cod.parent_path(), cod.filename().string(), "break e here\nrun\nlist\n", transcript, 1000);
        SCOPED_TRACE(shown(transcript));
        ASSERT_EQ(out.size(), 5u);  // break c, break e, run, list, quit
        EXPECT_EQ(stop_of(out[2].text), 1);
        Shown list = list_of(cod.parent_path(), out[3].text);
        EXPECT_TRUE(same_file(list.file, dir / (in_src ? "src/prog.asm" : "prog.asm"))) << list.file;
        EXPECT_EQ(list.text, "here    goto    here");
    }
    if (!have_gpvc || !have_gpsim)
        GTEST_SKIP()
            << "gpvc (Debian package gputils) or gpsim (Debian package gpsim) is not installed: the names were not "
               "all checked in the file";
}

// The same source gives the same file, byte for byte but for the date and
// time: the symbol table's order is new in every run (its hash is keyed
// afresh), and the symbols used to be written in that order.
TEST(DebugFile, TheSameSourceGivesTheSameFile) {
    std::string source = "        device  pic16f84\n        org     0\n";
    for (int i = 0; i < 64; i++) {
        source += "k" + std::to_string(i) + "      equ     " + std::to_string(i) + "\n";
        source += "l" + std::to_string(i) + "      goto    l" + std::to_string(i) + "\n";
    }
    std::string cods[2];
    for (std::string& cod : cods) {  // two processes: the key is drawn once in each
        ScratchDir dir;
        dir.write("prog.asm", source);
        std::string messages;
        ASSERT_EQ(run_in(dir.path(), std::string("'") + TARVEK_BINARY + "' -g prog.asm", messages), 0) << messages;
        cod = slurp(dir / "prog.cod");
        ASSERT_GT(cod.size(), 0x14Au);
        std::fill(cod.begin() + 0x140, cod.begin() + 0x14A, '\0');  // the date and the time of day
    }
    EXPECT_TRUE(cods[0] == cods[1]);
}

// A name relative to the .cod's directory that is too long for the file
// (63 bytes) would leave gpsim without the source: the absolute name is
// written instead when it fits.
TEST(DebugFile, SourcesTooFarForARelativeNameAreNamedAbsolute) {
    REQUIRE_PROGRAM("gpvc", "gputils");
    ScratchDir dir;
    std::string deep;
    for (int i = 0; i < 20; i++) deep += "d/";  // "../" 20 times: 60 bytes
    fs::create_directories(dir / deep);
    dir.write("prog.asm", NAMES_MAIN);
    dir.write("defs.inc", NAMES_INCLUDE);
    const std::vector<std::string> files = {fs::absolute(dir / "prog.asm").lexically_normal().string(),
                                            fs::absolute(dir / "defs.inc").lexically_normal().string()};
    if (files[0].size() > 63) GTEST_SKIP() << "the scratch directory's own name is too long for this check";
    ScratchDir::Result result = dir.run({"-g", "-o" + deep + "prog.hex", "prog.asm"});
    ASSERT_EQ(result.status, 0) << result.messages;
    GpvcView v = gpvc(dir / deep, "prog.cod");
    EXPECT_EQ(v.files, files) << v.text;

    if (!program_installed("gpsim"))
        GTEST_SKIP() << "gpsim is not installed (Debian package gpsim); its part of the check is skipped";
    std::string transcript;
    std::vector<GpsimOutput> out = run_gpsim(dir / deep, "prog.cod", "break e here\nrun\nlist\n", transcript, 1000);
    SCOPED_TRACE(shown(transcript));
    ASSERT_EQ(out.size(), 5u);  // break c, break e, run, list, quit
    EXPECT_EQ(stop_of(out[2].text), 1);
    Shown list = list_of(dir / deep, out[3].text);
    EXPECT_TRUE(same_file(list.file, dir / "prog.asm")) << list.file;
    EXPECT_EQ(list.text, "here    goto    here");
}

// ---- Failed runs ------------------------------------------------------------------

// (A run with errors writes no .cod and leaves an existing one as it was:
// see the golden cases in tests/golden/debug/.)

const std::string FAIL_PROGRAM = "        device  pic16f84\n        org     0\nhere    goto    here\n";
const std::string OLD_OBJECT = "old object file\n";
const std::string OLD_DEBUG = "old debug file\n";

// The .cod file, or the object file, cannot be written. The run ends with
// the fatal message naming the file, status 1, and no temporary file left.
// The object file is staged first and the .cod after it; both are put in
// place once the listing is complete, the .cod first. So whenever the .cod
// fails, at any step, the object file stays as it was; when only the object
// file's last step fails, the new .cod is already in place.
// (A directory without write permission would do as well, but not for
// root, who runs CI; links reach the same failures.)
struct FailureCase {
    const char* what;
    std::function<bool(const ScratchDir&)> plant;  // false: the case cannot be set up here
    std::string message;                           // all the messages
    std::string object;                            // prog.hex after the run; empty: see `check`
    std::function<void(const ScratchDir&)> check;  // what the planted name is after the run
};

TEST(DebugFile, AFileThatCannotBeWrittenFailsTheRunWithoutAHalfWrittenObject) {
    ScratchDir reference;
    reference.write("prog.asm", FAIL_PROGRAM);
    ASSERT_EQ(reference.run({"prog.asm"}).status, 0);
    const std::string new_object = slurp(reference / "prog.hex");
    ASSERT_FALSE(new_object.empty());

    auto is_link = [](const fs::path& p) { return fs::is_symlink(fs::symlink_status(p)); };
    // clang-format off
    const FailureCase cases[] = {
        {"the .cod's name is a link into a missing directory",
         [](const ScratchDir& d) { fs::create_symlink("gone/prog.cod", d / "prog.cod"); return true; },
         "Fatal error: Can't create file 'prog.cod'", OLD_OBJECT,
         [&](const ScratchDir& d) { EXPECT_TRUE(is_link(d / "prog.cod")); EXPECT_FALSE(fs::exists(d / "gone")); }},
        {"the .cod's name is a link to itself",
         [](const ScratchDir& d) { fs::create_symlink("prog.cod", d / "prog.cod"); return true; },
         "Fatal error: Can't create file 'prog.cod'", OLD_OBJECT,
         [&](const ScratchDir& d) { EXPECT_TRUE(is_link(d / "prog.cod")); }},
        {"a directory stands at the .cod's name",
         [](const ScratchDir& d) { fs::create_directory(d / "prog.cod"); return true; },
         "Fatal error: Can't write file 'prog.cod'", OLD_OBJECT,
         [](const ScratchDir& d) { EXPECT_TRUE(fs::is_directory(d / "prog.cod")); EXPECT_TRUE(fs::is_empty(d / "prog.cod")); }},
        {"the .cod's name leads to a full device",
         [](const ScratchDir& d) {
             if (!fs::exists("/dev/full")) return false;
             fs::create_symlink("/dev/full", d / "prog.cod");
             return true;
         },
         "Fatal error: Can't write file 'prog.cod'", OLD_OBJECT,
         [&](const ScratchDir& d) { EXPECT_TRUE(is_link(d / "prog.cod")); }},
        {"a directory stands at the object file's name: the new .cod is in place",
         [](const ScratchDir& d) {
             fs::remove(d / "prog.hex");
             fs::create_directory(d / "prog.hex");
             d.write("prog.cod", OLD_DEBUG);
             return true;
         },
         "Fatal error: Can't write file 'prog.hex'", "",
         [](const ScratchDir& d) {
             EXPECT_TRUE(fs::is_directory(d / "prog.hex"));
             EXPECT_EQ(slurp(d / "prog.cod").substr(0, 1), "\x01");  // a .cod file's first directory byte
         }},
    };
    // clang-format on
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("prog.asm", FAIL_PROGRAM);
        dir.write("prog.hex", OLD_OBJECT);
        if (!c.plant(dir)) {
            std::printf("%s: cannot be set up here, not checked\n", c.what);
            continue;
        }
        ScratchDir::Result result = dir.run({"-g", "prog.asm"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.messages, c.message + "\n");
        if (!c.object.empty()) {
            EXPECT_TRUE(fs::is_regular_file(dir / "prog.hex"));
            EXPECT_EQ(slurp(dir / "prog.hex"), c.object)
                << (c.object == OLD_OBJECT ? "not the old object file" : "not the new one");
        }
        c.check(dir);
        for (const std::string& name : dir.names())
            EXPECT_EQ(name.rfind(".tarvek-", 0), std::string::npos) << name << " left behind";
    }
}

}  // namespace
}  // namespace tarvek::test

namespace tarvek::test {
namespace {

// An enhanced mid-range program's .cod file in gpsim: it loads, runs from
// reset with its source lines, and leaves what the instructions of the new
// core compute (MOVWI and MOVIW over FSR0, LSLF, a CALL, BRA, MOVLB, the
// common RAM).
TEST(DebugFile, AnEnhancedProgramRunsInGpsim) {
    REQUIRE_PROGRAM("gpsim", "gpsim");
    if (!gpsim_processors().count("16f1823")) GTEST_SKIP() << "this gpsim has no PIC16F1823";
    ScratchDir dir;
    dir.write("prog.asm",
              "        include \"p16f1823.inc\"\n"
              "        config  FOSC=INTOSC, WDTE=OFF, LVP=OFF\n"
              "        org     0\n"
              "        movlb   0\n"
              "        movlw   0x20\n"
              "        movwf   FSR0L\n"
              "        clrf    FSR0H\n"
              "        movlw   5\n"
              "        movwi   FSR0++\n"
              "        movlw   7\n"
              "        movwi   FSR0++\n"
              "        moviw   -2[FSR0]\n"
              "        addwf   0x21, W\n"
              "        lslf    WREG, W\n"
              "        call    twice\n"
              "        movwf   0x70\n"
              "        bra     done\n"
              "twice   addwf   WREG, W\n"
              "        return\n"
              "done    movlb   1\n"
              "        movf    0x70, W\n"
              "        movwf   0x22\n"
              "here    goto    here\n");
    ScratchDir::Result result = dir.run({"-g", "-pic16f1823", "prog.asm"});
    ASSERT_EQ(result.status, 0) << result.messages;
    std::string transcript;
    std::vector<GpsimOutput> out =
        run_gpsim(dir.path(), "prog.cod", "break e here\nrun\nlist\nreg(0x20)\nreg(0x21)\nreg(0x70)\nreg(0xa2)\n",
                  transcript, 1000);
    EXPECT_NE(transcript.find("here    goto    here"), std::string::npos) << shown(transcript);
    for (const char* value : {"$05", "$07", "$30"}) EXPECT_NE(transcript.find(value), std::string::npos) << value;
    EXPECT_NE(transcript.find("REG0A2[FIXME-ui.cc($a2)] = $30"), std::string::npos) << shown(transcript);
}

}  // namespace
}  // namespace tarvek::test
