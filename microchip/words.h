// The statement words of the dialect (upper case): its directives and
// its instructions, the vendor's pseudo-instructions among them.
#pragma once

#include <string>

namespace tarvek::microchip {

extern const char* const directive_words[];  // null-terminated
// `enhanced`: the enhanced core's own mnemonics count too.
bool is_instruction_word(const std::string& word, bool enhanced = false);
bool is_statement_word(const std::string& word, bool enhanced = false);

}  // namespace tarvek::microchip
