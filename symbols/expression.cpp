// The expression evaluator: recursive descent over the token stream,
// computing 32-bit values at once.
//
//   expression := additive { (== != < <= > >=) additive }
//   additive   := term { (+ - | ^ << >>) term }
//   term       := operand { (* / % &) operand }
//   operand    := [- | ~] primary
//   primary    := number | $ | . | ( expression ) | [ bit... ] | name
//               | defined(name) | streq("s","s") | isstr(tokens) | chrval("s", expression)
#include <cstdarg>
#include <cstring>

#include "driver/run.h"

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

}  // namespace

// Reports `format` once, abandoning the line, and fails the evaluation.
std::int32_t Run::expression_failure(const char* format, ...) {
    expr_error = true;
    va_list args;
    va_start(args, format);
    verror(1, format, args);
    va_end(args);
    return 0;
}

// Requires the current token to be `kind`; reports `message` otherwise.
bool Run::expect(TokenKind kind, const char* message) {
    if (token_kind == kind) return true;
    expression_failure("%s", message);
    return false;
}

// Entry: the current token starts the expression. Exit: on success the
// first token that cannot continue it; on failure (expr_error) the first
// token of the next line, the failure reported.
std::int32_t Run::eval_expression() {
    // The outermost expression is level 0; each nested one adds a level.
    if (expression_depth > MAX_EXPRESSION_DEPTH)
        fatal("Expression nested too deeply (max. %d)", MAX_EXPRESSION_DEPTH);
    struct Level {
        int& depth;
        explicit Level(int& d) : depth(++d) {}
        ~Level() { depth--; }
    } level(expression_depth);
    expr_error = false;
    std::int32_t left = eval_additive();
    while (!expr_error) {
        TokenKind op = token_kind;
        if (op != TK_EQ && op != TK_NE && op != TK_LT && op != TK_LE && op != TK_GT && op != TK_GE) break;
        next_token();
        std::int32_t right = eval_additive();
        if (expr_error) break;
        bool holds = false;
        switch (op) {
            case TK_EQ: holds = left == right; break;
            case TK_NE: holds = left != right; break;
            case TK_LT: holds = left < right; break;
            case TK_LE: holds = left <= right; break;
            case TK_GT: holds = left > right; break;
            default: holds = left >= right; break;
        }
        left = holds ? -1 : 0;
    }
    return left;
}

std::int32_t Run::eval_additive() {
    std::int32_t left = eval_term();
    while (!expr_error) {
        TokenKind op = token_kind;
        if (op != TK_PLUS && op != TK_MINUS && op != TK_BAR && op != TK_CARET && op != TK_SHL && op != TK_SHR) break;
        next_token();
        std::int32_t right = eval_term();
        if (expr_error) break;
        switch (op) {
            case TK_PLUS: left = s(u(left) + u(right)); break;
            case TK_MINUS: left = s(u(left) - u(right)); break;
            case TK_BAR: left = left | right; break;
            case TK_CARET: left = left ^ right; break;
            case TK_SHL: left = s(u(left) << (right & 31)); break;
            default: left = left >> (right & 31); break;  // arithmetic
        }
    }
    return left;
}

std::int32_t Run::eval_term() {
    std::int32_t left = eval_operand();
    while (!expr_error) {
        TokenKind op = token_kind;
        if (op != TK_STAR && op != TK_SLASH && op != TK_PERCENT && op != TK_AMPERSAND) break;
        next_token();
        std::int32_t right = eval_operand();
        if (expr_error) break;
        if ((op == TK_SLASH || op == TK_PERCENT) && right == 0) return expression_failure("Division by zero");
        switch (op) {
            case TK_STAR: left = s(u(left) * u(right)); break;
            case TK_AMPERSAND: left = left & right; break;
            case TK_SLASH: left = (right == -1) ? s(0u - u(left)) : left / right; break;
            default: left = (right == -1) ? 0 : left % right; break;
        }
    }
    return left;
}

// At most one prefix: --5 and -~5 are syntax errors.
std::int32_t Run::eval_operand() {
    if (expr_error) return 0;
    if (token_kind == TK_MINUS) {
        next_token();
        return s(0u - u(eval_primary()));
    }
    if (token_kind == TK_TILDE) {
        next_token();
        return ~eval_primary();
    }
    return eval_primary();
}

std::int32_t Run::eval_primary() {
    if (expr_error) return 0;
    switch (token_kind) {
        case TK_NUMBER: {
            std::int32_t value = s(token_value);
            next_token();
            return value;
        }
        case TK_DOLLAR:
        case TK_PERIOD: {
            std::int32_t location = current_location();
            if (location < 0) return expression_failure("ORG value not set");
            next_token();
            return location;
        }
        case TK_LPAREN: {
            next_token();
            std::int32_t value = eval_expression();
            if (expr_error) return 0;
            if (!expect(TK_RPAREN, "')' expected")) return 0;
            next_token();
            return value;
        }
        case TK_LBRACKET: {
            next_token();
            std::uint32_t mask = 0;
            while (token_kind != TK_RBRACKET) {
                std::int32_t bit = eval_expression();
                if (expr_error) return 0;
                if (u(bit) > 31) return expression_failure("bit number out of range");
                mask |= 1u << bit;
            }
            next_token();
            return s(mask);
        }
        case TK_IDENT:
        case TK_LOCAL_IDENT: return eval_symbol();
        case TK_KW_DEFINED: return eval_defined();
        case TK_KW_STREQ: return eval_streq();
        case TK_KW_ISSTR: return eval_isstr();
        case TK_KW_CHRVAL: return eval_chrval();
        default: return expression_failure("Expression syntax error");
    }
}

std::int32_t Run::eval_symbol() {
    bool local = token_kind == TK_LOCAL_IDENT;
    const char* prefix = local ? "=" : "";
    if (local && local_depth == 0) return expression_failure("Local symbol outside a LOCAL block");
    Symbol* symbol = find_symbol(token_view(), local);
    if (symbol && symbol->kind == SK_MACRO) return expression_failure("Invalid usage of macro name '%s'", token_text);
    if (!symbol || (symbol->kind != SK_VARIABLE && symbol->kind != SK_CONSTANT))
        return expression_failure("Undefined symbol '%s%s'", prefix, token_text);
    next_token();
    return symbol->value;
}

// defined ( name ): -1 for a SET, EQU or label name, else 0; creates nothing.
std::int32_t Run::eval_defined() {
    next_token();
    if (!expect(TK_LPAREN, "'(' expected")) return 0;
    next_token();
    if (token_kind != TK_IDENT && token_kind != TK_LOCAL_IDENT) return expression_failure("Symbol expected");
    bool local = token_kind == TK_LOCAL_IDENT;
    if (local && local_depth == 0) return expression_failure("Local symbol outside a LOCAL block");
    const Symbol* symbol = find_symbol(token_view(), local);
    std::int32_t value = (symbol && (symbol->kind == SK_VARIABLE || symbol->kind == SK_CONSTANT)) ? -1 : 0;
    next_token();
    if (!expect(TK_RPAREN, "')' expected")) return 0;
    next_token();
    return value;
}

// Reads `( "string" ,` into string_arg; the current token is then the one
// after the comma.
bool Run::open_string_argument() {
    next_token();
    if (!expect(TK_LPAREN, "'(' expected")) return false;
    next_token();
    if (!expect(TK_STRING, "Quoted string expected")) return false;
    string_arg.assign(token_text, token_length);
    next_token();
    if (!expect(TK_COMMA, "',' expected")) return false;
    next_token();
    return true;
}

// streq ( "a" , "b" ): -1 when the strings are equal byte for byte.
std::int32_t Run::eval_streq() {
    if (!open_string_argument()) return 0;
    if (!expect(TK_STRING, "Quoted string expected")) return 0;
    std::int32_t value = (string_arg == std::string_view(token_text, token_length)) ? -1 : 0;
    next_token();
    if (!expect(TK_RPAREN, "')' expected")) return 0;
    next_token();
    return value;
}

// isstr ( tokens ): -1 when the argument is exactly one string.
std::int32_t Run::eval_isstr() {
    next_token();
    if (!expect(TK_LPAREN, "'(' expected")) return 0;
    next_token();
    std::int32_t value = 0;
    if (token_kind == TK_STRING) {
        value = -1;
        next_token();
    } else if (token_kind == TK_RPAREN) {
        next_token();
        return 0;
    } else {
        // Skip the argument's first token, whatever it is, then up to the
        // first ")" or ",". An invalid character is never consumed, so it
        // ends the argument too.
        if (token_kind != TK_EOL && token_kind != TK_EOF) next_token();
        while (token_kind != TK_RPAREN && token_kind != TK_COMMA && token_kind != TK_EOL &&
               token_kind != TK_EOF && token_kind != TK_INVALID)
            next_token();
    }
    if (!expect(TK_RPAREN, "')' expected")) return 0;
    next_token();
    return value;
}

// chrval ( "s" , position ): the character code there, or -1 outside.
std::int32_t Run::eval_chrval() {
    if (!open_string_argument()) return 0;
    std::int32_t position = eval_expression();
    if (expr_error) return 0;
    std::int32_t value = -1;
    if (position >= 0 && static_cast<std::size_t>(position) < string_arg.size())
        value = static_cast<unsigned char>(string_arg[static_cast<std::size_t>(position)]);
    if (!expect(TK_RPAREN, "')' expected")) return 0;
    next_token();
    return value;
}

}  // namespace tarvek
