// The statement words of the dialect (upper case): its directives and
// its instructions, the vendor's pseudo-instructions among them.
#pragma once

#include <string>

namespace tarvek::microchip {

extern const char* const directive_words[];  // null-terminated
bool is_instruction_word(const std::string& word);
bool is_statement_word(const std::string& word);

}  // namespace tarvek::microchip
