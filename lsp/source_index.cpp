#include "lsp/source_index.h"

#include <algorithm>

#include "symbols/symbol_table.h"

namespace tarvek::lsp {

// Records lie one after another in the symbol table's blocks, and a source
// names them mostly in the order it defines them: slots in the order of
// the addresses keep those lookups in neighbouring cache lines, where a
// scattering hash would miss the cache on nearly every one. Records are at
// least 12 bytes apart, so consecutive ones never share a slot; each block
// of 2 MB starts at its own place in the table, so that blocks aligned
// alike do not pile onto the same slots.
std::size_t SourceIndex::LiveRecords::home(const Symbol* symbol) const {
    auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(symbol));
    return static_cast<std::size_t>((bits >> 2) + (bits >> 21) * 0x9E3779B97F4A7C15u) & (slots_.size() - 1);
}

void SourceIndex::LiveRecords::rehash(std::size_t slots) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(slots, Slot{});
    for (const Slot& slot : old) {
        if (!slot.symbol) continue;
        std::size_t i = home(slot.symbol);
        while (slots_[i].symbol) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = slot;
    }
}

void SourceIndex::LiveRecords::grow() { rehash(slots_.empty() ? 1024 : slots_.size() * 2); }

void SourceIndex::LiveRecords::reserve(std::size_t count) {
    std::size_t slots = 1024;
    while (slots < 2 * count) slots *= 2;
    if (slots > slots_.size()) rehash(slots);
}

int SourceIndex::LiveRecords::find_or_add(const Symbol* symbol, int fresh, bool& added) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    std::size_t i = home(symbol);
    for (; slots_[i].symbol; i = (i + 1) & (slots_.size() - 1))
        if (slots_[i].symbol == symbol) {
            added = false;
            return slots_[i].entity;
        }
    slots_[i] = {symbol, fresh};
    most_ = std::max(most_, ++count_);
    added = true;
    return fresh;
}

void SourceIndex::LiveRecords::erase(const Symbol* symbol) {
    if (slots_.empty()) return;
    std::size_t mask = slots_.size() - 1;
    std::size_t i = home(symbol);
    while (slots_[i].symbol != symbol) {
        if (!slots_[i].symbol) return;
        i = (i + 1) & mask;
    }
    // Moves back the slots after it that their homes allow, so that no
    // search stops early at the hole.
    for (std::size_t j = (i + 1) & mask; slots_[j].symbol; j = (j + 1) & mask) {
        std::size_t h = home(slots_[j].symbol);
        if (((j - h) & mask) >= ((j - i) & mask)) {
            slots_[i] = slots_[j];
            i = j;
        }
    }
    slots_[i] = Slot{};
    count_--;
}

namespace {

// The size of the last index made: the next one is most likely of the same
// document, a keystroke later. Its table of records is made that size at
// once instead of growing to it step by step, and once its definitions or
// uses pass a few thousand (a big document, not one of many small ones)
// they are given room for as many as the last one's.
std::size_t last_most_records = 0;
std::size_t last_definitions = 0;
std::size_t last_uses = 0;
constexpr std::size_t BIG_INDEX = 4096;

template <typename T>
void push(std::vector<T>& items, T item, std::size_t last_count) {
    if (items.size() == BIG_INDEX && last_count > BIG_INDEX) items.reserve(last_count + last_count / 8);
    items.push_back(std::move(item));
}

}  // namespace

SourceIndex::SourceIndex() { live_.reserve(last_most_records); }

int SourceIndex::entity_of(const Symbol& symbol, bool local) {
    bool added;
    int entity = live_.find_or_add(&symbol, static_cast<int>(entities_.size()), added);
    if (added) {
        entities_.emplace_back();
        if (local && !open_locals_.empty()) local_records_.push_back(&symbol);
    }
    return entity;
}

void SourceIndex::defined(const Symbol& symbol, bool local, DefinitionKind kind, const NameSpan& name) {
    int entity = entity_of(symbol, local);
    int block = local && !open_locals_.empty() ? open_locals_.back().block : -1;
    Entity& e = entities_[static_cast<std::size_t>(entity)];
    e.latest = static_cast<int>(definitions.size());
    if (e.first < 0) e.first = e.latest;
    push(definitions, Definition{symbol.name(), kind, local, name, symbol.value, entity, block}, last_definitions);
}

void SourceIndex::used(const Symbol& symbol, bool local, const NameSpan& name) {
    int entity = entity_of(symbol, local);
    push(uses, Use{name, entity, entities_[static_cast<std::size_t>(entity)].latest}, last_uses);
}

void SourceIndex::included(const NameSpan& name, const std::string& opened) { includes.push_back({name, opened}); }

void SourceIndex::block(BlockKind kind, bool opened, std::int32_t file, std::int32_t line) {
    if (kind == BlockKind::macro) {
        if (opened) {
            open_macro_ = static_cast<int>(blocks.size());
            std::string name = definitions.empty() ? std::string() : definitions.back().name;
            blocks.push_back(Block{kind, file, line, 0, -1, name});
        } else if (open_macro_ >= 0) {
            Block& macro = blocks[static_cast<std::size_t>(open_macro_)];
            if (macro.file == file) macro.last_line = line;  // else it runs to the end of its file
            open_macro_ = -1;
        }
        return;
    }
    if (opened) {
        int index = -1;
        if (file >= 0) {
            int parent = -1;
            for (auto open = open_locals_.rbegin(); open != open_locals_.rend() && parent < 0; ++open)
                parent = open->block;
            index = static_cast<int>(blocks.size());
            blocks.push_back(Block{kind, file, line, 0, parent, {}});
        }
        open_locals_.push_back({index, local_records_.size()});
        return;
    }
    if (open_locals_.empty()) return;
    OpenLocal& closing = open_locals_.back();
    // A block closed in another file than it opened in runs to the end of its own.
    if (closing.block >= 0 && blocks[static_cast<std::size_t>(closing.block)].file == file)
        blocks[static_cast<std::size_t>(closing.block)].last_line = line;
    // The block's records are freed with it: their addresses may come back
    // as other names.
    for (std::size_t i = closing.records; i < local_records_.size(); i++) live_.erase(local_records_[i]);
    local_records_.resize(closing.records);
    open_locals_.pop_back();
}

void SourceIndex::finish() {
    for (Use& use : uses)
        if (use.definition < 0) use.definition = entities_[static_cast<std::size_t>(use.entity)].first;
    last_most_records = live_.most();
    last_definitions = definitions.size();
    last_uses = uses.size();
    live_ = {};
    entities_ = {};
    open_locals_ = {};
    local_records_ = {};
}

}  // namespace tarvek::lsp
