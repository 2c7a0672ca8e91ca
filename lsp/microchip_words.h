// The words of Microchip's assembler dialect that are no instructions of
// the core: its directives, its functions and the pseudo-instructions its
// programs use, each with the help that hover and completion show for a
// document read in that dialect.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvek::lsp {

enum class DialectWordKind { directive, function, pseudo_instruction };

struct DialectWord {
    const char* name;  // as the programs usually write it; "#" for the preprocessor's lines
    DialectWordKind kind;
    const char* operands;  // the operands' form; "" for none
    const char* help;      // one or two sentences, Markdown
};

extern const DialectWord dialect_words[];
extern const std::size_t dialect_word_count;

// The entry of `word` in any letter case, with or without its "#" (so
// `define` finds `#define`; `include` finds `include`); null when none.
const DialectWord* find_dialect_word(std::string_view word);

// "directive", "function" or "pseudo-instruction".
const char* kind_name(DialectWordKind kind);

// The hover text: the word, its operands, its help.
std::string dialect_word_help(const DialectWord& word);

}  // namespace tarvek::lsp
