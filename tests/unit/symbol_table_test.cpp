#include "symbols/symbol_table.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pass/run.h"

namespace tarvek {
namespace {

std::string name_of(int i) { return "n" + std::to_string(i); }

// The table grows as names arrive (here well past the size where its arrays
// come straight from the system's pages); every name stays findable with its
// own record, and a second record of a name, added before or after the
// growth, shadows the first.
TEST(SymbolTable, ManyNamesStayFindableAcrossGrowth) {
    SymbolTable table(4);
    Symbol* first = table.add("dup");
    first->value = 1;
    Symbol* second = table.add("dup");
    second->value = 2;
    const int count = 300000;
    for (int i = 0; i < count; i++) table.add(name_of(i))->value = i;
    for (int i = 0; i < count; i++) {
        const Symbol* s = table.find(name_of(i));
        ASSERT_NE(s, nullptr) << name_of(i);
        ASSERT_EQ(s->name(), name_of(i));
        ASSERT_EQ(s->value, i);
    }
    EXPECT_EQ(table.find("dup"), second);
    Symbol* third = table.add(name_of(7));
    third->value = -7;
    EXPECT_EQ(table.find(name_of(7)), third);
    EXPECT_EQ(table.find(name_of(count)), nullptr);
    EXPECT_EQ(table.find("N1"), nullptr);  // letter case counts
    EXPECT_EQ(table.find("n"), nullptr);
    EXPECT_EQ(table.find(""), nullptr);

    int visited = 0;
    std::vector<int> dups, sevens;  // values in visiting order
    table.for_each([&](const Symbol& s) {
        visited++;
        if (std::string_view(s.name()) == "dup") dups.push_back(s.value);
        if (std::string_view(s.name()) == name_of(7)) sevens.push_back(s.value);
    });
    EXPECT_EQ(visited, count + 3);
    EXPECT_EQ(dups, (std::vector<int>{2, 1}));  // newest first
    EXPECT_EQ(sevens, (std::vector<int>{-7, 7}));
}

TEST(SymbolTable, LongNamesAreStoredWhole) {
    SymbolTable table;
    std::string a(255, 'a'), b = std::string(254, 'a') + 'b';
    table.add(a)->value = 1;
    table.add(b)->value = 2;
    ASSERT_NE(table.find(a), nullptr);
    EXPECT_EQ(table.find(a)->value, 1);
    EXPECT_EQ(table.find(b)->value, 2);
    EXPECT_EQ(table.find(std::string(254, 'a')), nullptr);
}

// The listing's symbol table is in byte order of the names (capitals before
// small letters), including names that agree in their first eight or more
// characters, and lists the records of one name newest first.
TEST(SymbolTable, ListingOrderIsByteOrder) {
    tarvek::Run run;
    std::vector<std::pair<std::string, int>> added;  // in order of addition
    std::uint32_t seed = 11;
    const char alphabet[] = "aAb_.0";
    for (int i = 0; i < 2000; i++) {
        seed = seed * 1103515245u + 12345u;
        std::string name = (seed >> 20) % 3 == 0 ? "prefix__" : "";
        for (unsigned n = 1 + (seed >> 8) % 10; n > 0; n--) {
            seed = seed * 1103515245u + 12345u;
            name += alphabet[(seed >> 16) % 6];
        }
        if (name[0] == '0' || name[0] == '.') name[0] = 'q';
        Symbol* s = run.add_symbol(name, false);
        s->value = i;
        s->kind = SK_CONSTANT;
        added.emplace_back(name, i);
    }
    std::vector<std::pair<std::string, int>> expected(added.rbegin(), added.rend());  // newest first
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::FILE* out = std::tmpfile();
    run.list_symbols(out);
    std::rewind(out);
    char line[200];
    std::vector<std::pair<std::string, int>> listed;
    while (std::fgets(line, sizeof line, out)) {
        char name[100];
        int value;
        if (std::sscanf(line, "%99s %d 0x", name, &value) == 2) listed.emplace_back(name, value);
    }
    std::fclose(out);
    EXPECT_EQ(listed, expected);
}

// Local names live in the innermost scope only and vanish with it; global
// and local names never meet.
TEST(SymbolTable, LocalScopesAreSeparate) {
    tarvek::Run run;
    run.add_symbol("t", false)->value = 1;
    run.open_local_scope();
    EXPECT_EQ(run.local_depth, 1);
    EXPECT_EQ(run.find_symbol("t", true), nullptr);
    run.add_symbol("t", true)->value = 2;
    run.add_symbol("only", true)->value = 3;
    EXPECT_EQ(run.find_symbol("only", false), nullptr);
    EXPECT_EQ(run.find_symbol("t", false)->value, 1);
    EXPECT_EQ(run.find_symbol("t", true)->value, 2);
    FixupList* outer_fixups = run.local_fixups;

    run.open_local_scope();  // nested: the outer block's names are not seen
    EXPECT_EQ(run.local_depth, 2);
    EXPECT_NE(run.local_fixups, outer_fixups);
    EXPECT_EQ(run.find_symbol("t", true), nullptr);
    run.add_symbol("t", true)->value = 4;
    EXPECT_EQ(run.find_symbol("t", true)->value, 4);
    run.close_local_scope();

    EXPECT_EQ(run.local_fixups, outer_fixups);
    EXPECT_EQ(run.find_symbol("t", true)->value, 2);
    run.close_local_scope();
    EXPECT_EQ(run.local_depth, 0);
    EXPECT_EQ(run.local_scope, nullptr);
    EXPECT_EQ(run.local_fixups, nullptr);

    run.open_local_scope();  // a second block starts empty
    EXPECT_EQ(run.find_symbol("t", true), nullptr);
    EXPECT_EQ(run.find_symbol("only", true), nullptr);
    run.close_local_scope();
}

}  // namespace
}  // namespace tarvek
