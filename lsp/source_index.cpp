#include "lsp/source_index.h"

#include "symbols/symbol_table.h"

namespace tarvek::lsp {

int SourceIndex::entity_of(const Symbol& symbol, bool local) {
    auto [found, added] = live_.try_emplace(&symbol, static_cast<int>(entities_.size()));
    if (added) {
        entities_.emplace_back();
        if (local && !open_locals_.empty()) open_locals_.back().symbols.push_back(&symbol);
    }
    return found->second;
}

void SourceIndex::defined(const Symbol& symbol, bool local, DefinitionKind kind, const NameSpan& name) {
    int entity = entity_of(symbol, local);
    int block = local && !open_locals_.empty() ? open_locals_.back().block : -1;
    entities_[static_cast<std::size_t>(entity)].definitions.push_back(static_cast<int>(definitions.size()));
    definitions.push_back(Definition{symbol.name(), kind, local, name, symbol.value, entity, block});
}

void SourceIndex::used(const Symbol& symbol, bool local, const NameSpan& name) {
    int entity = entity_of(symbol, local);
    const std::vector<int>& defs = entities_[static_cast<std::size_t>(entity)].definitions;
    uses.push_back(Use{name, entity, defs.empty() ? -1 : defs.back()});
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
        open_locals_.push_back({index, {}});
        return;
    }
    if (open_locals_.empty()) return;
    OpenLocal& closing = open_locals_.back();
    // A block closed in another file than it opened in runs to the end of its own.
    if (closing.block >= 0 && blocks[static_cast<std::size_t>(closing.block)].file == file)
        blocks[static_cast<std::size_t>(closing.block)].last_line = line;
    // The block's records are freed with it: their addresses may come back
    // as other names.
    for (const Symbol* symbol : closing.symbols) live_.erase(symbol);
    open_locals_.pop_back();
}

void SourceIndex::finish() {
    for (Use& use : uses) {
        if (use.definition >= 0) continue;
        const std::vector<int>& defs = entities_[static_cast<std::size_t>(use.entity)].definitions;
        if (!defs.empty()) use.definition = defs.front();
    }
}

}  // namespace tarvek::lsp
