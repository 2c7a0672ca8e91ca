// The register files built into the program: the same texts as include/,
// found by name, and read by INCLUDE when no directory on disk has them.
#include "input/shipped_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "codegen/devices.h"
#include "test_support.h"

namespace tarvek {
namespace {

namespace fs = std::filesystem;

TEST(ShippedFiles, TableHoldsEveryRegisterFileOfInclude) {
    std::set<std::string> on_disk;
    for (const auto& entry : fs::directory_iterator(fs::path(TARVEK_SOURCE_DIR) / "include"))
        if (entry.path().extension() == ".inc") on_disk.insert(entry.path().filename().string());
    std::set<std::string> built_in;
    for (std::size_t i = 0; i < shipped_file_count; i++) built_in.insert(std::string(shipped_files[i].name));
    EXPECT_EQ(built_in, on_disk);
    EXPECT_TRUE(std::is_sorted(shipped_files, shipped_files + shipped_file_count,
                               [](const ShippedFile& a, const ShippedFile& b) { return a.name < b.name; }));
    for (const std::string& name : on_disk) {
        SCOPED_TRACE(name);
        std::optional<std::string_view> text = shipped_file(name);
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, test::slurp(fs::path(TARVEK_SOURCE_DIR) / "include" / name));
    }
}

// Every known device has its register file, under the name the language
// server looks it up by.
TEST(ShippedFiles, EveryDeviceHasItsRegisterFile) {
    for_each_device([](const DeviceInfo& device) {
        EXPECT_TRUE(shipped_file(register_file_name(device))) << device.name << ": " << register_file_name(device);
    });
}

TEST(ShippedFiles, LookupTakesTheWholeNameAsWritten) {
    struct Row {
        const char* name;
        bool found;
    };
    const Row rows[] = {
        {"p16f628a.inc", true},        {"p10f200.inc", true},    {"rf675k.inc", true},   {"P16F628A.INC", false},
        {"p16f628a", false},           {"p16f628a.inc ", false}, {"16f628a.inc", false}, {"", false},
        {"include/p16f84.inc", false}, {"zzz.inc", false},       {"a.inc", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shipped_file(row.name).has_value(), row.found);
    }
}

// With no register-file directory on disk, INCLUDE reads the built-in copy
// (also under a name written in capitals) and names it "<built-in>/NAME".
TEST(ShippedFiles, IncludeFallsBackToTheBuiltInCopy) {
    tarvek::Run run;
    const std::string source =
        "        device  pic16f84\n"
        "        include \"P16F84.INC\"\n"
        "        org     0\n"
        "        clrf    PORTB\n";
    DiskFiles disk;
    MemoryFiles memory(&disk);
    memory.set("t.asm", source);
    run.files = &memory;
    run.shipped_include_dirs.clear();
    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* err = open_memstream(&text, &length);
    run.err_stream = err;
    run.source_name = "t.asm";
    run.object_name = "/dev/null";
    int status = assemble(run, "Thu Jan  1 00:00:00 1970\n");
    std::fclose(err);
    std::string messages(text, length);
    std::free(text);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(messages, "");
    ASSERT_EQ(run.source_file_names.size(), 2u);
    EXPECT_EQ(run.source_file_names[1], "<built-in>/p16f84.inc");
}

}  // namespace
}  // namespace tarvek
