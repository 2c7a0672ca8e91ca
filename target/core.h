// One description per instruction-set core: its instruction table, with
// the encodings and the operand fields a decoder reads back, and its
// geometry (page and bank sizes, the registers and bits that select them,
// vectors, common RAM). The encoder, the checks, the listing, the debug
// file and the language server read a core's facts from here.
#pragma once

#include <cstdint>

#include "target/instruction_set.h"

namespace tarvek {

enum Core : int { CORE_12BIT = 1, CORE_14BIT = 2, CORE_14BIT_ENHANCED = 3 };

struct CoreInfo {
    Core core;
    const char* name;                 // "12-bit", "14-bit", "enhanced 14-bit"
    const Instruction* instructions;  // INSTRUCTION_COUNT rows, in TokenKind order
    std::int32_t register_limit;      // highest register address within a bank (bank size - 1)
    std::uint16_t destination_bit;    // set when d is non-zero
    int bit_shift;                    // position of the bit-number field
    std::uint16_t word_mask;          // the bits of a program word

    int page_words;  // program memory a GOTO or CALL reaches without the page bits
    int bank_size;   // registers in a data-memory bank
    // Where the page bits live: `page_register`, from bit `page_register_bit`
    // on, take the address bits from `page_address_bit` on (PCLATH<4:3> from
    // bits 11 and 12; STATUS<6:5> from 9 and 10; the enhanced core's
    // PCLATH<6:0> from bits 8 to 14).
    int page_register;
    int page_register_bit;
    int page_address_bit;
    // Where the bank bits live, alike (STATUS<6:5> from bits 7 and 8; FSR<7:5>
    // from bit 5 on; BSR<4:0> from bit 7 on).
    int bank_register;
    int bank_register_bit;
    int bank_address_bit;
    int bank_select_bits;  // the width of a bank number's field (BSR: 5)

    std::int32_t reset_vector;      // -1: the last program word
    std::int32_t interrupt_vector;  // -1: none
    // Registers every bank reaches at the same offsets: the core registers
    // and common RAM (-1: none beyond the device's own list).
    std::int32_t every_bank_first;
    std::int32_t every_bank_last;
    std::int32_t common_ram_first;
    std::int32_t common_ram_last;
    // Word address of the data EEPROM in the object file.
    std::uint32_t eeprom_address;
};

extern const CoreInfo core_12bit;
extern const CoreInfo core_14bit;
extern const CoreInfo core_14bit_enhanced;

const CoreInfo& core_info(Core core);

// The bits of a word that hold a form's operands on a core.
std::uint16_t operand_bits(const CoreInfo& core, OperandForm form, bool indexed = false);

// A word read back through the table: its row, whether it is the row's
// k[FSRn] form, and its operand bits (the word without the fixed bits).
struct DecodedInstruction {
    const Instruction* row = nullptr;  // null: no instruction of the core
    bool indexed = false;
    std::uint16_t operands = 0;
};

DecodedInstruction decode_instruction(const CoreInfo& core, std::uint16_t word);

// A BRA's distance from the next word, from its 9-bit field.
inline int relative_distance(std::uint16_t operands) {
    int k = operands & 0x1FF;
    return k >= 0x100 ? k - 0x200 : k;
}

// The enhanced core's operand fields, shared by both syntaxes' encoders.
// MOVIW and MOVWI: the mode of ++FSRn, --FSRn, FSRn++ and FSRn-- in the
// two low bits, n above them; k[FSRn] and ADDFSR: n in bit 6, k (-32 to
// 31) in the six low bits.
enum FsrMode : int { FSR_PRE_INCREMENT = 0, FSR_PRE_DECREMENT = 1, FSR_POST_INCREMENT = 2, FSR_POST_DECREMENT = 3 };

inline std::uint16_t fsr_move_word(const Instruction& insn, std::uint32_t n, FsrMode mode) {
    return static_cast<std::uint16_t>(insn.base | ((n & 1) << 2) | static_cast<std::uint32_t>(mode));
}
inline bool fsr_offset_fits(std::int64_t k) { return k >= -32 && k <= 31; }
inline std::uint16_t fsr_offset_word(std::uint16_t base, std::uint32_t n, std::int64_t k) {
    return static_cast<std::uint16_t>(base | ((n & 1) << 6) | (static_cast<std::uint32_t>(k) & 0x3F));
}

// BRA: how many words a distance from the next word lies beyond -256..255
// (0: within reach), and the word that holds it.
inline std::int64_t relative_beyond(std::int64_t distance) {
    return distance > 255 ? distance - 255 : distance < -256 ? -256 - distance : 0;
}
inline std::uint16_t relative_word(std::uint16_t word, std::int64_t distance) {
    return static_cast<std::uint16_t>((word & 0xFE00) | (static_cast<std::uint32_t>(distance) & 0x01FF));
}

}  // namespace tarvek
