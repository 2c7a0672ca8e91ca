// What one analysis learned about names, as the run's observer: every
// definition and use with its place, what each use refers to, INCLUDE
// names and the files they opened, LOCAL blocks and macro definitions.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "input/source_observer.h"

namespace tarvek::lsp {

struct Definition {
    std::string name;
    DefinitionKind kind;
    bool local;
    NameSpan span;
    std::int32_t value;  // after this definition (for SET, this one's value)
    int entity;          // definitions of one symbol share it (SET redefinitions)
    int block;           // the LOCAL block of a local name, else -1
};

struct Use {
    NameSpan span;
    int entity;
    int definition;  // the one in force where the name is used; -1: none
};

struct Include {
    NameSpan span;
    std::string opened;  // the name the file was opened by; empty: not found
};

struct Block {
    BlockKind kind;
    std::int32_t file;
    std::int32_t first_line;
    std::int32_t last_line;  // 0: never closed
    int parent;              // the enclosing LOCAL block, or -1
    std::string name;        // a macro's
};

class SourceIndex final : public SourceObserver {
public:
    void defined(const Symbol& symbol, bool local, DefinitionKind kind, const NameSpan& name) override;
    void used(const Symbol& symbol, bool local, const NameSpan& name) override;
    void included(const NameSpan& name, const std::string& opened) override;
    void block(BlockKind kind, bool opened, std::int32_t file, std::int32_t line) override;

    // After the pass: a use before its symbol's first definition (a
    // forward reference) refers to that definition.
    void finish();

    std::vector<Definition> definitions;
    std::vector<Use> uses;
    std::vector<Include> includes;
    std::vector<Block> blocks;

private:
    int entity_of(const Symbol& symbol, bool local);

    struct Entity {
        std::vector<int> definitions;
    };
    std::vector<Entity> entities_;
    std::unordered_map<const Symbol*, int> live_;  // records alive now -> entity
    // Per open LOCAL block: its index in `blocks` (-1 when not in a file)
    // and the local records seen in it, which end with it.
    struct OpenLocal {
        int block;
        std::vector<const Symbol*> symbols;
    };
    std::vector<OpenLocal> open_locals_;
    int open_macro_ = -1;
};

}  // namespace tarvek::lsp
