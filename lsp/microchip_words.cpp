/*
 * Holds a fixed table of the dialect's words (directives, functions and pseudo-instructions), each
 * with its operand syntax and a Markdown help text. find_dialect_word looks a word up in the
 * table, treating a leading '#' as optional, and dialect_word_help turns an entry into the
 * Markdown shown for it. The table's order matters to the lookup: when several entries match, the
 * order decides which one is returned.
 */
#include "lsp/microchip_words.h"

#include <iterator>

#include "input/text.h"

namespace tarvek::lsp {

namespace {

// One-letter names for the three kinds keep each table row on one line; they are visible only in
// this file.
constexpr DialectWordKind D = DialectWordKind::directive;
constexpr DialectWordKind F = DialectWordKind::function;
constexpr DialectWordKind P = DialectWordKind::pseudo_instruction;

}  // namespace

// clang-format off
const DialectWord dialect_words[] = {
    // The processor, the listing and the messages.
    {"LIST",       D, "P=device, R=radix, ...", "Options of the listing; `P=` selects the processor, `R=` the default radix (`HEX`, `DEC`, `OCT`)."},
    {"NOLIST",     D, "",                "Stops the listing until the next `LIST`."},
    {"PROCESSOR",  D, "device",          "Selects the processor, as `LIST P=` does: `PROCESSOR 16F628A`."},
    {"RADIX",      D, "HEX | DEC | OCT", "The radix of numbers written without a base from here on; hexadecimal at the start."},
    {"ERRORLEVEL", D, "-number, +number, 0|1|2", "Hides (`-302`) or shows again (`+302`) one message, or chooses which kinds of message are shown."},
    {"MESSG",      D, "\"text\"",        "Prints the text as a message, without failing the run."},
    {"ERROR",      D, "\"text\"",        "Reports the text as an error: the run fails."},
    {"TITLE",      D, "\"text\"",        "The title of the listing's pages."},
    {"SUBTITLE",   D, "\"text\"",        "The subtitle of the listing's pages."},
    {"STITLE",     D, "\"text\"",        "As `SUBTITLE`."},
    {"EXPAND",     D, "",                "Lists the lines of macro expansions."},
    {"NOEXPAND",   D, "",                "Lists macro calls without their expansions."},
    {"SPACE",      D, "[count]",         "Blank lines in the listing."},
    {"PAGE",       D, "",                "A new page of the listing."},
    {"EJECT",      D, "",                "As `PAGE`."},
    // Files and the preprocessor.
    {"#include",   D, "<file> | \"file\" | file", "Reads the file here. `<p16f628a.inc>` finds the processor header shipped with tarvek."},
    {"include",    D, "<file> | \"file\" | file", "Reads the file here, as `#include` does."},
    {"#define",    D, "NAME[(a, b)] [text]", "Defines NAME as text: each later NAME on a line is replaced by the text; with parameters, `NAME(1, 2)` or `NAME 1, 2` puts the arguments in place of `a` and `b`."},
    {"#undefine",  D, "NAME",            "Forgets a `#define`."},
    {"#ifdef",     D, "NAME",            "Assembles the lines up to `#else` or `#endif` when NAME is defined (a `#define` or a symbol)."},
    {"#ifndef",    D, "NAME",            "Assembles the lines up to `#else` or `#endif` when NAME is not defined."},
    {"#if",        D, "expression",      "Assembles the lines up to `#else` or `#endif` when the expression is not 0."},
    {"#else",      D, "",                "The other branch of `#if`, `#ifdef` or `#ifndef`."},
    {"#endif",     D, "",                "Ends `#if`, `#ifdef` or `#ifndef`."},
    // Symbols and memory.
    {"EQU",        D, "expression",      "`name EQU value`: a constant."},
    {"SET",        D, "expression",      "`name SET value`: a variable, which a later `SET` may change."},
    {"CONSTANT",   D, "name=value[, ...]", "Constants, as `EQU` makes them."},
    {"VARIABLE",   D, "name[=value][, ...]", "Variables, as `SET` makes them."},
    {"CBLOCK",     D, "[address]",       "Names, one or more a line up to `ENDC`, take consecutive addresses from `address` (or from where the last block ended); `name:2` takes two."},
    {"ENDC",       D, "",                "Ends a `CBLOCK`."},
    {"ORG",        D, "address",         "Where the next code goes."},
    {"END",        D, "",                "The end of the program; lines after it are not read."},
    {"RES",        D, "count",           "Reserves `count` words (or bytes of RAM) at the current address."},
    {"FILL",       D, "value, count",    "`count` words of `value`; `value` may be an instruction in parentheses."},
    {"DT",         D, "value|\"text\"[, ...]", "A table of `RETLW` instructions, one per value or character."},
    {"DW",         D, "value[, ...]",    "Program words."},
    {"DA",         D, "\"text\"|value[, ...]", "Two 7-bit characters packed in each 14-bit word."},
    {"DATA",       D, "value|\"text\"[, ...]", "Program words; a string gives one character per word."},
    {"DB",         D, "value[, ...]",    "Bytes packed two to a program word."},
    {"DE",         D, "value|\"text\"[, ...]", "Bytes of the data EEPROM (at `ORG 0x2100` on the 14-bit parts)."},
    // Configuration.
    {"__CONFIG",   D, "[address,] value", "The configuration word: `__CONFIG _WDT_OFF & _XT_OSC`, with the symbols of the processor header; with an address (`_CONFIG1`) on parts with two words."},
    {"CONFIG",     D, "NAME=SETTING[, ...]", "A field of the configuration word by name: `CONFIG WDTE=OFF`."},
    {"__IDLOCS",   D, "value",           "The ID locations."},
    {"__MAXRAM",   D, "address",         "The last RAM address of the processor (processor headers)."},
    {"__BADRAM",   D, "address[-address][, ...]", "RAM addresses that do not exist (processor headers)."},
    // Banks and pages.
    {"BANKSEL",    D, "register",        "The instructions that select the bank of `register`."},
    {"BANKISEL",   D, "register",        "Selects the bank of `register` for indirect addressing (the IRP bit)."},
    {"PAGESEL",    D, "label",           "The instructions that select the page of `label` for `GOTO` and `CALL`."},
    {"PAGESELW",   D, "label",           "Selects the page of `label` through W (`MOVLW` and `MOVWF PCLATH`)."},
    // Conditions, loops and macros.
    {"IF",         D, "expression",      "Assembles the lines up to `ELSE` or `ENDIF` when the expression is not 0."},
    {"IFDEF",      D, "name",            "As `#ifdef`."},
    {"IFNDEF",     D, "name",            "As `#ifndef`."},
    {"ELSE",       D, "",                "The other branch of `IF`, `IFDEF` or `IFNDEF`."},
    {"ENDIF",      D, "",                "Ends `IF`, `IFDEF` or `IFNDEF`."},
    {"WHILE",      D, "expression",      "Assembles the lines up to `ENDW` again and again while the expression is not 0."},
    {"ENDW",       D, "",                "Ends `WHILE`."},
    {"MACRO",      D, "[parameter, ...]", "`name MACRO a, b`: the lines up to `ENDM` become the macro `name`; a call replaces each parameter by its argument."},
    {"ENDM",       D, "",                "Ends a macro definition."},
    {"LOCAL",      D, "name[, ...]",     "Inside a macro: labels of their own in each expansion."},
    {"EXITM",      D, "",                "Ends the current macro expansion."},
    // Functions.
    {"HIGH",       F, "(expression)",    "Bits 8 to 15 of the value."},
    {"LOW",        F, "(expression)",    "Bits 0 to 7 of the value."},
    {"UPPER",      F, "(expression)",    "Bits 16 to 23 of the value."},
    // Pseudo-instructions: the instructions they stand for.
    {"ADDCF",  P, "f, d", "`BTFSC STATUS, C` then `INCF f, d`: adds the carry to f."},
    {"ADDDCF", P, "f, d", "`BTFSC STATUS, DC` then `INCF f, d`: adds the digit carry to f."},
    {"B",      P, "label", "`GOTO label`."},
    {"BC",     P, "label", "`BTFSC STATUS, C` then `GOTO label`: jumps when the carry is set."},
    {"BDC",    P, "label", "`BTFSC STATUS, DC` then `GOTO label`: jumps when the digit carry is set."},
    {"BNC",    P, "label", "`BTFSS STATUS, C` then `GOTO label`: jumps when the carry is clear."},
    {"BNDC",   P, "label", "`BTFSS STATUS, DC` then `GOTO label`: jumps when the digit carry is clear."},
    {"BNZ",    P, "label", "`BTFSS STATUS, Z` then `GOTO label`: jumps when the result was not zero."},
    {"BZ",     P, "label", "`BTFSC STATUS, Z` then `GOTO label`: jumps when the result was zero."},
    {"CLRC",   P, "",      "`BCF STATUS, C`."},
    {"CLRDC",  P, "",      "`BCF STATUS, DC`."},
    {"CLRZ",   P, "",      "`BCF STATUS, Z`."},
    {"SETC",   P, "",      "`BSF STATUS, C`."},
    {"SETDC",  P, "",      "`BSF STATUS, DC`."},
    {"SETZ",   P, "",      "`BSF STATUS, Z`."},
    {"SKPC",   P, "",      "`BTFSS STATUS, C`: skips the next instruction when the carry is set."},
    {"SKPDC",  P, "",      "`BTFSS STATUS, DC`: skips when the digit carry is set."},
    {"SKPNC",  P, "",      "`BTFSC STATUS, C`: skips when the carry is clear."},
    {"SKPNDC", P, "",      "`BTFSC STATUS, DC`: skips when the digit carry is clear."},
    {"SKPNZ",  P, "",      "`BTFSC STATUS, Z`: skips when the result was not zero."},
    {"SKPZ",   P, "",      "`BTFSS STATUS, Z`: skips when the result was zero."},
    {"LCALL",  P, "label", "The page bits of `label`, then `CALL label`."},
    {"LGOTO",  P, "label", "The page bits of `label`, then `GOTO label`."},
    {"MOVFW",  P, "f",     "`MOVF f, W`: copies f to W."},
    {"NEGF",   P, "f, d",  "`COMF f, F` then `INCF f, d`: the two's complement of f."},
    {"SUBCF",  P, "f, d",  "`BTFSC STATUS, C` then `DECF f, d`: subtracts the carry from f."},
    {"SUBDCF", P, "f, d",  "`BTFSC STATUS, DC` then `DECF f, d`: subtracts the digit carry from f."},
    {"TSTF",   P, "f",     "`MOVF f, F`: sets Z when f is zero."},
};
// clang-format on

const std::size_t dialect_word_count = std::size(dialect_words);

// Names are compared by equals_ignoring_case after a leading '#' is removed from both sides. An
// entry whose '#' matches the word's wins at once. Otherwise the first entry that differs only in
// the '#' is returned, and nullptr when no name matches. An empty word matches no entry, because
// every name in the table has at least one character.
const DialectWord* find_dialect_word(std::string_view word) {
    bool hash = !word.empty() && word[0] == '#';
    if (hash) word.remove_prefix(1);
    const DialectWord* without_hash = nullptr;
    for (const DialectWord& entry : dialect_words) {
        std::string_view name = entry.name;
        // This indexes the first character without a check, so every table name must be nonempty.
        bool entry_hash = name[0] == '#';
        if (entry_hash) name.remove_prefix(1);
        if (!equals_ignoring_case(name, word)) continue;
        // "include" skips "#include" at first and returns the later "include" entry. "#ENDC" has
        // no '#' entry, so it falls back to "ENDC", and "undefine" falls back to "#undefine".
        if (entry_hash == hash) return &entry;
        // Only the first such entry is kept, so the table's order decides between, for example,
        // "#ifdef" and "IFDEF" when a word matches both and neither has the same '#'.
        if (!without_hash) without_hash = &entry;
    }
    // Reached only when no entry matched the word's '#' exactly.
    return without_hash;
}

// Any kind other than directive and function is reported as a pseudo-instruction.
const char* kind_name(DialectWordKind kind) {
    return kind == DialectWordKind::directive  ? "directive"
           : kind == DialectWordKind::function ? "function"
                                               : "pseudo-instruction";
}

// The entry for B gives "**B** (pseudo-instruction) `label`", then a blank line, then "`GOTO
// label`.". The result is Markdown, with the name in bold.
std::string dialect_word_help(const DialectWord& word) {
    std::string text = "**" + std::string(word.name) + "** (" + kind_name(word.kind) + ")";
    // An empty operands string begins with its terminator, so words such as NOLIST get no code
    // span after the kind.
    if (*word.operands) text += " `" + std::string(word.operands) + "`";
    return text + "\n\n" + word.help;
}

}  // namespace tarvek::lsp
