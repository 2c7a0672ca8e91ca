// The two instruction sets as tables: mnemonic, operand form, base word, and
// the per-row differences (forward references, masks, warnings).
#pragma once

#include <cstdint>

#include "codegen/fixups.h"
#include "input/token.h"

namespace tarvek {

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
};

struct CoreInfo {
    const Instruction* instructions;  // MNEMONIC_COUNT rows, in TokenKind order
    std::int32_t register_limit;      // highest register-file address in an operand
    std::uint16_t destination_bit;    // set when d is non-zero
    int bit_shift;                    // position of the bit-number field
};

extern const CoreInfo core_14bit;
extern const CoreInfo core_12bit;

}  // namespace tarvek
