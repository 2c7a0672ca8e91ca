// State of the listing file, and the annotation of the line being assembled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tarvek {

enum ListingSwitch : int { LISTING_OFF = 0, LISTING_ON = 1, LISTING_OFF_AFTER_LINE = -1 };

// Bits of list_flags: what the listing shows in front of the current line.
enum : unsigned {
    LIST_ADDRESS = 0x01,  // show list_address
    LIST_CODE = 0x02,     // values from code_image at list_address
    LIST_EEPROM = 0x04,   // values from eeprom_image at list_address
    LIST_FORWARD = 0x08,  // first value waits for a forward reference: "?"
    LIST_VALUE = 0x10,    // show list_value (EQU, SET)
    LIST_WORDS = 0x20,    // values from list_words (CONFIG, PICID)
};

// A line for the listing that belongs at an earlier place than the end:
// the warnings of the checks that follow the code after the pass, each
// before the entry of the line it concerns.
struct ListingInsertion {
    long offset;  // in the listing as written
    std::string text;
};

// Written by output/listing.cpp, the driver (opening the file, writing the
// header), pass/diagnostics.cpp (the messages), the OPT handling of
// assembler/statement_syntax.cpp and checks/bank_page_checks.cpp (where its
// warnings go); the line's annotation by the statements and the placements
// through the annotate_ functions below.
struct ListingState {
    std::FILE* listing_file = nullptr;
    ListingSwitch listing_switch = LISTING_ON;
    // The number of the last entry written, as the listing shows it: at
    // least four digits, zero-filled. Each entry's is counted up from the
    // last one's in place, instead of being formatted from a number.
    char listing_entry_number[16] = "0000";
    std::size_t listing_entry_number_length = 4;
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

    // The annotation of the current line: what its entry shows in front of
    // the source text. Cleared by every list_line.
    unsigned list_flags = 0;
    std::int32_t list_address = 0;
    int list_count = 0;
    std::int32_t list_value = 0;
    const std::uint16_t* list_words = nullptr;

    // An address alone: a label's, ORG's, DS's.
    void annotate_address(std::int32_t address) {
        list_address = address;
        list_flags = LIST_ADDRESS;
    }
    // The value of EQU or SET.
    void annotate_value(std::int32_t value) {
        list_value = value;
        list_flags = LIST_VALUE;
    }
    // `count` words that are kept apart from the images (CONFIG, PICID).
    void annotate_words(const std::uint16_t* words, int count) {
        list_flags = LIST_WORDS;
        list_words = words;
        list_count = count;
    }
    // A program word or EEPROM byte placed at `address`: the entry shows
    // the line's first one's address and each one placed.
    void annotate_code_word(std::int32_t address) { annotate_placed(LIST_CODE, address); }
    void annotate_eeprom_byte(std::int32_t address) { annotate_placed(LIST_EEPROM, address); }
    // The line's words wait for a forward reference.
    void annotate_forward() { list_flags |= LIST_FORWARD; }

    // Everything the pass writes to the listing goes through here, into a
    // buffer of the listing's own that goes to the file a block at a time.
    void write_listing(const char* data, std::size_t size) {
        if (size > LISTING_BUFFER_SIZE - listing_buffered) flush_listing_buffer();
        if (size > LISTING_BUFFER_SIZE) {
            std::fwrite(data, 1, size, listing_file);
        } else {
            std::memcpy(listing_buffer.get() + listing_buffered, data, size);
            listing_buffered += size;
        }
        listing_size += static_cast<long>(size);
    }
    // Room for an entry of at most `size` bytes (no more than the buffer
    // holds), made where it will stay; listing_taken counts what was made.
    char* listing_room(std::size_t size) {
        if (size > LISTING_BUFFER_SIZE - listing_buffered) flush_listing_buffer();
        return listing_buffer.get() + listing_buffered;
    }
    void listing_taken(std::size_t size) {
        listing_buffered += size;
        listing_size += static_cast<long>(size);
    }
    // Hands the buffered entries to the file; before anything else writes
    // to it or moves in it.
    void flush_listing_buffer() {
        if (listing_buffered > 0) std::fwrite(listing_buffer.get(), 1, listing_buffered, listing_file);
        listing_buffered = 0;
    }
    static constexpr std::size_t LISTING_BUFFER_SIZE = std::size_t{1} << 20;
    std::unique_ptr<char[]> listing_buffer;  // LISTING_BUFFER_SIZE bytes once the listing is open
    std::size_t listing_buffered = 0;

private:
    void annotate_placed(unsigned memory, std::int32_t address) {
        if (!(list_flags & memory)) {
            list_address = address;
            list_flags = LIST_ADDRESS | memory;
        }
        list_count++;
    }
};

}  // namespace tarvek
