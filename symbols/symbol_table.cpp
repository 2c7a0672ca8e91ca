// The symbol table, and the run's LOCAL scopes built on it.
//
// Reading this file: a record (Symbol, 8 bytes, with its name right behind
// it) never moves once made, because the run holds Symbol pointers for as
// long as it lasts (the label of a line, forward references, macro calls).
// So records live in blocks that are only ever added, and a slot refers to
// its record by block number and offset (`ref`, with 0 meaning empty)
// instead of by pointer: a slot stays 8 bytes and growing the table only
// re-places slots. add() of a name that is already there makes a new
// record that shadows the old one: the slot then refers to the new record,
// and the old one is kept in displaced_, since the listing shows every
// record. (The assembler itself redefines a name by changing its record.) The probe sequence (steps 1, 2, 3,
// ...) visits every slot of a power-of-two table, so slot_for always ends
// at the name's slot or an empty one: the table is never more than three
// quarters full.
#include "symbols/symbol_table.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <new>
#include <utility>

namespace tarvek {

namespace {

std::uint64_t rotate(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = rotate(v1, 13);
        v1 ^= v0;
        v0 = rotate(v0, 32);
        v2 += v3;
        v3 = rotate(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotate(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotate(v1, 17);
        v1 ^= v2;
        v2 = rotate(v2, 32);
    }
    void absorb(std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

// `n` bytes (at most 8) from `p` on as a little-endian number.
std::uint64_t load_little_endian(const unsigned char* p, std::size_t n) {
    std::uint64_t value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, p, n);
    } else {
        for (std::size_t i = n; i-- > 0;) value = value << 8 | p[i];
    }
    return value;
}

// The last bytes of a message, fewer than eight, as a little-endian number,
// read without a step per byte or a read past them: two loads of four
// bytes that overlap, or the first, middle and last byte.
std::uint64_t load_tail(const unsigned char* p, std::size_t n) {
    if (n >= 4) return load_little_endian(p, 4) | load_little_endian(p + n - 4, 4) << (8 * (n - 4));
    if (n == 0) return 0;
    return std::uint64_t{p[0]} | std::uint64_t{p[n / 2]} << (8 * (n / 2)) | std::uint64_t{p[n - 1]} << (8 * (n - 1));
}

// SipHash-1-3 (one round per 8-byte word, three to finish) of `n` bytes.
std::uint64_t siphash13(const unsigned char* p, std::size_t n, const HashKey& key) {
    SipState s{key.k0 ^ 0x736f6d6570736575u, key.k1 ^ 0x646f72616e646f6du, key.k0 ^ 0x6c7967656e657261u,
               key.k1 ^ 0x7465646279746573u};
    std::size_t whole = n & ~std::size_t{7};
    for (std::size_t i = 0; i < whole; i += 8) s.absorb(load_little_endian(p + i, 8));
    s.absorb(static_cast<std::uint64_t>(n) << 56 | load_tail(p + whole, n - whole));
    s.v2 ^= 0xFF;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace

std::uint32_t symbol_hash(std::string_view name, const HashKey& key) {
    if (name.empty()) return 0;
    std::uint64_t h = siphash13(reinterpret_cast<const unsigned char*>(name.data()), name.size() - 1, key);
    return static_cast<std::uint32_t>(h ^ (h >> 32)) + static_cast<unsigned char>(name.back());
}

const HashKey& HashKey::process_key() {
    static const HashKey key = [] {
        HashKey k;
        std::uint64_t words[2];
        if (::getrandom(words, sizeof words, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof words)) {
            k.k0 = words[0];
            k.k1 = words[1];
        } else {
            // No random source yet (very early boot): the clock, the process
            // and where the system placed this code and its stack.
            int local = 0;
            k.k0 = static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()) ^
                   reinterpret_cast<std::uintptr_t>(&local);
            k.k1 = (static_cast<std::uint64_t>(::getpid()) << 32) ^ reinterpret_cast<std::uintptr_t>(&process_key);
        }
        return k;
    }();
    return key;
}

SymbolTable::SymbolTable(std::size_t initial_slots, const HashKey& key)
    : key_(key), mask_(initial_slots - 1), slots_(initial_slots * sizeof(Slot)) {}

// Compared here rather than by memcmp: names are short, and a hash that
// matches nearly always means the name does, so the loop runs to the end.
bool SymbolTable::is_named(const Symbol* s, std::string_view name) {
    const char* stored = s->name();
    for (std::size_t i = 0; i < name.size(); i++)
        if (stored[i] != name[i]) return false;
    return stored[name.size()] == '\0';
}

// The slot that holds `name`, or else the empty slot where it would go.
SymbolTable::Slot& SymbolTable::slot_for(std::string_view name, std::uint32_t h) const {
    for (std::size_t i = h & mask_, step = 1;; i = (i + step++) & mask_) {
        Slot& slot = slots()[i];
        if (!slot.ref || (slot.hash == h && is_named(record(slot.ref), name))) return slot;
    }
}

Symbol* SymbolTable::find(std::string_view name) const {
    const Slot& slot = slot_for(name, hash_of(name));
    return slot.ref ? record(slot.ref) : nullptr;
}

Symbol* SymbolTable::add(std::string_view name) {
    // At most three slots in four are taken, which keeps probe runs short.
    if (4 * (names_ + 1) > 3 * (mask_ + 1)) grow();
    std::uint32_t ref = allocate(sizeof(Symbol) + name.size() + 1);
    Symbol* s = new (record(ref)) Symbol;
    char* stored = reinterpret_cast<char*>(s + 1);
    std::memcpy(stored, name.data(), name.size());
    stored[name.size()] = '\0';
    std::uint32_t h = hash_of(name);
    Slot& slot = slot_for(name, h);
    if (slot.ref)
        displaced_.push_back(record(slot.ref));
    else
        names_++;
    slot = {h, ref};
    return s;
}

// Records, each followed by its name, go one after another into blocks that
// double in size, from a few hundred bytes for a small LOCAL scope up to
// the largest a slot's reference can reach into.
std::uint32_t SymbolTable::allocate(std::size_t size) {
    size = (size + record_alignment - 1) & ~(record_alignment - 1);
    if (blocks_.empty() || size > blocks_.back().size() - used_) {
        if (size > max_block || blocks_.size() + 1 >= (std::size_t{1} << (32 - ref_offset_bits)))
            throw std::bad_alloc();
        std::size_t previous = blocks_.empty() ? 128 : blocks_.back().size();
        blocks_.emplace_back(std::max(size, std::min(2 * previous, max_block)));
        used_ = 0;
    }
    auto ref = static_cast<std::uint32_t>((blocks_.size() - 1) << ref_offset_bits | used_ / record_alignment);
    used_ += size;
    return ref + 1;
}

// Doubles the slots. Only the slots move: each keeps its name's hash.
void SymbolTable::grow() {
    std::size_t old_count = mask_ + 1;
    PageBuffer old = std::exchange(slots_, PageBuffer(2 * old_count * sizeof(Slot)));
    mask_ = 2 * old_count - 1;
    const Slot* from = reinterpret_cast<const Slot*>(old.data());
    for (std::size_t b = 0; b < old_count; b++) {
        if (!from[b].ref) continue;
        std::size_t i = from[b].hash & mask_;
        for (std::size_t step = 1; slots()[i].ref; i = (i + step++) & mask_) {
        }
        slots()[i] = from[b];
    }
}

}  // namespace tarvek

// ---- The run's scopes -------------------------------------------------------

#include "pass/run.h"

namespace tarvek {

// A local name is looked up and created only in the innermost LOCAL scope;
// callers have checked that one is open.
Symbol* Run::find_symbol(std::string_view name, bool local) {
    return local ? local_scope->symbols.find(name) : global_symbols.find(name);
}

Symbol* Run::add_symbol(std::string_view name, bool local) {
    return local ? local_scope->symbols.add(name) : global_symbols.add(name);
}

bool Run::is_soft_keyword(std::string_view word) {
    const Symbol* symbol = find_symbol(word, false);
    return !symbol || symbol->kind == SK_UNDEFINED;
}

void Run::open_local_scope() {
    auto scope = std::make_unique<LocalScope>();
    scope->opened_at = current_place();
    local_scope = scope.get();
    local_scopes.push_back(std::move(scope));
    local_fixups = &local_fixup_lists.emplace_back();
    local_depth++;
}

// The scope's forward references have been resolved before it closes.
void Run::close_local_scope() {
    local_scopes.pop_back();
    local_scope = local_scopes.empty() ? nullptr : local_scopes.back().get();
    local_fixup_lists.pop_back();
    local_fixups = local_fixup_lists.empty() ? nullptr : &local_fixup_lists.back();
    local_depth--;
}

}  // namespace tarvek
