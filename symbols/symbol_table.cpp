#include "symbols/symbol_table.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tarvek {

namespace {

std::uint32_t hash_of(std::string_view name) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return h;
}

}  // namespace

SymbolTable::SymbolTable(std::size_t initial_buckets)
    : bucket_count_(initial_buckets), buckets_(zeroed_buckets(initial_buckets)) {}

std::unique_ptr<Symbol*[], SymbolTable::Free> SymbolTable::zeroed_buckets(std::size_t count) {
    auto* buckets = static_cast<Symbol**>(std::calloc(count, sizeof(Symbol*)));
    if (!buckets) throw std::bad_alloc();
    return std::unique_ptr<Symbol*[], Free>(buckets);
}

Symbol* SymbolTable::find(std::string_view name) const {
    std::uint32_t h = hash_of(name);
    for (Symbol* s = buckets_[h & (bucket_count_ - 1)]; s; s = s->next)
        if (s->hash == h && std::memcmp(s->name(), name.data(), name.size()) == 0 && s->name()[name.size()] == '\0')
            return s;
    return nullptr;
}

Symbol* SymbolTable::add(std::string_view name) {
    if (count_ >= bucket_count_) grow();
    count_++;
    auto* s = new (allocate(sizeof(Symbol) + name.size() + 1)) Symbol;
    char* stored = reinterpret_cast<char*>(s + 1);
    std::memcpy(stored, name.data(), name.size());
    stored[name.size()] = '\0';
    s->hash = hash_of(name);
    Symbol*& head = buckets_[s->hash & (bucket_count_ - 1)];
    s->next = head;
    head = s;
    return s;
}

// Records, each followed by its name, go one after another into blocks that
// double in size, from a few hundred bytes for a small LOCAL scope up to
// 64 KiB.
void* SymbolTable::allocate(std::size_t size) {
    size = (size + alignof(Symbol) - 1) & ~(alignof(Symbol) - 1);
    if (size > room_) {
        std::size_t block = std::max<std::size_t>(256u << std::min<std::size_t>(blocks_.size(), 8), size);
        blocks_.emplace_back(new char[block]);
        free_ = blocks_.back().get();
        room_ = block;
    }
    void* at = free_;
    free_ += size;
    room_ -= size;
    return at;
}

// Doubles the buckets. The chain of bucket b splits into buckets b and
// b + the old count; appending in chain order keeps both newest first.
void SymbolTable::grow() {
    std::size_t old_count = bucket_count_;
    auto old = std::move(buckets_);
    buckets_ = zeroed_buckets(2 * old_count);
    bucket_count_ = 2 * old_count;
    for (std::size_t b = 0; b < old_count; b++) {
        Symbol** tails[2] = {&buckets_[b], &buckets_[b + old_count]};
        for (Symbol* s = old[b]; s;) {
            Symbol* next = s->next;
            Symbol**& tail = tails[(s->hash & old_count) ? 1 : 0];
            s->next = nullptr;
            *tail = s;
            tail = &s->next;
            s = next;
        }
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
