// What one analysis learned about names, as the run's observer: every
// definition and use with its place, what each use refers to, INCLUDE
// names and the files they opened, LOCAL blocks and macro definitions.
#pragma once

#include <cstdint>
#include <string>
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
    SourceIndex();

    void defined(const Symbol& symbol, bool local, DefinitionKind kind, const NameSpan& name) override;
    void used(const Symbol& symbol, bool local, const NameSpan& name) override;
    void included(const NameSpan& name, const std::string& opened) override;
    void block(BlockKind kind, bool opened, std::int32_t file, std::int32_t line) override;

    // After the pass: a use before its symbol's first definition (a
    // forward reference) refers to that definition. The bookkeeping of the
    // pass is freed.
    void finish();

    std::vector<Definition> definitions;
    std::vector<Use> uses;
    std::vector<Include> includes;
    std::vector<Block> blocks;

private:
    int entity_of(const Symbol& symbol, bool local);

    // The records alive now and their entities: open addressing on the
    // record's address, without a node per name, since a run reports tens
    // of thousands of names on every change of the document.
    class LiveRecords {
    public:
        // Room for `count` records without growing.
        void reserve(std::size_t count);
        // The entity of `symbol`, or `fresh` entered for it when it has none.
        int find_or_add(const Symbol* symbol, int fresh, bool& added);
        void erase(const Symbol* symbol);
        std::size_t most() const { return most_; }

    private:
        struct Slot {
            const Symbol* symbol = nullptr;
            int entity = 0;
        };
        std::size_t home(const Symbol* symbol) const;
        void grow();
        void rehash(std::size_t slots);
        std::vector<Slot> slots_;  // a power of two of them, or none
        std::size_t count_ = 0;
        std::size_t most_ = 0;  // the most records alive at once
    };

    // The first and the latest definition of each entity (-1: none yet).
    struct Entity {
        int first = -1;
        int latest = -1;
    };
    std::vector<Entity> entities_;
    LiveRecords live_;
    // The open LOCAL blocks: the index of each in `blocks` (-1 when not in
    // a file), and where its local records begin in `local_records_`,
    // which end with it.
    struct OpenLocal {
        int block;
        std::size_t records;
    };
    std::vector<OpenLocal> open_locals_;
    std::vector<const Symbol*> local_records_;
    int open_macro_ = -1;
};

}  // namespace tarvek::lsp
