// State of the listing file.
#pragma once

#include <cstdio>
#include <vector>

namespace tarvek {

enum ListingSwitch : int { LISTING_OFF = 0, LISTING_ON = 1, LISTING_OFF_AFTER_LINE = -1 };

// Written by output/listing.cpp, the driver (opening the file) and the OPT
// handling of assembler/statement_syntax.cpp.
struct ListingState {
    std::FILE* listing_file = nullptr;
    ListingSwitch listing_switch = LISTING_ON;
    int listing_line_count = 0;
    // Where the listing shows each program word that waited for a forward
    // reference, by address (-1: nowhere): the word is written again there
    // once the references are resolved, so that the listing shows the word
    // the object file holds. Empty until such a word is listed.
    std::vector<long> forward_word_offsets;
};

}  // namespace tarvek
