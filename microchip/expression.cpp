// Expressions of the dialect: the C operators with C's precedence,
// comparisons giving 1 for true, HIGH, LOW and UPPER, and $.
#include "microchip/dialect.h"
#include "pass/run.h"
#include "target/core.h"

namespace tarvek::microchip {

namespace {

// Parses one expression by precedence climbing over a token range, evaluating it as it goes. It
// stops at the first error, which it reports once.
class Parser {
public:
    Parser(Run& run, const Tokens& tokens, std::size_t begin, std::size_t end, std::int64_t here)
        : run_(run), t_(tokens), pos_(begin), end_(end), here_(here) {}

    // The expression must use the whole range, so '1 2' is reported at the '2'.
    std::optional<Value> parse() {
        Value v = binary(0);
        if (failed_) return std::nullopt;
        if (pos_ != end_) {
            syntax_error("after the expression");
            return std::nullopt;
        }
        return v;
    }

private:
    bool is_op(const char* text) const { return pos_ < end_ && t_[pos_].kind == Tok::op && t_[pos_].text == text; }

    // Only the first error of an expression is reported; later calls return without a message.
    void syntax_error(const char* where) {
        if (failed_) return;
        failed_ = true;
        if (pos_ < end_) {
            const Token& t = t_[pos_];
            std::string shown = t.kind == Tok::string ? "\"" + t.text + "\"" : t.text;
            run_.error("The expression cannot go on with '%s' %s", shown.c_str(), where);
        } else {
            run_.error("The expression ends too early: an operand is missing");
        }
    }

    // Binary levels, loosest first.
    static int level_of(const Token& t) {
        // Non-operators and operators not listed give -1, which ends the loop in binary().
        if (t.kind != Tok::op) return -1;
        const std::string& o = t.text;
        if (o == "||") return 0;
        if (o == "&&") return 1;
        if (o == "|") return 2;
        if (o == "^") return 3;
        if (o == "&") return 4;
        if (o == "==" || o == "!=") return 5;
        if (o == "<" || o == "<=" || o == ">" || o == ">=") return 6;
        if (o == "<<" || o == ">>") return 7;
        if (o == "+" || o == "-") return 8;
        if (o == "*" || o == "/" || o == "%") return 9;
        return -1;
    }

    // The right operand is parsed from one level above, so operators of the same level associate
    // to the left: 10-3-2 is (10-3)-2 = 5.
    Value binary(int min_level) {
        Value left = unary();
        for (;;) {
            if (failed_ || pos_ >= end_) return left;
            int level = level_of(t_[pos_]);
            if (level < min_level || level < 0) return left;
            std::string op = t_[pos_].text;
            pos_++;
            Value right = binary(level + 1);
            if (failed_) return left;
            left = combine(left, right, op);
        }
    }

    Value combine(const Value& a, const Value& b, const std::string& op) {
        // An unknown operand is passed through unchanged, so the result names the leftmost
        // undefined name and no arithmetic is done.
        if (!a.known) return a;
        if (!b.known) return b;
        // A shift count that is negative or 63 or more gives 0, or -1 for >> of a negative value,
        // so no C++ shift is performed outside its defined range.
        std::int64_t x = a.value, y = b.value, r = 0;
        if (op == "||")
            r = (x || y) ? 1 : 0;
        else if (op == "&&")
            r = (x && y) ? 1 : 0;
        else if (op == "|")
            r = x | y;
        else if (op == "^")
            r = x ^ y;
        else if (op == "&")
            r = x & y;
        else if (op == "==")
            r = x == y;
        else if (op == "!=")
            r = x != y;
        else if (op == "<")
            r = x < y;
        else if (op == "<=")
            r = x <= y;
        else if (op == ">")
            r = x > y;
        else if (op == ">=")
            r = x >= y;
        else if (op == "<<")
            r = (y >= 0 && y < 63) ? static_cast<std::int64_t>(static_cast<std::uint64_t>(x) << y) : 0;
        else if (op == ">>")
            r = (y >= 0 && y < 63) ? (x >> y) : (x < 0 ? -1 : 0);
        else if (op == "+")
            r = x + y;
        else if (op == "-")
            r = x - y;
        else if (op == "*")
            r = x * y;
        else if (op == "/" || op == "%") {
            // Division by zero is reported, and a known zero is the result.
            if (y == 0) {
                run_.error("Division by zero in the expression");
                return Value{};
            }
            // Division truncates toward zero, as in C++: -7/2 is -3 and -7%2 is -1.
            r = op == "/" ? x / y : x % y;
        }
        // Values are 32 bits wide, signed.
        Value v;
        // Results wrap to signed 32 bits: 0x7FFFFFFF+1 gives -2147483648. A combined value is
        // never a code label.
        v.value = static_cast<std::int32_t>(static_cast<std::uint32_t>(r & 0xFFFFFFFF));
        return v;
    }

    Value unary() {
        // depth_ counts the recursion through unary(). Past 1000, the parse fails and pos_ jumps
        // to the end so every caller unwinds; Leave lowers the count on each return.
        if (++depth_ > MAX_NESTING) {
            if (!failed_) run_.error("The expression nests deeper than %d brackets or prefix operators", MAX_NESTING);
            failed_ = true;
            pos_ = end_;
            return Value{};
        }
        struct Leave {
            int& depth;
            ~Leave() { depth--; }
        } leave{depth_};
        if (pos_ >= end_) {
            syntax_error("");
            return Value{};
        }
        const Token& t = t_[pos_];
        if (t.kind == Tok::op && (t.text == "-" || t.text == "+" || t.text == "~" || t.text == "!")) {
            std::string op = t.text;
            pos_++;
            Value v = unary();
            // An unknown operand keeps its missing name through the prefix operator.
            if (!v.known || failed_) return v;
            // After a prefix operator the value is no longer taken as a label.
            v.code_label = false;
            // Negation is done in unsigned 32 bits so it wraps: negating -2147483648 gives
            // -2147483648.
            if (op == "-")
                v.value = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v.value));
            else if (op == "~")
                v.value = ~v.value;
            else if (op == "!")
                v.value = v.value == 0 ? 1 : 0;
            return v;
        }
        if (t.kind == Tok::ident) {
            std::string u = upper(t.text);
            // HIGH, LOW and UPPER are operators only while no symbol of that name exists.
            // Otherwise primary() reads them as names.
            if ((u == "HIGH" || u == "LOW" || u == "UPPER") && !run_.find_symbol(t.text, false)) {
                pos_++;
                Value v = unary();
                if (!v.known || failed_) return v;
                // HIGH 0x1234 is 0x12, LOW 0x1234 is 0x34, and UPPER 0x123456 is 0x12.
                int shift = u == "HIGH" ? 8 : u == "UPPER" ? 16 : 0;
                v.value = (v.value >> shift) & 0xFF;
                // On the enhanced core, high() of a label of program memory
                // sets bit 7, as FSRs address program memory from 0x8000.
                if (u == "HIGH" && v.code_label && run_.current_device &&
                    run_.current_device->core == CORE_14BIT_ENHANCED)
                    v.value |= 0x80;
                v.code_label = false;
                return v;
            }
        }
        return primary();
    }

    Value primary() {
        // unary() has already checked that pos_ is inside the range, so this token exists.
        const Token& t = t_[pos_];
        if (t.kind == Tok::op && t.text == "(") {
            pos_++;
            Value v = binary(0);
            if (failed_) return v;
            // A missing ')' at the end of the range gets its own message.
            if (pos_ >= end_) {
                failed_ = true;
                run_.error("The expression ends before a ')' closes its bracket");
                return v;
            }
            if (!is_op(")")) {
                syntax_error("where ')' should close the bracket");
                return v;
            }
            pos_++;
            return v;
        }
        if (t.kind == Tok::number) {
            pos_++;
            Value v;
            v.value = t.value;
            v.code_label = t.code_label;
            return v;
        }
        if (t.kind == Tok::op && t.text == "$") {
            pos_++;
            Value v;
            v.value = here_;
            return v;
        }
        // A one-character string is its character's code: 'A' is 65. Longer strings are a syntax
        // error.
        if (t.kind == Tok::string && t.text.size() == 1) {
            pos_++;
            Value v;
            v.value = static_cast<unsigned char>(t.text[0]);
            return v;
        }
        if (t.kind == Tok::ident) {
            pos_++;
            Symbol* s = run_.find_symbol(t.text, false);
            Value v;
            // Only constants and variables give a value. Any other symbol, or a name not defined,
            // leaves the value unknown with the name as missing.
            if (s && (s->kind == SK_CONSTANT || s->kind == SK_VARIABLE)) {
                run_.token_column = t.column;
                run_.token_length = t.text.size();
                run_.note_use(*s, false);
                v.value = s->value;
                v.code_label = s->code_label;
            } else {
                v.known = false;
                v.missing = t.text;
                // A tool hears of the name used before its definition.
                if (run_.observer && std::string_view(t.text) != "$") {
                    if (!s) s = run_.add_symbol(t.text, false);
                    run_.token_column = t.column;
                    run_.token_length = t.text.size();
                    run_.note_use(*s, false);
                }
            }
            return v;
        }
        syntax_error("where an operand should be");
        return Value{};
    }

    Run& run_;
    const Tokens& t_;
    std::size_t pos_, end_;
    std::int64_t here_;
    bool failed_ = false;
    int depth_ = 0;
    static constexpr int MAX_NESTING = 1000;
};

}  // namespace

std::optional<Value> evaluate(Run& run, const Tokens& tokens, std::size_t begin, std::size_t end, std::int64_t here) {
    return Parser(run, tokens, begin, end, here).parse();
}

// Names not yet defined stay identifiers, so a later evaluate() can look them up. code_label is
// carried over, so HIGH still sets bit 7 on the enhanced core.
Tokens freeze(Run& run, const Tokens& tokens, std::size_t begin, std::size_t end, std::int64_t here) {
    Tokens out;
    for (std::size_t i = begin; i < end; i++) {
        Token t = tokens[i];
        if (t.kind == Tok::op && t.text == "$") {
            t.kind = Tok::number;
            t.value = here;
        } else if (t.kind == Tok::ident) {
            Symbol* s = run.find_symbol(t.text, false);
            if (s && (s->kind == SK_CONSTANT || s->kind == SK_VARIABLE)) {
                t.kind = Tok::number;
                t.value = s->value;
                t.code_label = s->code_label;
            }
        }
        out.push_back(std::move(t));
    }
    return out;
}

// Commas inside round or square brackets do not split: '(1,2),3' gives two ranges. Empty input
// gives none, and '1,,2' gives three, the middle one empty.
std::vector<Range> split_operands(const Tokens& tokens, std::size_t begin, std::size_t end) {
    std::vector<Range> out;
    if (begin >= end) return out;
    int depth = 0;
    std::size_t start = begin;
    for (std::size_t i = begin; i < end; i++) {
        const Token& t = tokens[i];
        if (t.kind != Tok::op) continue;
        if (t.text == "(" || t.text == "[")
            depth++;
        else if (t.text == ")" || t.text == "]")
            depth--;
        else if (t.text == "," && depth == 0) {
            out.push_back({start, i});
            start = i + 1;
        }
    }
    out.push_back({start, end});
    return out;
}

}  // namespace tarvek::microchip
