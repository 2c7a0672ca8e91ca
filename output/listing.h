// State of the listing file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace tarvek {

enum ListingSwitch : int { LISTING_OFF = 0, LISTING_ON = 1, LISTING_OFF_AFTER_LINE = -1 };

// Written by output/listing.cpp, the driver (opening the file) and the OPT
// handling of assembler/statement_syntax.cpp.
// A line for the listing that belongs at an earlier place than the end:
// the warnings of the checks that follow the code after the pass, each
// before the entry of the line it concerns.
struct ListingInsertion {
    long offset;  // in the listing as written
    std::string text;
};

struct ListingState {
    // Where the listing is written during the run: a buffer in memory (so
    // that the checks' warnings can still go in among the entries), which
    // the end of the run writes to `listing_target`; the file itself when
    // no buffer could be had.
    std::FILE* listing_file = nullptr;
    std::FILE* listing_target = nullptr;
    char* listing_buffer = nullptr;
    std::size_t listing_buffer_size = 0;
    ListingSwitch listing_switch = LISTING_ON;
    int listing_line_count = 0;
    // By program address: where in the listing the entry of the word's line
    // starts (or would, while OPT has the listing off); -1 none. Kept while
    // the checks may follow.
    std::vector<long> code_listing_offsets;
    std::vector<ListingInsertion> listing_insertions;
    // While not -1, warnings go into the listing at this offset instead of
    // its end.
    long listing_insert_offset = -1;
};

}  // namespace tarvek
