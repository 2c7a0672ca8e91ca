// The Intel HEX writer: records written from hand-filled images, write
// failures, and an independent reader (srecord) accepting what we write.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codegen/devices.h"
#include "pass/run.h"
#include "test_support.h"

namespace tarvek {
namespace {

namespace fs = std::filesystem;

// A fresh scratch directory per test, removed afterwards.
class HexWriter : public ::testing::Test {
protected:
    // The directory name holds the process id and the test's name, so processes running tests at
    // once don't share one; removing it first clears what a crashed run with the same id left.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tarvek-hex-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // err_stream is a temporary file so messages() can read back what the run printed; each test
    // closes it when done.
    std::unique_ptr<tarvek::Run> make_run(const char* device) {
        auto run = std::make_unique<tarvek::Run>();
        run->current_device = find_device(device);
        run->err_stream = std::tmpfile();
        return run;
    }

    // Flushes and rewinds before reading, because the run writes through the same FILE and its
    // position is at the end; must run before the stream is closed.
    static std::string messages(tarvek::Run& run) {
        std::string text;
        std::fflush(run.err_stream);
        std::rewind(run.err_stream);
        char buffer[512];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, run.err_stream)) > 0) text.append(buffer, n);
        return text;
    }

    // Each call makes a fresh Run, so the two formats of one row come from two images filled by
    // the same function; the file is returned as text.
    std::string write(const char* device, HexFormat format, const std::function<void(tarvek::Run&)>& fill) {
        auto run = make_run(device);
        fill(*run);
        fs::path path = dir_ / "out.hex";
        run->write_hex_file(path.string(), format);
        std::fclose(run->err_stream);
        return test::slurp(path);
    }

    fs::path dir_;
};

// Stores the values in consecutive program cells from address on; cells() below does the same for
// EEPROM.
void words(Run& run, int address, std::initializer_list<std::uint16_t> values) {
    for (std::uint16_t v : values) run.code_image.cell(address++) = v;
}

void cells(Run& run, int address, std::initializer_list<std::uint16_t> values) {
    for (std::uint16_t v : values) run.eeprom_image[address++] = v;
}

void ids(Run& run, std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    run.id_words[0] = a;
    run.id_words[1] = b;
    run.id_words[2] = c;
    run.id_words[3] = d;
}

// Each row gives the records before the end record, which the loop appends. Worked row two: INHX8M
// writes byte count 04, byte address 0000, type 00, then 83 01 05 28 (low byte first);
// 04+83+01+05+28 = 0xB5, so the checksum is 0x4B. INHX16 writes 02 words at word address 0, high
// byte first. Other kinds sit at doubled byte addresses in INHX8M: the configuration word at
// 0x2007 appears as 0x400E, EEPROM at 0x2100 as 0x4200.
TEST_F(HexWriter, WritesRecordsInBothFormats) {
    struct Row {
        const char* what;
        const char* device;
        std::function<void(tarvek::Run&)> fill;
        const char* inhx8m;  // without the end record
        const char* inhx16;
    };
    const Row rows[] = {
        {"nothing but the end record", "16C84", [](tarvek::Run&) {}, "", ""},
        {"words 0183 and 2805 at 0", "16C84",
         [](tarvek::Run& r) {
             words(r, 0, {0x0183, 0x2805});
         },
         ":04000000830105284B\n", ":02000000018328054D\n"},
        {"configuration word 3FF1", "16C84", [](tarvek::Run& r) { r.config_words[0] = 0x3FF1; }, ":02400E00F13F80\n",
         ":012007003FF1A8\n"},
        {"EEPROM cells 0 and 1", "16C84",
         [](tarvek::Run& r) {
             cells(r, 0, {0x12, 0x34});
         },
         ":044200001200340074\n", ":022100000012003497\n"},
        {"ID words of a 14-bit device", "16C84", [](tarvek::Run& r) { ids(r, 1, 2, 3, 4); },
         ":084000000100020003000400AE\n", ":042000000001000200030004D2\n"},
        // The stored word goes out whole: the writer masks nothing.
        {"configuration word with bits 14 and 15", "16C84", [](tarvek::Run& r) { r.config_words[0] = 0xBFF1; },
         ":02400E00F1BF00\n", ":01200700BFF128\n"},
        {"ID words of a 12-bit device of 384 words", "16C52", [](tarvek::Run& r) { ids(r, 1, 2, 3, 4); },
         ":080300000100020003000400EB\n", ":04018000000100020003000471\n"},
        {"configuration word of a 12-bit device", "12C508", [](tarvek::Run& r) { r.config_words[0] = 0x0FEA; },
         ":021FFE00EA0FE8\n", ":010FFF000FEAF8\n"},
        {"the last word of 8192", "16C66", [](tarvek::Run& r) { r.code_image.cell(8191) = 0x2805; },
         ":023FFE00052894\n", ":011FFF002805B4\n"},
        {"nine words: eight, then one", "16C84",
         [](tarvek::Run& r) {
             // Nine words exceed one record of eight words (16 bytes), so word 8 goes to a second
             // record at byte address 0x10, word address 8.
             words(r, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8});
         },
         ":1000000000000100020003000400050006000700D4\n:020010000800E6\n",
         ":0800000000000001000200030004000500060007DC\n:010008000008EF\n"},
        {"unaligned start, split at an empty word", "16C84",
         [](tarvek::Run& r) {
             // The EMPTY_WORD at 5 ends the run of words 3 and 4; the word at 6 starts a new
             // record at byte address 0x0C.
             words(r, 3, {0x3FFF, 0x3FFF, EMPTY_WORD, 0x0000});
         },
         ":04000600FF3FFF3F7A\n:02000C000000F2\n", ":020003003FFF3FFF7F\n:010006000000F9\n"},
        // Words past the device's program memory and EEPROM past its size
        // are not part of the device and are not written.
        {"only the device's memories", "16C71",
         [](tarvek::Run& r) {
             r.code_image.cell(1023) = 0x0008;
             r.code_image.cell(1024) = 0x0009;
             cells(r, 0, {1, 2});
         },
         ":0207FE000800F1\n", ":0103FF000008F5\n"},
        {"no ID record without a first ID word", "16C84", [](tarvek::Run& r) { ids(r, EMPTY_WORD, 1, 2, 3); }, "", ""},
        {"EEPROM runs split at unused cells, cut at the end", "16C84",
         [](tarvek::Run& r) {
             cells(r, 2, {0xAA});
             cells(r, 4, {0, 0xFF});
             cells(r, 62, {7, 8});
         },
         ":02420400AA000E\n:044208000000FF00B3\n:04427C00070008002F\n",
         ":0121020000AA32\n:02210400000000FFDA\n:02213E000007000890\n"},
        {"all four kinds in their order", "16C84",
         [](tarvek::Run& r) {
             cells(r, 0, {0x12});
             r.config_words[0] = 0x3FF1;
             ids(r, 1, 0x3FFF, 0x3FFF, 0x3FFF);
             words(r, 0x10, {0x3055});
         },
         ":02002000553059\n:084000000100FF3FFF3FFF3FFD\n:02400E00F13F80\n:024200001200AA\n",
         ":0100100030556A\n:0420000000013FFF3FFF3FFF21\n:012007003FF1A8\n:012100000012CC\n"},
    };
    // Every row is written once per format, each time from a freshly filled run.
    for (const Row& row : rows) {
        EXPECT_EQ(write(row.device, HEX_INHX8M, row.fill), std::string(row.inhx8m) + ":00000001FF\n") << row.what;
        EXPECT_EQ(write(row.device, HEX_INHX16, row.fill), std::string(row.inhx16) + ":00000001FF\n") << row.what;
    }
}

// A 200-byte file already exists; the result must hold only the new records, with no tail of the
// old content, and no message.
TEST_F(HexWriter, ReplacesAnExistingFileWhole) {
    fs::path path = dir_ / "out.hex";
    std::FILE* old = std::fopen(path.c_str(), "w");
    std::fputs(std::string(200, 'x').c_str(), old);
    std::fclose(old);
    auto run = make_run("16C84");
    run->code_image.cell(0) = 0;
    run->write_hex_file(path.string(), HEX_INHX8M);
    EXPECT_EQ(test::slurp(path), ":020000000000FE\n:00000001FF\n");
    EXPECT_EQ(messages(*run), "");
    std::fclose(run->err_stream);
}

// The parent directory nodir does not exist, so creating the file fails; dir_ staying empty shows
// no partial or temporary file was left.
TEST_F(HexWriter, CreateFailureIsFatalAndLeavesNothing) {
    auto run = make_run("16C84");
    run->code_image.cell(0) = 0;
    std::string path = (dir_ / "nodir" / "out.hex").string();
    EXPECT_THROW(run->write_hex_file(path, HEX_INHX8M), FatalError);
    EXPECT_EQ(messages(*run), "Fatal error: Can't create file '" + path + "'\n");
    EXPECT_TRUE(fs::is_empty(dir_));
    std::fclose(run->err_stream);
}

// The file is written beside its final name and renamed into place; when
// the rename fails (here the name is a directory), the run ends with a
// fatal error and no temporary file stays behind.
TEST_F(HexWriter, RenameFailureIsFatalAndLeavesNoTemporaryFile) {
    // The target name is an existing directory with a file inside, so the rename into it fails;
    // the marker shows the directory's content survives.
    fs::create_directories(dir_ / "taken");
    fs::path marker = dir_ / "taken" / "keep";
    std::fclose(std::fopen(marker.c_str(), "w"));
    auto run = make_run("16C84");
    run->code_image.cell(0) = 0;
    std::string path = (dir_ / "taken").string();
    EXPECT_THROW(run->write_hex_file(path, HEX_INHX8M), FatalError);
    EXPECT_EQ(messages(*run), "Fatal error: Can't write file '" + path + "'\n");
    // Only "taken" may remain: the temporary written beside it must have been removed.
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(dir_)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"taken"});
    EXPECT_TRUE(fs::exists(marker));
    std::fclose(run->err_stream);
}

// The shell's command -v exits with 0 only when the program is found on the path.
bool have_tool(const char* name) {
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// srecord reads both variants on its own: it accepts every record (checksums
// included), and finds the same bytes at the same addresses in the INHX8M
// file and in the INHX16 file of the same source.
TEST_F(HexWriter, SrecordAcceptsBothFormats) {
    if (!have_tool("srec_info") || !have_tool("srec_cmp"))
        GTEST_SKIP() << "srec_info/srec_cmp not installed (Debian package srecord); skipping the independent HEX check";
    // The first program spreads code over the start, a run from 0x0B and the last word of 1024,
    // plus configuration, ID and EEPROM data; the second puts code at the end of the 12-bit part's
    // memory with configuration and four IDs.
    const std::string sources[] = {
        "        device pic16f84\n"
        "        org 0\n"
        "start   movlw 0x55\n"
        "        goto start\n"
        "        org 0x0B\n"
        "        clrf 3\n  clrf 4\n  clrf 5\n  clrf 6\n  clrf 7\n  clrf 8\n  clrf 9\n  clrf 10\n  clrf 11\n"
        "        org 0x3FF\n"
        "        sleep\n"
        "        config osc=hs, wdt=off, pwrt=on, cp=off\n"
        "        picid 1, 2, 0x3FFF\n"
        "        org 0x3E, edata\n"
        "        edata 1, 2\n",
        "        device pic16c57\n"
        "        org 0x7FE\n"
        "        movlw 0xAB\n"
        "        retlw 0\n"
        "        config osc=xt, wdt=on, cp=on\n"
        "        picid 0xA, 0xB, 0xC, 0xD\n",
    };
    for (const std::string& source : sources) {
        // The same source is assembled once per format, so the two files must describe the same
        // memory.
        test::Assembly bytes = test::assemble_text(source, {"-ihx8m"});
        test::Assembly words = test::assemble_text(source, {"-ihx16"});
        ASSERT_EQ(bytes.status, 0) << bytes.messages;
        ASSERT_EQ(words.status, 0) << words.messages;
        ASSERT_TRUE(bytes.hex_written && words.hex_written) << bytes.messages << words.messages;
        fs::path a = dir_ / "a.hex", b = dir_ / "b.hex";
        std::FILE* f = std::fopen(a.c_str(), "w");
        std::fputs(bytes.hex.c_str(), f);
        std::fclose(f);
        f = std::fopen(b.c_str(), "w");
        std::fputs(words.hex.c_str(), f);
        std::fclose(f);
        std::string quiet = " >/dev/null 2>&1";
        // srec_info exits with 0 only when it can read the whole file in the named format.
        EXPECT_EQ(std::system(("srec_info " + a.string() + " -intel" + quiet).c_str()), 0) << bytes.hex;
        EXPECT_EQ(std::system(("srec_info " + b.string() + " -intel_hexadecimal_16" + quiet).c_str()), 0) << words.hex;
        EXPECT_EQ(std::system(
                      ("srec_cmp " + a.string() + " -intel " + b.string() + " -intel_hexadecimal_16" + quiet).c_str()),
                  0)
            << bytes.hex << "\n"
            << words.hex;
    }
}

}  // namespace
}  // namespace tarvek
