// Words that stand where an instruction belongs but are none: a misspelt
// mnemonic or directive, or a pseudo-instruction of other PIC assemblers.
#pragma once

#include <string>
#include <string_view>

namespace tarvek {

// A pseudo-instruction and what to write instead.
struct PseudoInstruction {
    const char* name;         // lower case
    bool takes_operands;      // counts only on a line that has operands
    const char* replacement;  // the instructions that do its work
};

// The pseudo-instruction named `word` (any letter case), or null.
const PseudoInstruction* find_pseudo_instruction(std::string_view word);

// The mnemonics and directives one edit (an insertion, deletion,
// substitution or transposition of neighbours) from `word`, in any letter
// case, as a list ("a", "a or b", "a, b or c"), in the case of `word` when it is all upper case
// and in lower case otherwise; empty when there is none.
std::string near_instruction_words(std::string_view word);

// Whether `a` and `b` (both lower case) are one such edit apart.
bool one_edit_apart(std::string_view a, std::string_view b);

}  // namespace tarvek
