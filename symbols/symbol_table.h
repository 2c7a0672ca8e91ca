// Names: the global table and the stack of LOCAL scopes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace tarvek {

struct Fixup;

enum SymbolKind : std::uint8_t { SK_MACRO = 0, SK_UNDEFINED = 1, SK_VARIABLE = 2, SK_CONSTANT = 3 };

// Each record is stored with its name right behind it, so that a lookup
// touches one place in memory, and a source with hundreds of thousands of
// names keeps a small table.
struct Symbol {
    Symbol* next = nullptr;      // next record of the same hash chain
    std::int32_t value = 0;      // for SK_MACRO: the number of its stored body
    std::uint32_t hash = 0;
    SymbolKind kind = SK_UNDEFINED;

    // NUL-terminated, stored right behind the record.
    const char* name() const { return reinterpret_cast<const char*>(this + 1); }
};

// One scope's names: chains of records, newest first, so that a second
// record of a name shadows the first. The bucket array doubles as the table
// fills, keeping lookups constant-time however many names a source defines.
// Arrays are allocated zeroed by the system: a large one is mapped lazily
// instead of being cleared.
class SymbolTable {
public:
    explicit SymbolTable(std::size_t initial_buckets = 16);

    Symbol* find(std::string_view name) const;
    Symbol* add(std::string_view name);  // never looks for an existing record

    // Visits every record; the records of one name newest first.
    template <typename Visit>
    void for_each(Visit visit) const {
        for (std::size_t b = 0; b < bucket_count_; b++)
            for (const Symbol* s = buckets_.get()[b]; s; s = s->next) visit(*s);
    }

private:
    void grow();
    void* allocate(std::size_t size);

    struct Free {
        void operator()(Symbol** p) const { std::free(p); }
    };
    static std::unique_ptr<Symbol*[], Free> zeroed_buckets(std::size_t count);

    std::size_t count_ = 0;
    std::size_t bucket_count_;
    std::unique_ptr<Symbol*[], Free> buckets_;
    std::vector<std::unique_ptr<char[]>> blocks_;  // the records and names; freed with the table
    char* free_ = nullptr;                         // room left in the newest block
    std::size_t room_ = 0;
};

struct LocalScope {
    LocalScope* outer = nullptr;
    Fixup* fixups = nullptr;  // forward references to this scope's names, newest first
    SymbolTable symbols;
};

struct SymbolState {
    SymbolTable global_symbols{1u << 12};
    LocalScope* local_scope = nullptr;
    int local_depth = 0;
    Fixup** local_fixups = nullptr;  // the innermost scope's fixups list head
};

}  // namespace tarvek
