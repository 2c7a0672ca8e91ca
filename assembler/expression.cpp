// The expression evaluator: recursive descent over the token stream,
// computing 32-bit values at once.
//
//   expression := additive { (== != < <= > >=) additive }
//   additive   := term { (+ - | ^ << >>) term }
//   term       := operand { (* / % &) operand }
//   operand    := [- | ~] primary
//   primary    := number | $ | . | ( expression ) | [ bit... ] | name
//               | defined(name) | streq("s","s") | isstr(tokens) | chrval("s", expression)
//               | high(expression) | low(expression)
//
// Reads tokens and symbols; writes nothing of the run but the messages.
#include <cstdarg>

#include "input/char_classes.h"
#include "input/text.h"
#include "pass/run.h"

namespace tarvek {

namespace {

// Each parenthesis, bit mask or chrval nested in an expression costs a few
// stack frames of the recursive descent (some 400 bytes, twice that in a
// sanitizer build). Real expressions nest a handful of levels; this bound
// keeps the deepest a source can ask for within about 100 KB of stack, far
// inside even a 1 MB stack, where tens of thousands of levels would
// overflow it.
constexpr int MAX_EXPRESSION_DEPTH = 256;

std::uint32_t u(std::int32_t v) { return static_cast<std::uint32_t>(v); }
std::int32_t s(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// The binary operators by precedence level, loosest first.
enum Level { COMPARISON, ADDITIVE, TERM, OPERAND };

bool belongs_to(Level level, TokenKind op) {
    switch (level) {
        case COMPARISON: return op == TK_EQ || op == TK_NE || op == TK_LT || op == TK_LE || op == TK_GT || op == TK_GE;
        case ADDITIVE:
            return op == TK_PLUS || op == TK_MINUS || op == TK_BAR || op == TK_CARET || op == TK_SHL || op == TK_SHR;
        case TERM: return op == TK_STAR || op == TK_SLASH || op == TK_PERCENT || op == TK_AMPERSAND;
        case OPERAND: break;
    }
    return false;
}

// `left op right`; a division's right side is not 0. Comparisons give -1
// for true and 0 for false; arithmetic wraps around.
std::int32_t combine(TokenKind op, std::int32_t left, std::int32_t right) {
    switch (op) {
        case TK_EQ: return left == right ? -1 : 0;
        case TK_NE: return left != right ? -1 : 0;
        case TK_LT: return left < right ? -1 : 0;
        case TK_LE: return left <= right ? -1 : 0;
        case TK_GT: return left > right ? -1 : 0;
        case TK_GE: return left >= right ? -1 : 0;
        case TK_PLUS: return s(u(left) + u(right));
        case TK_MINUS: return s(u(left) - u(right));
        case TK_BAR: return left | right;
        case TK_CARET: return left ^ right;
        case TK_SHL: return s(u(left) << (right & 31));
        case TK_SHR: return left >> (right & 31);  // arithmetic
        case TK_STAR: return s(u(left) * u(right));
        case TK_AMPERSAND: return left & right;
        case TK_SLASH: return (right == -1) ? s(0u - u(left)) : left / right;
        default: return (right == -1) ? 0 : left % right;  // TK_PERCENT
    }
}

// One evaluation, with the expressions nested in it. The first failure is
// reported (abandoning the line) and makes every level return at once.
class Evaluator {
public:
    explicit Evaluator(Run& run, ForwardByte* forward = nullptr) : run_(run), forward_(forward) {}

    // Entry: the current token starts the expression. Exit: the first
    // token that cannot continue it, or after a failure the first token of
    // the next line.
    std::int32_t expression() {
        // The outermost expression is level 0; each nested one adds a level.
        if (depth_ > MAX_EXPRESSION_DEPTH) run_.fatal("Expression nested too deeply (max. %d)", MAX_EXPRESSION_DEPTH);
        depth_++;
        std::int32_t value = binary(COMPARISON);
        depth_--;
        return value;
    }

    bool failed() const { return failed_; }

private:
    // A level's operands joined by its operators, left to right.
    std::int32_t binary(Level level) {
        if (level == OPERAND) return operand();
        auto next = static_cast<Level>(level + 1);
        std::int32_t left = binary(next);
        while (!failed_ && !forward_taken() && belongs_to(level, run_.token_kind)) {
            TokenKind op = run_.token_kind;
            run_.next_token();
            std::int32_t right = binary(next);
            if (failed_) break;
            if ((op == TK_SLASH || op == TK_PERCENT) && right == 0) return failure("Division by zero");
            left = combine(op, left, right);
        }
        return left;
    }

    // At most one prefix: --5 and -~5 are syntax errors.
    std::int32_t operand() {
        if (failed_) return 0;
        if (run_.token_kind == TK_MINUS || run_.token_kind == TK_TILDE) at_start_ = false;
        if (run_.token_kind == TK_MINUS) {
            run_.next_token();
            return s(0u - u(primary()));
        }
        if (run_.token_kind == TK_TILDE) {
            run_.next_token();
            return ~primary();
        }
        return primary();
    }

    std::int32_t primary();
    std::int32_t symbol();
    std::int32_t defined();
    std::int32_t streq();
    std::int32_t isstr();
    std::int32_t chrval();
    std::int32_t byte_function(ByteSelector selector);
    bool open_string_argument();
    bool forward_taken() const { return forward_ && forward_->symbol; }

    // Reports `format` once, abandoning the line, and fails the evaluation.
    __attribute__((format(printf, 2, 3))) std::int32_t failure(const char* format, ...) {
        va_list args;
        va_start(args, format);
        run_.verror(true, format, args);
        va_end(args);
        return stop();
    }

    // Fails the evaluation, the line having been abandoned.
    std::int32_t stop() {
        failed_ = true;
        return 0;
    }

    // Requires the current token to be `kind`; reports `message` otherwise.
    bool expect(TokenKind kind, const char* message) {
        if (run_.token_kind == kind) return true;
        failure("%s", message);
        return false;
    }

    // Requires the current token to be `kind` and moves past it.
    bool take(TokenKind kind, const char* message) {
        if (!expect(kind, message)) return false;
        run_.next_token();
        return true;
    }

    Run& run_;
    ForwardByte* forward_;  // where a literal's high(name) or low(name) goes, if it may have one
    bool at_start_ = true;  // no token of the expression taken yet
    bool failed_ = false;
    int depth_ = 0;           // expressions running, one per "(", "[" or chrval nested
    std::string string_arg_;  // the string of the innermost streq or chrval opened
};

std::int32_t Evaluator::primary() {
    if (failed_) return 0;
    // Only a name can be high or low: most primaries need not ask.
    if (run_.token_kind == TK_IDENT) {
        if (ByteSelector selector = run_.byte_selector(); selector != ByteSelector::none)
            return byte_function(selector);
    }
    at_start_ = false;
    switch (run_.token_kind) {
        case TK_NUMBER: {
            std::int32_t value = s(run_.token_value);
            run_.next_token();
            return value;
        }
        case TK_DOLLAR:
        case TK_PERIOD: {
            std::int32_t location = run_.current_location();
            if (location < 0) return failure("ORG value not set");
            run_.next_token();
            return location;
        }
        case TK_LPAREN: {
            run_.next_token();
            std::int32_t value = expression();
            if (failed_ || !take(TK_RPAREN, "')' expected")) return 0;
            return value;
        }
        case TK_LBRACKET: {
            run_.next_token();
            std::uint32_t mask = 0;
            while (run_.token_kind != TK_RBRACKET) {
                std::int32_t bit = expression();
                if (failed_) return 0;
                if (u(bit) > 31) return failure("bit number out of range");
                mask |= 1u << bit;
            }
            run_.next_token();
            return s(mask);
        }
        case TK_IDENT:
        case TK_LOCAL_IDENT: return symbol();
        case TK_KW_DEFINED: return defined();
        case TK_KW_STREQ: return streq();
        case TK_KW_ISSTR: return isstr();
        case TK_KW_CHRVAL: return chrval();
        default: return failure("Expression syntax error");
    }
}

std::int32_t Evaluator::symbol() {
    bool local = run_.token_kind == TK_LOCAL_IDENT;
    if (run_.check_local_name(local) == Flow::abandoned) return stop();
    Symbol* symbol = run_.find_symbol(run_.token_view(), local);
    if (symbol && symbol->kind == SK_MACRO) return failure("Invalid usage of macro name '%s'", run_.token_text);
    if (!symbol || (symbol->kind != SK_VARIABLE && symbol->kind != SK_CONSTANT))
        return failure("Undefined symbol '%s%s'", local ? "=" : "", run_.token_text);
    run_.note_use(*symbol, local);
    run_.next_token();
    return symbol->value;
}

// defined ( name ): -1 for a SET, EQU or label name, else 0; creates nothing.
// defined(__DEVICE): -1 once a device is selected (while no symbol has
// that name).
std::int32_t Evaluator::defined() {
    run_.next_token();
    if (!take(TK_LPAREN, "'(' expected")) return 0;
    if (run_.token_kind != TK_IDENT && run_.token_kind != TK_LOCAL_IDENT) return failure("Symbol expected");
    bool local = run_.token_kind == TK_LOCAL_IDENT;
    if (run_.check_local_name(local) == Flow::abandoned) return stop();
    Symbol* symbol = run_.find_symbol(run_.token_view(), local);
    std::int32_t value = (symbol && (symbol->kind == SK_VARIABLE || symbol->kind == SK_CONSTANT)) ? -1 : 0;
    if (!local && run_.is_device_word(run_.token_view())) value = run_.current_device ? -1 : 0;
    if (symbol) run_.note_use(*symbol, local);
    run_.next_token();
    if (!take(TK_RPAREN, "')' expected")) return 0;
    return value;
}

// Reads `( "string" ,` into string_arg_; the current token is then the one
// after the comma.
bool Evaluator::open_string_argument() {
    run_.next_token();
    if (!take(TK_LPAREN, "'(' expected")) return false;
    if (!expect(TK_STRING, "Quoted string expected")) return false;
    string_arg_.assign(run_.token_text, run_.token_length);
    run_.next_token();
    return take(TK_COMMA, "',' expected");
}

// streq ( "a" , "b" ): -1 when the strings are equal byte for byte.
std::int32_t Evaluator::streq() {
    if (!open_string_argument()) return 0;
    if (!expect(TK_STRING, "Quoted string expected")) return 0;
    std::int32_t value = (string_arg_ == std::string_view(run_.token_text, run_.token_length)) ? -1 : 0;
    run_.next_token();
    if (!take(TK_RPAREN, "')' expected")) return 0;
    return value;
}

// isstr ( tokens ): -1 when the argument is exactly one string.
std::int32_t Evaluator::isstr() {
    run_.next_token();
    if (!take(TK_LPAREN, "'(' expected")) return 0;
    std::int32_t value = 0;
    TokenKind& kind = run_.token_kind;
    if (kind == TK_STRING) {
        value = -1;
        run_.next_token();
    } else if (kind == TK_RPAREN) {
        run_.next_token();
        return 0;
    } else {
        // Skip the argument's first token, whatever it is, then up to the
        // first ")" or ",". An invalid character is never consumed, so it
        // ends the argument too.
        if (kind != TK_EOL && kind != TK_EOF) run_.next_token();
        while (kind != TK_RPAREN && kind != TK_COMMA && kind != TK_EOL && kind != TK_EOF && kind != TK_INVALID)
            run_.next_token();
    }
    if (!take(TK_RPAREN, "')' expected")) return 0;
    return value;
}

// chrval ( "s" , position ): the character code there, or -1 outside. The
// position is read after the string, so a chrval or streq nested in it
// has replaced the string by then: its own is the one indexed.
std::int32_t Evaluator::chrval() {
    if (!open_string_argument()) return 0;
    std::int32_t position = expression();
    if (failed_) return 0;
    std::int32_t value = -1;
    if (position >= 0 && static_cast<std::size_t>(position) < string_arg_.size())
        value = static_cast<unsigned char>(string_arg_[static_cast<std::size_t>(position)]);
    if (!take(TK_RPAREN, "')' expected")) return 0;
    return value;
}

// high ( expression ): bits 8 to 15; low ( expression ): bits 0 to 7. As
// a whole literal (`forward_`), the argument may be one name defined
// further down: the literal is then recorded for patching.
std::int32_t Evaluator::byte_function(ByteSelector selector) {
    bool whole = at_start_ && forward_;
    at_start_ = false;
    run_.next_token();
    if (!take(TK_LPAREN, "'(' expected")) return 0;
    if (whole && (run_.token_kind == TK_IDENT || run_.token_kind == TK_LOCAL_IDENT) &&
        run_.byte_selector() == ByteSelector::none) {
        bool local = run_.token_kind == TK_LOCAL_IDENT;
        if (run_.check_local_name(local) == Flow::abandoned) return stop();
        Symbol* symbol = run_.find_symbol(run_.token_view(), local);
        if (!symbol || symbol->kind == SK_UNDEFINED) {
            std::string name(run_.token_view());
            std::int32_t column = run_.token_column;
            run_.next_token();
            if (run_.token_kind != TK_RPAREN) return failure("Undefined symbol '%s%s'", local ? "=" : "", name.c_str());
            run_.next_token();
            if (!symbol) {
                symbol = run_.add_symbol(name, local);
                symbol->kind = SK_UNDEFINED;
                symbol->value = 0;
            }
            symbol->used = true;
            if (run_.observer) run_.tell_use(*symbol, local, column, name.size());
            *forward_ = ForwardByte{symbol, local, selector == ByteSelector::high ? FIX_HIGH8 : FIX_LOW8};
            return 0;
        }
    }
    std::int32_t value = expression();
    if (failed_ || !take(TK_RPAREN, "')' expected")) return 0;
    return selector == ByteSelector::high ? (value >> 8) & 0xFF : value & 0xFF;
}

}  // namespace

ByteSelector Run::byte_selector() {
    if (token_kind != TK_IDENT) return ByteSelector::none;
    ByteSelector selector;
    if (equals_ignoring_case(token_view(), "high"))
        selector = ByteSelector::high;
    else if (equals_ignoring_case(token_view(), "low"))
        selector = ByteSelector::low;
    else
        return ByteSelector::none;
    if (!is_soft_keyword(token_view())) return ByteSelector::none;
    // The "(" is looked for in the line without reading it as a token.
    if (current_char == '(') return selector;
    if (!is_blank(current_char) || !line_cursor) return ByteSelector::none;
    const char* p = line_cursor;
    while (is_blank(static_cast<unsigned char>(*p))) p++;
    return *p == '(' ? selector : ByteSelector::none;
}

Flow Run::eval_literal(std::int32_t& value, ForwardByte& forward) {
    forward = ForwardByte{};
    Evaluator evaluator(*this, &forward);
    value = evaluator.expression();
    return evaluator.failed() ? Flow::abandoned : Flow::go_on;
}

// On failure `value` holds what the evaluation had computed when it
// stopped (EQU and SET store it all the same).
Flow Run::eval_expression(std::int32_t& value) {
    Evaluator evaluator(*this);
    value = evaluator.expression();
    return evaluator.failed() ? Flow::abandoned : Flow::go_on;
}

}  // namespace tarvek
