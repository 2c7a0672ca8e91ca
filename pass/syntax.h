// A language tarvek reads, described once: what differs between tarvek's
// own syntax and the dialect of Microchip's historic assembler. The run's
// Settings::syntax picks one description (syntax_of in driver/syntaxes.cpp);
// every part of the pass below the statement loop serves both alike.
#pragma once

#include <cstdint>
#include <string>

#include "pass/settings.h"

namespace tarvek {

class Run;

// One level of the binary operators, loosest first.
struct OperatorLevel {
    const char* operators;  // the spellings, separated by spaces
};

struct Syntax {
    SyntaxName name;
    const char* option_name;      // as written after --syntax=
    const char* title;            // for messages and the manual
    int default_radix;            // the base of a number written without a mark
    const char* number_forms;     // the notations of numbers, separated by spaces
    const OperatorLevel* levels;  // the binary operators, loosest first
    int level_count;
    std::int32_t true_value;             // what a comparison gives when it holds
    char comment_char;                   // starts a comment that runs to the end of the line
    bool label_needs_column_one;         // a name in column 1 is a label (with or without a colon)
    const char* const* directive_words;  // the statement words that are no instruction, null-terminated
    // Assembles the source file `name` and all it includes into the run.
    void (*assemble_file)(Run& run, const std::string& name);
};

// tarvek's own syntax (assembler/tarvek_syntax.cpp).
extern const Syntax tarvek_syntax;
// The dialect of Microchip's historic assembler (microchip/syntax.cpp).
extern const Syntax microchip_syntax;

}  // namespace tarvek
