// The tokens of the dialect: names, numbers in all the vendor's forms
// (default radix hexadecimal), strings, character constants, operators.
#include <cctype>

#include "microchip/dialect.h"
#include "pass/run.h"

namespace tarvek::microchip {

// The program never changes the C locale, so the letters and digits are
// ASCII's: tested directly, without a call per character.
namespace {
// Only the ASCII ranges A-Z and a-z count, so a byte above 0x7F, such as part of a UTF-8 letter,
// is never a letter here.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

// A name cannot start with a digit or '.', so a number and a .10 decimal are told apart from a
// name by the first character alone; '#' is allowed so that words such as #define read as one
// name.
bool is_name_start(char c) { return is_ascii_letter(c) || c == '_' || c == '?' || c == '@' || c == '#'; }

// Digits and '.' may follow the first character, so names such as REG2 or loop.1 are read as
// single tokens.
bool is_name_char(char c) {
    return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '?' || c == '@' || c == '.' || c == '#';
}

// Upper-cases ASCII letters only and leaves every other byte as it is, so statement words compare
// without regard to case.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Builds a number token whose text is the value in decimal, as std::to_string writes it. The other
// Token fields keep their defaults. assign uses it to splice a symbol's current value into an
// expression.
Token number(std::int64_t value) {
    Token t;
    t.kind = Tok::number;
    t.value = value;
    t.text = std::to_string(value);
    return t;
}

namespace {

// Where a hexadecimal escape \x41 that starts at `at` ends (one or two
// digits), or 0 when none starts there.
std::size_t hex_escape_end(std::string_view text, std::size_t at) {
    // Needs a backslash, x or X, and at least one hex digit, so at + 2 must lie inside text. At
    // most two digits are taken: in \x414 the escape ends after 41, and the caller is left to deal
    // with the final 4.
    if (at + 2 >= text.size() || text[at] != '\\' || (text[at + 1] != 'x' && text[at + 1] != 'X') ||
        !std::isxdigit(static_cast<unsigned char>(text[at + 2])))
        return 0;
    std::size_t end = at + 3;
    if (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) end++;
    return end;
}

}  // namespace

// Scans once and tracks whether it is inside a double-quoted string, so a ';' in "a;b" or in ';'
// does not cut the line. The result views the same characters as `line` and only drops its end, so
// offsets into it are offsets into the line.
std::string_view without_comment(std::string_view line) {
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); i++) {
        char c = line[i];
        if (quote) {
            // Inside a string, a backslash skips the character after it, so \" does not close the
            // string.
            if (c == '\\' && i + 1 < line.size()) {
                i++;
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '"') {
            quote = c;
        } else if (c == '\'') {
            // A character constant 'c' (or A'c'); a lone quote starts nothing.
            if (i + 2 < line.size() && line[i + 2] == '\'')
                i += 2;
            else if (i + 3 < line.size() && line[i + 1] == '\\' && line[i + 3] == '\'')
                i += 3;
            else if (std::size_t hex = hex_escape_end(line, i + 1); hex && hex < line.size() && line[hex] == '\'')
                i = hex;
        } else if (c == ';') {
            // The comment starts at the first ';' outside strings and character constants. That
            // ';' and everything after it are dropped.
            return line.substr(0, i);
        }
    }
    return line;
}

namespace {

// Letters count as 10 to 35 in either case. Any other byte gives 99, which is larger than every
// radix, so parse_digits reports it as a digit that does not belong.
int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// Used only in messages. Any radix other than 2, 8 and 10 is named hexadecimal.
const char* radix_name(int radix) {
    switch (radix) {
        case 2: return "binary";
        case 8: return "octal";
        case 10: return "decimal";
        default: return "hexadecimal";
    }
}

// `digits` in `radix`; reports the first digit that does not belong.
bool parse_digits(Run& run, std::string_view digits, int radix, std::string_view whole, std::int64_t& value) {
    // value is zeroed first, so on failure the caller is left with 0.
    value = 0;
    // An empty digit string, as in H'', is an error of its own rather than a silent zero.
    if (digits.empty()) {
        run.error("'%.*s' has no digits", static_cast<int>(whole.size()), whole.data());
        return false;
    }
    for (char c : digits) {
        int d = digit_value(c);
        if (d >= radix) {
            const char* kind = radix_name(radix);
            run.error("'%.*s' is no %s number: '%c' is not a%s %s digit", static_cast<int>(whole.size()), whole.data(),
                      kind, c, radix == 8 ? "n" : "", kind);
            return false;
        }
        // Each step keeps only the low 32 bits, so a long number wraps instead of overflowing
        // int64. For example, H'1FFFFFFFF' gives 0xFFFFFFFF, and the value is never negative.
        value = (value * radix + d) & 0xFFFFFFFF;
    }
    return true;
}

int hex_digit(char c) {
    // Its callers pass only characters that hex_escape_end has accepted through isxdigit, so the
    // letter branch sees only a to f in either case. For example, 'A' gives 10.
    return std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                       : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

int escape_value(char c) {
    switch (c) {
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        case 'a': return '\a';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'v': return '\v';
        case '0': return 0;
        default: return static_cast<unsigned char>(c);
    }
}

// The value of a character constant's inside: one character, an escape
// such as \n, or a hexadecimal escape \x41.
std::optional<int> character_value(std::string_view inner) {
    // Accepts three forms: one plain character, a backslash with one character, or \x with one or
    // two hex digits filling the whole inside. For example, \x41 gives 65. Anything else, such as
    // ab or an empty inside, gives nothing.
    if (inner.size() == 1 && inner[0] != '\\') return static_cast<unsigned char>(inner[0]);
    if (inner.size() == 2 && inner[0] == '\\') return escape_value(inner[1]);
    // The size check is needed because hex_escape_end returns 0 when no escape starts, and an
    // empty inside has size 0 too.
    if (hex_escape_end(inner, 0) == inner.size() && inner.size() > 2) {
        int v = 0;
        for (std::size_t k = 2; k < inner.size(); k++) v = v * 16 + hex_digit(inner[k]);
        return v;
    }
    return std::nullopt;
}

}  // namespace

// Splits one line, without its comment, into tokens from left to right. It tries, in order: quoted
// numbers, character constants, strings, .decimal numbers, other numbers, names and operators.
// radix is the base for bare numbers. The first error is reported through run, ok becomes false,
// and the tokens read so far are returned.
Tokens tokenize(Run& run, std::string_view line, int radix, bool& ok) {
    Tokens tokens;
    ok = true;
    line = without_comment(line);
    std::size_t i = 0, n = line.size();
    // Returns the tokens read so far, with ok set to false.
    auto fail = [&]() {
        ok = false;
        return tokens;
    };
    while (i < n) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            i++;
            continue;
        }
        Token t;
        // column is the byte offset in the line; without_comment only cuts the end, so this is
        // also the offset in the text as read.
        t.column = static_cast<std::int32_t>(i);
        std::size_t start = i;
        // Quoted numbers: D'10' H'1F' B'0101' O'17' A'c'.
        char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A letter d, h, b, o or a directly followed by a quote starts a quoted number, in either
        // case. This test comes before the one for names, so the letter is not read as a name.
        if ((lower == 'd' || lower == 'h' || lower == 'b' || lower == 'o' || lower == 'a') && i + 1 < n &&
            line[i + 1] == '\'') {
            std::size_t close = line.find('\'', i + 2);
            // In A'\'' the quote after the backslash is the escaped one, so the search starts one
            // place later. With the line A'\'' at index 0, close becomes 4 and the inside is \',
            // whose value is 39.
            if (lower == 'a' && i + 3 < n && line[i + 2] == '\\') close = line.find('\'', i + 4);
            if (close == std::string_view::npos) {
                run.error("The quoted number %.*s has no closing quote", static_cast<int>(n - i), line.data() + i);
                return fail();
            }
            std::string_view inner = line.substr(i + 2, close - i - 2);
            std::string_view whole = line.substr(i, close + 1 - i);
            t.kind = Tok::number;
            if (lower == 'a') {
                if (std::optional<int> v = character_value(inner)) {
                    t.value = *v;
                } else {
                    run.error("'%.*s' must hold one character", static_cast<int>(whole.size()), whole.data());
                    return fail();
                }
            } else {
                // Only o is left at this point, so it gives base 8.
                int base = lower == 'd' ? 10 : lower == 'h' ? 16 : lower == 'b' ? 2 : 8;
                if (!parse_digits(run, inner, base, whole, t.value)) return fail();
            }
            i = close + 1;
            t.text = std::string(whole);
            tokens.push_back(std::move(t));
            continue;
        }
        if (c == '\'') {
            // 'c' or '\n'
            if (i + 2 < n && line[i + 1] != '\\' && line[i + 2] == '\'') {
                t.kind = Tok::number;
                t.value = static_cast<unsigned char>(line[i + 1]);
                i += 3;
            } else if (i + 3 < n && line[i + 1] == '\\' && line[i + 3] == '\'') {
                t.kind = Tok::number;
                t.value = escape_value(line[i + 2]);
                i += 4;
            } else if (std::size_t hex = hex_escape_end(line, i + 1); hex && hex < n && line[hex] == '\'') {
                t.kind = Tok::number;
                // The span passed here has just been checked by hex_escape_end, and it is the form
                // that character_value accepts.
                t.value = *character_value(line.substr(i + 1, hex - i - 1));
                i = hex + 1;
            } else {
                run.error("A character constant is one character between single quotes, as 'A'");
                return fail();
            }
            t.text = std::string(line.substr(start, i - start));
            tokens.push_back(std::move(t));
            continue;
        }
        // The token's text is the decoded content without the quotes. For example, "A\x41\n" gives
        // A, A and a newline.
        if (c == '"') {
            t.kind = Tok::string;
            i++;
            bool closed = false;
            while (i < n) {
                if (line[i] == '"') {
                    closed = true;
                    i++;
                    break;
                }
                // The \x form is tried before the general backslash escape; otherwise \x41 would
                // become the letter x followed by the characters 41.
                if (std::size_t hex = hex_escape_end(line, i)) {
                    t.text.push_back(static_cast<char>(*character_value(line.substr(i, hex - i))));
                    i = hex;
                    continue;
                }
                // A backslash that is the last character is kept as itself, and the string then
                // ends unclosed.
                if (line[i] == '\\' && i + 1 < n) {
                    t.text.push_back(static_cast<char>(escape_value(line[i + 1])));
                    i += 2;
                    continue;
                }
                t.text.push_back(line[i++]);
            }
            if (!closed) {
                run.error("The string has no closing double quote");
                return fail();
            }
            tokens.push_back(std::move(t));
            continue;
        }
        // A .10 number is always decimal, whatever the radix. The run takes letters too, so .1A
        // fails in parse_digits instead of splitting into two tokens.
        if (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(line[i + 1]))) {
            // .10: decimal
            std::size_t j = i + 1;
            while (j < n && std::isalnum(static_cast<unsigned char>(line[j]))) j++;
            t.kind = Tok::number;
            t.text = std::string(line.substr(i, j - i));
            if (!parse_digits(run, line.substr(i + 1, j - i - 1), 10, t.text, t.value)) return fail();
            i = j;
            tokens.push_back(std::move(t));
            continue;
        }
        // A digit starts a number that runs over all the letters and digits after it, its suffix
        // included. The form then chooses the base.
        if (std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            while (j < n && std::isalnum(static_cast<unsigned char>(line[j]))) j++;
            std::string_view whole = line.substr(i, j - i);
            t.kind = Tok::number;
            t.text = std::string(whole);
            bool good;
            char last = static_cast<char>(std::tolower(static_cast<unsigned char>(whole.back())));
            // The 0x prefix means hexadecimal, so 0x1F is 31. At least one character must follow
            // the prefix for this branch to apply.
            if (whole.size() > 2 && whole[0] == '0' && (whole[1] == 'x' || whole[1] == 'X')) {
                good = parse_digits(run, whole.substr(2), 16, whole, t.value);
            } else if (last == 'h') {
                good = parse_digits(run, whole.substr(0, whole.size() - 1), 16, whole, t.value);
            } else if (radix != 16 && (last == 'd' || last == 'b' || last == 'o') && whole.size() > 1) {
                good = parse_digits(run, whole.substr(0, whole.size() - 1),
                                    last == 'd'   ? 10
                                    : last == 'b' ? 2
                                                  : 8,
                                    whole, t.value);
            } else {
                // Otherwise the whole text is read in the default radix, so 10 is ten, or sixteen
                // after RADIX HEX.
                good = parse_digits(run, whole, radix, whole, t.value);
            }
            if (!good) return fail();
            i = j;
            tokens.push_back(std::move(t));
            continue;
        }
        // A '.' not followed by a digit also starts a name; a '.' followed by a digit was taken
        // above as a decimal number.
        if (is_name_start(c) || c == '.') {
            std::size_t j = i + 1;
            while (j < n && is_name_char(line[j])) j++;
            t.kind = Tok::ident;
            t.text = std::string(line.substr(i, j - i));
            i = j;
            tokens.push_back(std::move(t));
            continue;
        }
        // The longest operator first: <<= before << before <.
        static constexpr std::string_view longs[] = {"<<=", ">>=", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||",
                                                     "+=",  "-=",  "*=", "/=", "%=", "&=", "|=", "^=", "++", "--"};
        t.kind = Tok::op;
        // Each of them has one of these as its second character.
        bool may_be_long = i + 1 < n && std::string_view("=<>&|+-").find(line[i + 1]) != std::string_view::npos;
        if (may_be_long) {
            for (std::string_view op : longs) {
                // substr clips at the end of the line, so a slice near the end simply fails to
                // match a longer operator.
                if (line.substr(i, op.size()) == op) {
                    t.text = std::string(op);
                    break;
                }
            }
        }
        if (t.text.empty()) {
            // Any byte outside this set is an error. Control bytes and bytes above 0x7E are
            // printed in hex so the message stays readable.
            if (std::string_view("+-*/%&|^~!<>=(),:$[]").find(c) == std::string_view::npos) {
                if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
                    run.error("The character 0x%02X has no meaning here", static_cast<unsigned char>(c));
                else
                    run.error("The character '%c' has no meaning here", c);
                return fail();
            }
            t.text = std::string(1, c);
        }
        // The position advances by the operator's length: 1, 2 or 3.
        i += t.text.size();
        tokens.push_back(std::move(t));
    }
    return tokens;
}

}  // namespace tarvek::microchip
