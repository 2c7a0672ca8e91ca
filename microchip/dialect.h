// The front end of Microchip's assembler dialect: its tokens, expressions,
// statements and directives, on the shared core of the run (reader frames,
// symbols, instruction tables, image, diagnostics, listing).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "input/source_observer.h"
#include "input/source_place.h"
#include "input/token.h"

namespace tarvek {

class Run;
struct Symbol;

namespace microchip {

// microchip/lexer.cpp
enum class Tok { ident, number, string, op };

struct Token {
    Tok kind = Tok::op;
    std::string text;         // the name, the operator, the string's characters
    std::int64_t value = 0;   // a number's value
    std::int32_t column = 0;  // where it starts in the line
    bool code_label = false;  // a number frozen from a label of program memory
};

using Tokens = std::vector<Token>;

// The tokens of one line up to its comment. A malformed number or string
// is reported and the line's tokens end before it; `ok` says so.
Tokens tokenize(Run& run, std::string_view line, int radix, bool& ok);
// The text of a line without its comment (a ';' outside quotes).
std::string_view without_comment(std::string_view line);
std::string upper(std::string_view text);
// A number token of `value`, for expressions built from others.
Token number(std::int64_t value);
bool is_name_start(char c);
bool is_name_char(char c);

// microchip/expression.cpp
// An expression's value, or the first name it uses that is not defined yet.
struct Value {
    std::int64_t value = 0;
    bool known = true;
    std::string missing;
    bool code_label = false;  // the value is a label of program memory, alone or in brackets
};

// Evaluates tokens[begin, end) as one expression with the C operators.
// `here` is the value of $. A syntax error is reported and gives none.
std::optional<Value> evaluate(Run& run, const Tokens& tokens, std::size_t begin, std::size_t end, std::int64_t here);
// The tokens with every defined name and $ replaced by its value now, so
// that the expression can be evaluated again at the end of the pass.
Tokens freeze(Run& run, const Tokens& tokens, std::size_t begin, std::size_t end, std::int64_t here);

// The operands of a statement: the token ranges between top-level commas.
struct Range {
    std::size_t begin, end;
    bool empty() const { return begin == end; }
};
std::vector<Range> split_operands(const Tokens& tokens, std::size_t begin, std::size_t end);

// Replaces whole names outside strings, character constants and the
// comment: `replace` is given the name and where the text after it starts,
// and gives the replacement and where the text goes on, or nothing.
struct Replacement {
    std::string text;
    std::size_t end;
};
using NameReplacer = std::function<std::optional<Replacement>(const std::string& name, std::size_t end)>;
std::string replace_names_with(const std::string& text, const NameReplacer& replace, bool& changed);
// Replaces each whole name for which `lookup` gives a text, outside
// strings, character constants and the comment; `changed` when one was.
std::string replace_names(const std::string& text, const std::function<const std::string*(const std::string&)>& lookup,
                          bool& changed);

// One source of lines: a file frame of the reader, or lines a macro call
// or a WHILE loop replays.
struct LineSource {
    enum Kind { file, macro, loop } kind = file;
    std::vector<std::string> lines;
    std::size_t next = 0;
    std::size_t cond_depth = 0;  // IF nesting when it began
    // loop: the condition and the iterations so far.
    Tokens condition;
    std::int32_t iterations = 0;
    SourcePlace place;  // where the loop or the call is written
};

// #define NAME text, or NAME(a, b) text with parameters.
struct Define {
    bool with_parameters = false;
    std::vector<std::string> parameters;
    std::string text;
};

struct MacroDefinition {
    std::vector<std::string> parameters;
    std::vector<std::string> body;
    SourcePlace place;
};

struct Conditional {
    bool taking;     // this branch is assembled
    bool was_taken;  // some branch of this IF has been
    bool outer;      // the IF itself stands in assembled code
    SourcePlace place;
    std::string text;  // the IF line, for a message at the end of the pass
};

// The state of one run in the dialect, and its statement loop.
class Dialect {
public:
    Dialect(Run& run, int default_radix) : run_(run), radix_(default_radix) {}
    void assemble(const std::string& name);

    // microchip/lines.cpp
    // The next line of the innermost source (a whole line, however long,
    // without its line feed); false at the end of the input.
    bool next_line(std::string& line);
    bool include_file(const std::string& written);
    // Shows `line` as the context of messages and in the listing.
    void show_line(const std::string& line);

    // microchip/statements.cpp
    void statement(const std::string& line);
    // The line with each #define's text in place of its name; empty when a
    // call of one with parameters is wrong (reported).
    // ... and with each #v(expression) replaced by its value's digits.
    std::string substitute_defines(const std::string& line);
    std::string replace_defines(const std::string& line);
    std::string expand_values(const std::string& text);
    // `column`: where the name stands in a line of the file itself, for
    // the observer; -1 when it does not (a replayed or substituted line).
    Symbol* define(const std::string& name, std::int64_t value, bool variable, std::int32_t column = -1,
                   DefinitionKind kind = DefinitionKind::equ);
    // `name op expression` of SET's forms: =, += ... ^=, and name++, name--.
    void assign(const std::string& name, const std::string& op, const Tokens& tokens, std::size_t begin,
                std::int32_t column);
    std::optional<Value> value_of(const Tokens& tokens, Range range);
    // A value the layout depends on: must be known now.
    std::optional<std::int64_t> known_value(const Tokens& tokens, Range range, const char* what);
    bool skipping() const;
    void set_processor(const std::string& name);
    // Ends the run when no processor is chosen yet.
    void need_device();
    void warn(int number, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // microchip/instructions.cpp
    bool instruction(const std::string& word, const Tokens& tokens, std::size_t begin);
    // Places one word at the current address.
    void emit(std::uint32_t word);
    // Places a word now whose value waits for names defined further down.
    void emit_deferred(std::function<std::optional<std::uint32_t>(bool final)> encode);

    // microchip/data_directives.cpp
    bool data_directive(const std::string& word, const Tokens& tokens, std::size_t begin);
    void cblock_line(const Tokens& tokens);

    // microchip/config_directives.cpp
    bool config_directive(const std::string& word, const Tokens& tokens, std::size_t begin);
    // False, with an error naming both lines, when `value` would replace
    // another value a different directive gave the configuration word.
    bool config_once(std::size_t index, std::uint16_t value, const char* directive, bool by_fields);

    // microchip/macros.cpp
    bool record_block(const std::string& opener, const std::string& closer, std::vector<std::string>& body,
                      const SourcePlace& place);
    void define_macro(const std::string& name, const Tokens& tokens, std::size_t begin);
    void call_macro(const std::string& name, MacroDefinition& macro, const std::string& line, std::size_t args_at);
    void start_while(const Tokens& tokens, std::size_t begin, const std::string& line);
    void exit_macro();
    bool end_of_source(LineSource& source);

    Run& run_;
    int radix_;
    std::int64_t pc_ = 0;  // the address of the next word
    bool ended_ = false;
    std::vector<LineSource> sources_;
    std::vector<Conditional> conds_;
    std::map<std::string, MacroDefinition> macros_;
    std::unordered_map<std::string, Define> defines_;
    std::set<int> suppressed_;
    // ERRORLEVEL's level: 0 shows everything, 1 hides MESSG's messages,
    // 2 the numbered warnings too.
    int level_ = 0;
    bool in_cblock_ = false;
    std::int64_t cblock_next_ = 0;
    SourcePlace cblock_place_;
    std::string cblock_text_;
    std::int32_t expansions_ = 0;
    std::int32_t loop_rounds_ = 0;
    bool listed_ = false;
    // While a statement is repeated (FILL): shared by its deferred words,
    // set when one of them fails, so that the others stay silent.
    std::shared_ptr<bool> repeat_failed_;
    // Where each configuration word (by its index) was set first, and
    // whether by CONFIG NAME=SETTING.
    struct ConfigSet {
        SourcePlace place;
        bool by_fields;
    };
    std::map<std::size_t, ConfigSet> config_set_;  // the current line is listed already (a recorded block's lines)
};

constexpr std::int32_t MAX_WHILE_ITERATIONS = 65536;
// The vendor's number of MESSG's message, for ERRORLEVEL -301.
constexpr int MESSG_NUMBER = 301;

}  // namespace microchip
}  // namespace tarvek
