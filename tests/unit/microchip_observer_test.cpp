// What a tool such as the language server learns from a source in the
// Microchip dialect: where labels, EQUs, SETs and CBLOCK names are defined
// and used (forward references among them), and which file each #include
// opened; lines made by a macro or a #define are passed over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/source_observer.h"
#include "symbols/symbol_table.h"
#include "test_support.h"

namespace tarvek {
namespace {

struct Recorder final : SourceObserver {
    std::vector<std::string> events;
    void defined(const Symbol& symbol, bool, DefinitionKind kind, const NameSpan& name) override {
        const char* what = kind == DefinitionKind::label ? "label" : kind == DefinitionKind::set ? "set" : "equ";
        events.push_back(std::string(what) + " " + symbol.name() + " " + std::to_string(name.line) + ":" +
                         std::to_string(name.column) + "+" + std::to_string(name.length));
    }
    void used(const Symbol& symbol, bool, const NameSpan& name) override {
        events.push_back(std::string("use ") + symbol.name() + " " + std::to_string(name.line) + ":" +
                         std::to_string(name.column) + "+" + std::to_string(name.length));
    }
    void included(const NameSpan& name, const std::string& opened) override {
        events.push_back("include " + opened + " " + std::to_string(name.line) + ":" + std::to_string(name.column) +
                         "+" + std::to_string(name.length));
    }
    void block(BlockKind, bool, std::int32_t, std::int32_t) override {}
};

TEST(MicrochipObserver, NamesAndIncludesWithTheirPlaces) {
    const char* source =
        "\tlist\tp=16f628a\n"        // 1
        "\t#include \"regs.inc\"\n"  // 2
        "\tcblock\t0x20\n"           // 3
        "\tcount\n"                  // 4
        "\tendc\n"                   // 5
        "#define TWO 2\n"            // 6
        "n\tset\tTWO\n"              // 7 (substituted: not told)
        "\torg\t0\n"                 // 8
        "start\tgoto\tlater\n"       // 9
        "\tmovwf\tcount\n"           // 10
        "later:\tmovlw\tBASE\n"      // 11
        "\tend\n";
    tarvek::Run run;
    Recorder recorder;
    run.observer = &recorder;
    test::Assembly result;
    test::assemble_into(run, result, source, {"--syntax=microchip"}, {{"regs.inc", "BASE\tequ\t5\n"}});
    EXPECT_EQ(result.status, 0) << result.messages;
    std::vector<std::string> expected = {
        "include regs.inc 2:11+8", "equ BASE 1:0+4",   "equ count 4:1+5",    "label start 9:0+5",
        "use later 9:11+5",        "use count 10:7+5", "label later 11:0+5", "use BASE 11:13+4",
    };
    EXPECT_EQ(recorder.events, expected);
}

}  // namespace
}  // namespace tarvek
