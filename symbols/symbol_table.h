// Names: the global table and the stack of LOCAL scopes.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "input/source_place.h"
#include "symbols/page_memory.h"

namespace tarvek {

// The key of the symbol hash. Chosen at random once per process, so that
// no set of names can be prepared that collides in every run; tests may
// give tables a fixed key. Nothing observable depends on the hash: the
// listing sorts the names.
struct HashKey {
    std::uint64_t k0 = 0, k1 = 0;

    static const HashKey& process_key();
};

// The hash of a name under `key`: a keyed hash (SipHash-1-3) of all but the
// last character, plus the last character. Names that differ only in their
// last character (R0 ... R9, S41990 ... S41999) thus land in neighbouring
// slots, so a source that defines and uses names in sequence, as generated
// register maps and tables do, finds them in a few cache lines instead of
// one each; and without the key no one can choose names that pile up.
std::uint32_t symbol_hash(std::string_view name, const HashKey& key);

enum SymbolKind : std::uint8_t { SK_MACRO = 0, SK_UNDEFINED = 1, SK_VARIABLE = 2, SK_CONSTANT = 3 };

// Each record is stored with its name right behind it.
struct Symbol {
    std::int32_t value = 0;  // for SK_MACRO: the number of its stored body
    SymbolKind kind = SK_UNDEFINED;
    bool used = false;        // named by an operand or expression (its definitions aside)
    bool code_label = false;  // a label of program memory (the Microchip dialect's high() reads it)

    // NUL-terminated, stored right behind the record.
    const char* name() const { return reinterpret_cast<const char*>(this + 1); }
};

// One scope's names, in an open-addressed table of small slots that hold a
// name's hash beside a reference to its newest record. A lookup reads the
// slots alone until a hash matches, so a name that is not there costs no
// visit to any record, and growing the table moves slots, never records.
// Names differing only in their last character hash to neighbouring slots
// (see symbol_hash); the probe steps grow by one each time (1, 2, 3, ...), so
// such runs of names do not pile up into long stretches to walk past, and
// on a table whose size is a power of two the steps reach every slot.
// A second record of a name takes the first one's slot, so the newest
// record of a name is the one found; the records it displaces are kept
// aside for the listing.
class SymbolTable {
public:
    explicit SymbolTable(std::size_t initial_slots = 16,  // a power of two
                         const HashKey& key = HashKey::process_key());

    Symbol* find(std::string_view name) const;
    Symbol* add(std::string_view name);  // a new record, shadowing any older one

    // Visits every record; the records of one name newest first.
    template <typename Visit>
    void for_each(Visit visit) const {
        for (std::size_t i = 0; i <= mask_; i++)
            if (slots()[i].ref) visit(*record(slots()[i].ref));
        for (auto s = displaced_.rbegin(); s != displaced_.rend(); ++s) visit(**s);
    }

private:
    // `ref` is 0 in an empty slot, else 1 + (block number << 19 | offset / 4)
    // of the record in its block.
    struct Slot {
        std::uint32_t hash;
        std::uint32_t ref;
    };
    static constexpr unsigned ref_offset_bits = 19;
    static constexpr std::size_t record_alignment = alignof(Symbol);
    static constexpr std::size_t max_block = record_alignment << ref_offset_bits;
    static_assert(max_block == PageBuffer::huge_page);

    Slot* slots() const { return reinterpret_cast<Slot*>(slots_.data()); }
    Symbol* record(std::uint32_t ref) const {
        ref--;
        return reinterpret_cast<Symbol*>(blocks_[ref >> ref_offset_bits].data() +
                                         (ref & ((1u << ref_offset_bits) - 1)) * record_alignment);
    }
    static bool is_named(const Symbol* s, std::string_view name);
    Slot& slot_for(std::string_view name, std::uint32_t h) const;
    void grow();
    std::uint32_t allocate(std::size_t size);

    std::uint32_t hash_of(std::string_view name) const { return symbol_hash(name, key_); }

    HashKey key_;
    std::size_t names_ = 0;  // occupied slots
    std::size_t mask_;       // slot count - 1
    PageBuffer slots_;
    std::vector<PageBuffer> blocks_;  // the records and names
    std::size_t used_ = 0;            // bytes taken in the newest block
    std::vector<Symbol*> displaced_;  // records shadowed by a newer one of their name, oldest first
};

static_assert(sizeof(Symbol) == 8 && alignof(Symbol) == 4);

struct LocalScope {
    SourcePlace opened_at;  // the LOCAL line
    SymbolTable symbols;
};

// Written by symbols/symbol_table.cpp; a symbol's kind and value by what
// defines it (the statements, MACRO, and the expression and operand parsers
// for a name first met as a forward reference), its use mark by Run::note_use
// and the expression parser.
struct SymbolState {
    SymbolTable global_symbols{1u << 12};
    std::vector<std::unique_ptr<LocalScope>> local_scopes;  // open LOCAL blocks, outermost first
    LocalScope* local_scope = nullptr;                      // the innermost, or null
    int local_depth = 0;                                    // open LOCAL blocks
};

}  // namespace tarvek
