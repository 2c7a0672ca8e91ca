// The processor headers of the Microchip dialect built into the program:
// the same texts as include/microchip/, one for every device, each read by
// #include in that dialect without an error, also twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "codegen/devices.h"
#include "input/shipped_files.h"
#include "test_support.h"

namespace tarvek {
namespace {

namespace fs = std::filesystem;

TEST(MicrochipHeaders, TableHoldsEveryHeaderOfIncludeMicrochip) {
    fs::path dir = fs::path(TARVEK_SOURCE_DIR) / "include" / "microchip";
    std::set<std::string> on_disk;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".inc") on_disk.insert(entry.path().filename().string());
    std::set<std::string> built_in;
    for (std::size_t i = 0; i < vendor_file_count; i++) built_in.insert(std::string(vendor_files[i].name));
    EXPECT_EQ(built_in, on_disk);
    EXPECT_TRUE(std::is_sorted(vendor_files, vendor_files + vendor_file_count,
                               [](const ShippedFile& a, const ShippedFile& b) { return a.name < b.name; }));
    for (const std::string& name : on_disk) {
        SCOPED_TRACE(name);
        std::optional<std::string_view> text = vendor_file(name);
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, test::slurp(dir / name));
    }
}

// The dialect's headers are not tarvek's register files: neither table
// answers for the other.
TEST(MicrochipHeaders, TablesAreApart) { EXPECT_NE(*vendor_file("p16f628a.inc"), *shipped_file("p16f628a.inc")); }

TEST(MicrochipHeaders, EveryDeviceIncludesItsHeaderWithoutError) {
    for_each_device([](const DeviceInfo& device) {
        std::string header = register_file_name(device);
        SCOPED_TRACE(header);
        ASSERT_TRUE(vendor_file(header));
        std::string source = "\tlist p=" + std::string(device.name) + "\n\t#include <" + header + ">\n\tinclude \"" +
                             header + "\"\n\torg 0\n\tnop\n\tend\n";
        test::Assembly result = test::assemble_text(source, {"--syntax=microchip"});
        EXPECT_EQ(result.status, 0) << result.messages;
        EXPECT_EQ(result.messages.find("Error"), std::string::npos) << result.messages;
    });
}

}  // namespace
}  // namespace tarvek
