#include "symbols/symbol_table.h"

namespace tarvek {

SymbolTable::SymbolTable(std::size_t initial_buckets) : buckets_(initial_buckets, nullptr) {}

std::size_t SymbolTable::bucket_of(std::string_view name) const {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    return static_cast<std::size_t>(h ^ (h >> 32)) & (buckets_.size() - 1);
}

Symbol* SymbolTable::find(std::string_view name) const {
    for (Symbol* s = buckets_[bucket_of(name)]; s; s = s->next)
        if (s->name == name) return s;
    return nullptr;
}

Symbol* SymbolTable::add(std::string_view name) {
    if (records_.size() >= buckets_.size()) grow();
    Symbol& s = records_.emplace_back();
    s.name.assign(name);
    Symbol*& head = buckets_[bucket_of(name)];
    s.next = head;
    head = &s;
    return &s;
}

void SymbolTable::grow() {
    // Rehash oldest first so that each chain keeps its newest-first order.
    buckets_.assign(buckets_.size() * 2, nullptr);
    for (Symbol& s : records_) {
        Symbol*& head = buckets_[bucket_of(s.name)];
        s.next = head;
        head = &s;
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
