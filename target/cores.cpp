#include "target/core.h"

#include <bit>

namespace tarvek {

namespace {

constexpr const char* TRIS_WARNING = "TRIS instruction not recommended";
constexpr const char* OPTION_WARNING = "OPTION instruction not recommended";

// 14-bit words:
//   f,d   00 oooo dfff ffff      f,b   01 oobb bfff ffff
//   k     11 oooo kkkk kkkk      a     10 oaaa aaaa aaaa
// clang-format off
constexpr Instruction set_14bit[INSTRUCTION_COUNT] = {
//   mnemonic        form               base    addr mask  fixup       half   warn           flash base
    {TK_INSN_ADDLW,  FORM_LITERAL_FWD,  0x3E00},
    {TK_INSN_ADDWF,  FORM_REG_DEST,     0x0700},
    {TK_INSN_ANDLW,  FORM_LITERAL,      0x3900},
    {TK_INSN_ANDWF,  FORM_REG_DEST,     0x0500},
    {TK_INSN_BCF,    FORM_REG_BIT,      0x1000},
    {TK_INSN_BSF,    FORM_REG_BIT,      0x1400},
    {TK_INSN_BTFSC,  FORM_REG_BIT,      0x1800},
    {TK_INSN_BTFSS,  FORM_REG_BIT,      0x1C00},
    {TK_INSN_CALL,   FORM_ADDRESS,      0x2000, 0x7FF,     FIX_ADDR11},
    {TK_INSN_CLRF,   FORM_REG,          0x0180},
    // The first table's devices keep 0x0100; the flash parts take 0x0103,
    // the word simulators decode as CLRW and other assemblers write.
    {TK_INSN_CLRW,   FORM_NONE,         0x0100, 0,         FIX_LOW8,   false, 0, nullptr,        0x0103},
    {TK_INSN_CLRWDT, FORM_NONE,         0x0064},
    {TK_INSN_COMF,   FORM_REG_DEST,     0x0900},
    {TK_INSN_DECF,   FORM_REG_DEST,     0x0300},
    {TK_INSN_DECFSZ, FORM_REG_DEST,     0x0B00},
    {TK_INSN_GOTO,   FORM_ADDRESS,      0x2800, 0x7FF,     FIX_ADDR11},
    {TK_INSN_INCF,   FORM_REG_DEST,     0x0A00},
    {TK_INSN_INCFSZ, FORM_REG_DEST,     0x0F00},
    {TK_INSN_IORLW,  FORM_LITERAL,      0x3800},
    {TK_INSN_IORWF,  FORM_REG_DEST,     0x0400},
    {TK_INSN_MOVLW,  FORM_LITERAL_FWD,  0x3000},
    {TK_INSN_MOVF,   FORM_REG_DEST,     0x0800},
    {TK_INSN_MOVWF,  FORM_REG,          0x0080},
    {TK_INSN_NOP,    FORM_NONE,         0x0000},
    {TK_INSN_OPTION, FORM_NONE,         0x0062, 0,         FIX_LOW8,   false, 2, OPTION_WARNING},
    {TK_INSN_RETFIE, FORM_NONE,         0x0009},
    {TK_INSN_RETLW,  FORM_RETLW,        0x3400},
    {TK_INSN_RETURN, FORM_NONE,         0x0008},
    {TK_INSN_RLF,    FORM_REG_DEST,     0x0D00},
    {TK_INSN_RRF,    FORM_REG_DEST,     0x0C00},
    {TK_INSN_SLEEP,  FORM_NONE,         0x0063},
    {TK_INSN_SUBLW,  FORM_LITERAL,      0x3C00},
    {TK_INSN_SUBWF,  FORM_REG_DEST,     0x0200},
    {TK_INSN_SWAPF,  FORM_REG_DEST,     0x0E00},
    {TK_INSN_TRIS,   FORM_TRIS,         0x0060, 0,         FIX_LOW8,   false, 2, TRIS_WARNING},
    {TK_INSN_XORLW,  FORM_LITERAL,      0x3A00},
    {TK_INSN_XORWF,  FORM_REG_DEST,     0x0600},
    // The enhanced core's own: no instructions of this core.
    {TK_INSN_ADDFSR, FORM_UNIMPLEMENTED, 0}, {TK_INSN_ADDWFC, FORM_UNIMPLEMENTED, 0},
    {TK_INSN_ASRF,   FORM_UNIMPLEMENTED, 0}, {TK_INSN_BRA,    FORM_UNIMPLEMENTED, 0},
    {TK_INSN_BRW,    FORM_UNIMPLEMENTED, 0}, {TK_INSN_CALLW,  FORM_UNIMPLEMENTED, 0},
    {TK_INSN_LSLF,   FORM_UNIMPLEMENTED, 0}, {TK_INSN_LSRF,   FORM_UNIMPLEMENTED, 0},
    {TK_INSN_MOVIW,  FORM_UNIMPLEMENTED, 0}, {TK_INSN_MOVLB,  FORM_UNIMPLEMENTED, 0},
    {TK_INSN_MOVLP,  FORM_UNIMPLEMENTED, 0}, {TK_INSN_MOVWI,  FORM_UNIMPLEMENTED, 0},
    {TK_INSN_RESET,  FORM_UNIMPLEMENTED, 0}, {TK_INSN_SUBWFB, FORM_UNIMPLEMENTED, 0},
};

// The enhanced 14-bit core: the 14-bit words above (CLRW as on the flash
// parts), and its own:
//   ADDFSR   11 0001 0nkk kkkk      MOVLP    11 0001 1kkk kkkk
//   BRA      11 001k kkkk kkkk      MOVLB    00 0000 001k kkkk
//   MOVIW    00 0000 0001 0nmm      MOVWI    00 0000 0001 1nmm
//   MOVIW k  11 1111 0nkk kkkk      MOVWI k  11 1111 1nkk kkkk
//   BRW 0x000B, CALLW 0x000A, RESET 0x0001; LSLF, LSRF, ASRF, ADDWFC and
//   SUBWFB are f,d words of the 11 opcode group.
constexpr Instruction set_14bit_enhanced[INSTRUCTION_COUNT] = {
//   mnemonic        form               base    addr mask  fixup       half   warn           flash base  indexed
    {TK_INSN_ADDLW,  FORM_LITERAL_FWD,  0x3E00},
    {TK_INSN_ADDWF,  FORM_REG_DEST,     0x0700},
    {TK_INSN_ANDLW,  FORM_LITERAL,      0x3900},
    {TK_INSN_ANDWF,  FORM_REG_DEST,     0x0500},
    {TK_INSN_BCF,    FORM_REG_BIT,      0x1000},
    {TK_INSN_BSF,    FORM_REG_BIT,      0x1400},
    {TK_INSN_BTFSC,  FORM_REG_BIT,      0x1800},
    {TK_INSN_BTFSS,  FORM_REG_BIT,      0x1C00},
    {TK_INSN_CALL,   FORM_ADDRESS,      0x2000, 0x7FF,     FIX_ADDR11},
    {TK_INSN_CLRF,   FORM_REG,          0x0180},
    {TK_INSN_CLRW,   FORM_NONE,         0x0103},
    {TK_INSN_CLRWDT, FORM_NONE,         0x0064},
    {TK_INSN_COMF,   FORM_REG_DEST,     0x0900},
    {TK_INSN_DECF,   FORM_REG_DEST,     0x0300},
    {TK_INSN_DECFSZ, FORM_REG_DEST,     0x0B00},
    {TK_INSN_GOTO,   FORM_ADDRESS,      0x2800, 0x7FF,     FIX_ADDR11},
    {TK_INSN_INCF,   FORM_REG_DEST,     0x0A00},
    {TK_INSN_INCFSZ, FORM_REG_DEST,     0x0F00},
    {TK_INSN_IORLW,  FORM_LITERAL,      0x3800},
    {TK_INSN_IORWF,  FORM_REG_DEST,     0x0400},
    {TK_INSN_MOVLW,  FORM_LITERAL_FWD,  0x3000},
    {TK_INSN_MOVF,   FORM_REG_DEST,     0x0800},
    {TK_INSN_MOVWF,  FORM_REG,          0x0080},
    {TK_INSN_NOP,    FORM_NONE,         0x0000},
    {TK_INSN_OPTION, FORM_NONE,         0x0062, 0,         FIX_LOW8,   false, 2, OPTION_WARNING},
    {TK_INSN_RETFIE, FORM_NONE,         0x0009},
    {TK_INSN_RETLW,  FORM_RETLW,        0x3400},
    {TK_INSN_RETURN, FORM_NONE,         0x0008},
    {TK_INSN_RLF,    FORM_REG_DEST,     0x0D00},
    {TK_INSN_RRF,    FORM_REG_DEST,     0x0C00},
    {TK_INSN_SLEEP,  FORM_NONE,         0x0063},
    {TK_INSN_SUBLW,  FORM_LITERAL,      0x3C00},
    {TK_INSN_SUBWF,  FORM_REG_DEST,     0x0200},
    {TK_INSN_SWAPF,  FORM_REG_DEST,     0x0E00},
    {TK_INSN_TRIS,   FORM_TRIS,         0x0060, 0,         FIX_LOW8,   false, 2, TRIS_WARNING},
    {TK_INSN_XORLW,  FORM_LITERAL,      0x3A00},
    {TK_INSN_XORWF,  FORM_REG_DEST,     0x0600},
    {TK_INSN_ADDFSR, FORM_ADDFSR,       0x3100},
    {TK_INSN_ADDWFC, FORM_REG_DEST,     0x3D00},
    {TK_INSN_ASRF,   FORM_REG_DEST,     0x3700},
    {TK_INSN_BRA,    FORM_RELATIVE,     0x3200, 0x1FF,     FIX_RELATIVE9},
    {TK_INSN_BRW,    FORM_NONE,         0x000B},
    {TK_INSN_CALLW,  FORM_NONE,         0x000A},
    {TK_INSN_LSLF,   FORM_REG_DEST,     0x3500},
    {TK_INSN_LSRF,   FORM_REG_DEST,     0x3600},
    {TK_INSN_MOVIW,  FORM_FSR_MOVE,     0x0010, 0,         FIX_LOW8,   false, 0, nullptr,        -1,         0x3F00},
    {TK_INSN_MOVLB,  FORM_BANK,         0x0020},
    {TK_INSN_MOVLP,  FORM_PAGE,         0x3180},
    {TK_INSN_MOVWI,  FORM_FSR_MOVE,     0x0018, 0,         FIX_LOW8,   false, 0, nullptr,        -1,         0x3F80},
    {TK_INSN_RESET,  FORM_NONE,         0x0001},
    {TK_INSN_SUBWFB, FORM_REG_DEST,     0x3B00},
};

// 12-bit words:
//   f,d   oooo oodf ffff         f,b   oooo bbbf ffff
//   k     oooo kkkk kkkk         GOTO  101a aaaa aaaa    CALL 1001 aaaa aaaa
// TRIS is the bare port number.
constexpr Instruction set_12bit[INSTRUCTION_COUNT] = {
//   mnemonic        form                base   addr mask  fixup       half
    {TK_INSN_ADDLW,  FORM_UNIMPLEMENTED, 0x000},
    {TK_INSN_ADDWF,  FORM_REG_DEST,      0x1C0},
    {TK_INSN_ANDLW,  FORM_LITERAL,       0xE00},
    {TK_INSN_ANDWF,  FORM_REG_DEST,      0x140},
    {TK_INSN_BCF,    FORM_REG_BIT,       0x400},
    {TK_INSN_BSF,    FORM_REG_BIT,       0x500},
    {TK_INSN_BTFSC,  FORM_REG_BIT,       0x600},
    {TK_INSN_BTFSS,  FORM_REG_BIT,       0x700},
    {TK_INSN_CALL,   FORM_ADDRESS,       0x900, 0x0FF,     FIX_LOW8,   true},
    {TK_INSN_CLRF,   FORM_REG,           0x060},
    {TK_INSN_CLRW,   FORM_NONE,          0x040},
    {TK_INSN_CLRWDT, FORM_NONE,          0x004},
    {TK_INSN_COMF,   FORM_REG_DEST,      0x240},
    {TK_INSN_DECF,   FORM_REG_DEST,      0x0C0},
    {TK_INSN_DECFSZ, FORM_REG_DEST,      0x2C0},
    {TK_INSN_GOTO,   FORM_ADDRESS,       0xA00, 0x1FF,     FIX_ADDR9},
    {TK_INSN_INCF,   FORM_REG_DEST,      0x280},
    {TK_INSN_INCFSZ, FORM_REG_DEST,      0x3C0},
    {TK_INSN_IORLW,  FORM_LITERAL,       0xD00},
    {TK_INSN_IORWF,  FORM_REG_DEST,      0x100},
    {TK_INSN_MOVLW,  FORM_LITERAL_FWD,   0xC00},
    {TK_INSN_MOVF,   FORM_REG_DEST,      0x200},
    {TK_INSN_MOVWF,  FORM_REG,           0x020},
    {TK_INSN_NOP,    FORM_NONE,          0x000},
    {TK_INSN_OPTION, FORM_NONE,          0x002},
    {TK_INSN_RETFIE, FORM_UNIMPLEMENTED, 0x000},
    {TK_INSN_RETLW,  FORM_RETLW,         0x800},
    {TK_INSN_RETURN, FORM_UNIMPLEMENTED, 0x000},
    {TK_INSN_RLF,    FORM_REG_DEST,      0x340},
    {TK_INSN_RRF,    FORM_REG_DEST,      0x300},
    {TK_INSN_SLEEP,  FORM_NONE,          0x003},
    {TK_INSN_SUBLW,  FORM_UNIMPLEMENTED, 0x000},
    {TK_INSN_SUBWF,  FORM_REG_DEST,      0x080},
    {TK_INSN_SWAPF,  FORM_REG_DEST,      0x380},
    {TK_INSN_TRIS,   FORM_TRIS,          0x000},
    {TK_INSN_XORLW,  FORM_LITERAL,       0xF00},
    {TK_INSN_XORWF,  FORM_REG_DEST,      0x180},
    // The enhanced core's own: no instructions of this core.
    {TK_INSN_ADDFSR, FORM_UNIMPLEMENTED, 0}, {TK_INSN_ADDWFC, FORM_UNIMPLEMENTED, 0},
    {TK_INSN_ASRF,   FORM_UNIMPLEMENTED, 0}, {TK_INSN_BRA,    FORM_UNIMPLEMENTED, 0},
    {TK_INSN_BRW,    FORM_UNIMPLEMENTED, 0}, {TK_INSN_CALLW,  FORM_UNIMPLEMENTED, 0},
    {TK_INSN_LSLF,   FORM_UNIMPLEMENTED, 0}, {TK_INSN_LSRF,   FORM_UNIMPLEMENTED, 0},
    {TK_INSN_MOVIW,  FORM_UNIMPLEMENTED, 0}, {TK_INSN_MOVLB,  FORM_UNIMPLEMENTED, 0},
    {TK_INSN_MOVLP,  FORM_UNIMPLEMENTED, 0}, {TK_INSN_MOVWI,  FORM_UNIMPLEMENTED, 0},
    {TK_INSN_RESET,  FORM_UNIMPLEMENTED, 0}, {TK_INSN_SUBWFB, FORM_UNIMPLEMENTED, 0},
};
// clang-format on

constexpr bool in_token_order(const Instruction* set) {
    for (int i = 0; i < INSTRUCTION_COUNT; i++)
        if (set[i].mnemonic != TK_INSN_ADDLW + i) return false;
    return true;
}
static_assert(in_token_order(set_14bit) && in_token_order(set_12bit) && in_token_order(set_14bit_enhanced));

}  // namespace

// clang-format off
//                                 core                 name               table               reg   d     b  word    page  bank  page sel   bank sel      sel  reset int  every bank  common RAM  EEPROM
const CoreInfo core_12bit =          {CORE_12BIT,          "12-bit",          set_12bit,          0x1F, 0x20, 5, 0xFFF,   512,  32, 0x03, 5,  9, 0x04, 5, 5, 3, -1,   -1, -1,   -1,  -1,   -1,   0x2100};
const CoreInfo core_14bit =          {CORE_14BIT,          "14-bit",          set_14bit,          0x7F, 0x80, 7, 0x3FFF, 2048, 128, 0x0A, 3, 11, 0x03, 5, 7, 2,  0,    4, -1,   -1,  -1,   -1,   0x2100};
const CoreInfo core_14bit_enhanced = {CORE_14BIT_ENHANCED, "enhanced 14-bit", set_14bit_enhanced, 0x7F, 0x80, 7, 0x3FFF, 2048, 128, 0x0A, 0,  8, 0x08, 0, 7, 5,  0,    4, 0x00, 0x0B, 0x70, 0x7F, 0xF000};
// clang-format on

const CoreInfo& core_info(Core core) {
    switch (core) {
        case CORE_12BIT: return core_12bit;
        case CORE_14BIT_ENHANCED: return core_14bit_enhanced;
        case CORE_14BIT: break;
    }
    return core_14bit;
}

std::uint16_t operand_bits(const CoreInfo& core, OperandForm form, bool indexed) {
    const unsigned f = static_cast<unsigned>(core.register_limit);
    switch (form) {
        case FORM_REG_DEST: return static_cast<std::uint16_t>(core.destination_bit | f);
        case FORM_REG: return static_cast<std::uint16_t>(f);
        case FORM_REG_BIT: return static_cast<std::uint16_t>((7u << core.bit_shift) | f);
        case FORM_LITERAL:
        case FORM_LITERAL_FWD:
        case FORM_RETLW: return 0xFF;
        case FORM_ADDRESS: return 0;  // the row's address_mask
        case FORM_TRIS: return 0x7;
        case FORM_FSR_MOVE: return indexed ? 0x7F : 0x7;
        case FORM_ADDFSR: return 0x7F;
        case FORM_RELATIVE: return 0x1FF;
        case FORM_BANK: return static_cast<std::uint16_t>((1u << core.bank_select_bits) - 1);
        case FORM_PAGE: return 0x7F;
        case FORM_NONE:
        case FORM_UNIMPLEMENTED: break;
    }
    return 0;
}

DecodedInstruction decode_instruction(const CoreInfo& core, std::uint16_t word) {
    // Of the rows whose fixed bits the word holds, the one with the most
    // fixed bits: the 12-bit TRIS 0x00t takes 0x005 to 0x007 while NOP,
    // OPTION, SLEEP and CLRWDT keep their own words.
    DecodedInstruction best;
    int best_fixed = -1;
    auto consider = [&](const Instruction& row, std::uint16_t base, std::uint16_t operands, bool indexed) {
        std::uint16_t fixed = static_cast<std::uint16_t>(core.word_mask & ~operands);
        if ((word & fixed) != (base & fixed)) return;
        int count = std::popcount(static_cast<unsigned>(fixed));
        if (count <= best_fixed) return;
        best_fixed = count;
        best = {&row, indexed, static_cast<std::uint16_t>(word & operands)};
    };
    for (int i = 0; i < INSTRUCTION_COUNT; i++) {
        const Instruction& row = core.instructions[i];
        if (row.form == FORM_UNIMPLEMENTED) continue;
        std::uint16_t operands = row.form == FORM_ADDRESS ? row.address_mask : operand_bits(core, row.form);
        consider(row, row.flash_base >= 0 ? static_cast<std::uint16_t>(row.flash_base) : row.base, operands, false);
        if (row.flash_base >= 0) consider(row, row.base, operands, false);
        if (row.form == FORM_FSR_MOVE) consider(row, row.indexed_base, operand_bits(core, row.form, true), true);
    }
    return best;
}

}  // namespace tarvek
