// Golden cases: each tests/golden/**/*.case file holds the source files of
// one run, its arguments, and the expected exit status, standard error and
// output files. The runner assembles the case with the real binary in a
// fresh directory and compares everything byte for byte (the date in a
// listing header is masked, and so is the directory of the shipped register
// files, which reads "<include>").
//
// Case file sections, each introduced by a line starting with "=== ":
//   === args                 the command line after the program name
//   === file NAME [noeol]    a file written before the run
//   === status               the expected exit status
//   === stderr               the expected standard error
//   === stdout               the expected standard output (--help, --version,
//                            -devices); without it, standard output must stay empty
//   === out NAME [noeol]     a file expected after the run, with its content
//   === absent NAME          a file that must not exist after the run
// "noeol" drops the section's final line feed. Lines before the first
// section are comments. With TARVEK_UPDATE_GOLDEN=1 in the environment the
// runner rewrites the expected sections from what the run produced.
//
// Word annotations. A source line whose comment reads "; XXXX" (four
// upper-case hex digits, as the listing writes them, followed by the end of
// the line, a blank or a comma and more text) states the first word the line
// assembles to: "movlw 5 ; 3005", "retlw 1, 2 ; 3401 3402", "nop ; 0000 at
// 0x20". The runner checks each one against the case's expected listing (an
// "out" section that is no HEX file, whatever its name):
//   - The annotated line is matched by its text: every listing entry that
//     shows a value ("NNNN" "+" "!" "AAAA" "?" "WWWW" then the source) and
//     echoes exactly that line must show the annotated word. This takes in
//     lines of INCLUDE files, and macro body lines through their expansions.
//   - An entry whose word was completed by a forward reference ("?") shows
//     the final word, as the object file has it; where the case has an
//     object file, the word at the entry's address must be that word too.
//   - An annotated line that no such entry echoes is not checked: the case
//     has no listing, the line was skipped, unlisted or cut into chunks, or
//     it places no value (a macro call, whose expansion lines carry the
//     words). Comments that give an address or anything other than the
//     word must therefore not take this form.
// For EDATA the value is the first byte, for CONFIG and PICID the first word.
// A macro body line is checked against every expansion, so it can carry an
// annotation only when all its expansions assemble to the same word.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

struct Section {
    std::string kind;  // args, file, status, stderr, stdout, out, absent
    std::string name;
    bool noeol = false;
    std::string body;
};

struct Case {
    std::string preamble;
    std::vector<Section> sections;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

Case parse_case(const std::string& text) {
    Case c;
    std::istringstream in(text);
    std::string line;
    Section* current = nullptr;
    while (std::getline(in, line)) {
        if (line.rfind("=== ", 0) == 0) {
            std::istringstream words(line.substr(4));
            Section s;
            words >> s.kind >> s.name;
            std::string flag;
            if (words >> flag) s.noeol = flag == "noeol";
            if (s.name == "noeol") {
                s.name.clear();
                s.noeol = true;
            }
            c.sections.push_back(s);
            current = &c.sections.back();
            continue;
        }
        if (current)
            current->body += line + "\n";
        else
            c.preamble += line + "\n";
    }
    for (Section& s : c.sections)
        if (s.noeol && !s.body.empty() && s.body.back() == '\n') s.body.pop_back();
    return c;
}

std::string format_case(const Case& c) {
    std::string text = c.preamble;
    for (const Section& s : c.sections) {
        text += "=== " + s.kind;
        if (!s.name.empty()) text += " " + s.name;
        bool noeol = !s.body.empty() && s.body.back() != '\n';
        if (noeol) text += " noeol";
        text += "\n" + s.body;
        if (noeol) text += "\n";
    }
    return text;
}

// A register file shipped with tarvek is read from include/ in the source
// tree, by its absolute path, which messages from inside it name: the path
// of that directory reads "<include>".
std::string mask_shipped_dir(std::string text) {
    const std::string dir = std::string(TARVEK_SHIPPED_DIR) + "/";
    for (std::size_t at = text.find(dir); at != std::string::npos; at = text.find(dir, at))
        text.replace(at, dir.size(), "<include>/");
    return text;
}

// The listing header's second line carries the date of the run.
std::string mask_date(const std::string& text) {
    std::string out;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::size_t at = line.find(" assembled ");
        if (number == 2 && line.rfind("** ", 0) == 0 && at != std::string::npos)
            line = line.substr(0, at) + " assembled <date>";
        out += line + "\n";
    }
    if (!text.empty() && text.back() != '\n' && !out.empty()) out.pop_back();
    return out;
}

std::vector<std::string> split_args(const std::string& text) {
    std::vector<std::string> args;
    std::istringstream in(text);
    std::string word;
    while (in >> word) args.push_back(word);
    return args;
}

int run_binary(const fs::path& dir, const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(125);
        int err = open("stderr.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int out = open("stdout.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDONLY);
        dup2(err, 2);
        dup2(out, 1);
        dup2(null, 0);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(TARVEK_BINARY));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(TARVEK_BINARY, argv.data());
        _exit(126);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> find_cases() {
    std::vector<std::string> cases;
    for (const auto& entry : fs::recursive_directory_iterator(TARVEK_GOLDEN_DIR))
        if (entry.path().extension() == ".case")
            cases.push_back(fs::relative(entry.path(), TARVEK_GOLDEN_DIR).string());
    std::sort(cases.begin(), cases.end());
    return cases;
}

// --- word annotations (see the header comment) ------------------------------

bool is_upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

bool is_hex_field(const std::string& text, std::size_t at, std::size_t length) {
    if (at + length > text.size()) return false;
    for (std::size_t i = at; i < at + length; i++)
        if (!is_upper_hex(text[i])) return false;
    return true;
}

// The four hex digits of the line's "; XXXX" annotation, or "" when it has
// none.
std::string annotation_of(const std::string& line) {
    for (std::size_t semicolon = line.find(';'); semicolon != std::string::npos;
         semicolon = line.find(';', semicolon + 1)) {
        std::size_t at = semicolon + 1;
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) at++;
        if (!is_hex_field(line, at, 4)) continue;
        if (at + 4 == line.size() || line[at + 4] == ' ' || line[at + 4] == '\t' || line[at + 4] == ',')
            return line.substr(at, 4);
    }
    return "";
}

// A listing entry that shows a value beside its source line.
struct ListedValue {
    std::string entry;     // the entry number
    std::string address;   // four hex digits, or blanks (CONFIG, PICID)
    bool forward = false;  // "?": the word was completed by a forward reference
    std::string value;     // four hex digits
};

// Reads "NNNN" "+" "!" "AAAA" "?" "WWWW" " " source; false for any other
// line (headings, messages, values of EQU and SET, entries without a value,
// continuation lines).
bool parse_listed_value(const std::string& line, ListedValue& listed, std::string& source) {
    std::size_t at = 0;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') at++;
    if (at < 4 || line.size() < at + 12) return false;
    if ((line[at] != ' ' && line[at] != '+') || (line[at + 1] != ' ' && line[at + 1] != '!')) return false;
    std::string address = line.substr(at + 2, 4);
    if (address != "    " && !is_hex_field(line, at + 2, 4)) return false;
    if ((line[at + 6] != ' ' && line[at + 6] != '?') || !is_hex_field(line, at + 7, 4) || line[at + 11] != ' ')
        return false;
    listed.entry = line.substr(0, at);
    listed.address = address;
    listed.forward = line[at + 6] == '?';
    listed.value = line.substr(at + 7, 4);
    source = line.substr(at + 12);
    return true;
}

bool is_hex_file(const std::string& text) {
    if (text.empty()) return false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.empty() || line[0] != ':') return false;
    return true;
}

// The words of an Intel HEX file's data records by word address: INHX16
// counts and addresses words and puts the high byte first; INHX8M counts
// and addresses bytes and puts the low byte first.
std::map<std::uint32_t, std::uint16_t> hex_words(const std::string& text, bool inhx16) {
    std::map<std::uint32_t, std::uint16_t> words;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 11 || line.compare(7, 2, "00") != 0) continue;
        unsigned count = std::stoul(line.substr(1, 2), nullptr, 16);
        if (inhx16) count *= 2;
        std::uint32_t address = std::stoul(line.substr(3, 4), nullptr, 16);
        for (unsigned i = 0; i < count && 9 + 2 * i + 2 <= line.size(); i++) {
            unsigned byte = std::stoul(line.substr(9 + 2 * i, 2), nullptr, 16);
            std::uint32_t at = inhx16 ? address + i / 2 : (address + i) / 2;
            bool high = inhx16 ? i % 2 == 0 : (address + i) % 2 == 1;
            std::uint16_t& word = words[at];
            word = static_cast<std::uint16_t>(high ? (word & 0x00FF) | (byte << 8) : (word & 0xFF00) | byte);
        }
    }
    return words;
}

std::string lower(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// Checks every word annotation in the case's source files; see the header
// comment.
void check_annotations(const Case& c) {
    bool inhx16 = false;
    std::multimap<std::string, ListedValue> listed;  // by the source text echoed
    std::vector<const Section*> objects;
    for (const Section& s : c.sections) {
        if (s.kind == "args") {
            for (const std::string& arg : split_args(s.body)) {
                if (lower(arg) == "-ihx16") inhx16 = true;
                if (lower(arg) == "-ihx8m") inhx16 = false;
            }
        }
        if (s.kind != "out") continue;
        if (is_hex_file(s.body)) {
            objects.push_back(&s);
            continue;
        }
        std::istringstream in(s.body);
        std::string line, source;
        ListedValue value;
        while (std::getline(in, line))
            if (parse_listed_value(line, value, source)) listed.emplace(source, value);
    }
    std::map<std::uint32_t, std::uint16_t> object;
    if (objects.size() == 1) object = hex_words(objects[0]->body, inhx16);

    std::set<std::string> checked;  // a line written twice is checked once
    for (const Section& s : c.sections) {
        if (s.kind != "file") continue;
        std::istringstream in(s.body);
        std::string line;
        for (int number = 1; std::getline(in, line); number++) {
            std::string annotated = annotation_of(line);
            if (annotated.empty() || !checked.insert(line).second) continue;
            auto [first, last] = listed.equal_range(line);
            for (auto it = first; it != last; ++it) {
                const ListedValue& v = it->second;
                if (v.value != annotated)
                    ADD_FAILURE() << s.name << " line " << number << ": the annotation says " << annotated
                                  << ", listing entry " << v.entry << " has " << v.value << "\n  " << line;
                if (!v.forward || objects.size() != 1 || v.address == "    ") continue;
                auto word = object.find(static_cast<std::uint32_t>(std::stoul(v.address, nullptr, 16)));
                std::string held = "none";
                if (word != object.end()) {
                    char text[8];
                    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(word->second));
                    held = text;
                }
                if (held != v.value)
                    ADD_FAILURE() << s.name << " line " << number << ": listing entry " << v.entry << " shows "
                                  << v.value << ", the object file has " << held << " at " << v.address << "\n  "
                                  << line;
            }
        }
    }
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, Matches) {
    fs::path case_path = fs::path(TARVEK_GOLDEN_DIR) / GetParam();
    Case c = parse_case(read_file(case_path));
    fs::path dir = fs::temp_directory_path() / ("tarvek-golden-" + std::to_string(getpid()) + "-" +
                                                std::to_string(std::hash<std::string>{}(GetParam())));
    fs::remove_all(dir);
    fs::create_directories(dir);

    std::vector<std::string> args;
    for (const Section& s : c.sections) {
        if (s.kind == "args") args = split_args(s.body);
        if (s.kind == "file") {
            fs::create_directories((dir / s.name).parent_path());
            write_file(dir / s.name, s.body);
        }
    }
    int status = run_binary(dir, args);
    bool stdout_expected = false;
    for (const Section& s : c.sections) stdout_expected = stdout_expected || s.kind == "stdout";
    if (!stdout_expected) {
        EXPECT_EQ(read_file(dir / "stdout.out"), "") << "standard output is written only where a case expects it";
    }

    bool update = std::getenv("TARVEK_UPDATE_GOLDEN") != nullptr;
    for (Section& s : c.sections) {
        if (s.kind == "status") {
            std::string actual = std::to_string(status) + "\n";
            if (update)
                s.body = actual;
            else
                EXPECT_EQ(actual, s.body) << "exit status";
        } else if (s.kind == "stderr") {
            std::string actual = mask_shipped_dir(read_file(dir / "stderr.out"));
            if (update)
                s.body = actual;
            else
                EXPECT_EQ(actual, s.body) << "standard error";
        } else if (s.kind == "stdout") {
            std::string actual = read_file(dir / "stdout.out");
            if (update)
                s.body = actual;
            else
                EXPECT_EQ(actual, s.body) << "standard output";
        } else if (s.kind == "out") {
            bool exists = fs::exists(dir / s.name);
            std::string actual = mask_shipped_dir(mask_date(read_file(dir / s.name)));
            if (update)
                s.body = actual;
            else {
                EXPECT_TRUE(exists) << s.name << " was not written";
                EXPECT_EQ(actual, s.body) << s.name;
            }
        } else if (s.kind == "absent") {
            EXPECT_FALSE(fs::exists(dir / s.name)) << s.name << " must not be written";
        }
    }
    if (update) write_file(case_path, format_case(c));
    check_annotations(c);
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
    std::string name;
    for (char ch : info.param.substr(0, info.param.size() - 5))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(find_cases()), test_name);

}  // namespace
