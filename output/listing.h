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
    std::FILE* listing_file = nullptr;
    ListingSwitch listing_switch = LISTING_ON;
    int listing_line_count = 0;
    // Bytes written to the listing so far: where the next entry starts.
    long listing_size = 0;
    // By program address: where in the listing the entry of the word's line
    // starts (or would, while OPT has the listing off); -1 none. Kept while
    // the checks may follow.
    std::vector<long> code_listing_offsets;
    std::vector<ListingInsertion> listing_insertions;
    // While not -1, warnings go into the listing at this offset instead of
    // its end.
    long listing_insert_offset = -1;
    // Where the listing shows each program word that waited for a forward
    // reference, by address (-1: nowhere): the word is written again there
    // once the references are resolved, so that the listing shows the word
    // the object file holds. Empty until such a word is listed.
    std::vector<long> forward_word_offsets;

    // Everything the pass writes to the listing goes through here.
    void write_listing(const char* data, std::size_t size) {
        std::fwrite(data, 1, size, listing_file);
        listing_size += static_cast<long>(size);
    }
};

}  // namespace tarvek
