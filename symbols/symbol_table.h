// Names: the global table and the stack of LOCAL scopes.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tarvek {

struct MacroLine;
struct Fixup;

enum SymbolKind : std::uint8_t { SK_MACRO = 0, SK_UNDEFINED = 1, SK_VARIABLE = 2, SK_CONSTANT = 3 };

struct Symbol {
    Symbol* next = nullptr;                 // next record of the same hash chain
    std::int32_t value = 0;
    SymbolKind kind = SK_UNDEFINED;
    MacroLine* macro_body = nullptr;  // SK_MACRO: first stored line, null for an empty body
    std::string name;
};

// One scope's names: chains of records, newest first, so that a second
// record of a name shadows the first. The bucket array doubles as the table
// fills, keeping lookups constant-time however many names a source defines.
class SymbolTable {
public:
    explicit SymbolTable(std::size_t initial_buckets = 16);

    Symbol* find(std::string_view name) const;
    Symbol* add(std::string_view name);  // never looks for an existing record

    template <typename Visit>
    void for_each(Visit visit) const {
        for (const Symbol& s : records_) visit(s);
    }

private:
    void grow();
    std::size_t bucket_of(std::string_view name) const;

    std::deque<Symbol> records_;  // stable addresses; freed with the table
    std::vector<Symbol*> buckets_;
};

struct LocalScope {
    LocalScope* outer = nullptr;
    Fixup* fixups = nullptr;  // forward references to this scope's names, newest first
    SymbolTable symbols;
};

struct SymbolState {
    SymbolTable global_symbols{1024};
    LocalScope* local_scope = nullptr;
    int local_depth = 0;
    Fixup** local_fixups = nullptr;  // the innermost scope's fixups list head
};

}  // namespace tarvek
