// The tokenizer: turns the reader's characters into the current token.
#include <array>
#include <bit>
#include <cstring>

#include "input/char_classes.h"
#include "pass/run.h"

namespace tarvek {

namespace {

bool is_radix_letter(int c) {
    switch (c) {
        case 'B':
        case 'b':
        case 'D':
        case 'd':
        case 'H':
        case 'h':
        case 'O':
        case 'o': return true;
        default: return false;
    }
}

int digit_value(int c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// Converts digits in `radix`, saturating at the largest 32-bit value. Returns
// how many characters converted; the conversion stops at the first character
// that is no digit of the radix.
std::size_t convert(const char* digits, std::size_t length, unsigned radix, std::uint32_t& value) {
    std::uint64_t v = 0;
    std::size_t i = 0;
    for (; i < length; i++) {
        int d = digit_value(static_cast<unsigned char>(digits[i]));
        if (d >= static_cast<int>(radix)) break;
        v = v * radix + static_cast<unsigned>(d);
        if (v > 0xFFFFFFFFull) v = 0x100000000ull;  // stays saturated
    }
    value = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
    return i;
}

struct Operator {
    char first;
    char second;  // 0: single character
    TokenKind kind;
};

// Two-character operators come before their one-character prefixes.
constexpr Operator operators[] = {
    {'<', '<', TK_SHL},    {'<', '=', TK_LE},  {'<', '>', TK_NE},   {'>', '>', TK_SHR},      {'>', '=', TK_GE},
    {'!', '=', TK_NE},     {'=', '=', TK_EQ},  {'=', '<', TK_LE},   {'=', '>', TK_GE},       {':', 0, TK_COLON},
    {'$', 0, TK_DOLLAR},   {',', 0, TK_COMMA}, {'(', 0, TK_LPAREN}, {')', 0, TK_RPAREN},     {'[', 0, TK_LBRACKET},
    {']', 0, TK_RBRACKET}, {'=', 0, TK_EQUAL}, {'<', 0, TK_LT},     {'>', 0, TK_GT},         {'+', 0, TK_PLUS},
    {'-', 0, TK_MINUS},    {'*', 0, TK_STAR},  {'/', 0, TK_SLASH},  {'%', 0, TK_PERCENT},    {'&', 0, TK_AMPERSAND},
    {'|', 0, TK_BAR},      {'^', 0, TK_CARET}, {'~', 0, TK_TILDE},  {'\\', 0, TK_BACKSLASH},
};

// By a token's first character: the operator it makes alone, if any, and
// whether it may begin a two-character operator.
struct OperatorStart {
    const Operator* single = nullptr;
    bool has_pair = false;
};

constexpr std::array<OperatorStart, 256> operator_starts = [] {
    std::array<OperatorStart, 256> starts{};
    for (const Operator& op : operators) {
        OperatorStart& start = starts[static_cast<unsigned char>(op.first)];
        if (op.second)
            start.has_pair = true;
        else
            start.single = &op;
    }
    return starts;
}();

// Appends characters to the token text from current_char on while they
// belong to the class and the text is shorter than `limit`; returns the new
// length. The first character not taken is left current.
template <typename InClass>
std::size_t take_while(Run& run, std::size_t n, InClass in_class, std::size_t limit = MAX_TOKEN_LENGTH) {
    while (n < limit && in_class(run.current_char)) {
        run.token_text[n++] = static_cast<char>(run.current_char);
        run.next_char();
    }
    return n;
}

constexpr auto in_name = [](int c) { return is_name_char(c); };
constexpr auto in_hex = [](int c) { return is_hex_digit(c); };

void token_error(Run& r, const char* message) {
    if (r.cond_skipping == 0) r.error("%s", message);
}

// Continues a name whose first `start` characters are in the token text:
// letters, digits, underscores and full stops, at most MAX_TOKEN_LENGTH in
// all.
void scan_identifier(Run& r, std::size_t start) {
    std::size_t n = start;
    if (is_name_char(r.current_char) && r.line_cursor) {
        // The name's characters within this line, read in place without the
        // reader's step for each one: names are the commonest tokens.
        r.token_text[n++] = static_cast<char>(r.current_char);
        const char* p = r.line_cursor;
        while (n < MAX_TOKEN_LENGTH && is_name_char(static_cast<unsigned char>(*p))) r.token_text[n++] = *p++;
        r.line_cursor = p;
        r.next_char();
    }
    n = take_while(r, n, in_name);
    r.token_text[n] = '\0';
    r.token_length = n;
}

void scan_character_constant(Run& r) {
    r.next_char();
    int ch = r.current_char;
    if (ch != END_OF_INPUT) r.next_char();
    if (ch != END_OF_INPUT && r.current_char == '\'') {
        r.next_char();
        r.token_kind = TK_NUMBER;
        r.token_value = static_cast<std::uint32_t>(ch);
        r.token_text[0] = static_cast<char>(ch);
        r.token_text[1] = '\0';
        r.token_length = 1;
        return;
    }
    r.token_kind = TK_INVALID;
    token_error(r, "Invalid token");
}

// A string runs to the next double quote, across line ends, for at most
// MAX_TOKEN_LENGTH characters.
void scan_string(Run& r) {
    r.next_char();
    std::size_t n = take_while(r, 0, [](int c) { return c != '"' && c != END_OF_INPUT; });
    if (r.current_char != '"') token_error(r, "String not terminated");
    r.next_char();  // the closing quote; without one, the character after the last taken is lost
    r.token_text[n] = '\0';
    r.token_length = n;
    r.token_kind = TK_STRING;
}

// Numbers that start with a digit: 0x1F, 1Fh, 17o, 0b101, 101b, 12d, 17.
void scan_number(Run& r) {
    std::size_t n = 0;
    r.token_text[n++] = static_cast<char>(r.current_char);
    bool zero = r.current_char == '0';
    r.next_char();
    r.token_kind = TK_NUMBER;

    if (zero && (r.current_char == 'x' || r.current_char == 'X')) {
        r.token_text[n++] = static_cast<char>(r.current_char);
        r.next_char();
        n = take_while(r, n, in_hex);
        r.token_text[n] = '\0';
        r.token_length = n;
        convert(r.token_text + 2, n - 2, 16, r.token_value);
        return;
    }

    // One short of the limit, so that a radix letter after the digits still fits.
    n = take_while(r, n, in_hex, MAX_TOKEN_LENGTH - 1);
    const char* digits = r.token_text;
    std::size_t count = n;  // characters that must all convert
    unsigned radix = 10;
    if (r.current_char == 'o' || r.current_char == 'O' || r.current_char == 'h' || r.current_char == 'H') {
        radix = (r.current_char == 'h' || r.current_char == 'H') ? 16 : 8;
        r.token_text[n++] = static_cast<char>(r.current_char);
        r.next_char();
    } else if (n >= 2 && r.token_text[0] == '0' && (r.token_text[1] == 'b' || r.token_text[1] == 'B')) {
        radix = 2;
        digits += 2;
        count -= 2;
    } else if (r.token_text[n - 1] == 'b' || r.token_text[n - 1] == 'B') {
        radix = 2;
        count--;
    } else if (r.token_text[n - 1] == 'd' || r.token_text[n - 1] == 'D') {
        count--;
    }
    r.token_text[n] = '\0';
    r.token_length = n;
    if (convert(digits, count, radix, r.token_value) < count) token_error(r, "Invalid digit in a number");
}

void scan_dollar_number(Run& r) {
    std::size_t n = take_while(r, 0, in_hex);
    r.token_text[n] = '\0';
    r.token_length = n;
    r.token_kind = TK_NUMBER;
    convert(r.token_text, n, 16, r.token_value);
}

// B'1010', O'17', H'FF', D'99'.
void scan_quoted_number(Run& r) {
    int letter = r.current_char;
    std::size_t n = 0;
    r.token_text[n++] = static_cast<char>(letter);
    r.next_char();
    r.token_text[n++] = '\'';
    r.next_char();
    n = take_while(r, n, in_hex);
    std::size_t digits = n - 2;
    if (r.current_char != '\'') {
        r.token_text[0] = '\0';
        r.token_length = 0;
        r.token_kind = TK_INVALID;
        token_error(r, "Invalid token");
        return;
    }
    r.token_text[n++] = '\'';
    r.next_char();
    r.token_text[n] = '\0';
    r.token_length = n;
    r.token_kind = TK_NUMBER;
    unsigned radix = 10;
    switch (letter) {
        case 'B':
        case 'b': radix = 2; break;
        case 'O':
        case 'o': radix = 8; break;
        case 'H':
        case 'h': radix = 16; break;
        default: break;
    }
    if (convert(r.token_text + 2, digits, radix, r.token_value) < digits) token_error(r, "Invalid digit in a number");
}

// Eight bytes from `p` on as one number, the first in the lowest byte.
std::uint64_t load_word(const char* p) {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, p, sizeof word);
    } else {
        for (std::size_t i = 0; i < sizeof word; i++)
            word |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
    return word;
}

// Passes over the spaces from `p` on, in a buffer that ends before `end`
// and holds a NUL after the line: eight at a time while eight bytes are
// left, since lines are indented and their fields aligned with runs of
// spaces.
const char* after_spaces(const char* p, const char* end) {
    constexpr std::uint64_t SPACES = 0x2020202020202020ull;
    for (; end - p >= 8; p += 8) {
        std::uint64_t differ = load_word(p) ^ SPACES;
        if (differ != 0) return p + std::countr_zero(differ) / 8;
    }
    while (*p == ' ') p++;
    return p;
}

// The key keyword_of_key takes for a name of letters alone at `text`,
// with eight bytes to read there whatever its length: those eight bytes
// in one load, cut to the name and folded to lower case, which for
// letters is setting each byte's bit 5.
std::uint64_t keyword_key(const char* text, std::size_t length) {
    return (load_word(text) | 0x2020202020202020ull) & (~std::uint64_t{0} >> (8 * (sizeof(std::uint64_t) - length)));
}

// The commonest tokens, read in place from the line in line_buffer (the
// reading position is within it): blanks, a comment, the line's end,
// names and keywords, decimal and 0x numbers, operators. A token is taken
// here only when it and the character after it lie within the buffer, so
// that no step of the reader is needed; a token that may run on into the
// next piece of a long line, and the rarer kinds, are left to the general
// scan, with the reading position moved past blanks at most. True when
// the token was taken.
bool scan_in_line(Run& r) {
    const char* p = r.line_cursor;  // the character after c
    int c = r.current_char;
    const char* buffer_end = r.line_buffer + sizeof r.line_buffer;
    auto leave_to_general_scan = [&] {
        r.current_char = c;
        r.line_cursor = p;
        return false;
    };
    // Leaves the character at `after` current, the token ending before it.
    auto end_token_at = [&](const char* after) {
        r.current_char = static_cast<unsigned char>(*after);
        r.line_cursor = after + 1;
        return true;
    };
    auto take_text = [&](const char* start, const char* end) {
        auto length = static_cast<std::size_t>(end - start);
        // Most tokens are short: a copy of a fixed size is a few moves.
        constexpr std::size_t SHORT = 16;
        if (length <= SHORT && buffer_end - start >= static_cast<std::ptrdiff_t>(SHORT))
            std::memcpy(r.token_text, start, SHORT);
        else
            std::memcpy(r.token_text, start, length);
        r.token_text[length] = '\0';
        r.token_length = length;
    };

    while (is_blank(c)) {
        p = after_spaces(p, buffer_end);
        if (*p == '\0') return leave_to_general_scan();
        c = static_cast<unsigned char>(*p++);
    }
    if (c == ';' || c == '\n' || c == '\0') {
        // The line's end, or a comment, which ends the line unread.
        r.token_kind = TK_EOL;
        std::memcpy(r.token_text, "\\n", 3);
        r.token_length = 2;
        r.skip_rest_of_line();
        return true;
    }
    const char* start = p - 1;
    if (is_name_char(c) && !is_digit(c)) {
        if (is_radix_letter(c) && *p == '\'') return leave_to_general_scan();  // B'1010'
        if (c == '.' && (!is_name_char(*p) || *p == '.')) {
            // A full stop alone, unless a letter, digit or "_" follows.
            if (*p == '\0') return leave_to_general_scan();
            r.token_column = static_cast<std::int32_t>(start - r.line_buffer);
            r.token_kind = TK_PERIOD;
            take_text(start, p);
            return end_token_at(p);
        }
        // Whether all of the name's characters are letters, by the classes
        // of them all together.
        unsigned char classes = char_classes::table.bits[c];
        const char* end = p;
        for (unsigned char bits;
             (bits = char_classes::table.bits[static_cast<unsigned char>(*end)]) & char_classes::NAME; end++)
            classes &= bits;
        if (*end == '\0') return leave_to_general_scan();
        r.token_column = static_cast<std::int32_t>(start - r.line_buffer);
        take_text(start, end);
        std::size_t length = r.token_length;
        r.token_kind = TK_IDENT;
        if ((classes & char_classes::LETTER) && length >= 2 && length <= MAX_KEYWORD_LENGTH) {
            // The key is read from the line: read from the token text just
            // written, the load would wait for the stores to complete. Too
            // near the buffer's end for a load of eight bytes, the text is
            // looked up as it stands.
            r.token_kind = buffer_end - start >= 8 ? keyword_of_key(keyword_key(start, length))
                                                   : lookup_keyword(r.token_text, length);
        }
        return end_token_at(end);
    }
    if (is_digit(c)) {
        const char* end;
        std::uint32_t value;
        if (c == '0' && (*p == 'x' || *p == 'X')) {
            for (end = p + 1; is_hex_digit(*end);) end++;
            if (*end == '\0') return leave_to_general_scan();
            convert(p + 1, static_cast<std::size_t>(end - (p + 1)), 16, value);
        } else {
            // Decimal digits alone; a radix letter, hex digit or full stop
            // after them is for the general scan.
            for (end = p; is_digit(*end);) end++;
            if (*end == '\0' || is_name_char(*end)) return leave_to_general_scan();
            convert(start, static_cast<std::size_t>(end - start), 10, value);
        }
        r.token_kind = TK_NUMBER;
        r.token_value = value;
        take_text(start, end);
        return end_token_at(end);
    }
    const auto [single, has_pair] = operator_starts[static_cast<unsigned char>(c)];
    if (c == '$' || (!single && !has_pair)) return leave_to_general_scan();
    const Operator* taken = single;
    const char* end = p;
    if (has_pair) {
        if (*p == '\0') return leave_to_general_scan();
        if (c == '=' && is_name_char(*p) && !is_digit(*p)) {
            // =name, a local name.
            for (end = p + 1; is_name_char(*end);) end++;
            if (*end == '\0') return leave_to_general_scan();
            r.token_column = static_cast<std::int32_t>(start - r.line_buffer);
            r.token_kind = TK_LOCAL_IDENT;
            take_text(p, end);
            return end_token_at(end);
        }
        for (const Operator& op : operators) {
            if (op.first == c && op.second == *p) {
                taken = &op;
                end = p + 1;
                break;
            }
        }
    }
    if (!taken || *end == '\0') return leave_to_general_scan();
    r.token_kind = taken->kind;
    take_text(start, end);
    return end_token_at(end);
}

// Any token, from current_char on, through the reader's steps. Kept out
// of line, so that next_token's way through scan_in_line needs few
// registers.
[[gnu::noinline]] void scan_token(Run& r) {
    for (;;) {
        if (is_blank(r.current_char)) {
            // Blanks within the line are passed over in place.
            while (r.line_cursor && is_blank(static_cast<unsigned char>(*r.line_cursor))) r.line_cursor++;
            r.next_char();
            while (is_blank(r.current_char)) r.next_char();
        }
        if (r.current_char != ';') break;
        r.line_cursor = nullptr;  // a comment: drop the rest of the line unread
        r.current_char = '\n';
    }
    r.token_length = 0;
    r.token_text[0] = '\0';
    int c = r.current_char;

    if (c == END_OF_INPUT) {
        r.token_kind = TK_EOF;
        return;
    }
    if (c == '\n' || c == '\0') {
        r.token_kind = TK_EOL;
        std::memcpy(r.token_text, "\\n", 3);
        r.token_length = 2;
        r.skip_rest_of_line();
        return;
    }
    if (c == '\'') return scan_character_constant(r);
    if (c == '"') return scan_string(r);
    if (is_digit(c)) return scan_number(r);
    if (is_radix_letter(c) && r.line_cursor && *r.line_cursor == '\'') return scan_quoted_number(r);
    if (is_letter(c) || c == '_' || c == '.') {
        r.token_column = static_cast<std::int32_t>(r.line_cursor - r.line_buffer) - 1;
        r.next_char();
        if (c == '.' && !is_letter(r.current_char) && !is_digit(r.current_char) && r.current_char != '_') {
            r.token_kind = TK_PERIOD;
            std::memcpy(r.token_text, ".", 2);
            r.token_length = 1;
            return;
        }
        r.token_text[0] = static_cast<char>(c);
        scan_identifier(r, 1);
        r.token_kind = lookup_keyword(r.token_text, r.token_length);
        return;
    }
    if (c == '$') {
        r.next_char();
        if (is_hex_digit(r.current_char)) return scan_dollar_number(r);
        r.token_kind = TK_DOLLAR;
        std::memcpy(r.token_text, "$", 2);
        r.token_length = 1;
        return;
    }
    // An operator's second character is taken through the reader like any
    // other, so it may come from the next chunk of a long line.
    const auto [single, has_pair] = operator_starts[static_cast<unsigned char>(c)];
    if (!single && !has_pair) {
        r.token_kind = TK_INVALID;  // the stray stays current
        token_error(r, "Invalid token");
        return;
    }
    std::int32_t column = static_cast<std::int32_t>(r.line_cursor - r.line_buffer) - 1;
    r.next_char();
    if (c == '=' && (is_letter(r.current_char) || r.current_char == '_' || r.current_char == '.')) {
        r.token_column = column;
        scan_identifier(r, 0);
        r.token_kind = TK_LOCAL_IDENT;
        return;
    }
    const Operator* taken = single;
    if (has_pair) {
        for (const Operator& op : operators) {
            if (op.first == c && op.second && op.second == r.current_char) {
                taken = &op;
                r.next_char();
                break;
            }
        }
    }
    if (!taken) {
        r.token_kind = TK_INVALID;  // a lone "!", consumed
        token_error(r, "Invalid token");
        return;
    }
    r.token_kind = taken->kind;
    r.token_text[0] = taken->first;
    r.token_text[1] = taken->second;
    r.token_text[2] = '\0';
    r.token_length = taken->second ? 2 : 1;
}

}  // namespace

// Scans the next token from current_char on. Leaves current_char on the
// first character after the token (a blank after TK_EOL, whose line has
// been discarded).
void Run::next_token() {
    // At a line's end the next line is fetched here, so that its first
    // token is read in place as well.
    if (!line_cursor && is_blank(current_char)) fetch_line();
    if (line_cursor && scan_in_line(*this)) return;
    scan_token(*this);
}

}  // namespace tarvek
