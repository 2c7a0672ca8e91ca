// Following an assembled program from its entries: what is known, at each
// instruction, of the bank bits, the page bits and W.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codegen/devices.h"
#include "target/core.h"

namespace tarvek {

// Bits of FlowState::known and FlowState::value: the bank number's bits
// from FLOW bit 0, the page number's from FLOW_FIRST_PAGE_BIT. The bank
// bits are RP0 and RP1 of STATUS on the 14-bit core, BSR on the enhanced
// 14-bit core, bits 5 to 7 of FSR on the 12-bit; the page bits are bits 3
// and up of PCLATH on the 14-bit cores, PA0 and PA1 of STATUS on the
// 12-bit. A core leaves the bits beyond its own clear.
constexpr int FLOW_FIRST_PAGE_BIT = 6;
constexpr int FLOW_BITS = 10;
enum : std::uint16_t { FLOW_BANK_BITS = 0x003F, FLOW_PAGE_BITS = 0x03C0 };

// What is known before one instruction runs, on every path that reaches it.
struct FlowState {
    bool reached = false;
    std::uint16_t known = 0;  // FLOW_* bits whose value is the same on all paths
    std::uint16_t value = 0;  // their values (zero where not known)
    bool w_known = false;
    std::uint8_t w = 0;
    // Per bit: the address of the instruction that last wrote it; -1 for
    // the value at reset, an entry, or where paths meet.
    std::int16_t setter[FLOW_BITS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // FLOW_* bits that no instruction has written since the entry of the
    // subroutine, on every path: a return leaves them as they were at the
    // CALL it returns to. None in code reached from an entry of the
    // program.
    std::uint16_t from_entry = 0;
    // The subroutines the instruction belongs to, by the index of a set of
    // their entries (see program_flow.cpp): where a return goes.
    std::int16_t subroutines = -1;
};

// Where the flow stops without knowing where the program goes on: a
// computed jump that moves W to PCL outside any subroutine, a GOTO to a
// word that holds no code.
enum class FlowStop : std::uint8_t { none, computed_jump, no_code };

// What one instruction does to the flow.
enum class FlowKind {
    plain,          // goes on to the next word
    skip,           // the next word, or the one after it
    jump,           // GOTO
    call,           // CALL: the subroutine, then the next word
    ret,            // RETURN, RETLW
    retfie,         // RETFIE
    computed_jump,  // a write to PCL
    branch,         // BRA: `distance` words from the next one, whatever the page bits
    branch_w,       // BRW: W words from the next one, whatever the page bits
    call_w,         // CALLW: the routine at PCLATH:W, then the next word
    reset,          // RESET: the program starts again from its reset vector
};

struct DecodedWord {
    FlowKind kind = FlowKind::plain;
    int file = -1;  // the register operand (within the bank), -1 none
    bool writes_file = false;
    bool keeps_file = false;     // MOVF f,F: writes f with its own value
    int set_bit = -1;            // BSF f,b
    int clear_bit = -1;          // BCF f,b
    bool stores_w = false;       // MOVWF f
    bool clears_file = false;    // CLRF f
    bool loads_literal = false;  // MOVLB k, MOVLP k: f (BSR, PCLATH) becomes `literal`
    std::uint8_t literal = 0;
    bool writes_indirect = false;  // a write through a pointer: to INDF, INDF0, INDF1, or MOVWI
    int distance = 0;              // BRA
    bool writes_w = false;
    bool w_constant = false;  // MOVLW k, CLRW
    std::uint8_t w_value = 0;
};

// The instruction of `word` on `core`, as the core's instruction table
// decodes it; a word that is no instruction goes on to the next.
DecodedWord decode_word(Core core, std::uint16_t word);

// decode_word for the words of one program: each distinct word is looked up
// in the core's table once (a program holds a few hundred distinct words in
// thousands of places, and the table is searched row by row).
class WordDecoder {
public:
    explicit WordDecoder(Core core);
    DecodedWord operator()(std::uint16_t word);

private:
    Core core_;
    std::uint16_t mask_;
    // By word within the core's bits, in groups of 256 made when a word of
    // the group is first met: the index into words_, -1 not yet decoded.
    std::vector<std::unique_ptr<std::int16_t[]>> slot_groups_;
    std::vector<DecodedWord> words_;
};

// The state before each program address, reached or not, after following
// the program from its reset vector (and, on the 14-bit cores, its
// interrupt vector when code is there that the words before it do not run
// into) to a fixed point. GOTO and CALL go to `jump_target`, BRA to the
// word its distance gives. The state after a CALL is the meet of the
// states at the returns of the subroutine (code that a subroutine reaches
// by GOTO, another subroutine's too, returns for it), where the bits that
// the subroutine leaves alone are those of that CALL. A computed jump that
// adds to PCL, and BRW, are taken to reach the word after them and the
// table of RETLW, GOTO or BRA words that follows; one that moves W to PCL, in a
// subroutine, to return through the RETLW table it jumps into, with W not
// known; CALLW, to call such a table and go on after it with W not known.
// An interrupt routine ends at RETFIE: the code it interrupted goes on
// with the bits it had, which the enhanced core's hardware restores (it
// saves BSR and PCLATH on the way in) and an interrupt routine on the
// other cores must. On the enhanced core a write through a pointer (INDF0,
// INDF1, MOVWI) is taken to go to RAM, linear memory or an SFR other than
// BSR and PCLATH; on the others a write to INDF may reach the bits. When
// `stops` is given, it is filled, by address, with where the flow stopped.
std::vector<FlowState> follow_program(const DeviceInfo& device, const std::uint16_t* image,
                                      const std::int16_t* jump_target, std::vector<FlowStop>* stops = nullptr);

}  // namespace tarvek
