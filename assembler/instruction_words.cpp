// Misspelt instructions and pseudo-instructions: the tables and the
// spelling distance. The statement loop decides what to report.
#include "assembler/instruction_words.h"

#include <utility>
#include <vector>

#include "input/text.h"
#include "input/token.h"

namespace tarvek {

namespace {

// What other PIC assemblers accept as instructions, and the instructions
// that do the same here. STATUS, Z, C and DC are the names of the register
// files.
// clang-format off
constexpr PseudoInstruction pseudo_instructions[] = {
    {"skpz",   false, "btfss STATUS, Z"},
    {"skpnz",  false, "btfsc STATUS, Z"},
    {"skpc",   false, "btfss STATUS, C"},
    {"skpnc",  false, "btfsc STATUS, C"},
    {"skpdc",  false, "btfss STATUS, DC"},
    {"skpndc", false, "btfsc STATUS, DC"},
    {"clrz",   false, "bcf STATUS, Z"},
    {"setz",   false, "bsf STATUS, Z"},
    {"clrc",   false, "bcf STATUS, C"},
    {"setc",   false, "bsf STATUS, C"},
    {"clrdc",  false, "bcf STATUS, DC"},
    {"setdc",  false, "bsf STATUS, DC"},
    {"movfw",  true,  "movf f, W"},
    {"tstf",   true,  "movf f, F"},
    {"negf",   true,  "comf f, F then incf f, F"},
    {"addcf",  true,  "btfsc STATUS, C then incf f, d"},
    {"subcf",  true,  "btfsc STATUS, C then decf f, d"},
    {"b",      true,  "goto"},
    {"bz",     true,  "btfsc STATUS, Z then goto"},
    {"bnz",    true,  "btfss STATUS, Z then goto"},
    {"bc",     true,  "btfsc STATUS, C then goto"},
    {"bnc",    true,  "btfss STATUS, C then goto"},
    {"bdc",    true,  "btfsc STATUS, DC then goto"},
    {"bndc",   true,  "btfss STATUS, DC then goto"},
    {"lcall",  true,  "pagesel then call"},
    {"lgoto",  true,  "pagesel then goto"},
};
// clang-format on

// The statement words a misspelling is measured against: the mnemonics,
// the directives that begin a statement, and PAGESEL and BANKSEL.
bool is_statement_keyword(int kind) {
    if (is_mnemonic(kind)) return true;
    return kind >= TK_KW_INCLUDE && kind <= TK_KW_ERROR && !(kind >= TK_KW_DEFINED && kind <= TK_KW_CHRVAL);
}

}  // namespace

const PseudoInstruction* find_pseudo_instruction(std::string_view word) {
    std::string name = lower(word);
    for (const PseudoInstruction& p : pseudo_instructions)
        if (name == p.name) return &p;
    return nullptr;
}

bool one_edit_apart(std::string_view a, std::string_view b) {
    if (a.size() > b.size()) std::swap(a, b);
    std::size_t i = 0;
    while (i < a.size() && a[i] == b[i]) i++;  // the first difference
    if (a.size() == b.size()) {
        if (i == a.size()) return false;                      // the same word
        if (a.substr(i + 1) == b.substr(i + 1)) return true;  // a substitution
        return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && a.substr(i + 2) == b.substr(i + 2);
    }
    return b.size() == a.size() + 1 && a.substr(i) == b.substr(i + 1);  // an insertion into a
}

std::string near_instruction_words(std::string_view word) {
    std::string name = lower(word);
    bool capitals = upper(word) == word;
    std::vector<std::string> found;
    auto consider = [&](const char* candidate) {
        if (!one_edit_apart(name, candidate)) return;
        found.push_back(capitals ? upper(candidate) : std::string(candidate));
    };
    // Mnemonics first: they are what an indented line usually holds.
    for (int kind = TK_INSN_ADDLW; kind <= TK_INSN_XORWF; kind++) consider(keyword_table[kind - TK_KW_INCLUDE]);
    for (int kind = TK_KW_INCLUDE; kind < TK_INSN_ADDLW; kind++)
        if (is_statement_keyword(kind)) consider(keyword_table[kind - TK_KW_INCLUDE]);
    for (const char* selection : {"pagesel", "banksel"}) consider(selection);
    std::string text;
    for (std::size_t i = 0; i < found.size(); i++)
        text += (i == 0 ? "" : i + 1 == found.size() ? " or " : ", ") + found[i];
    return text;
}

}  // namespace tarvek
