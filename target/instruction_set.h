// An instruction table's rows: mnemonic, operand form, the word's fixed
// bits, and the per-row differences (forward references, masks, warnings).
// Each core's table is one of these per mnemonic (target/core.h).
#pragma once

#include <cstdint>

#include "input/token.h"

namespace tarvek {

// Which bits of a word receive a forward reference's value when its name
// is defined.
enum FixupKind : int {
    FIX_ADDR11 = 0,     // 14-bit GOTO and CALL: low 11 bits
    FIX_ADDR9 = 1,      // 12-bit GOTO: low 9 bits
    FIX_LOW8 = 2,       // literals, low(name), and 12-bit CALL: low 8 bits
    FIX_HIGH8 = 3,      // high(name): the low 8 bits receive bits 8 to 15
    FIX_SELECT = 4,     // a BCF of PAGESEL or BANKSEL: made a BSF when the value's bit `bit` is 1
    FIX_DEFINED = 5,    // no word: only checks that the name gets defined
    FIX_RELATIVE9 = 6,  // BRA: the distance from the next word, 9 bits with sign
    FIX_PAGE7 = 7,      // MOVLP of PAGESEL: bits 8 to 14 of the value
    FIX_BANK = 8,       // MOVLB of BANKSEL: the value's bits from 7 on, as many as BSR has
};

enum OperandForm : int {
    FORM_REG_DEST = 1,        // f[,d]   register, optional destination
    FORM_REG = 2,             // f       register only, not masked
    FORM_REG_BIT = 3,         // f,b     register and bit number, not masked
    FORM_LITERAL = 4,         // k       expression; low 8 bits even when out of range
    FORM_LITERAL_FWD = 5,     // k       may name a later label; out of range emits nothing
    FORM_RETLW = 6,           // k|"s", ...  one word per item or character
    FORM_ADDRESS = 7,         // a       GOTO/CALL target, may name a later label
    FORM_TRIS = 8,            // t       port 5..7
    FORM_NONE = 9,            //         fixed word
    FORM_UNIMPLEMENTED = 10,  //         not on this core
    // The enhanced core's.
    FORM_FSR_MOVE = 11,  // ++FSRn, --FSRn, FSRn++, FSRn-- (n mm); or k[FSRn] (the row's indexed_base, n kkkkkk)
    FORM_ADDFSR = 12,    // FSRn, k   k from -32 to 31 (n kkkkkk)
    FORM_RELATIVE = 13,  // a         BRA: the target, 9 bits of distance from the next word
    FORM_BANK = 14,      // k         MOVLB: as many bits as BSR has
    FORM_PAGE = 15,      // k         MOVLP: 7 bits
};

struct Instruction {
    TokenKind mnemonic;
    OperandForm form;
    std::uint16_t base;
    // FORM_ADDRESS only: bits of the target kept, the fixup that patches
    // them, and whether a target with bit 8 set is refused (12-bit CALL).
    std::uint16_t address_mask = 0;
    FixupKind fixup = FIX_LOW8;
    bool upper_half_check = false;
    // Optional warning after the word, from this -w level on (0: none).
    int warn_level = 0;
    const char* warning = nullptr;
    // The word on the flash parts where it differs from `base` (-1: none).
    std::int32_t flash_base = -1;
    // FORM_FSR_MOVE: the word of the k[FSRn] form.
    std::uint16_t indexed_base = 0;
};

}  // namespace tarvek
