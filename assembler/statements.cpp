// The single pass: statement by statement, the label field, the dispatch of
// the statement word, and the end of each line and of the pass.

#include "input/text.h"
#include "driver/run.h"
#include "input/char_classes.h"

namespace tarvek {

void Run::define_device_symbol() {
    Symbol* symbol = add_symbol(std::string("__") + current_device->name, false);
    symbol->kind = SK_CONSTANT;
    symbol->value = 1;
}

void Run::assemble_file(const std::string& name) {
    if (current_device) define_device_symbol();
    open_source_file(name);
    next_token();
    for (;;) {
        Step step = assemble_statement();
        if (step == Step::complete) step = end_statement();
        if (step == Step::end_of_pass) break;
    }
    end_pass();
}

// Whether the raw line from current_char on is the word MACRO, in any case,
// not followed by a name character.
bool Run::begins_macro_word() const {
    if (current_char != 'm' && current_char != 'M') return false;
    const char* rest = line_cursor;
    for (const char* expected = "acro"; *expected; expected++, rest++)
        if (!rest || to_lower_ascii(*rest) != *expected) return false;  // stops at the line's NUL
    return !is_name_char(static_cast<unsigned char>(*rest));
}

// Entry: the first token of a statement.
Step Run::assemble_statement() {
    if (token_kind == TK_EOF) return Step::end_of_pass;
    label_symbol = nullptr;

    if (token_kind == TK_IDENT || token_kind == TK_LOCAL_IDENT) {
        label_is_local = token_kind == TK_LOCAL_IDENT;
        if (label_is_local && local_depth == 0) {
            error(1, "Local symbol outside a LOCAL block");
            return Step::next_line;
        }
        at_line_start = token_column == 0;
        label_name = token_view();
        Symbol* symbol = find_symbol(label_name, label_is_local);

        if (symbol && symbol->kind == SK_MACRO) {
            // A macro call, unless the word MACRO follows: a second definition.
            while (is_blank(current_char)) next_char();
            if (begins_macro_word()) {
                error(1, "Multiple definition of macro '%s'", label_name.c_str());
                return Step::next_line;
            }
            call_macro(symbol);
            return Step::next_line;
        }
        label_symbol = symbol;

        next_token();
        switch (token_kind) {
            case TK_KW_MACRO:
                next_token();
                if (symbol) {
                    error(1, "Multiply defined symbol '%s%s'", label_is_local ? "=" : "", label_name.c_str());
                    return Step::next_line;
                }
                record_macro(label_name);
                return Step::complete;
            case TK_KW_EQU:
            case TK_KW_SET: return define_by_equ_or_set(token_kind);
            case TK_COLON:
                next_token();
                define_label();
                break;
            default:
                if (!at_line_start) warning("Label not in the beginning of a line");
                define_label();
                break;
        }
    }
    return dispatch_statement_word();
}

// Defines the label of the line at the current location.
void Run::define_label() {
    std::int32_t location = current_location();
    if (location < 0) {
        error(0, "ORG value not set");
        return;
    }
    Symbol* symbol = label_symbol;
    if (symbol && symbol->kind != SK_UNDEFINED)
        error(0, "Multiply defined symbol '%s%s'", label_is_local ? "=" : "", label_name.c_str());
    if (!symbol) symbol = add_symbol(label_name, label_is_local);
    symbol->kind = SK_CONSTANT;
    symbol->value = location;
    label_symbol = symbol;
    list_address = location;
    list_flags = LIST_ADDRESS;
}

// name EQU expression / name SET expression. Entry: the keyword.
Step Run::define_by_equ_or_set(TokenKind keyword) {
    Symbol* symbol = label_symbol;
    SymbolKind kind = keyword == TK_KW_EQU ? SK_CONSTANT : SK_VARIABLE;
    bool conflict = symbol && (keyword == TK_KW_EQU ? symbol->kind != SK_UNDEFINED : symbol->kind != SK_VARIABLE);
    if (conflict) error(0, "Multiply defined symbol '%s%s'", label_is_local ? "=" : "", label_name.c_str());
    if (!symbol) {
        symbol = add_symbol(label_name, label_is_local);
        symbol->value = 0;
    }
    label_symbol = symbol;
    next_token();
    symbol->kind = kind;
    std::int32_t value = eval_expression();
    symbol->value = value;
    if (expr_error) return Step::next_line;
    list_value = value;
    list_flags = LIST_VALUE;
    return Step::complete;
}

// Entry: the first token of the statement field.
Step Run::dispatch_statement_word() {
    switch (token_kind) {
        case TK_EOL:
            list_line(false);
            next_token();
            return Step::next_line;
        case TK_EOF:
            list_line(false);
            return Step::end_of_pass;
        case TK_KW_END: return Step::end_of_pass;
        case TK_KW_ERROR: return handle_user_error();
        case TK_IDENT: {
            Symbol* symbol = find_symbol(token_view(), false);
            if (symbol && symbol->kind == SK_MACRO) {
                call_macro(symbol);
                return Step::next_line;
            }
            break;
        }
        default: break;
    }

    TokenKind word = token_kind;
    next_token();
    switch (word) {
        case TK_KW_INCLUDE: return handle_include();
        case TK_KW_MACRO: error(1, "MACRO without a macro name"); return Step::next_line;
        case TK_KW_ENDM: error(1, "ENDM not allowed outside a macro"); return Step::next_line;
        case TK_KW_EXITM: return handle_exitm();
        case TK_KW_IF: return handle_if();
        case TK_KW_ELSE: return handle_else();
        case TK_KW_ENDIF: return handle_endif();
        case TK_KW_EQU:
        case TK_KW_SET:
            error(1, label_symbol ? "SET/EQU syntax error" : "SET/EQU without a label");
            return Step::next_line;
        case TK_KW_ORG: return handle_org();
        case TK_KW_DS: return handle_ds();
        case TK_KW_EDATA: return handle_edata();
        case TK_KW_CONFIG: return handle_config();
        case TK_KW_PICID: return handle_picid();
        case TK_KW_DEVICE: return handle_device();
        case TK_KW_OPT: return handle_opt();
        case TK_KW_LOCAL: open_local_scope(); return Step::complete;
        case TK_KW_ENDLOCAL: return handle_endlocal();
        default: return handle_instruction(word);
    }
}

Step Run::handle_instruction(TokenKind mnemonic) {
    if (!current_device) fatal("PIC device type not set");
    int result = current_device->core == CORE_12BIT ? encode_12bit(mnemonic) : encode_14bit(mnemonic);
    return result == 0 ? Step::complete : Step::next_line;
}

// The end of a complete statement: list the line, then require its end.
Step Run::end_statement() {
    list_line(false);
    return finish_line(true);
}

// Moves to the next line. Anything left on this one is reported (unless
// it already has been) and skipped.
Step Run::finish_line(bool report_extraneous) {
    if (token_kind == TK_EOF) return Step::end_of_pass;
    if (token_kind != TK_EOL) {
        if (report_extraneous) error(0, "Extraneous characters after a valid source line");
        skip_rest_of_line();
    }
    next_token();
    return Step::next_line;
}

// INCLUDEs in one run. An INCLUDE that ends a file without a line feed
// reads the token after its name from the including file, which closes its
// own file first: a file that includes itself that way opens itself again
// and again at the end of the input without nesting. This bound ends that
// with a message; real programs include a few dozen files.
constexpr std::int32_t MAX_INCLUDES = 100000;

// INCLUDE "file". The included file's first line follows at once; the
// rest of the INCLUDE line is never read.
Step Run::handle_include() {
    if (token_kind != TK_STRING) {
        error(1, "Missing file name after INCLUDE");
        return Step::next_line;
    }
    std::string name(token_text);
    next_token();
    if (token_kind != TK_EOL && token_kind != TK_EOF) error(0, "Extraneous characters after a valid source line");
    if (++includes_done > MAX_INCLUDES) fatal("Too many INCLUDEs (max. %d)", MAX_INCLUDES);
    refuse_including_outputs(name);
    open_source_file(name);
    list_line(false);
    next_token();
    return Step::next_line;
}

// EXITM ends the innermost macro expansion; IF levels opened inside it are
// dropped without a message.
Step Run::handle_exitm() {
    if (!input_top || input_top->kind != FRAME_MACRO) {
        error(1, "EXITM not allowed outside a macro");
        return Step::next_line;
    }
    if_depth = input_top->saved_if_depth;
    close_input_frame();
    return Step::complete;
}

Step Run::handle_opt() {
    if (token_kind == TK_IDENT) {
        if (equals_ignoring_case(token_text, "nol") || equals_ignoring_case(token_text, "nolist")) {
            listing_switch = LISTING_OFF_AFTER_LINE;
            next_token();
            return Step::complete;
        }
        if (equals_ignoring_case(token_text, "l") || equals_ignoring_case(token_text, "list")) {
            listing_switch = LISTING_ON;
            next_token();
            return Step::complete;
        }
    }
    error(1, "OPT syntax error");
    return Step::next_line;
}

Step Run::handle_endlocal() {
    if (local_depth == 0) {
        error(1, "ENDLOCAL without LOCAL");
        return Step::next_line;
    }
    resolve_fixups(*local_fixups, "=");
    close_local_scope();
    return Step::complete;
}

// ERROR text: the raw rest of the line is the message, line feed included.
Step Run::handle_user_error() {
    std::string text;
    if (line_cursor) {
        const char* p = line_cursor;
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
        text = p;
    }
    error(1, "%s", text.c_str());
    return Step::next_line;
}

void Run::end_pass() {
    while (input_top) close_input_frame();
    if (local_depth > 0) error(0, "LOCAL not terminated with ENDLOCAL");
    resolve_fixups(global_fixups, "");
}

}  // namespace tarvek
