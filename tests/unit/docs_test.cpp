// The user documentation stays true: every example in the manual assembles
// with the output printed beside it, the editor patterns pick up real
// messages, and the manual page renders without warnings.
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/command_line.h"
#include "scratch_dir.h"
#include "simulator.h"
#include "tarvek/version.h"
#include "test_support.h"

namespace tarvek {
namespace {

struct Block {
    std::string info;  // the fence's info string: asm, text, ...
    std::string body;
    int line;
};

std::vector<Block> fenced_blocks(const std::string& path) {
    std::ifstream in(path);
    std::vector<Block> blocks;
    std::string line;
    int number = 0;
    Block* open = nullptr;
    while (std::getline(in, line)) {
        ++number;
        std::size_t fence = line.find("```");
        if (fence != std::string::npos && line.find_first_not_of(' ') == fence) {
            if (open) {
                open = nullptr;
            } else {
                blocks.push_back({line.substr(fence + 3), "", number});
                open = &blocks.back();
            }
            continue;
        }
        if (open) open->body += line + "\n";
    }
    return blocks;
}

// The listing header's second line names the file and the date of the run.
std::string without_header_date(const std::string& listing) {
    std::istringstream in(listing);
    std::string line, out;
    for (int number = 1; std::getline(in, line); number++)
        out += (number == 2 ? std::string("** <source and date>") : line) + "\n";
    return out;
}

TEST(Docs, EveryLanguageExampleAssemblesWithTheOutputShown) {
    std::vector<Block> blocks = fenced_blocks(TARVEK_SOURCE_DIR "/docs/language.md");
    int examples = 0;
    for (std::size_t i = 0; i < blocks.size(); i++) {
        if (blocks[i].info != "asm") continue;
        examples++;
        const std::string& source = blocks[i].body;
        SCOPED_TRACE("docs/language.md line " + std::to_string(blocks[i].line));
        test::Assembly plain = test::assemble_text(source);
        EXPECT_EQ(plain.status, 0);
        if (plain.messages != "No code generated\n") {
            EXPECT_EQ(plain.messages, "");
        }

        // The text blocks up to the next example show its HEX file (first the
        // default format, then INHX16) or its listing with the symbol table.
        int hex_shown = 0;
        for (std::size_t j = i + 1; j < blocks.size() && blocks[j].info != "asm"; j++) {
            const std::string& shown = blocks[j].body;
            if (blocks[j].info != "text" || shown.empty()) continue;
            if (shown[0] == ':') {
                std::vector<std::string> options;
                if (hex_shown++ > 0) options.push_back("-ihx16");
                EXPECT_EQ(test::assemble_text(source, options).hex, shown) << "line " << blocks[j].line;
            } else if (shown.rfind("** ", 0) == 0) {
                std::string listing = test::assemble_text(source, {"-l", "-s"}).listing;
                EXPECT_EQ(without_header_date(listing), without_header_date(shown)) << "line " << blocks[j].line;
            }
        }
    }
    EXPECT_GT(examples, 0);
}

// The examples of the manual of Microchip's dialect assemble with
// --syntax=microchip as they stand (once the dialect is read at all).
TEST(Docs, EveryMicrochipExampleAssembles) {
    if (test::assemble_text("        list p=16f84a\n        org 0\n        nop\n        end\n", {"--syntax=microchip"})
            .status != 0)
        GTEST_SKIP() << "--syntax=microchip does not read the dialect yet";
    std::vector<Block> blocks = fenced_blocks(TARVEK_SOURCE_DIR "/docs/microchip.md");
    int examples = 0;
    for (const Block& block : blocks) {
        if (block.info != "asm") continue;
        examples++;
        SCOPED_TRACE("docs/microchip.md line " + std::to_string(block.line));
        test::Assembly run = test::assemble_text(block.body, {"--syntax=microchip"});
        EXPECT_EQ(run.status, 0);
        if (run.messages != "No code generated\n") {
            EXPECT_EQ(run.messages, "");
        }
    }
    EXPECT_GT(examples, 2);
}

// The classic layout's two patterns (POSIX extended), then VS Code's $gcc
// pattern for -Xgnu (ECMAScript, as VS Code runs it).
std::vector<std::regex> editor_patterns() {
    std::ifstream in(TARVEK_SOURCE_DIR "/docs/editors-regex.txt");
    std::vector<std::regex> patterns;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            patterns.emplace_back(line, patterns.size() < 2 ? std::regex::extended : std::regex::ECMAScript);
    return patterns;
}

// Two errors (one in a macro expansion) and a warning at -w.
const std::string EDITOR_SAMPLE =
    "        device pic16f84\n"
    "put     macro\n"
    "        movwf \\1\n"
    "        endm\n"
    "        org 0\n"
    "        movwf 0x85\n"
    "        put 0x90\n"
    "        addwf 5\n";

TEST(Docs, EditorPatternsFindFileLineAndMessage) {
    std::vector<std::regex> patterns = editor_patterns();
    ASSERT_EQ(patterns.size(), 3u);
    const std::regex& context = patterns[0];
    const std::regex& message = patterns[1];

    test::Assembly run = test::assemble_text(EDITOR_SAMPLE, {"-w"});
    std::vector<std::string> lines;
    std::istringstream in(run.messages);
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    struct Expected {
        std::string macro, file, line, severity, text;
    };
    const std::vector<Expected> expected = {
        {"", "t.asm", "6", "Error", "Register file address out of range"},
        {"put", "t.asm", "7", "Error", "Register file address out of range"},
        {"", "t.asm", "8", "Warning", "Destination speficier omitted"},
    };
    std::vector<Expected> found;
    for (std::size_t i = 2; i < lines.size(); i++) {
        std::smatch m, c;
        if (!std::regex_match(lines[i], m, message)) continue;
        ASSERT_TRUE(std::regex_match(lines[i - 2], c, context)) << lines[i - 2];
        found.push_back({c[2], c[4], c[5], m[1], m[2]});
    }
    ASSERT_EQ(found.size(), expected.size()) << run.messages;
    for (std::size_t i = 0; i < found.size(); i++) {
        EXPECT_EQ(found[i].macro, expected[i].macro);
        EXPECT_EQ(found[i].file, expected[i].file);
        EXPECT_EQ(found[i].line, expected[i].line);
        EXPECT_EQ(found[i].severity, expected[i].severity);
        EXPECT_EQ(found[i].text, expected[i].text);
    }
}

TEST(Docs, ManualPagesRenderWithoutWarnings) {
    if (std::system("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "groff is not installed";
    for (const char* page : {"tarvek.1", "tarvek-lsp.1"}) {
        std::string command = std::string("groff -man -ww -z " TARVEK_SOURCE_DIR "/") + page + " 2>&1";
        std::FILE* p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string output;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) output += buffer;
        EXPECT_EQ(pclose(p), 0) << page;
        EXPECT_EQ(output, "") << page;
    }
}

// The manual pages' headings and every version the documents name (the
// banner "... assembler v1.06", "tarvek 1.06", "tarvek-lsp 1.06") are the
// project's version, which the code takes from CMakeLists.txt.
TEST(Docs, DocumentsNameTheProjectVersion) {
    static const std::regex named(R"((PIC assembler v|tarvek |tarvek-lsp )([0-9]+\.[0-9][0-9.]*))");
    for (const char* file :
         {"tarvek.1", "tarvek-lsp.1", "README.md", "docs/language.md", "docs/microchip.md", "docs/editors.md"}) {
        SCOPED_TRACE(file);
        std::string text = test::slurp(std::string(TARVEK_SOURCE_DIR "/") + file);
        ASSERT_FALSE(text.empty());
        for (std::sregex_iterator it(text.begin(), text.end(), named), end; it != end; ++it)
            EXPECT_EQ((*it)[2].str(), TARVEK_VERSION) << (*it)[0].str();
        if (text.rfind(".TH ", 0) == 0) {
            std::string heading = text.substr(0, text.find('\n'));
            EXPECT_NE(heading.find("\"tarvek " TARVEK_VERSION "\""), std::string::npos) << heading;
        }
    }
    EXPECT_NE(test::slurp(TARVEK_SOURCE_DIR "/tarvek.1").find(std::string("\"") + BANNER + "\""), std::string::npos);
    EXPECT_NE(test::slurp(TARVEK_SOURCE_DIR "/docs/language.md").find(std::string("** ") + BANNER + "\n"),
              std::string::npos);
}

// The -Xgnu lines that VS Code's $gcc matcher turns into problems: every
// warning, error and fatal error with its file and line, also those found
// at the end of the pass; the macro note and the summary are not problems.
TEST(Docs, GccProblemMatcherReadsEveryGnuMessage) {
    std::vector<std::regex> patterns = editor_patterns();
    ASSERT_EQ(patterns.size(), 3u);
    const std::regex& gcc = patterns[2];

    test::Assembly run = test::assemble_text(EDITOR_SAMPLE + "        goto mian\n        if 1\n", {"-w", "-Xgnu"});
    struct Problem {
        std::string file, line, severity, text;
        bool operator==(const Problem&) const = default;
    };
    const std::vector<Problem> expected = {
        {"t.asm", "6", "error", "Register file address out of range"},
        {"t.asm", "7", "error", "Register file address out of range"},
        {"t.asm", "8", "warning", "Destination speficier omitted"},
        {"t.asm", "10", "error", "conditional assembly not terminated by ENDIF"},
        {"t.asm", "9", "error", "Undefined label 'mian'"},
    };
    std::vector<Problem> found;
    std::istringstream in(run.messages);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, gcc)) found.push_back({m[1], m[2], m[4], m[5]});
    }
    EXPECT_EQ(found, expected) << run.messages;
    EXPECT_EQ(run.status, 1);
}

// The README's gpsim recipes work as written: each sh block that starts
// gpsim is run in a copy of the examples, its tarvek command in-process and
// gpsim with the block's "**gpsim>" commands on standard input; every
// command is understood, the breakpoint is hit, and each register asked for
// shows the value the block's comment gives, if any.
TEST(Docs, ReadmeGpsimRecipesRunAsWritten) {
    if (!test::program_installed("gpsim"))
        GTEST_SKIP() << "gpsim is not installed (Debian package gpsim); the README's recipes are not run";
    int recipes = 0;
    for (const Block& block : fenced_blocks(TARVEK_SOURCE_DIR "/README.md")) {
        if (block.info != "sh" || block.body.find("\ngpsim -s ") == std::string::npos) continue;
        SCOPED_TRACE("README.md line " + std::to_string(block.line));
        recipes++;
        test::ScratchDir dir;
        std::filesystem::create_directory(dir / "examples");
        for (const auto& entry : std::filesystem::directory_iterator(TARVEK_SOURCE_DIR "/examples"))
            std::filesystem::copy_file(entry.path(), dir / "examples" / entry.path().filename());
        std::istringstream lines(block.body);
        std::string line, cod, commands;
        std::vector<std::pair<std::string, std::string>> shown;  // register, value in the comment
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string word;
            words >> word;
            if (word == "./build/tarvek") {
                // In-process the shipped register files are not found from
                // the program's place: name their folder.
                std::vector<std::string> args = {"-I" TARVEK_SOURCE_DIR "/include"};
                while (words >> word) args.push_back(word);
                test::ScratchDir::Result r = dir.run(args);
                ASSERT_EQ(r.status, 0) << r.messages;
            } else if (word == "gpsim") {
                words >> word >> cod;
                ASSERT_EQ(word, "-s");
            } else if (word == "**gpsim>") {
                std::string command = line.substr(line.find('>') + 2);
                commands += command + "\n";
                // Any other command asks for a register: its last word, and
                // the value its comment gives.
                std::smatch m;
                if (std::regex_match(command, m, std::regex(R"(([^#]*?) *(# (0x[0-9A-Fa-f]+)\b.*|#.*|))"))) {
                    std::istringstream asked(m[1].str());
                    std::string first, last;
                    asked >> first;
                    for (last = first; asked >> word;) last = word;
                    if (first != "break" && first != "run" && first != "step" && first != "quit")
                        shown.emplace_back(last, m[3]);
                }
            }
        }
        ASSERT_FALSE(cod.empty());
        dir.write("commands.txt", commands);
        std::string output;
        test::run_in(dir, "timeout 60 sh -c 'gpsim -s " + cod + " < commands.txt'", output);
        EXPECT_EQ(output.find("ERROR"), std::string::npos) << test::shown(output);
        EXPECT_NE(output.find("Hit a Breakpoint!"), std::string::npos) << test::shown(output);
        for (const auto& [name, value] : shown) {
            std::string expected = name + " = " + value;  // "portb = " when no value is given
            for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_NE(output.find(value.empty() ? expected : expected + "\n"), std::string::npos)
                << expected << "\n"
                << test::shown(output);
        }
    }
    EXPECT_EQ(recipes, 2);
}

// Every option that --help lists is described in the manual page and in the
// README's option table.
TEST(Docs, EveryOptionOfTheHelpIsDocumented) {
    std::FILE* out = std::tmpfile();
    tarvek::print_help(out);
    std::rewind(out);
    char buffer[8192];
    std::string help(buffer, std::fread(buffer, 1, sizeof buffer, out));
    std::fclose(out);
    std::ifstream man_in(TARVEK_SOURCE_DIR "/tarvek.1"), readme_in(TARVEK_SOURCE_DIR "/README.md");
    std::stringstream man, readme;
    man << man_in.rdbuf();
    readme << readme_in.rdbuf();
    std::istringstream lines(help);
    int options = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  -", 0) != 0) continue;
        std::string spellings = line.substr(2, line.find("  ", 2) - 2);
        std::istringstream each(spellings);
        for (std::string spelling; std::getline(each >> std::ws, spelling, ',');) {
            std::string stem = spelling.substr(0, spelling.find_first_of("<[ "));
            SCOPED_TRACE(stem);
            options++;
            std::string in_man;
            for (char c : stem) in_man += c == '-' ? std::string("\\-") : std::string(1, c);
            EXPECT_NE(man.str().find(in_man), std::string::npos);
            EXPECT_NE(readme.str().find("`" + stem), std::string::npos);
        }
    }
    EXPECT_GT(options, 15);
}

}  // namespace
}  // namespace tarvek
