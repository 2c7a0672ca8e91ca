#include "assembler/microchip_lines.h"

#include "input/char_classes.h"
#include "input/text.h"

namespace tarvek {

namespace {

// Statement words of the dialect that tarvek's syntax does not have and
// that no program of it would use as a statement word.
constexpr std::string_view dialect_words[] = {
    "processor", "radix",    "errorlevel", "cblock",   "endc",  "__config", "__idlocs",
    "__maxram",  "__badram", "bankisel",   "pageselw", "messg", "nolist",   "noexpand",
};

// The words after "#" of the dialect's preprocessor lines.
constexpr std::string_view hash_words[] = {
    "include", "define", "undefine", "ifdef", "ifndef", "if", "else", "endif", "elif",
};

bool in(std::string_view word, const std::string_view* first, const std::string_view* last) {
    for (; first != last; ++first)
        if (equals_ignoring_case(word, *first)) return true;
    return false;
}

template <std::size_t N>
bool in(std::string_view word, const std::string_view (&words)[N]) {
    return in(word, words, words + N);
}

std::size_t skip_blanks(std::string_view line, std::size_t at) {
    while (at < line.size() && is_blank(static_cast<unsigned char>(line[at]))) at++;
    return at;
}

std::size_t name_end(std::string_view line, std::size_t at) {
    while (at < line.size() && is_name_char(static_cast<unsigned char>(line[at]))) at++;
    return at;
}

// Whether the statement word at `at` (its end at `end`) and what follows
// it make a statement of the dialect.
bool dialect_statement(std::string_view line, std::size_t at, std::size_t end) {
    std::string_view word = line.substr(at, end - at);
    if (in(word, dialect_words)) return true;
    std::size_t operand = skip_blanks(line, end);
    std::string_view rest = line.substr(operand);
    if (equals_ignoring_case(word, "list")) {
        // LIST P=16F628A, LIST R=DEC, ...: a letter and "=".
        std::size_t letter_end = name_end(line, operand);
        return letter_end > operand && skip_blanks(line, letter_end) < line.size() &&
               line[skip_blanks(line, letter_end)] == '=';
    }
    if (equals_ignoring_case(word, "include"))  // tarvek's INCLUDE takes a string only
        return !rest.empty() && (rest[0] == '<' || is_name_char(static_cast<unsigned char>(rest[0])));
    return false;
}

}  // namespace

bool is_microchip_line(std::string_view line) {
    std::size_t at = skip_blanks(line, 0);
    if (at < line.size() && line[at] == '#') {
        std::size_t word = skip_blanks(line, at + 1);
        std::size_t end = name_end(line, word);
        return end > word && in(line.substr(word, end - word), hash_words);
    }
    std::size_t end = name_end(line, at);
    if (end == at) return false;
    if (dialect_statement(line, at, end)) return true;
    // A label in column 0 (with or without a colon), then the statement word.
    if (at != 0) return false;
    std::size_t next = end < line.size() && line[end] == ':' ? end + 1 : end;
    next = skip_blanks(line, next);
    if (next == end) return false;
    std::size_t next_end = name_end(line, next);
    return next_end > next && dialect_statement(line, next, next_end);
}

}  // namespace tarvek
