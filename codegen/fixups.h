// Forward references: words emitted before the label they name is defined.
#pragma once

#include <cstdint>
#include <deque>
#include <forward_list>

#include "input/source_place.h"
#include "target/instruction_set.h"

namespace tarvek {

struct Symbol;

// The byte functions of expressions: high(x) and low(x).
enum class ByteSelector { none, high, low };

// A literal that waits for a later name: high(name) or low(name).
struct ForwardByte {
    Symbol* symbol = nullptr;  // null: the literal had no such reference
    bool local = false;
    FixupKind kind = FIX_LOW8;
};

struct Fixup {
    Symbol* symbol = nullptr;
    std::int32_t address = 0;  // program address of the word to patch
    FixupKind kind = FIX_LOW8;
    SourcePlace place;     // the line that made the reference
    std::uint8_t bit = 0;  // FIX_SELECT: the bit of the value that decides
    bool quiet = false;    // another record of the same use reports an undefined name
};

// Newest first. A chain of a million references is released without
// recursion, as a list releases its nodes one after another.
using FixupList = std::forward_list<Fixup>;

// Written by codegen/fixups.cpp; the local lists are opened and closed
// with their LOCAL blocks by symbols/symbol_table.cpp.
struct FixupState {
    FixupList global_fixups;
    // Forward references to the names of each open LOCAL block, outermost
    // first (a deque: the innermost's address stays while others open).
    std::deque<FixupList> local_fixup_lists;
    FixupList* local_fixups = nullptr;  // the innermost block's, or null
};

}  // namespace tarvek
