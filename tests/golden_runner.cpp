// Golden cases: each tests/golden/**/*.case file holds the source files of
// one run, its arguments, and the expected exit status, standard error and
// output files. The runner assembles the case with the real binary in a
// fresh directory and compares everything byte for byte (the date in a
// listing header is masked).
//
// Case file sections, each introduced by a line starting with "=== ":
//   === args                 the command line after the program name
//   === file NAME [noeol]    a file written before the run
//   === status               the expected exit status
//   === stderr               the expected standard error
//   === out NAME [noeol]     a file expected after the run, with its content
//   === absent NAME          a file that must not exist after the run
// "noeol" drops the section's final line feed. Lines before the first
// section are comments. With TARVEK_UPDATE_GOLDEN=1 in the environment the
// runner rewrites the expected sections from what the run produced.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

struct Section {
    std::string kind;  // args, file, status, stderr, out, absent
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
        if (current) current->body += line + "\n";
        else c.preamble += line + "\n";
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

// The listing header's second line carries the date of the run.
std::string mask_date(const std::string& text) {
    std::string out;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::size_t at = line.find(" assembled ");
        if (number == 2 && line.rfind("** ", 0) == 0 && at != std::string::npos) line = line.substr(0, at) + " assembled <date>";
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
        if (entry.path().extension() == ".case") cases.push_back(fs::relative(entry.path(), TARVEK_GOLDEN_DIR).string());
    std::sort(cases.begin(), cases.end());
    return cases;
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
    EXPECT_EQ(read_file(dir / "stdout.out"), "") << "standard output is never written";

    bool update = std::getenv("TARVEK_UPDATE_GOLDEN") != nullptr;
    for (Section& s : c.sections) {
        if (s.kind == "status") {
            std::string actual = std::to_string(status) + "\n";
            if (update) s.body = actual;
            else EXPECT_EQ(actual, s.body) << "exit status";
        } else if (s.kind == "stderr") {
            std::string actual = read_file(dir / "stderr.out");
            if (update) s.body = actual;
            else EXPECT_EQ(actual, s.body) << "standard error";
        } else if (s.kind == "out") {
            bool exists = fs::exists(dir / s.name);
            std::string actual = mask_date(read_file(dir / s.name));
            if (update) s.body = actual;
            else {
                EXPECT_TRUE(exists) << s.name << " was not written";
                EXPECT_EQ(actual, s.body) << s.name;
            }
        } else if (s.kind == "absent") {
            EXPECT_FALSE(fs::exists(dir / s.name)) << s.name << " must not be written";
        }
    }
    if (update) write_file(case_path, format_case(c));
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
