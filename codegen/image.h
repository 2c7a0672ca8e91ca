// Program memory, data EEPROM, configuration and ID words, and the ORG state.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codegen/program_table.h"
#include "input/source_place.h"

namespace tarvek {

constexpr int EEPROM_IMAGE_SIZE = 256;  // the largest data EEPROM of any device
constexpr std::uint16_t EMPTY_WORD = 0xFFFF;

// Which kind of memory the source is filling.
enum OrgMode : int { ORG_PENDING = 0, ORG_CODE = 1, ORG_REG = 2, ORG_EDATA = 3 };

struct Symbol;

// How a label was defined, for the debug file.
enum class LabelMemory : std::uint8_t { pending, code, registers, eeprom };

// Written by codegen/image.cpp (the placements), assembler/directives.cpp
// (ORG, PICID), assembler/config_statement.cpp (CONFIG),
// assembler/operands.cpp (the register and jump target of each word),
// codegen/fixups.cpp (the words of resolved forward references),
// output/listing.cpp (the line texts of the program words) and
// assembler/statements.cpp (the labels' memories).
struct ImageState {
    ProgramTable<std::uint16_t> code_image{EMPTY_WORD};
    std::uint16_t eeprom_image[EEPROM_IMAGE_SIZE];
    // From the part's first configuration word on (up to four on the enhanced parts).
    std::uint16_t config_words[4] = {EMPTY_WORD, EMPTY_WORD, EMPTY_WORD, EMPTY_WORD};
    std::vector<bool> config_fields_set;  // flash parts: the fields CONFIG has set, by table position
    std::uint16_t id_words[4] = {EMPTY_WORD, 0, 0, 0};
    // The full data-memory address each instruction names, by program
    // address (-1: none), for checks that follow the bank bits.
    ProgramTable<std::int16_t> register_of{-1};
    // The full program address each GOTO and CALL names, by program
    // address (-1: none), for the page checks: the word keeps only the
    // bits within a page.
    ProgramTable<std::int16_t> jump_target{-1};
    // The source place of each program word, by address (filled from the
    // first word on), for the messages of the checks that follow the code
    // and the debug file's line numbers.
    std::vector<SourcePlace> code_places;
    // The text of the line each program word came from (for a macro
    // expansion, the line after substitution), for the same messages'
    // context: by address, an offset into code_line_texts, where the
    // texts are kept one after another, each ended by a NUL; NO_LINE_TEXT
    // for none. Kept while the checks may follow.
    static constexpr std::uint32_t NO_LINE_TEXT = 0xFFFFFFFF;
    std::vector<std::uint32_t> code_line_text_at;
    std::string code_line_texts;
    // With a debug file: the memory each label was defined in.
    std::vector<std::pair<const Symbol*, LabelMemory>> label_memories;

    OrgMode org_mode = ORG_PENDING;
    std::int32_t org_value = -1;
    std::int32_t code_address = -1;
    std::int32_t reg_address = -1;
    std::int32_t eeprom_address = -1;
    bool code_generated = false;

    // The current address of a kind of memory (ORG_CODE, ORG_REG, ORG_EDATA).
    std::int32_t& address_of(OrgMode mode) {
        return mode == ORG_CODE ? code_address : mode == ORG_REG ? reg_address : eeprom_address;
    }

    ImageState() {
        for (auto& c : eeprom_image) c = EMPTY_WORD;
    }
};

}  // namespace tarvek
