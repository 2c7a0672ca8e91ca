#include "symbols/symbol_table.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace tarvek {

namespace {

// FNV-1a of all but the last character, mixed so that different stems
// spread over the whole table, plus the last character: names that differ
// only there (R0 ... R9, S41990 ... S41999) get neighbouring slots, so a
// source that defines and uses names in sequence, as generated register maps
// and tables do, finds them in a few cache lines instead of one each.
inline std::uint32_t hash_of(std::string_view name) {
    if (name.empty()) return 0;
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i + 1 < name.size(); i++) h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h + static_cast<unsigned char>(name.back());
}

}  // namespace

SymbolTable::SymbolTable(std::size_t initial_slots)
    : mask_(initial_slots - 1), slots_(initial_slots * sizeof(Slot)) {}

bool SymbolTable::is_named(const Symbol* s, std::string_view name) {
    return std::memcmp(s->name(), name.data(), name.size()) == 0 && s->name()[name.size()] == '\0';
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
        for (std::size_t step = 1; slots()[i].ref; i = (i + step++) & mask_) {}
        slots()[i] = from[b];
    }
}

}  // namespace tarvek

// ---- The run's scopes -------------------------------------------------------

#include "driver/run.h"

namespace tarvek {

// A local name is looked up and created only in the innermost LOCAL scope;
// callers have checked that one is open.
Symbol* Run::find_symbol(std::string_view name, bool local) {
    return local ? local_scope->symbols.find(name) : global_symbols.find(name);
}

Symbol* Run::add_symbol(std::string_view name, bool local) {
    return local ? local_scope->symbols.add(name) : global_symbols.add(name);
}

void Run::open_local_scope() {
    auto* scope = new LocalScope;
    scope->outer = local_scope;
    scope->opened_at = current_place();
    local_scope = scope;
    local_fixups = &scope->fixups;
    local_depth++;
}

// The scope's forward references have been resolved before it closes.
void Run::close_local_scope() {
    LocalScope* scope = local_scope;
    local_scope = scope->outer;
    local_fixups = local_scope ? &local_scope->fixups : nullptr;
    delete scope;
    local_depth--;
}

}  // namespace tarvek
