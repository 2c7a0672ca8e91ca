// One assembly run: all state of the single pass, put together from each
// subsystem's state, and the operations that one file of the assembler
// calls in another. What a file uses only itself stays in that file. A
// fresh Run starts from the initial state, so tests and the fuzzer can
// assemble many sources in one process.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "assembler/conditional_state.h"
#include "assembler/statement_state.h"
#include "codegen/devices.h"
#include "codegen/fixups.h"
#include "codegen/image.h"
#include "input/macro_state.h"
#include "input/reader.h"
#include "input/source_observer.h"
#include "input/source_place.h"
#include "input/token.h"
#include "output/listing.h"
#include "pass/diagnostic.h"
#include "pass/flow.h"
#include "pass/settings.h"
#include "symbols/symbol_table.h"

#define TARVEK_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

namespace tarvek {

class FileReplacement;

// Thrown by fatal(); the driver is the only place that catches it.
struct FatalError {};

class Run : public DiagnosticState,
            public Settings,
            public ReaderState,
            public TokenState,
            public SymbolState,
            public ConditionalState,
            public MacroState,
            public ImageState,
            public FixupState,
            public ListingState,
            public StatementState {
public:
    Run() = default;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // pass/diagnostics.cpp
    void warning(const char* format, ...) TARVEK_PRINTF(2, 3);
    // An error after which the line goes on.
    void error(const char* format, ...) TARVEK_PRINTF(2, 3);
    // The earlier error(skip_line, format, ...): a call still written that
    // way would pass its 0 as the format.
    void error(int, const char*, ...) = delete;
    [[noreturn]] void fatal(const char* format, ...) TARVEK_PRINTF(2, 3);
    // An error that abandons the line.
    Flow abandon(const char* format, ...) TARVEK_PRINTF(2, 3);
    void verror(bool abandon_line, const char* format, va_list args) TARVEK_PRINTF(3, 0);

    // While one lives, the messages' place (`origin`: the line they belong
    // to instead of the line being read) or their related place
    // (`related`: the other line they refer to, Diagnostic::related_file
    // and related_line) is `place`, when known.
    template <const SourcePlace* DiagnosticState::*which>
    class PlaceScope {
    public:
        PlaceScope(Run& run, const SourcePlace& place) : run_(run), saved_(run.*which), place_(place) {
            run.*which = &place_;
        }
        ~PlaceScope() { run_.*which = saved_; }
        PlaceScope(const PlaceScope&) = delete;
        PlaceScope& operator=(const PlaceScope&) = delete;

    private:
        Run& run_;
        const SourcePlace* saved_;
        SourcePlace place_;
    };
    using OriginScope = PlaceScope<&DiagnosticState::message_origin>;
    using RelatedScope = PlaceScope<&DiagnosticState::message_related>;

    // Messages raised while this lives are about the line's label, which
    // is no longer the current token (their columns are the label's).
    class LabelScope {
    public:
        explicit LabelScope(Run& run) : run_(run) {
            run.message_column = run.label_column;
            run.message_end_column =
                run.label_column + static_cast<std::int32_t>(run.label_name.size()) + (run.label_is_local ? 1 : 0);
        }
        ~LabelScope() { run_.message_column = -1; }
        LabelScope(const LabelScope&) = delete;
        LabelScope& operator=(const LabelScope&) = delete;

    private:
        Run& run_;
    };

    // assembler/statement_syntax.cpp: the rules every statement parser shares.
    bool at_statement_end() const { return token_kind == TK_EOL || token_kind == TK_EOF; }
    void report_extraneous_characters();
    void check_statement_end();
    Flow finish_line(bool report_extraneous);
    bool skip_label_field();
    bool apply_opt_word();
    Flow check_local_name(bool local);
    void report_multiply_defined(std::string_view name, bool local, bool abandon_line = false);
    void require_device();

    // input/reader.cpp
    void next_char() {
        if (line_cursor && *line_cursor)
            current_char = static_cast<unsigned char>(*line_cursor++);
        else
            fetch_line();
    }
    void skip_rest_of_line() {
        line_cursor = nullptr;
        current_char = ' ';
    }
    void fetch_line();
    void open_source_file(const std::string& name);
    void open_include_file(const std::string& name);
    void push_macro_frame(std::unique_ptr<InputFrame> frame);
    bool enter_found_file(const std::string& path);
    void enter_built_in_file(std::string_view name, std::string_view text);  // `text`: a constant of the program
    bool read_whole_line(std::string& line);
    void close_input_frame();
    SourcePlace current_place() const;

    // input/tokenizer.cpp
    void next_token();

    // input/source_observer.cpp: what the observer, when there is one, is
    // told. A definition names the line's label; a use, the current token.
    void note_definition(const Symbol& symbol, bool local, DefinitionKind kind) {
        if (observer) tell_definition(symbol, local, kind);
    }
    // A use also marks the symbol as used.
    void note_use(Symbol& symbol, bool local) {
        symbol.used = true;
        if (observer) tell_use(symbol, local, token_column, token_length);
    }
    void note_block(BlockKind kind, bool opened) {
        if (observer) tell_block(kind, opened);
    }
    void tell_definition(const Symbol& symbol, bool local, DefinitionKind kind);
    void tell_use(const Symbol& symbol, bool local, std::int32_t column, std::size_t length);
    void tell_block(BlockKind kind, bool opened);
    // Where the name of INCLUDE "name" is in the line being read; file -1
    // in a macro expansion.
    NameSpan include_name_span(const std::string& name) const;

    // input/macros.cpp
    void record_macro(const std::string& name);
    void call_macro(const Symbol* macro);
    void build_macro_line(const InputFrame& frame);

    // symbols/symbol_table.cpp
    Symbol* find_symbol(std::string_view name, bool local);
    Symbol* add_symbol(std::string_view name, bool local);
    // The rule of the soft keywords (PAGESEL, BANKSEL, HIGH, LOW,
    // __DEVICE): `word`, spelled as one, is the keyword only while no
    // symbol or macro of that spelling is defined.
    bool is_soft_keyword(std::string_view word);
    void open_local_scope();
    void close_local_scope();

    // assembler/expression.cpp
    Flow eval_expression(std::int32_t& value);
    // An 8-bit literal's expression, which may also be high(name) or
    // low(name) alone with `name` not yet defined: then `forward` names the
    // symbol and the fixup kind, `value` is 0, and the token after the ")"
    // is current.
    Flow eval_literal(std::int32_t& value, ForwardByte& forward);
    // HIGH or LOW when the current token is the function high or low: the
    // name in any letter case, no symbol or macro of that spelling
    // defined, and "(" after it.
    ByteSelector byte_selector();

    // codegen/image.cpp
    std::int32_t current_location() const;
    bool take_pending_org(OrgMode mode);
    // Place a program word or an EEPROM byte at the current address and
    // annotate the line for the listing. The address it went to; none when
    // it was not placed (an ORG mode conflict, or no ORG value).
    std::optional<std::int32_t> emit_code_word(std::uint32_t word);
    std::optional<std::int32_t> emit_eeprom_byte(std::int32_t value);
    void reserve_registers(std::int32_t count);

    // codegen/fixups.cpp
    void record_fixup(bool local, Symbol* symbol, FixupKind kind, int bit = 0, bool quiet = false);
    void resolve_fixups(FixupList& list, const char* prefix);
    // The word just placed at `address` on the current line waits for
    // `value`, computed at the end of the pass by resolve_deferred_words.
    void defer_word(std::int32_t address, std::function<std::optional<std::uint32_t>()> value);
    void resolve_deferred_words();

    // assembler/operands.cpp
    Flow encode_instruction(TokenKind mnemonic);
    // PAGESEL (`page`) or BANKSEL: the BCF and BSF words that select the
    // page of a label or the bank of a register. Entry: the token after
    // the word.
    Flow encode_selection(bool page);
    // PAGE or BANK when the current token is the statement word pagesel or
    // banksel (any letter case) and no symbol or macro of that spelling is
    // defined; NONE otherwise.
    Selection selection_word();
    // The enhanced core's mnemonic (TK_INSN_ADDFSR...) when the current
    // token is a name that spells one (any letter case), the device has
    // that core and no symbol or macro of that spelling is defined;
    // TK_IDENT otherwise.
    TokenKind enhanced_mnemonic();

    // assembler/config_statement.cpp
    Flow parse_config();
    Flow parse_named_config();

    // assembler/statements.cpp
    void define_device_symbol();
    // Whether `name` is the word __DEVICE, which stands for the selected
    // device (true in defined() once one is selected, its name in ERROR
    // text) while no symbol of that spelling is defined.
    bool is_device_word(std::string_view name);
    void assemble_file(const std::string& name);

    // assembler/conditionals.cpp
    Flow handle_if();
    Flow handle_else();
    Flow handle_endif();
    SourcePlace innermost_if_place() const;

    // assembler/directives.cpp
    Flow handle_org();
    Flow handle_ds();
    Flow handle_edata();
    Flow handle_config();
    Flow handle_picid();
    Flow handle_device();

    // checks/bank_page_checks.cpp: after a pass without errors, follows
    // the program from its entries and warns where the bank or page bits
    // are proven wrong (and, at -w2, where a computed jump runs with page
    // bits not known).
    void check_banks_and_pages();
    // checks/config_check.cpp: after a pass without errors, warns when a
    // flash part gets no configuration word and will run with the erased one.
    void check_config_set();

    // output/listing.cpp
    void list_line(bool skipped);
    void list_symbols(std::FILE* stream);
    void open_listing();
    bool close_listing();
    void finish_listing();
    void rewrite_forward_words();
    bool insert_check_warnings();

    // output/overwrite_checks.cpp
    void refuse_overwriting_inputs();
    void refuse_including_outputs(const std::string& name);

    // output/hex_writer.cpp
    void write_hex_file(const std::string& path, HexFormat format);
    void stage_hex_file(const std::string& path, HexFormat format, FileReplacement& file);
    void commit_output(FileReplacement& file, const std::string& path);

    // output/debug_file.cpp
    void stage_debug_file(const std::string& path, const std::string& date, FileReplacement& file);
};

}  // namespace tarvek
