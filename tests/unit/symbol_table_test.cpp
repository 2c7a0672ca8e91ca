#include "symbols/symbol_table.h"

#include <algorithm>
#include <cstdio>
#include <memory>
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

// SipHash-1-3 by its definition, a byte at a time: the message in 8-byte
// little-endian words, the last one holding the length in its top byte;
// one compression round per word, three to finish.
std::uint64_t plain_siphash13(std::string_view message, const HashKey& key) {
    std::uint64_t v[4] = {key.k0 ^ 0x736f6d6570736575u, key.k1 ^ 0x646f72616e646f6du, key.k0 ^ 0x6c7967656e657261u,
                          key.k1 ^ 0x7465646279746573u};
    auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
    auto round = [&] {
        v[0] += v[1], v[1] = rotl(v[1], 13), v[1] ^= v[0], v[0] = rotl(v[0], 32);
        v[2] += v[3], v[3] = rotl(v[3], 16), v[3] ^= v[2];
        v[0] += v[3], v[3] = rotl(v[3], 21), v[3] ^= v[0];
        v[2] += v[1], v[1] = rotl(v[1], 17), v[1] ^= v[2], v[2] = rotl(v[2], 32);
    };
    std::uint64_t word = 0;
    for (std::size_t i = 0; i <= message.size(); i++) {
        if (i == message.size()) word |= std::uint64_t{message.size() & 0xFF} << 56;
        if (i < message.size()) word |= std::uint64_t{static_cast<unsigned char>(message[i])} << (8 * (i % 8));
        if (i % 8 == 7 || i == message.size()) {
            v[3] ^= word;
            round();
            v[0] ^= word;
            word = 0;
        }
    }
    v[2] ^= 0xFF;
    round(), round(), round();
    return v[0] ^ v[1] ^ v[2] ^ v[3];
}

// A name's hash is the keyed SipHash-1-3 of all its characters but the
// last, folded to 32 bits, plus the last one, at every length: the loads
// of several bytes at once take each byte once. Each name is held in a
// block of its own size, so that a read past it shows in the sanitizer
// build.
TEST(SymbolTable, NamesHashAsByTheDefinition) {
    const HashKey keys[] = {{1, 2}, {0x0123456789ABCDEFu, 0xFEDCBA9876543210u}};
    for (const HashKey& key : keys) {
        for (std::size_t length = 1; length <= 40; length++) {
            std::unique_ptr<char[]> name(new char[length]);
            for (std::size_t i = 0; i < length; i++) name[i] = static_cast<char>('A' + (i * 7 + length) % 57);
            std::string_view view(name.get(), length);
            std::uint64_t h = plain_siphash13(view.substr(0, length - 1), key);
            auto expected = static_cast<std::uint32_t>(static_cast<std::uint32_t>(h ^ (h >> 32)) +
                                                       static_cast<unsigned char>(view.back()));
            EXPECT_EQ(symbol_hash(view, key), expected) << view;
        }
    }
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
