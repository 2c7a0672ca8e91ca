// What the flow reads from a program word: the instruction, through the
// core's table, and what it does to the flow, the bits and W. One row per
// word; the enhanced core's words beside the classic ones that share their
// bits.
#include <gtest/gtest.h>

#include <cstdint>

#include "checks/program_flow.h"

namespace tarvek {
namespace {

// One expected decoding per row: a core and a program word, with the flow kind, file register,
// write flags, loaded literal and branch distance that decode_word must report for that word.
struct Row {
    const char* what;
    Core core;
    std::uint16_t word;
    FlowKind kind;
    // For example MOVWF INDF1 (0x0081) names file 0x01, while CALL, GOTO, RETLW, BRA and the
    // MOVIW/MOVWI forms name none.
    int file;  // -1: none
    bool writes_file;
    bool writes_w;
    bool writes_indirect;
    // A -1 here also demands that loads_literal be false; the test derives that flag from this
    // column rather than keeping a separate one.
    int literal;  // MOVLB, MOVLP: the value loaded; -1 none
    // The signed branch offset, nonzero only for BRA rows; every other row expects 0. The BRA rows
    // show the sign in the low nine bits: 0x32FF gives 255, 0x3300 gives -256, and 0x33FF gives
    // -1.
    int distance;
};

// Short aliases keep each table row within its aligned columns.
constexpr Core C12 = CORE_12BIT, C14 = CORE_14BIT, E14 = CORE_14BIT_ENHANCED;
// Only the kinds used often get aliases; branch, branch_w, call_w and reset are spelled out in
// their rows.
constexpr FlowKind PLAIN = FlowKind::plain, SKIP = FlowKind::skip, JUMP = FlowKind::jump, CALL = FlowKind::call,
                   RET = FlowKind::ret, RETFIE = FlowKind::retfie, PCL = FlowKind::computed_jump;

// clang-format off
const Row rows[] = {
    // what                                      core  word    kind                 file  f      W      ind    lit  dist
    {"MOVLB 5",                                  E14, 0x0025, PLAIN,               0x08, true,  false, false, 5,   0},
    {"MOVLB 31",                                 E14, 0x003F, PLAIN,               0x08, true,  false, false, 31,  0},
    {"MOVLP 0x18",                               E14, 0x3198, PLAIN,               0x0A, true,  false, false, 0x18, 0},
    {"BRA -1 (to itself)",                       E14, 0x33FF, FlowKind::branch,    -1,   false, false, false, -1,  -1},
    {"BRA +255",                                 E14, 0x32FF, FlowKind::branch,    -1,   false, false, false, -1,  255},
    {"BRA -256",                                 E14, 0x3300, FlowKind::branch,    -1,   false, false, false, -1,  -256},
    {"BRW",                                      E14, 0x000B, FlowKind::branch_w,  -1,   false, false, false, -1,  0},
    {"CALLW",                                    E14, 0x000A, FlowKind::call_w,    -1,   false, false, false, -1,  0},
    {"RESET",                                    E14, 0x0001, FlowKind::reset,     -1,   false, false, false, -1,  0},
    {"MOVIW ++FSR0 writes W",                    E14, 0x0010, PLAIN,               -1,   false, true,  false, -1,  0},
    {"MOVIW -2[FSR0] writes W",                  E14, 0x3F3E, PLAIN,               -1,   false, true,  false, -1,  0},
    {"MOVWI FSR1-- writes through FSR1",         E14, 0x001F, PLAIN,               -1,   false, false, true,  -1,  0},
    {"MOVWI 3[FSR1] writes through FSR1",        E14, 0x3FC3, PLAIN,               -1,   false, false, true,  -1,  0},
    {"ADDFSR FSR1, 31",                          E14, 0x315F, PLAIN,               -1,   false, false, false, -1,  0},
    {"MOVWF INDF1 writes through FSR1",          E14, 0x0081, PLAIN,               0x01, true,  false, true,  -1,  0},
    {"CLRF INDF0 writes through FSR0",           E14, 0x0180, PLAIN,               0x00, true,  false, true,  -1,  0},
    {"LSLF 0x20, F",                             E14, 0x35A0, PLAIN,               0x20, true,  false, false, -1,  0},
    {"LSRF 0x20, W",                             E14, 0x3620, PLAIN,               0x20, false, true,  false, -1,  0},
    {"ASRF BSR, F",                              E14, 0x3788, PLAIN,               0x08, true,  false, false, -1,  0},
    {"ADDWFC PCLATH, F",                         E14, 0x3D8A, PLAIN,               0x0A, true,  false, false, -1,  0},
    {"SUBWFB PCL, F: a computed jump",           E14, 0x3B82, PCL,                 0x02, true,  false, false, -1,  0},
    {"RETLW 0x55",                               E14, 0x3455, RET,                 -1,   false, true,  false, -1,  0},
    {"RETFIE",                                   E14, 0x0009, RETFIE,              -1,   false, false, false, -1,  0},
    {"DECFSZ 0x70, F",                           E14, 0x0BF0, SKIP,                0x70, true,  false, false, -1,  0},
    // The classic 14-bit core: MOVWF 0x01 is no pointer write there.
    {"14-bit: RETLW 0x25",                       C14, 0x3425, RET,                 -1,   false, true,  false, -1,  0},
    {"14-bit: MOVWF TMR0 is no pointer write",   C14, 0x0081, PLAIN,               0x01, true,  false, false, -1,  0},
    {"14-bit: MOVWF INDF",                       C14, 0x0080, PLAIN,               0x00, true,  false, true,  -1,  0},
    {"14-bit: MOVF INDF, F writes nothing new",  C14, 0x0880, PLAIN,               0x00, true,  false, false, -1,  0},
    {"14-bit: CALL 0x123",                       C14, 0x2123, CALL,                -1,   false, false, false, -1,  0},
    {"14-bit: ADDWF PCL, F",                     C14, 0x0782, PCL,                 0x02, true,  false, false, -1,  0},
    // The 12-bit core.
    {"12-bit: GOTO 0x1FF",                       C12, 0x0BFF, JUMP,                -1,   false, false, false, -1,  0},
    {"12-bit: RETLW 7",                          C12, 0x0807, RET,                 -1,   false, true,  false, -1,  0},
    {"12-bit: BSF FSR, 5",                       C12, 0x05A4, PLAIN,               0x04, true,  false, false, -1,  0},
    {"12-bit: TRIS 6",                           C12, 0x0006, PLAIN,               -1,   false, false, false, -1,  0},
};
// clang-format on

TEST(ProgramFlow, DecodesEachWordThroughTheCoresTable) {
    // Each row is decoded on its own, and SCOPED_TRACE tags any failing expectation with the row's
    // description, so a mismatch names the instruction.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DecodedWord d = decode_word(row.core, row.word);
        EXPECT_EQ(d.kind, row.kind);
        EXPECT_EQ(d.file, row.file);
        EXPECT_EQ(d.writes_file, row.writes_file);
        EXPECT_EQ(d.writes_w, row.writes_w);
        EXPECT_EQ(d.writes_indirect, row.writes_indirect);
        // A row with literal 0 or more expects loads_literal true. Only then is the loaded value
        // itself compared, so an unused literal field never fails a row.
        EXPECT_EQ(d.loads_literal, row.literal >= 0);
        if (row.literal >= 0) {
            EXPECT_EQ(d.literal, row.literal);
        }
        // Checked on every row, so a word that is not a branch must decode with distance 0.
        EXPECT_EQ(d.distance, row.distance);
    }
}

// MOVLW's literal is W's known value afterwards on every core.
TEST(ProgramFlow, MovlwMakesWKnown) {
    // The same literal 0xA5 in each core's MOVLW encoding: 0x30A5 on both 14-bit cores and 0x0CA5
    // on the 12-bit core.
    for (auto [core, word] : {std::pair{C14, 0x30A5}, std::pair{E14, 0x30A5}, std::pair{C12, 0x0CA5}}) {
        // The pair holds the word as an int, so it is narrowed to the 16-bit type decode_word
        // takes.
        DecodedWord d = decode_word(core, static_cast<std::uint16_t>(word));
        EXPECT_TRUE(d.w_constant);
        EXPECT_EQ(d.w_value, 0xA5);
    }
}

// The decoder the flow uses, which looks each distinct word up once, reads
// every word of each core as decode_word does, also the second time.
TEST(ProgramFlow, WordDecoderReadsAsTheTable) {
    // Compares more fields than the table test does, including keeps_file, set_bit, clear_bit,
    // stores_w, clears_file, w_constant and w_value, so the decoder must agree with decode_word on
    // all of them.
    auto same = [](const DecodedWord& a, const DecodedWord& b) {
        return a.kind == b.kind && a.file == b.file && a.writes_file == b.writes_file && a.keeps_file == b.keeps_file &&
               a.set_bit == b.set_bit && a.clear_bit == b.clear_bit && a.stores_w == b.stores_w &&
               a.clears_file == b.clears_file && a.loads_literal == b.loads_literal && a.literal == b.literal &&
               a.writes_indirect == b.writes_indirect && a.distance == b.distance && a.writes_w == b.writes_w &&
               a.w_constant == b.w_constant && a.w_value == b.w_value;
    };
    // Each core gets a fresh decoder, so nothing it looked up for one core can answer for another.
    for (Core core : {C12, C14, E14}) {
        WordDecoder decoder(core);
        // Two passes over every word from 0 to the core's word_mask, so that the decoder's answers
        // for words it has already seen, not only its first answers, must match decode_word.
        // ASSERT stops at the first mismatch and reports the core and the word in hex.
        for (int pass = 0; pass < 2; pass++)
            for (unsigned word = 0; word <= core_info(core).word_mask; word++)
                ASSERT_TRUE(same(decoder(static_cast<std::uint16_t>(word)),
                                 decode_word(core, static_cast<std::uint16_t>(word))))
                    << "core " << core << ", word 0x" << std::hex << word;
    }
}

}  // namespace
}  // namespace tarvek
