// The single pass: statement by statement, the label field, the dispatch of
// the statement word, and the end of each line and of the pass.
#include <cstring>

#include "assembler/instruction_words.h"
#include "input/char_classes.h"
#include "input/text.h"
#include "pass/run.h"

namespace tarvek {

namespace {

// Whether the raw line from current_char on is the word MACRO, in any case,
// not followed by a name character.
bool begins_macro_word(const Run& run) {
    if (run.current_char != 'm' && run.current_char != 'M') return false;
    const char* rest = run.line_cursor;
    for (const char* expected = "acro"; *expected; expected++, rest++)
        if (!rest || to_lower_ascii(*rest) != *expected) return false;  // stops at the line's NUL
    return !is_name_char(static_cast<unsigned char>(*rest));
}

// Defines the label of the line at the current location.
void define_label(Run& run) {
    std::int32_t location = run.current_location();
    if (location < 0) {
        run.error("ORG value not set");
        return;
    }
    Symbol* symbol = run.label_symbol;
    if (symbol && symbol->kind != SK_UNDEFINED) run.report_multiply_defined(run.label_name, run.label_is_local);
    if (!symbol) symbol = run.add_symbol(run.label_name, run.label_is_local);
    symbol->kind = SK_CONSTANT;
    symbol->value = location;
    run.label_symbol = symbol;
    run.note_definition(*symbol, run.label_is_local, DefinitionKind::label);
    if (run.debug_requested && !run.label_is_local) {
        LabelMemory memory = run.org_mode == ORG_CODE    ? LabelMemory::code
                             : run.org_mode == ORG_REG   ? LabelMemory::registers
                             : run.org_mode == ORG_EDATA ? LabelMemory::eeprom
                                                         : LabelMemory::pending;
        run.label_memories.emplace_back(symbol, memory);
    }
    run.annotate_address(location);
}

// name EQU expression / name SET expression. Entry: the keyword.
Flow define_by_equ_or_set(Run& run, TokenKind keyword) {
    Symbol* symbol = run.label_symbol;
    SymbolKind kind = keyword == TK_KW_EQU ? SK_CONSTANT : SK_VARIABLE;
    bool conflict = symbol && (keyword == TK_KW_EQU ? symbol->kind != SK_UNDEFINED : symbol->kind != SK_VARIABLE);
    if (conflict) run.report_multiply_defined(run.label_name, run.label_is_local);
    if (!symbol) {
        symbol = run.add_symbol(run.label_name, run.label_is_local);
        symbol->value = 0;
    }
    run.label_symbol = symbol;
    run.next_token();
    symbol->kind = kind;
    std::int32_t value = 0;
    Flow flow = run.eval_expression(value);
    symbol->value = value;  // also what a failed expression had computed
    run.note_definition(*symbol, run.label_is_local, keyword == TK_KW_EQU ? DefinitionKind::equ : DefinitionKind::set);
    if (flow != Flow::go_on) return flow;
    run.annotate_value(value);
    return Flow::go_on;
}

// INCLUDE "file". The included file's first line follows at once; the
// rest of the INCLUDE line is never read.
Flow handle_include(Run& run) {
    if (run.token_kind != TK_STRING) return run.abandon("Missing file name after INCLUDE");
    std::string name(run.token_text);
    NameSpan span;
    if (run.observer) span = run.include_name_span(name);
    run.next_token();
    run.check_statement_end();
    if (++run.includes_done > run.limits.max_includes)
        run.fatal("Too many INCLUDEs (max. %d)", run.limits.max_includes);
    int depth = run.file_depth;
    run.open_include_file(name);
    if (run.observer && span.file >= 0) {
        bool opened = run.file_depth > depth;
        run.observer->included(span, opened ? run.input_top->name : std::string());
    }
    run.list_line(false);
    run.next_token();
    return Flow::next_line;
}

// EXITM ends the innermost macro expansion; IF levels opened inside it are
// dropped without a message.
Flow handle_exitm(Run& run) {
    if (!run.input_top || run.input_top->kind != FRAME_MACRO) return run.abandon("EXITM not allowed outside a macro");
    run.if_depth = run.input_top->saved_if_depth;
    run.close_input_frame();
    return Flow::go_on;
}

Flow handle_opt(Run& run) {
    if (!run.apply_opt_word()) return run.abandon("OPT syntax error");
    run.next_token();
    return Flow::go_on;
}

Flow handle_endlocal(Run& run) {
    if (run.local_depth == 0) return run.abandon("ENDLOCAL without LOCAL");
    run.note_block(BlockKind::local, false);
    run.resolve_fixups(*run.local_fixups, "=");
    run.close_local_scope();
    return Flow::go_on;
}

// Letters, digits and "_": a "." after the word ends a sentence of the text.
bool part_of_word(char c) {
    auto byte = static_cast<unsigned char>(c);
    return is_letter(byte) || is_digit(byte) || c == '_';
}

// The word __DEVICE in an ERROR text, standing alone, is the selected
// device's name.
std::string with_device_name(Run& run, std::string text) {
    constexpr std::string_view word = DEVICE_WORD;
    if (!run.current_device || !run.is_device_word(word)) return text;
    const std::string name = display_name(*run.current_device);
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at)) {
        std::size_t end = at + word.size();
        if ((at > 0 && part_of_word(text[at - 1])) || (end < text.size() && part_of_word(text[end]))) {
            at = end;
            continue;
        }
        text.replace(at, word.size(), name);
        at += name.size();
    }
    return text;
}

// ERROR text: the raw rest of the line is the message, line feed included.
Flow handle_user_error(Run& run) {
    std::string text;
    if (run.line_cursor) {
        const char* p = run.line_cursor;
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
        text = with_device_name(run, p);
    }
    return run.abandon("%s", text.c_str());
}

// Whether the current token, after the word pagesel or banksel at the
// start of a statement, makes the word a statement: a token that may begin
// its operand and that after a label would be an error (no macro name,
// mnemonic or directive, no end of line, no colon).
bool selection_follows(Run& run) {
    TokenKind kind = run.token_kind;
    if (kind == TK_EOL || kind == TK_EOF || kind == TK_COLON || kind == TK_INVALID) return false;
    if (kind == TK_IDENT) {
        const Symbol* symbol = run.find_symbol(run.token_view(), false);
        return !(symbol && symbol->kind == SK_MACRO);
    }
    return kind < TK_KW_INCLUDE || (kind >= TK_KW_DEFINED && kind <= TK_KW_CHRVAL);
}

// Whether the raw line after the current token holds nothing but blanks
// and a comment.
bool rest_of_line_empty(const Run& run) {
    if (!run.line_cursor) return true;
    int c = run.current_char;
    const char* p = run.line_cursor;
    while (is_blank(c) && *p) c = static_cast<unsigned char>(*p++);
    return c == '\n' || c == ';' || (is_blank(c) && !*p);
}

// Whether the current token, after a word at the start of a statement,
// makes the line an error when the word is taken as a label: a token that
// begins no statement (no mnemonic, directive, macro name, PAGESEL or
// BANKSEL, no end of line, no colon).
bool begins_no_statement(Run& run) {
    TokenKind kind = run.token_kind;
    if (kind == TK_EOL || kind == TK_EOF || kind == TK_COLON || is_mnemonic(kind)) return false;
    if (kind >= TK_KW_INCLUDE && kind <= TK_KW_ERROR) return kind >= TK_KW_DEFINED && kind <= TK_KW_CHRVAL;
    if (kind == TK_IDENT) {
        const Symbol* symbol = run.find_symbol(run.token_view(), false);
        if (symbol && symbol->kind == SK_MACRO) return false;
        if (run.selection_word() != Selection::none || run.enhanced_mnemonic() != TK_IDENT) return false;
    }
    return true;
}

// A word that begins a statement and is neither a symbol nor a macro, with
// the current token after it. Indented, a pseudo-instruction of other
// assemblers (one that takes operands only on a line that has them, where
// the word as a label would be an error) abandons the line, naming what to
// write.
// A word alone on an indented line, one edit from a statement word, is a
// label and waits for the end of the pass: unless something refers to it,
// it is a misspelt instruction (true: the label is defined and recorded).
bool instruction_word(Run& run, Flow& flow) {
    if (run.at_line_start) return false;  // a word in the first column is a label
    const PseudoInstruction* pseudo = find_pseudo_instruction(run.label_name);
    bool lone = run.at_statement_end();
    if (pseudo && (lone ? !pseudo->takes_operands : begins_no_statement(run))) {
        if (!lone) run.require_device();  // as for the instruction the line would be
        Run::LabelScope label(run);
        flow = run.abandon("Unknown instruction '%s' (write %s)", run.label_name.c_str(), pseudo->replacement);
        return true;
    }
    if (!lone || run.current_location() < 0) return false;
    std::string near = near_instruction_words(run.label_name);
    if (near.empty()) return false;
    define_label(run);
    run.lone_words.push_back(LoneWord{run.label_symbol, run.current_place(), run.line_buffer, run.label_column, near});
    flow = Flow::go_on;
    return true;
}

// The end of the pass decides each lone word near a statement word: a
// label others refer to keeps the warning of an indented label, any other
// is a misspelt instruction. Both are reported at the word's own line.
void report_lone_words(Run& run) {
    struct ContextScope {
        Run& run;
        ~ContextScope() {
            run.message_line_text = nullptr;
            run.message_column = -1;
        }
    } context{run};
    for (const LoneWord& word : run.lone_words) {
        Run::OriginScope origin(run, word.place);
        run.message_line_text = word.line.c_str();
        run.message_column = -1;
        if (!word.place.macro) {  // columns only in a file's own line
            run.message_column = word.column;
            run.message_end_column = word.column + static_cast<std::int32_t>(std::strlen(word.symbol->name()));
        }
        if (word.symbol->used)
            run.warning("Label not in the beginning of a line");
        else
            run.error("Unknown instruction '%s' (did you mean %s?)", word.symbol->name(), word.suggestion.c_str());
    }
    run.lone_words.clear();
}

Flow handle_instruction(Run& run, TokenKind mnemonic) {
    run.require_device();
    return run.encode_instruction(mnemonic);
}

// Entry: the first token of the statement field.
Flow dispatch_statement_word(Run& run) {
    switch (run.token_kind) {
        case TK_EOL:
            run.list_line(false);
            run.next_token();
            return Flow::next_line;
        case TK_EOF: run.list_line(false); return Flow::end_of_pass;
        case TK_KW_END: return Flow::end_of_pass;
        case TK_KW_ERROR: return handle_user_error(run);
        case TK_IDENT: {
            Symbol* symbol = run.find_symbol(run.token_view(), false);
            if (symbol && symbol->kind == SK_MACRO) {
                run.call_macro(symbol);
                return Flow::next_line;
            }
            if (Selection selection = run.selection_word(); selection != Selection::none) {
                run.next_token();
                return run.encode_selection(selection == Selection::page);
            }
            if (TokenKind mnemonic = run.enhanced_mnemonic(); mnemonic != TK_IDENT) {
                run.next_token();
                return handle_instruction(run, mnemonic);
            }
            // After a label a name that is no macro is an error; a
            // pseudo-instruction's name says what to write instead.
            const PseudoInstruction* pseudo = symbol ? nullptr : find_pseudo_instruction(run.token_view());
            if (pseudo && (!pseudo->takes_operands || !rest_of_line_empty(run))) {
                run.require_device();
                return run.abandon("Unknown instruction '%s' (write %s)", run.token_text, pseudo->replacement);
            }
            break;
        }
        default: break;
    }

    TokenKind word = run.token_kind;
    run.next_token();
    switch (word) {
        case TK_KW_INCLUDE: return handle_include(run);
        case TK_KW_MACRO: return run.abandon("MACRO without a macro name");
        case TK_KW_ENDM: return run.abandon("ENDM not allowed outside a macro");
        case TK_KW_EXITM: return handle_exitm(run);
        case TK_KW_IF: return run.handle_if();
        case TK_KW_ELSE: return run.handle_else();
        case TK_KW_ENDIF: return run.handle_endif();
        case TK_KW_EQU:
        case TK_KW_SET: return run.abandon("%s", run.label_symbol ? "SET/EQU syntax error" : "SET/EQU without a label");
        case TK_KW_ORG: return run.handle_org();
        case TK_KW_DS: return run.handle_ds();
        case TK_KW_EDATA: return run.handle_edata();
        case TK_KW_CONFIG: return run.handle_config();
        case TK_KW_PICID: return run.handle_picid();
        case TK_KW_DEVICE: return run.handle_device();
        case TK_KW_OPT: return handle_opt(run);
        case TK_KW_LOCAL:
            run.open_local_scope();
            run.note_block(BlockKind::local, true);
            return Flow::go_on;
        case TK_KW_ENDLOCAL: return handle_endlocal(run);
        default: return handle_instruction(run, word);
    }
}

// Entry: the first token of a statement.
Flow assemble_statement(Run& run) {
    if (run.token_kind == TK_EOF) return Flow::end_of_pass;
    run.label_symbol = nullptr;

    if (run.token_kind == TK_IDENT || run.token_kind == TK_LOCAL_IDENT) {
        run.label_is_local = run.token_kind == TK_LOCAL_IDENT;
        if (Flow flow = run.check_local_name(run.label_is_local); flow != Flow::go_on) return flow;
        run.at_line_start = run.token_column == 0;
        run.label_column = run.token_column;
        run.label_name = run.token_view();
        Symbol* symbol = run.find_symbol(run.label_name, run.label_is_local);

        if (symbol && symbol->kind == SK_MACRO) {
            // A macro call, unless the word MACRO follows: a second definition.
            while (is_blank(run.current_char)) run.next_char();
            if (begins_macro_word(run)) return run.abandon("Multiple definition of macro '%s'", run.label_name.c_str());
            run.call_macro(symbol);
            return Flow::next_line;
        }
        run.label_symbol = symbol;
        // pagesel and banksel are statement words only where a label
        // before them would make the line an error.
        Selection selection = run.selection_word();
        // The enhanced core's own mnemonics likewise, also alone on a line
        // (BRW, CALLW, RESET): only a colon, MACRO, EQU or SET after the
        // word makes it a name.
        TokenKind mnemonic = run.enhanced_mnemonic();
        run.next_token();
        if (selection != Selection::none && selection_follows(run)) {
            run.label_symbol = nullptr;
            return run.encode_selection(selection == Selection::page);
        }
        if (mnemonic != TK_IDENT && run.token_kind != TK_COLON && run.token_kind != TK_KW_MACRO &&
            run.token_kind != TK_KW_EQU && run.token_kind != TK_KW_SET) {
            run.label_symbol = nullptr;
            return handle_instruction(run, mnemonic);
        }
        switch (run.token_kind) {
            case TK_KW_MACRO:
                run.next_token();
                if (symbol) {
                    run.report_multiply_defined(run.label_name, run.label_is_local, true);
                    return Flow::abandoned;
                }
                run.record_macro(run.label_name);
                return Flow::go_on;
            case TK_KW_EQU:
            case TK_KW_SET: return define_by_equ_or_set(run, run.token_kind);
            case TK_COLON:
                run.next_token();
                define_label(run);
                break;
            default:
                if (!symbol && !run.label_is_local) {
                    Flow flow;
                    if (instruction_word(run, flow)) {
                        if (flow != Flow::go_on) return flow;
                        break;
                    }
                }
                if (!run.at_line_start) {
                    Run::LabelScope label(run);
                    run.warning("Label not in the beginning of a line");
                }
                define_label(run);
                break;
        }
    }
    return dispatch_statement_word(run);
}

void end_pass(Run& run) {
    SourcePlace end = run.current_place();
    while (run.input_top) run.close_input_frame();
    report_lone_words(run);
    if (run.local_depth > 0) {
        Run::OriginScope origin(run, run.local_scope->opened_at);
        Run::RelatedScope related(run, end);
        run.error("LOCAL not terminated with ENDLOCAL");
    }
    run.resolve_fixups(run.global_fixups, "");
}

}  // namespace

bool Run::is_device_word(std::string_view name) { return name == DEVICE_WORD && is_soft_keyword(name); }

void Run::define_device_symbol() {
    Symbol* symbol = add_symbol(std::string("__") + current_device->name, false);
    symbol->kind = SK_CONSTANT;
    symbol->value = 1;
}

void Run::assemble_file(const std::string& name) {
    if (current_device) define_device_symbol();
    for (const Definition& definition : definitions) {  // -D, as if defined by EQU above the first line
        Symbol* symbol = add_symbol(definition.name, false);
        symbol->kind = SK_CONSTANT;
        symbol->value = definition.value;
    }
    open_source_file(name);
    next_token();
    for (;;) {
        Flow flow = assemble_statement(*this);
        // A complete statement is listed, and its line must end there.
        if (flow == Flow::go_on) {
            list_line(false);
            flow = finish_line(true);
        }
        if (flow == Flow::end_of_pass) break;
    }
    end_pass(*this);
}

}  // namespace tarvek
