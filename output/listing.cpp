// The listing file: one numbered entry per assembled line, and the sorted
// symbol table.
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/echo.h"
#include "pass/run.h"

namespace tarvek {

namespace {

// The value shown for entry `index` (0 = the line itself) of an annotated line.
std::uint16_t listed_value(const Run& run, int index) {
    std::int32_t address = run.list_address + index;
    if (run.list_flags & LIST_CODE)
        return (address >= 0 && address < CODE_IMAGE_SIZE) ? run.code_image[address] : EMPTY_WORD;
    if (run.list_flags & LIST_EEPROM)
        return (address >= 0 && address < EEPROM_IMAGE_SIZE) ? run.eeprom_image[address] : EMPTY_WORD;
    return run.list_words[index];
}

// Writes the next entry's number at `p`: the last one's, copied whole in
// a fixed size of moves, then counted up by one digit by digit from the
// last, there and in the run's copy alike. (Counted in the run's copy
// first, the number would be read back right after stores to its single
// bytes, and such a read waits until they are done.) A carry out of the
// first digit adds a digit in front. Returns the end of the number.
char* put_next_entry_number(Run& run, char* p) {
    char* number = run.listing_entry_number;
    std::size_t length = run.listing_entry_number_length;
    std::memcpy(p, number, sizeof run.listing_entry_number);
    std::size_t i = length;
    for (; i > 0 && number[i - 1] == '9'; i--) number[i - 1] = p[i - 1] = '0';
    if (i > 0) {
        number[i - 1]++;
        p[i - 1]++;
        return p + length;
    }
    std::memmove(number + 1, number, length);
    number[0] = '1';
    run.listing_entry_number_length = length + 1;
    std::memcpy(p, number, length + 1);
    return p + length + 1;
}

// Formatting into a line buffer, the equivalent of "%0*X": at least
// `digits` digits, more when the number needs them.
constexpr const char* UPPER_HEX_DIGITS = "0123456789ABCDEF";
constexpr const char* LOWER_HEX_DIGITS = "0123456789abcdef";

char* put_hex(char* p, std::uint32_t value, int digits, const char* alphabet = UPPER_HEX_DIGITS) {
    int n = 8;
    while (n > digits && ((value >> (4 * (n - 1))) & 0xF) == 0) n--;
    while (n > 0) *p++ = alphabet[(value >> (4 * --n)) & 0xF];
    return p;
}

char* put_text(char* p, const char* text, std::size_t length);

// "%*ld": right-aligned in `width` columns, a minus sign counted in them.
char* put_decimal_right(char* p, long value, int width) {
    char text[24];
    char* end = std::to_chars(text, text + sizeof text, value).ptr;
    for (long n = end - text; n < width; n++) *p++ = ' ';
    return put_text(p, text, static_cast<std::size_t>(end - text));
}

char* put_text(char* p, const char* text, std::size_t length) {
    std::memcpy(p, text, length);
    return p + length;
}

// Makes a table by program address cover `end` addresses and the device's
// program memory; it grows when a later DEVICE names a bigger part. Filled
// for the largest program memory of all at once, the tables were a good
// part of the cost of assembling a small file.
template <typename T>
void cover_program_memory(const Run& run, std::vector<T>& table, std::size_t end, T empty) {
    std::size_t size = run.current_device ? static_cast<std::size_t>(run.current_device->program_size) : 0;
    size = std::min(std::max(size, end), static_cast<std::size_t>(CODE_IMAGE_SIZE));
    if (table.size() < size) table.resize(size, empty);
}

// The line just assembled placed program words: its text and where its
// entry starts in the listing are kept by address, for the messages of
// the checks after the pass.
void note_code_line(Run& run) {
    std::uint32_t text_at = static_cast<std::uint32_t>(run.code_line_texts.size());
    run.code_line_texts.append(run.line_buffer);
    run.code_line_texts.push_back('\0');
    std::size_t end = static_cast<std::size_t>(std::max(0, run.list_address + run.list_count));
    cover_program_memory(run, run.code_line_text_at, end, Run::NO_LINE_TEXT);
    long offset = -1;
    if (run.listing_file) {
        offset = run.listing_size;
        cover_program_memory(run, run.code_listing_offsets, end, -1L);
    }
    for (int i = 0; i < run.list_count; i++) {
        std::int32_t address = run.list_address + i;
        if (address < 0 || address >= CODE_IMAGE_SIZE) break;
        run.code_line_text_at[static_cast<std::size_t>(address)] = text_at;
        if (offset >= 0) run.code_listing_offsets[static_cast<std::size_t>(address)] = offset;
    }
}

// Remembers where the entry being written shows the word at `address`
// (`column` bytes into the entry that starts at `entry_start`), when the
// line's words wait for a forward reference; forgets an earlier place of a
// word the line places again.
void note_word_place(Run& run, std::int32_t address, long entry_start, long column) {
    if (address < 0 || address >= CODE_IMAGE_SIZE) return;
    bool forward = (run.list_flags & LIST_FORWARD) && entry_start >= 0;
    std::vector<long>& offsets = run.forward_word_offsets;
    if (!forward && offsets.empty()) return;
    cover_program_memory(run, offsets, static_cast<std::size_t>(address) + 1, -1L);
    offsets[static_cast<std::size_t>(address)] = forward ? entry_start + column : -1;
}

}  // namespace

// Writes the current line's entry, unless there is no listing or it is
// switched off, and clears the line's annotation either way.
void Run::list_line(bool skipped) {
    if ((list_flags & LIST_CODE) && code_checks) note_code_line(*this);
    if (listing_file && listing_switch != LISTING_OFF) {
        // One entry: "NNNN" "+" "!" then ten data columns, then the source,
        // made in the listing's buffer: number, marks and data columns; the
        // line; a line feed.
        char* entry_text = listing_room(32 + 256 + 1);
        char* p = entry_text;
        // A line's forward words are written again when their references are resolved.
        bool code = (list_flags & LIST_CODE) && !(list_flags & LIST_VALUE);
        long start = code && (list_flags & LIST_FORWARD) ? listing_size : -1;
        char macro_mark = (input_top && input_top->kind == FRAME_MACRO) ? '+' : ' ';
        p = put_next_entry_number(*this, p);
        *p++ = macro_mark;
        *p++ = skipped ? '!' : ' ';
        bool has_values = list_flags & (LIST_CODE | LIST_EEPROM | LIST_WORDS);
        if (list_flags & LIST_VALUE) {
            p = put_text(put_hex(p, static_cast<std::uint32_t>(list_value), 8), "  ", 2);
        } else {
            p = (list_flags & LIST_ADDRESS) ? put_hex(p, static_cast<std::uint32_t>(list_address), 4)
                                            : put_text(p, "    ", 4);
            if (has_values) {
                *p++ = (list_flags & LIST_FORWARD) ? '?' : ' ';
                if (code) note_word_place(*this, list_address, start, p - entry_text);
                p = put_hex(p, listed_value(*this, 0), 4);
                *p++ = ' ';
            } else {
                p = put_text(p, "      ", 6);
            }
        }
        std::size_t length = std::strlen(line_buffer);
        p = put_text(p, line_buffer, length);
        if (length == 0 || line_buffer[length - 1] != '\n') *p++ = '\n';
        listing_taken(static_cast<std::size_t>(p - entry_text));
        if (start >= 0) start += p - entry_text;

        // Continuation lines: one per further value, without source text.
        if (has_values && !(list_flags & LIST_VALUE)) {
            for (int i = 1; i < list_count; i++) {
                entry_text = listing_room(32);
                p = put_text(entry_text, listing_entry_number, listing_entry_number_length);
                *p++ = macro_mark;
                *p++ = ' ';
                p = (list_flags & LIST_ADDRESS) ? put_hex(p, static_cast<std::uint32_t>(list_address + i), 4)
                                                : put_text(p, "    ", 4);
                *p++ = ' ';
                if (code) note_word_place(*this, list_address + i, start, p - entry_text);
                p = put_hex(p, listed_value(*this, i), 4);
                *p++ = '\n';
                listing_taken(static_cast<std::size_t>(p - entry_text));
                if (start >= 0) start += p - entry_text;
            }
        }
        if (listing_switch == LISTING_OFF_AFTER_LINE) listing_switch = LISTING_OFF;
    } else if ((list_flags & LIST_CODE) && !forward_word_offsets.empty()) {
        // Words placed again by a line not listed: an earlier entry no longer shows them.
        for (int i = 0; i < list_count; i++) note_word_place(*this, list_address + i, -1, 0);
    }
    list_flags = 0;
    list_count = 0;
}

// Creates the listing file.
void Run::open_listing() {
    listing_file = std::fopen(listing_name.c_str(), "w");
    if (!listing_file) fatal("Can't create listing file '%s'", echo(listing_name).c_str());
    listing_buffer = std::make_unique_for_overwrite<char[]>(LISTING_BUFFER_SIZE);
    listing_buffered = 0;
}

namespace {

enum class Insertion { done, not_possible, failed };

// Puts the checks' warnings before the entries of their lines. The text
// after each is moved down by the warnings before it, from the end of the
// listing backwards, a block at a time, so that no text is read after it
// was written over and memory stays small whatever the listing's size.
// not_possible when the listing is no regular file or can't be read back
// (nothing has been written then); failed when a move went wrong midway.
Insertion insert_into_listing(Run& run) {
    std::vector<ListingInsertion>& insertions = run.listing_insertions;
    std::stable_sort(insertions.begin(), insertions.end(),
                     [](const ListingInsertion& a, const ListingInsertion& b) { return a.offset < b.offset; });
    struct stat status;
    if (std::fflush(run.listing_file) != 0 || fstat(fileno(run.listing_file), &status) != 0 || !S_ISREG(status.st_mode))
        return Insertion::not_possible;
    std::FILE* in = std::fopen(run.listing_name.c_str(), "rb");
    if (!in) return Insertion::not_possible;
    long shift = 0;
    for (const ListingInsertion& insertion : insertions) shift += static_cast<long>(insertion.text.size());
    constexpr long BLOCK = 1 << 20;
    std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(BLOCK);
    bool ok = true;
    long end = run.listing_size;
    for (auto insertion = insertions.rbegin(); ok && insertion != insertions.rend(); ++insertion) {
        long at = std::min(insertion->offset, run.listing_size);
        for (long high = end; ok && high > at;) {
            long low = std::max(at, high - BLOCK);
            std::size_t size = static_cast<std::size_t>(high - low);
            ok = std::fseek(in, low, SEEK_SET) == 0 && std::fread(block.get(), 1, size, in) == size &&
                 std::fseek(run.listing_file, low + shift, SEEK_SET) == 0 &&
                 std::fwrite(block.get(), 1, size, run.listing_file) == size;
            high = low;
        }
        shift -= static_cast<long>(insertion->text.size());
        ok = ok && std::fseek(run.listing_file, at + shift, SEEK_SET) == 0 &&
             std::fwrite(insertion->text.data(), 1, insertion->text.size(), run.listing_file) == insertion->text.size();
        end = at;
    }
    std::fclose(in);
    if (ok) ok = std::fseek(run.listing_file, 0, SEEK_END) == 0;
    return ok ? Insertion::done : Insertion::failed;
}

}  // namespace

// Writes each word that waited for a forward reference again where its
// entry shows it, as the program image now holds it: the word of the object
// file. The words are four digits wide either way. A listing that cannot
// be repositioned (a pipe) keeps the words as they were listed.
void Run::rewrite_forward_words() {
    if (forward_word_offsets.empty()) return;
    flush_listing_buffer();
    if (std::fflush(listing_file) != 0) return;
    for (std::size_t address = 0; address < forward_word_offsets.size(); address++) {
        long offset = forward_word_offsets[address];
        if (offset < 0) continue;
        if (std::fseek(listing_file, offset, SEEK_SET) != 0) return;
        char digits[8];
        std::fwrite(digits, 1, static_cast<std::size_t>(put_hex(digits, code_image[address], 4) - digits),
                    listing_file);
    }
    std::fseek(listing_file, 0, SEEK_END);
    forward_word_offsets.clear();
}

// The checks' warnings go in before the entries of their lines (at the end
// of a listing that can't be read back). False when the listing was
// damaged on the way.
bool Run::insert_check_warnings() {
    flush_listing_buffer();
    Insertion result = listing_insertions.empty() ? Insertion::done : insert_into_listing(*this);
    if (result == Insertion::not_possible)
        for (const ListingInsertion& insertion : listing_insertions) std::fputs(insertion.text.c_str(), listing_file);
    listing_insertions.clear();
    return result != Insertion::failed;
}

// Closes the listing as it stands (a run that stopped on a fatal error
// leaves it so). False when a write failed.
bool Run::close_listing() {
    if (!listing_file) return true;
    bool failed = !insert_check_warnings();
    listing_buffer.reset();
    std::FILE* file = std::exchange(listing_file, nullptr);
    if (std::ferror(file) != 0) failed = true;
    if (std::fclose(file) != 0) failed = true;
    return !failed;
}

// Completes the listing at the end of a run: the final words of forward
// references, the checks' warnings at their lines, then the symbol table
// when asked for. A write that failed on the way (a full disk) ends the
// run like a failed object file.
void Run::finish_listing() {
    if (!listing_file) return;
    // Both work on the offsets of the listing as the pass wrote it: the
    // words first, then the warnings that move the text after them.
    rewrite_forward_words();
    bool inserted = insert_check_warnings();
    if (symtab_requested) list_symbols(listing_file);
    if (!close_listing() || !inserted) fatal("Can't write file '%s'", echo(listing_name).c_str());
}

// The global symbols sorted by name, byte by byte. Names are compared by
// their first eight bytes, held beside each record in the array being
// sorted, and only on a tie by the records' whole names.
void Run::list_symbols(std::FILE* stream) {
    struct Entry {
        std::uint64_t prefix;  // the first eight bytes, big-endian, zero after the name's end
        const Symbol* symbol;
    };
    std::vector<Entry> entries;
    global_symbols.for_each([&](const Symbol& s) {
        std::uint64_t prefix = 0;
        const char* name = s.name();
        for (int i = 0; i < 8; i++) {
            prefix = prefix << 8 | static_cast<unsigned char>(*name);
            if (*name) name++;
        }
        entries.push_back({prefix, &s});
    });
    // Of two records of one name, the newer is listed first.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return (a.prefix & 0xFF) != 0 && std::strcmp(a.symbol->name() + 8, b.symbol->name() + 8) < 0;
    });
    // Each line is made by hand in a block that goes to the stream when
    // full: the name left-aligned in 20 columns (a longer one whole), then
    // the value in decimal and hexadecimal or what the name is.
    constexpr std::size_t BLOCK = std::size_t{1} << 20;
    constexpr std::size_t MOST_AFTER_NAME = 64;  // padding, value columns, line feed
    constexpr std::string_view HEADING = "\n\nSymbol Table:\nname                 decimal    hex\n";
    auto block = std::make_unique_for_overwrite<char[]>(BLOCK);
    char* p = put_text(block.get(), HEADING.data(), HEADING.size());
    for (const Entry& entry : entries) {
        const Symbol* s = entry.symbol;
        std::size_t length = std::strlen(s->name());
        if (static_cast<std::size_t>(block.get() + BLOCK - p) < length + MOST_AFTER_NAME) {
            std::fwrite(block.get(), 1, static_cast<std::size_t>(p - block.get()), stream);
            p = block.get();
        }
        if (length + MOST_AFTER_NAME > BLOCK)
            std::fwrite(s->name(), 1, length, stream);  // longer than a block: straight to the stream
        else
            p = put_text(p, s->name(), length);
        if (length < 20) p = put_text(p, "                    ", 20 - length);
        switch (s->kind) {
            case SK_CONSTANT:
                p = put_decimal_right(put_text(p, "  ", 2), static_cast<long>(s->value), 6);
                p = put_hex(put_text(p, "  0x", 4), static_cast<std::uint32_t>(s->value), 4, LOWER_HEX_DIGITS);
                break;
            case SK_MACRO: p = put_text(p, "   MACRO", 8); break;
            case SK_UNDEFINED: p = put_text(p, "  UNDEFINED", 11); break;
            case SK_VARIABLE: p = put_text(p, "   ???", 6); break;
        }
        *p++ = '\n';
    }
    std::fwrite(block.get(), 1, static_cast<std::size_t>(p - block.get()), stream);
}

}  // namespace tarvek
