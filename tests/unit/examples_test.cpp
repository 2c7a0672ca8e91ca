// The example programs in examples/ are assembled by golden cases in
// tests/golden/examples/, each holding a copy of its source. This keeps the
// copies equal to the files, and every example covered by a case.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The body of the case's "=== file NAME" section.
std::string file_section(const std::string& text, const std::string& name) {
    std::istringstream in(text);
    std::string line, body;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind("=== ", 0) == 0) {
            inside = line == "=== file " + name;
            continue;
        }
        if (inside) body += line + "\n";
    }
    return body;
}

TEST(Examples, GoldenCasesHoldTheExampleSources) {
    fs::path root = TARVEK_SOURCE_DIR;
    int examples = 0;
    for (const auto& entry : fs::directory_iterator(root / "examples")) {
        if (entry.path().extension() != ".asm") continue;
        examples++;
        std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        fs::path case_file = root / "tests/golden/examples" / (entry.path().stem().string() + ".case");
        ASSERT_TRUE(fs::exists(case_file)) << "no golden case assembles examples/" << name;
        EXPECT_EQ(file_section(read(case_file), name), read(entry.path()))
            << "the copy in " << case_file.filename() << " differs from examples/" << name;
    }
    EXPECT_GT(examples, 0);
}

// Include files of the examples are copied into the cases that use them.
TEST(Examples, GoldenCasesHoldTheExampleIncludeFiles) {
    fs::path root = TARVEK_SOURCE_DIR;
    for (const auto& entry : fs::directory_iterator(root / "examples")) {
        if (entry.path().extension() != ".inc") continue;
        std::string name = entry.path().filename().string();
        int copies = 0;
        for (const auto& c : fs::directory_iterator(root / "tests/golden/examples")) {
            std::string text = read(c.path());
            if (text.find("=== file " + name + "\n") == std::string::npos) continue;
            copies++;
            EXPECT_EQ(file_section(text, name), read(entry.path()))
                << c.path().filename() << " holds an old copy of " << name;
        }
        EXPECT_GT(copies, 0) << "no golden case includes examples/" << name;
    }
}

}  // namespace
