// One assembly run: all state of the single pass, and the operations of
// every subsystem on it. A fresh Run starts from the initial state, so tests
// and the fuzzer can assemble many sources in one process.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "codegen/devices.h"
#include "codegen/fixups.h"
#include "codegen/image.h"
#include "driver/diagnostic.h"
#include "driver/settings.h"
#include "input/reader.h"
#include "input/source_place.h"
#include "input/token.h"
#include "output/listing.h"
#include "symbols/symbol_table.h"

#define TARVEK_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

namespace tarvek {

struct CoreInfo;
struct Instruction;
class FileReplacement;

// Thrown by fatal(); the driver is the only place that catches it.
struct FatalError {};

struct DiagnosticState {
    std::FILE* err_stream = stderr;    // where messages and the summary go
    DiagnosticSink* sink = nullptr;    // receives the messages instead, when set
    int error_count = 0;
    int warning_count = 0;
    // The place messages belong to while a caller reports for an earlier
    // line (see OriginScope); null: the line being read.
    const SourcePlace* message_origin = nullptr;
    SourcePlace last_error_place;
};
constexpr int MAX_ERRORS = 20;

struct TokenState {
    TokenKind token_kind = TK_EOL;
    // Identifiers, strings and numbers hold at most MAX_TOKEN_LENGTH characters;
    // a quoted number's closing quote and the final NUL may follow, hence the room.
    char token_text[MAX_TOKEN_LENGTH + 5] = {};
    std::size_t token_length = 0;  // characters in token_text (strings may hold NULs)
    std::uint32_t token_value = 0;
    std::int32_t token_column = 0;

    std::string_view token_view() const { return {token_text, token_length}; }
};

struct ConditionalState {
    std::int32_t if_depth = 0;  // IF levels whose assembled branch is running
    int cond_skipping = 0;      // above 0 while a false branch is skipped
    std::vector<SourcePlace> if_places;  // the IF that opened each running level, by depth - 1
};

struct ExpressionState {
    bool expr_error = false;
    std::string string_arg;
    int expression_depth = 0;  // evaluations running, one per "(", "[" or chrval nested
};

struct MacroLine {
    MacroLine* link = nullptr;
    std::string text;  // the line as read, label, comment and line feed included
};

struct MacroState {
    std::int32_t macro_call_counter = 1;
    std::deque<MacroLine> macro_lines;     // every stored body line of the run
    std::vector<MacroLine*> macro_bodies;  // first line of each macro, by the macro symbol's value
};

// The label field of the statement being assembled.
struct StatementState {
    std::string label_name;
    bool label_is_local = false;
    Symbol* label_symbol = nullptr;
    bool at_line_start = false;
};

// How a statement handler ended.
enum class Step {
    complete,     // operands consumed: list the line, then it must end here
    next_line,    // the line is done (abandoned or finished by the handler);
                  // the current token starts the next statement
    end_of_pass,  // END or the end of the input
};

// What the fuse parser left behind.
enum class ConfigResult { complete, abandoned };

class Run : public DiagnosticState, public Settings, public ReaderState, public TokenState,
            public SymbolState, public ConditionalState, public ExpressionState, public MacroState,
            public ImageState, public FixupState, public ListingState, public StatementState {
public:
    Run() = default;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run();

    // driver/diagnostics.cpp
    void warning(const char* format, ...) TARVEK_PRINTF(2, 3);
    void error(int skip_line, const char* format, ...) TARVEK_PRINTF(3, 4);
    void verror(int skip_line, const char* format, va_list args) TARVEK_PRINTF(3, 0);
    void report(Severity severity, const char* format, va_list args) TARVEK_PRINTF(3, 0);
    [[noreturn]] void fatal(const char* format, ...) TARVEK_PRINTF(2, 3);
    void fill_place(const SourcePlace& place, std::string& file, std::int32_t& line, std::string& macro,
                    std::int32_t& macro_line) const;

    // Messages raised while this lives belong to `place` (when known)
    // instead of the line being read.
    class OriginScope {
    public:
        OriginScope(Run& run, const SourcePlace& place) : run_(run), saved_(run.message_origin), place_(place) {
            run.message_origin = &place_;
        }
        ~OriginScope() { run_.message_origin = saved_; }
        OriginScope(const OriginScope&) = delete;
        OriginScope& operator=(const OriginScope&) = delete;

    private:
        Run& run_;
        const SourcePlace* saved_;
        SourcePlace place_;
    };

    // input/reader.cpp
    void next_char() {
        if (line_cursor && *line_cursor) current_char = static_cast<unsigned char>(*line_cursor++);
        else fetch_line();
    }
    void fetch_line();
    void skip_rest_of_line() {
        line_cursor = nullptr;
        current_char = ' ';
    }
    void open_source_file(const std::string& name);
    void close_input_frame();
    std::int32_t intern_file_name(const std::string& name);
    SourcePlace current_place() const;

    // input/tokenizer.cpp
    void next_token();

    // input/macros.cpp
    void record_macro(const std::string& name);
    void call_macro(const Symbol* macro);
    void build_macro_line(const InputFrame& frame);

    // symbols/ (the table operations; see symbol_table.h for the tables)
    Symbol* find_symbol(std::string_view name, bool local);
    Symbol* add_symbol(std::string_view name, bool local);
    void open_local_scope();
    void close_local_scope();

    // symbols/expression.cpp
    std::int32_t eval_expression();

    // codegen/devices (selection)
    void select_device(const DeviceInfo* device) { current_device = device; }
    void define_device_symbol();

    // codegen/image.cpp
    std::int32_t current_location() const;
    bool claim_org_mode(OrgMode mode);
    bool take_pending_org(OrgMode mode);
    void emit_code_word(std::uint32_t word);
    void emit_eeprom_byte(std::int32_t value);
    void reserve_registers(std::int32_t count);

    // codegen/fixups.cpp
    void record_fixup(bool local, Symbol* symbol, FixupKind kind);
    int literal_operand(std::uint16_t base);
    void resolve_fixups(Fixup*& list, const char* prefix);

    // codegen/encoder.cpp
    int encode_14bit(TokenKind mnemonic);
    int encode_12bit(TokenKind mnemonic);

    // codegen/config_fuses.cpp
    ConfigResult parse_config();

    // assembler/statements.cpp
    void assemble_file(const std::string& name);

    // output/listing.cpp
    void list_line(bool skipped);
    void list_symbols(std::FILE* stream);
    void finish_listing();

    // output/overwrite_checks.cpp
    void refuse_overwriting_inputs();
    void refuse_including_outputs(const std::string& name);

    // output/hex_writer.cpp
    void write_hex_file(const std::string& path, HexFormat format);
    void stage_hex_file(const std::string& path, HexFormat format, FileReplacement& file);
    void commit_output(FileReplacement& file, const std::string& path);

private:
    // assembler/statements.cpp
    Step assemble_statement();
    bool begins_macro_word() const;
    Step define_by_equ_or_set(TokenKind keyword);
    void define_label();
    Step dispatch_statement_word();
    Step finish_line(bool report_extraneous);
    Step end_statement();
    Step handle_include();
    Step handle_exitm();
    Step handle_opt();
    Step handle_endlocal();
    Step handle_user_error();
    Step handle_instruction(TokenKind mnemonic);
    void end_pass();

    // assembler/conditionals.cpp
    void open_if_level(const SourcePlace& opened_at);
    SourcePlace innermost_if_place() const;
    Step handle_if();
    Step handle_else();
    Step handle_endif();
    Step skip_conditional(bool started_by_else);

    // assembler/directives.cpp
    Step handle_org();
    Step handle_ds();
    Step handle_edata();
    Step handle_config();
    Step handle_picid();
    Step handle_device();
    void require_device();
    bool org_mode_keyword(OrgMode& mode) const;

    // symbols/expression.cpp
    std::int32_t eval_additive();
    std::int32_t eval_term();
    std::int32_t eval_operand();
    std::int32_t eval_primary();
    std::int32_t eval_symbol();
    std::int32_t eval_defined();
    std::int32_t eval_streq();
    std::int32_t eval_isstr();
    std::int32_t eval_chrval();
    std::int32_t expression_failure(const char* format, ...) TARVEK_PRINTF(2, 3);
    bool expect(TokenKind kind, const char* message);
    bool open_string_argument();

    // codegen/encoder.cpp
    enum class Forward { none, recorded, failed };
    Forward forward_reference(FixupKind kind);
    int encode(const CoreInfo& core, TokenKind mnemonic);
    bool eval_operand_checked(std::int32_t& value);
    bool register_operand(const CoreInfo& core, std::int32_t& f);
    int encode_address(const Instruction& insn);

    // input/tokenizer.cpp
    void scan_identifier(std::size_t start);
    void scan_number();
    void scan_dollar_number();
    void scan_quoted_number();
    void scan_string();
    void scan_character_constant();
    void token_error(const char* message);

    // input/macros.cpp
    bool next_argument_char();
};

}  // namespace tarvek
