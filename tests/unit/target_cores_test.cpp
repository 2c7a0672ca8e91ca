// Every row of every core's instruction table, encoded and read back: the
// decoder finds the same row and the same operand bits; and the checks'
// own reading of a word (decode_word) agrees with the row on what the
// word does to the flow.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checks/program_flow.h"
#include "target/core.h"

namespace tarvek {
namespace {

// Operand values to try within a field of `mask`: none, all, and two
// patterns between.
std::vector<std::uint16_t> samples(OperandForm form, std::uint16_t mask) {
    if (form == FORM_TRIS) return {5, 6, 7};
    std::vector<std::uint16_t> values = {0, mask, static_cast<std::uint16_t>(0x5555 & mask),
                                         static_cast<std::uint16_t>(0x2AAA & mask)};
    return values;
}

FlowKind flow_of(TokenKind mnemonic) {
    switch (mnemonic) {
        case TK_INSN_CALL: return FlowKind::call;
        case TK_INSN_GOTO: return FlowKind::jump;
        case TK_INSN_RETURN:
        case TK_INSN_RETLW: return FlowKind::ret;
        case TK_INSN_RETFIE: return FlowKind::retfie;
        case TK_INSN_BTFSC:
        case TK_INSN_BTFSS:
        case TK_INSN_DECFSZ:
        case TK_INSN_INCFSZ: return FlowKind::skip;
        default: return FlowKind::plain;
    }
}

TEST(TargetCores, EveryRowRoundTrips) {
    for (const CoreInfo* core : {&core_12bit, &core_14bit, &core_14bit_enhanced}) {
        for (int i = 0; i < INSTRUCTION_COUNT; i++) {
            const Instruction& row = core->instructions[i];
            if (row.form == FORM_UNIMPLEMENTED) continue;
            for (bool indexed : {false, true}) {
                if (indexed && row.form != FORM_FSR_MOVE) continue;
                std::uint16_t mask =
                    row.form == FORM_ADDRESS ? row.address_mask : operand_bits(*core, row.form, indexed);
                std::vector<std::uint16_t> bases = {indexed ? row.indexed_base : row.base};
                if (row.flash_base >= 0) bases.push_back(static_cast<std::uint16_t>(row.flash_base));
                for (std::uint16_t base : bases) {
                    for (std::uint16_t operands : samples(row.form, mask)) {
                        // f = PCL makes the word a computed jump for the checks.
                        if ((row.form == FORM_REG_DEST || row.form == FORM_REG || row.form == FORM_REG_BIT) &&
                            (operands & core->register_limit) == 0x02)
                            operands ^= 0x01;
                        std::uint16_t word = static_cast<std::uint16_t>(base | operands);
                        SCOPED_TRACE(std::string(core->name) + " " + mnemonic_name(row.mnemonic) + " word " +
                                     std::to_string(word));
                        ASSERT_EQ(word & ~core->word_mask, 0);
                        DecodedInstruction d = decode_instruction(*core, word);
                        ASSERT_NE(d.row, nullptr);
                        EXPECT_EQ(d.row->mnemonic, row.mnemonic);
                        EXPECT_EQ(d.indexed, indexed);
                        EXPECT_EQ(d.operands, operands);
                        if (core->core != CORE_14BIT_ENHANCED) {
                            EXPECT_EQ(static_cast<int>(decode_word(core->core, word).kind),
                                      static_cast<int>(flow_of(row.mnemonic)));
                        }
                    }
                }
            }
        }
    }
}

TEST(TargetCores, BraDistanceHasASign) {
    EXPECT_EQ(relative_distance(0x0FF), 255);
    EXPECT_EQ(relative_distance(0x100), -256);
    EXPECT_EQ(relative_distance(0x1FF), -1);
}

// The enhanced core's operand fields that both syntaxes' encoders build,
// against gpasm's words on a 16F1827.
TEST(TargetCores, EnhancedOperandFields) {
    const Instruction& moviw = core_14bit_enhanced.instructions[TK_INSN_MOVIW - TK_INSN_ADDLW];
    const Instruction& movwi = core_14bit_enhanced.instructions[TK_INSN_MOVWI - TK_INSN_ADDLW];
    const Instruction& addfsr = core_14bit_enhanced.instructions[TK_INSN_ADDFSR - TK_INSN_ADDLW];
    const Instruction& bra = core_14bit_enhanced.instructions[TK_INSN_BRA - TK_INSN_ADDLW];
    struct Row {
        std::uint16_t word, expected;
    };
    const Row rows[] = {
        {fsr_move_word(moviw, 0, FSR_PRE_INCREMENT), 0x0010},   // moviw ++FSR0
        {fsr_move_word(moviw, 1, FSR_PRE_DECREMENT), 0x0015},   // moviw --FSR1
        {fsr_move_word(moviw, 0, FSR_POST_INCREMENT), 0x0012},  // moviw FSR0++
        {fsr_move_word(moviw, 1, FSR_POST_DECREMENT), 0x0017},  // moviw FSR1--
        {fsr_move_word(movwi, 1, FSR_PRE_INCREMENT), 0x001C},   // movwi ++FSR1
        {fsr_offset_word(moviw.indexed_base, 0, 5), 0x3F05},    // moviw 5[FSR0]
        {fsr_offset_word(moviw.indexed_base, 1, -3), 0x3F7D},   // moviw -3[FSR1]
        {fsr_offset_word(movwi.indexed_base, 0, -32), 0x3FA0},  // movwi -.32[FSR0]
        {fsr_offset_word(addfsr.base, 1, 31), 0x315F},          // addfsr FSR1, .31
        {fsr_offset_word(addfsr.base, 0, -32), 0x3120},         // addfsr FSR0, -.32
        {relative_word(bra.base, -1), 0x33FF},                  // bra $
        {relative_word(bra.base, 255), 0x32FF},                 // bra $+.256
        {relative_word(bra.base, -256), 0x3300},                // bra $-.255
    };
    for (const Row& row : rows) EXPECT_EQ(row.word, row.expected);
    EXPECT_TRUE(fsr_offset_fits(-32) && fsr_offset_fits(31));
    EXPECT_FALSE(fsr_offset_fits(-33) || fsr_offset_fits(32));
    EXPECT_EQ(relative_beyond(255), 0);
    EXPECT_EQ(relative_beyond(-256), 0);
    EXPECT_EQ(relative_beyond(256), 1);
    EXPECT_EQ(relative_beyond(-260), 4);
}

TEST(TargetCores, GeometryOfEachCore) {
    EXPECT_EQ(core_info(CORE_12BIT).page_words, 512);
    EXPECT_EQ(core_info(CORE_14BIT).bank_size, 128);
    EXPECT_EQ(core_info(CORE_14BIT_ENHANCED).bank_register, 0x08);  // BSR
    EXPECT_EQ(core_info(CORE_14BIT_ENHANCED).eeprom_address, 0xF000u);
    EXPECT_EQ(core_info(CORE_14BIT).eeprom_address, 0x2100u);
}

}  // namespace
}  // namespace tarvek
