// The dialect's statement loop: labels (in column 1 with or without a
// colon, or indented with one), #define substitution, conditional
// assembly, symbols (EQU, SET, CONSTANT, VARIABLE), ORG, END, #include,
// the processor, the radix and the messages' levels.
#include <cctype>
#include <cstdarg>
#include <string_view>
#include <unordered_map>

#include "codegen/devices.h"
#include "input/echo.h"
#include "microchip/dialect.h"
#include "microchip/words.h"
#include "pass/run.h"

namespace tarvek::microchip {

namespace {

// Removes whitespace, as isspace sees it, from both ends; text that is all space gives an empty
// string.
std::string trim(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) b++;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) e--;
    return std::string(text.substr(b, e - b));
}

// The words of the raw line: the first two names and where the text after
// each begins.
struct RawWords {
    // The words keep their case as written. The after_ offsets point past a ':' that directly
    // follows the word.
    std::string first, second;
    std::size_t after_first = 0, after_second = 0;
    // True when the first byte is not whitespace; a word there is taken as a label.
    bool column_one = false;
};

// When the text at the current position does not start a name, the word is empty and its offset
// stays there. For "  = 5", both words are empty and both offsets are 2.
RawWords raw_words(std::string_view line) {
    RawWords w;
    std::size_t i = 0, n = line.size();
    w.column_one = n > 0 && !std::isspace(static_cast<unsigned char>(line[0]));
    auto word = [&](std::string& out, std::size_t& after) {
        while (i < n && std::isspace(static_cast<unsigned char>(line[i]))) i++;
        std::size_t b = i;
        if (i < n && (is_name_start(line[i]) || line[i] == '#')) {
            i++;
            while (i < n && is_name_char(line[i])) i++;
        }
        out = std::string(line.substr(b, i - b));
        if (i < n && line[i] == ':') i++;
        after = i;
    };
    word(w.first, w.after_first);
    word(w.second, w.after_second);
    return w;
}

// `=`, the compound assignments (`+=` ... `^=`) and `++`, `--`.
bool is_assignment(const std::string& op) {
    static constexpr const char* ops[] = {
        "=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "|=", "^=", "++", "--"};
    for (const char* o : ops)
        if (op == o) return true;
    return false;
}

// The statement words the loop itself handles, looked up once per word
// instead of compared one after another.
enum class Word {
    other,
    if_,
    ifdef,
    ifndef,
    else_,
    endif,
    define,
    undefine,
    include,
    hash_include,
    list,
    processor,
    radix,
    endc,
    equ,
    set,
    macro,
    constant,
    variable,
    cblock,
    endm,
    endw,
    exitm,
    local,
    while_,
    org,
    end,
    errorlevel,
    messg,
    error,
    nolist,
    ignored,  // TITLE, PAGE, ... which change nothing in the object
};

// u must already be upper case. The # and plain forms of the conditionals map to the same Word.
// Any name not in the table, instructions included, gives Word::other.
Word word_of(const std::string& u) {
    static const std::unordered_map<std::string_view, Word> words = {
        {"IF", Word::if_},
        {"#IF", Word::if_},
        {"IFDEF", Word::ifdef},
        {"#IFDEF", Word::ifdef},
        {"IFNDEF", Word::ifndef},
        {"#IFNDEF", Word::ifndef},
        {"ELSE", Word::else_},
        {"#ELSE", Word::else_},
        {"ENDIF", Word::endif},
        {"#ENDIF", Word::endif},
        {"#DEFINE", Word::define},
        {"#UNDEFINE", Word::undefine},
        {"INCLUDE", Word::include},
        {"#INCLUDE", Word::hash_include},
        {"LIST", Word::list},
        {"PROCESSOR", Word::processor},
        {"RADIX", Word::radix},
        {"ENDC", Word::endc},
        {"EQU", Word::equ},
        {"SET", Word::set},
        {"MACRO", Word::macro},
        {"CONSTANT", Word::constant},
        {"VARIABLE", Word::variable},
        {"CBLOCK", Word::cblock},
        {"ENDM", Word::endm},
        {"ENDW", Word::endw},
        {"EXITM", Word::exitm},
        {"LOCAL", Word::local},
        {"WHILE", Word::while_},
        {"ORG", Word::org},
        {"END", Word::end},
        {"ERRORLEVEL", Word::errorlevel},
        {"MESSG", Word::messg},
        {"ERROR", Word::error},
        {"NOLIST", Word::nolist},
        {"TITLE", Word::ignored},
        {"SUBTITLE", Word::ignored},
        {"STITLE", Word::ignored},
        {"SPACE", Word::ignored},
        {"PAGE", Word::ignored},
        {"EXPAND", Word::ignored},
        {"NOEXPAND", Word::ignored},
        {"__MAXRAM", Word::ignored},
        {"__BADRAM", Word::ignored},
        {"EJECT", Word::ignored},
    };
    auto it = words.find(u);
    return it == words.end() ? Word::other : it->second;
}

bool is_if_word(Word w) { return w == Word::if_ || w == Word::ifdef || w == Word::ifndef; }
bool is_else_word(Word w) { return w == Word::else_; }
bool is_endif_word(Word w) { return w == Word::endif; }

// The first name of `text` (for #define, IFDEF): letters, digits, _ ? @ .
std::string first_name(std::string_view text, std::size_t& end) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) i++;
    std::size_t b = i;
    while (i < text.size() && is_name_char(text[i])) i++;
    end = i;
    return std::string(text.substr(b, i - b));
}

// The directives of relocatable objects, which need a linker.
bool is_relocatable_word(const std::string& u) {
    // u must already be upper case for the comparison to match.
    static constexpr const char* words[] = {"UDATA", "UDATA_SHR", "UDATA_OVR", "UDATA_ACS", "IDATA",   "IDATA_ACS",
                                            "CODE",  "CODE_PACK", "EXTERN",    "GLOBAL",    "EXTERNAL"};
    for (const char* w : words)
        if (u == w) return true;
    return false;
}

}  // namespace

// Replaces whole names outside strings, character constants and the
// comment: `replace` is given the name and where the text after it starts,
// and gives the replacement and where the text goes on, or nothing.
std::string replace_names_with(const std::string& text, const NameReplacer& replace, bool& changed) {
    // The text between replacements is copied only where one is made.
    std::string out;
    std::size_t kept = 0;  // where the text not yet copied begins
    std::size_t i = 0, n = text.size();
    while (i < n) {
        char c = text[i];
        // Nothing after the ';' is scanned, but it is still copied as part of the tail.
        if (c == ';') break;
        // A string is skipped along with its escapes; an unclosed one runs to the end of the text.
        if (c == '"') {
            std::size_t j = i + 1;
            while (j < n && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
            i = std::min(j + 1, n);
            continue;
        }
        // A quote skips to the next quote, so the quoted part of H'1F' or A'c' is never read as a
        // name.
        if (c == '\'') {
            std::size_t j = text.find('\'', i + 1);
            i = j == std::string::npos ? n : j + 1;
            continue;
        }
        // A number is skipped whole, so the F in 1Fh or the x in 0x10 is never taken for a name.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
            std::size_t j = i + 1;
            while (j < n && std::isalnum(static_cast<unsigned char>(text[j]))) j++;
            i = j;
            continue;
        }
        // A name starts with a letter, _, ? or @, but not '#' or '.', so #v( and .10 are left as
        // they are.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '?' || c == '@') {
            std::size_t j = i + 1;
            while (j < n && is_name_char(text[j])) j++;
            std::optional<Replacement> with;
            // A name directly followed by a quote, such as the H of H'10', is the prefix of a
            // quoted number and is not replaced.
            if (!(j < n && text[j] == '\'')) with = replace(text.substr(i, j - i), j);
            if (with) {
                out.append(text, kept, i - kept);
                out += with->text;
                changed = true;
                // The replacer may consume text past the name, such as a #define's bracketed
                // arguments, and scanning resumes after it. The replacement itself is not
                // rescanned in this pass.
                j = with->end;
                kept = j;
            }
            i = j;
            continue;
        }
        i++;
    }
    // kept stays 0 only when nothing was replaced, because every replacement ends past its name.
    if (kept == 0) return text;
    out.append(text, kept, std::string::npos);
    return out;
}

// Replaces each name that lookup knows with its text and leaves the text after the name alone.
// Macro parameters and #define parameters are replaced this way.
std::string replace_names(const std::string& text, const std::function<const std::string*(const std::string&)>& lookup,
                          bool& changed) {
    return replace_names_with(
        text,
        [&](const std::string& name, std::size_t end) -> std::optional<Replacement> {
            const std::string* with = lookup(name);
            if (!with) return std::nullopt;
            return Replacement{*with, end};
        },
        changed);
}

// A line that grows beyond this by substitution is a definition in terms
// of itself, or one that doubles at each round.
constexpr std::size_t MAX_SUBSTITUTED_LINE = 1 << 20;

namespace {

// The arguments of a call of a #define with parameters, the texts between
// top-level commas, trimmed: those in the brackets that open at `at` when
// `bracketed`, else the rest of the line up to its comment. `end` is where
// the line goes on; nothing when no bracket closes them.
std::optional<std::vector<std::string>> define_arguments(const std::string& text, std::size_t at, bool bracketed,
                                                         std::size_t& end) {
    std::vector<std::string> args;
    std::string arg;
    int depth = 0;
    // A bracketed list starts after its '('; an unbracketed one starts at `at` itself.
    std::size_t i = bracketed ? at + 1 : at;
    for (; i < text.size(); i++) {
        char c = text[i];
        if (c == ';') break;
        // Quoted text is copied whole, so commas and brackets inside it do not split arguments. An
        // unclosed quote runs to the last character.
        if (c == '"' || c == '\'') {
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != c) j += text[j] == '\\' ? 2 : 1;
            j = std::min(j, text.size() - 1);
            arg.append(text, i, j - i + 1);
            i = j;
            continue;
        }
        if (c == '(') depth++;
        // depth-- tests the depth before lowering it, so the closing ')' is the one met at depth
        // 0. In (a, f(b, c)), the inner ')' only lowers the depth from 1 to 0, and the arguments
        // are a and f(b, c).
        if (c == ')' && depth-- == 0 && bracketed) {
            args.push_back(trim(arg));
            end = i + 1;
            return args;
        }
        // In the unbracketed form, an unmatched ')' makes the depth negative, and commas still
        // split after it.
        if (c == ',' && depth <= 0) {
            args.push_back(trim(arg));
            arg.clear();
            continue;
        }
        arg.push_back(c);
    }
    // Without brackets, the arguments run to the comment or the end of the line, and end is set
    // there.
    if (bracketed) return std::nullopt;
    args.push_back(trim(arg));
    end = i;
    return args;
}

}  // namespace

std::string Dialect::substitute_defines(const std::string& line) {
    // #v( ) expansion runs after #define replacement, so a define's text may itself contain #v( ).
    // An empty result stands for an empty line as well as for a reported failure.
    std::string text = replace_defines(line);
    if (text.empty() || text.find('#') == std::string::npos) return text;
    return expand_values(text);
}

// #v(expression) in a name (`label#v(i)`) or alone: the expression's
// value in decimal digits, outside strings, character constants and the
// comment.
std::string Dialect::expand_values(const std::string& text) {
    std::string out;
    std::size_t i = 0, n = text.size();
    while (i < n) {
        char c = text[i];
        // The comment is copied unchanged; a #v in it is not expanded.
        if (c == ';') {
            out.append(text, i, std::string::npos);
            break;
        }
        if (c == '"' || c == '\'') {
            std::size_t j = i + 1;
            while (j < n && text[j] != c) j += text[j] == '\\' ? 2 : 1;
            j = std::min(j + 1, n);
            out.append(text, i, j - i);
            i = j;
            continue;
        }
        if (c == '#' && i + 1 < n && (text[i + 1] == 'v' || text[i + 1] == 'V')) {
            std::size_t open = i + 2;
            while (open < n && (text[open] == ' ' || text[open] == '\t')) open++;
            // A #v not followed by '(' is copied as it stands.
            if (open < n && text[open] == '(') {
                int depth = 0;
                std::size_t close = open;
                for (; close < n; close++) {
                    if (text[close] == '(') depth++;
                    // The depth count pairs nested brackets, so #v((1+2)*3) closes at its last
                    // ')'.
                    if (text[close] == ')' && --depth == 0) break;
                }
                if (close >= n) {
                    run_.error("#v( has no closing ')'");
                    return {};
                }
                bool ok;
                Tokens t = tokenize(run_, text.substr(open + 1, close - open - 1), radix_, ok);
                if (!ok) return {};
                std::optional<std::int64_t> v = known_value(t, {0, t.size()}, "#v");
                if (!v) return {};
                out += std::to_string(*v);
                i = close + 1;
                continue;
            }
        }
        out.push_back(c);
        i++;
    }
    return out;
}

std::string Dialect::replace_defines(const std::string& line) {
    // Substitutes #define names repeatedly, up to 64 rounds, until a round changes nothing. A name
    // with parameters takes its arguments in brackets or from the rest of the line; with no
    // arguments it is left as a name. After an argument error the line becomes empty.
    if (defines_.empty()) return line;
    std::string text = line;
    bool failed = false;
    NameReplacer replace = [&](const std::string& name, std::size_t end) -> std::optional<Replacement> {
        auto it = defines_.find(name);
        // Once one name has failed, no other name in the line is replaced.
        if (it == defines_.end() || failed) return std::nullopt;
        const Define& d = it->second;
        if (!d.with_parameters) return Replacement{d.text, end};
        // Its arguments in brackets, or else the rest of the line, as the
        // vendor's assembler takes them (`SETBIT PORTB, 7`). The name
        // alone is no call: it stays a name.
        std::size_t open = end;
        while (open < text.size() && (text[open] == ' ' || text[open] == '\t')) open++;
        bool bracketed = open < text.size() && text[open] == '(';
        // A define with parameters, written alone at the end of the line or before the comment,
        // stays as it is.
        if (!bracketed && (open >= text.size() || text[open] == ';')) return std::nullopt;
        std::size_t close = 0;
        std::optional<std::vector<std::string>> args = define_arguments(text, open, bracketed, close);
        if (!args) {
            run_.error("The arguments of '%s' have no closing ')'", name.c_str());
            failed = true;
            return std::nullopt;
        }
        // A define without parameters given NAME() receives one empty argument, which is counted
        // here as none.
        if (d.parameters.empty() && args->size() == 1 && args->front().empty()) args->clear();
        if (args->size() != d.parameters.size()) {
            run_.error("'%s' is defined with %zu parameter%s, but is given %zu argument%s", name.c_str(),
                       d.parameters.size(), d.parameters.size() == 1 ? "" : "s", args->size(),
                       args->size() == 1 ? "" : "s");
            failed = true;
            return std::nullopt;
        }
        bool ignored = false;
        // Parameters are replaced in a single pass, so an argument's own text is not searched for
        // parameter names. #define names in the result are left for the next round.
        std::string body = replace_names(
            d.text,
            [&](const std::string& p) -> const std::string* {
                for (std::size_t k = 0; k < d.parameters.size(); k++)
                    if (d.parameters[k] == p) return &(*args)[k];
                return nullptr;
            },
            ignored);
        return Replacement{body, close};
    };
    // Each round rescans the whole line, so a define whose text names another define is expanded
    // in the next round. With A defined as B and B as 1, A becomes B, then 1, and the third round
    // finds nothing to change.
    for (int round = 0; round < 64; round++) {
        bool changed = false;
        std::string out = replace_names_with(text, replace, changed);
        if (failed) return {};  // reported: the line says nothing more
        if (!changed) return out;
        // Past 1 << 20, which is 1048576 characters, substitution stops and the line as read is
        // kept.
        if (out.size() > MAX_SUBSTITUTED_LINE) {
            run_.error("The #define substitution makes this line longer than %zu characters", MAX_SUBSTITUTED_LINE);
            return line;
        }
        text = std::move(out);
    }
    run_.error("The #define substitution of this line does not end (is a name defined in terms of itself?)");
    return text;
}

// True when any open IF is not taking its lines, so an IF nested in a false branch stays skipped
// whatever its own condition.
bool Dialect::skipping() const {
    for (const Conditional& c : conds_)
        if (!c.taking) return true;
    return false;
}

void Dialect::warn(int number, const char* format, ...) {
    // Number 0 marks an unnumbered warning, which always shows. A numbered warning is hidden when
    // ERRORLEVEL has suppressed it, or when the level is 2 or above.
    if (number && suppressed_.count(number)) return;
    if (level_ >= 2 && number) return;
    va_list args;
    va_start(args, format);
    char text[1024];
    // vsnprintf cuts the text at 1023 characters and keeps the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    run_.warning("%s", text);
}

Symbol* Dialect::define(const std::string& name, std::int64_t value, bool variable, std::int32_t column,
                        DefinitionKind kind) {
    // Sets a symbol in run_'s table and returns it. A constant may be defined again only with the
    // same value, and constants and variables cannot change kind. An entry of kind SK_UNDEFINED is
    // filled in. The value is cut to 32 bits before any comparison.
    Symbol* s = run_.find_symbol(name, false);
    auto v = static_cast<std::int32_t>(value);
    // Defining a constant again with the same value passes silently, so an EQU read twice is
    // accepted.
    if (s && s->kind == SK_CONSTANT && !variable) {
        if (s->value != v) {
            run_.error("'%s' is already defined, as 0x%X; it cannot become 0x%X", name.c_str(),
                       static_cast<unsigned>(s->value), static_cast<unsigned>(v));
        }
        return s;
    }
    if (s && s->kind == SK_CONSTANT && variable) {
        run_.error("'%s' is a constant or a label; SET and VARIABLE cannot change it", name.c_str());
        return s;
    }
    if (s && s->kind == SK_VARIABLE && !variable) {
        run_.error("'%s' is a variable (SET); it cannot also be a constant or a label", name.c_str());
        return s;
    }
    // A label in program memory (high() reads that on the enhanced core).
    bool code_label = kind == DefinitionKind::label && !variable && run_.current_device && value >= 0 &&
                      value < run_.current_device->program_size;
    if (s && s->kind == SK_UNDEFINED) {
        s->kind = variable ? SK_VARIABLE : SK_CONSTANT;
        s->value = v;
        s->code_label = code_label;
        // A column of 0 or more marks a definition written in the text; only then is it recorded
        // for the observer, along with the label's column and name.
        if (column >= 0) {
            run_.label_column = column;
            run_.label_name = name;
            run_.note_definition(*s, false, variable ? DefinitionKind::set : kind);
        }
        return s;
    }
    // A variable that is set again keeps its entry and takes the new value; its definition is
    // recorded only when the entry is first added.
    bool added = !s;
    if (!s) s = run_.add_symbol(name, false);
    s->kind = variable ? SK_VARIABLE : SK_CONSTANT;
    s->value = v;
    s->code_label = code_label;
    if (added && column >= 0) {
        run_.label_column = column;
        run_.label_name = name;
        run_.note_definition(*s, false, variable ? DefinitionKind::set : kind);
    }
    return s;
}

void Dialect::assign(const std::string& name, const std::string& op, const Tokens& tokens, std::size_t begin,
                     std::int32_t column) {
    // Handles name = expr, name op= expr, name++ and name--, each storing through define as a
    // variable. The compound forms need the name to be a variable with a value already.
    bool step = op == "++" || op == "--";
    if (step && begin < tokens.size()) {
        run_.error("%s takes no operand: write %s%s alone", op.c_str(), name.c_str(), op.c_str());
        return;
    }
    // A plain '=' creates or resets a variable; define refuses it when the name is a constant.
    if (op == "=") {
        std::optional<std::int64_t> v = known_value(tokens, {begin, tokens.size()}, "=");
        if (v) define(name, *v, true, column);
        return;
    }
    // name op= expression is name = name op (expression), evaluated as one
    // expression so that it wraps and divides as every other one does.
    Symbol* s = run_.find_symbol(name, false);
    if (!s || s->kind == SK_UNDEFINED) {
        run_.error("'%s' has no value yet for %s: give it one first, as %s = 0", name.c_str(), op.c_str(),
                   name.c_str());
        return;
    }
    if (s->kind != SK_VARIABLE) {
        run_.error("'%s' is a constant or a label; SET and VARIABLE cannot change it", name.c_str());
        return;
    }
    // x op= e is built from tokens as value op ( e ). With x at 5, x *= 1 + 2 becomes 5 * ( 1 + 2
    // ) = 15, not 7, and x-- becomes 5 - 1.
    Tokens whole{number(s->value)};
    // Dropping the last character turns <<= into << and += into +, while ++ and -- keep their
    // first sign.
    Token op_token{Tok::op, step ? op.substr(0, 1) : op.substr(0, op.size() - 1), 0, 0};
    whole.push_back(op_token);
    if (step) {
        whole.push_back(number(1));
    } else {
        if (begin >= tokens.size()) {
            run_.error("%s needs a value after it", op.c_str());
            return;
        }
        whole.push_back(Token{Tok::op, "(", 0, 0});
        whole.insert(whole.end(), tokens.begin() + static_cast<std::ptrdiff_t>(begin), tokens.end());
        whole.push_back(Token{Tok::op, ")", 0, 0});
    }
    std::optional<std::int64_t> v = known_value(whole, {0, whole.size()}, op.c_str());
    if (v) define(name, *v, true, column);
}

std::optional<Value> Dialect::value_of(const Tokens& tokens, Range range) {
    // An empty range is reported as a missing operand; otherwise the range is evaluated with pc_
    // passed along.
    if (range.empty()) {
        run_.error("An operand is missing");
        return std::nullopt;
    }
    return evaluate(run_, tokens, range.begin, range.end, pc_);
}

// Like value_of, but a value that depends on a name not yet defined is an error naming both what
// needs the value and the missing name.
std::optional<std::int64_t> Dialect::known_value(const Tokens& tokens, Range range, const char* what) {
    std::optional<Value> v = value_of(tokens, range);
    if (!v) return std::nullopt;
    if (!v->known) {
        run_.error("%s needs a value known at this line, but '%s' is not defined above it", what, v->missing.c_str());
        return std::nullopt;
    }
    return v->value;
}

void Dialect::need_device() {
    // Ends the run through run_.fatal when no processor has been chosen, by the source or on the
    // command line.
    if (!run_.current_device)
        run_.fatal(
            "No processor is chosen: put a line such as LIST P=16F628A or PROCESSOR 16F628A above the first "
            "instruction, or give -pic16f628a on the command line");
}

void Dialect::set_processor(const std::string& written) {
    // Quotes around the name are removed, so '16F628A' and "16F628A" both read as 16F628A. An
    // unknown name gets the text from other_core_text when that is not empty, and otherwise a hint
    // of close device names.
    std::string name = written;
    if (name.size() >= 2 && (name.front() == '\'' || name.front() == '"') && name.back() == name.front())
        name = name.substr(1, name.size() - 2);
    const DeviceInfo* device = find_device_named(name);
    if (!device) {
        std::string other = other_core_text(without_pic_prefix(name));
        if (!other.empty()) {
            run_.error("%s", other.c_str());
            return;
        }
        run_.error("Unknown processor '%s'%s", echo(name).c_str(),
                   close_devices_hint(without_pic_prefix(name)).c_str());
        return;
    }
    // Naming the device already chosen does nothing. A different device after one is chosen, such
    // as by the command line, is only warned about as number 215, and the earlier choice stays.
    if (run_.current_device == device) return;
    if (run_.current_device) {
        warn(215, "The source names the processor %s, but the command line chose %s: assembling for %s",
             display_name(*device).c_str(), display_name(*run_.current_device).c_str(),
             display_name(*run_.current_device).c_str());
        return;
    }
    run_.current_device = device;
    run_.define_device_symbol();
}

// Runs one source file: the device symbol and the command-line definitions first, then the main
// file as the bottom source, then statement after statement until END or the end of input. Open
// IFs and an unclosed CBLOCK are reported at the lines that opened them, and deferred words are
// resolved last.
void Dialect::assemble(const std::string& name) {
    if (run_.current_device) run_.define_device_symbol();
    for (const Settings::Definition& d : run_.definitions) define(d.name, d.value, false);
    run_.open_source_file(name);
    sources_.push_back(LineSource{});
    std::string line;
    while (!ended_ && next_line(line)) {
        show_line(line);
        bool skipped = skipping();
        statement(line);
        // A line is listed as skipped only when it was skipped both before and after its
        // statement, so the IF, ELSE and ENDIF lines that switch skipping on or off are listed
        // normally. A statement that listed its own lines sets listed_.
        if (!listed_) run_.list_line(skipped && skipping());
        listed_ = false;
    }
    // What is still open is reported at the line that opened it.
    while (run_.input_top) run_.close_input_frame();
    for (const Conditional& c : conds_) {
        Run::OriginScope origin(run_, c.place);
        run_.message_line_text = c.text.c_str();
        run_.error("This IF has no ENDIF");
    }
    if (in_cblock_) {
        Run::OriginScope origin(run_, cblock_place_);
        run_.message_line_text = cblock_text_.c_str();
        run_.error("This CBLOCK has no ENDC");
    }
    run_.message_line_text = nullptr;
    run_.resolve_deferred_words();
}

// Handles one line in a fixed order. First come the conditionals, even while skipping; then
// nothing more when skipping. Next come CBLOCK lines, then the directives read before
// substitution: #define, #undefine, INCLUDE, LIST, PROCESSOR and RADIX. Everything else is
// substituted and tokenized: labels, assignments, symbols, macros, blocks, ORG, END, messages,
// data, config, instructions and macro calls.
void Dialect::statement(const std::string& line) {
    // The observer hears of names only in the file's own lines, where the
    // columns of the tokens are those of the text.
    struct ObserverScope {
        Run& run;
        SourceObserver* saved;
        // Restores the observer when the statement returns, whichever return it takes.
        ~ObserverScope() { run.observer = saved; }
    } observer_scope{run_, run_.observer};
    // Macro and loop lines are not the file's own text, so the observer hears nothing of them.
    if (sources_.back().kind != LineSource::file) run_.observer = nullptr;
    RawWords raw = raw_words(line);
    std::string u1 = upper(raw.first), u2 = upper(raw.second);
    Word w1 = word_of(u1), w2 = word_of(u2);
    // A label is present when the line starts in column 1 or its first word ends in ':'; the
    // statement word is then the second one.
    bool label_first = raw.column_one || (raw.after_first > 0 && line[raw.after_first - 1] == ':');
    // The conditional words, also while skipping.
    bool second_cw = label_first && !is_if_word(w1) && !is_else_word(w1) && !is_endif_word(w1);
    const std::string& cw = second_cw ? u2 : u1;
    Word cwk = second_cw ? w2 : w1;
    std::size_t after_cw = second_cw ? raw.after_second : raw.after_first;
    if (is_if_word(cwk) || is_else_word(cwk) || is_endif_word(cwk)) {
        SourcePlace here = run_.current_place();
        if (is_endif_word(cwk)) {
            if (conds_.empty())
                run_.error("ENDIF without IF");
            else
                conds_.pop_back();
            return;
        }
        if (is_else_word(cwk)) {
            if (conds_.empty()) {
                run_.error("ELSE without IF");
                return;
            }
            Conditional& c = conds_.back();
            // ELSE takes its branch only when the code around the IF is taken and no branch has
            // been taken yet. Setting was_taken makes a second ELSE take nothing.
            c.taking = c.outer && !c.was_taken;
            c.was_taken = true;
            return;
        }
        // Inside a skipped part the condition is not evaluated. The IF is still pushed, never
        // taken, so its ENDIF pairs with it.
        bool outer = !skipping();
        bool truth = false;
        if (outer) {
            std::string rest(without_comment(std::string_view(line).substr(after_cw)));
            if (cwk == Word::ifdef || cwk == Word::ifndef) {
                std::size_t end;
                std::string name = first_name(rest, end);
                if (name.empty()) {
                    run_.error("%s needs the name to look for", cw.c_str());
                } else {
                    Symbol* s = run_.find_symbol(name, false);
                    // IFDEF counts a #define name, a symbol that is not SK_UNDEFINED, and a macro
                    // name as defined.
                    bool defined = defines_.count(name) || (s && s->kind != SK_UNDEFINED) || macros_.count(name);
                    truth = cwk == Word::ifdef ? defined : !defined;
                }
            } else {
                bool ok;
                std::string condition = substitute_defines(rest);
                Tokens t = tokenize(run_, condition, radix_, ok);
                // An empty substitution of a non-empty condition means the substitution failed
                // after reporting, so the IF is false.
                if (ok && !(condition.empty() && !trim(rest).empty())) {
                    std::optional<std::int64_t> v = known_value(t, {0, t.size()}, "IF");
                    truth = v && *v != 0;
                }
            }
        }
        conds_.push_back({outer && truth, outer && truth, outer, here, line});
        return;
    }
    if (skipping()) return;

    // Inside CBLOCK, every line except ENDC goes to cblock_line after #define substitution.
    if (in_cblock_) {
        if (w1 == Word::endc) {
            in_cblock_ = false;
            return;
        }
        bool ok;
        Tokens t = tokenize(run_, substitute_defines(line), radix_, ok);
        if (ok) cblock_line(t);
        return;
    }

    // Directives that read their line before any substitution.
    if (w1 == Word::define || w1 == Word::undefine) {
        // #define and #undefine read the raw line, so a name being defined again is not replaced
        // by its old text.
        std::string rest(without_comment(std::string_view(line).substr(raw.after_first)));
        std::size_t end;
        std::string name = first_name(rest, end);
        if (name.empty() || !is_name_start(name[0])) {
            run_.error("%s needs a name", raw.first.c_str());
            return;
        }
        if (w1 == Word::undefine) {
            if (!defines_.erase(name)) warn(0, "#undefine: '%s' is not defined by #define", name.c_str());
            return;
        }
        Define d;
        // Only a '(' directly after the name makes a define with parameters. "#define N (1+2)" has
        // a space, so it is a plain define whose text is (1+2).
        if (end < rest.size() && rest[end] == '(') {
            // #define NAME(a, b) text: the parameters, names between commas.
            d.with_parameters = true;
            std::size_t close = rest.find(')', end);
            if (close == std::string::npos) {
                run_.error("The parameters of '%s' have no closing ')'", name.c_str());
                return;
            }
            std::string list = rest.substr(end + 1, close - end - 1);
            if (!trim(list).empty()) {
                std::size_t at = 0;
                while (true) {
                    std::size_t comma = list.find(',', at);
                    std::string p = trim(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
                    std::size_t p_end;
                    // Each parameter must be exactly one name starting with a name character other
                    // than '#'; a list such as (a b) or (1x) is refused.
                    if (p.empty() || !is_name_start(p[0]) || p[0] == '#' || first_name(p, p_end) != p) {
                        run_.error("The parameters of '%s' are names between commas, not '%s'", name.c_str(),
                                   p.c_str());
                        return;
                    }
                    for (const std::string& q : d.parameters) {
                        if (q == p) {
                            run_.error("'%s' names the parameter '%s' twice", name.c_str(), p.c_str());
                            return;
                        }
                    }
                    d.parameters.push_back(p);
                    if (comma == std::string::npos) break;
                    at = comma + 1;
                }
            }
            end = close + 1;
        }
        d.text = trim(rest.substr(end));
        auto it = defines_.find(name);
        // Defining a name again with a different text, parameters or form is only warned about,
        // and the new definition replaces the old.
        if (it != defines_.end() && (it->second.text != d.text || it->second.parameters != d.parameters ||
                                     it->second.with_parameters != d.with_parameters))
            warn(0, "'%s' is defined again by #define, now as '%s'", name.c_str(), d.text.c_str());
        defines_[name] = std::move(d);
        return;
    }
    if (w1 == Word::hash_include || w1 == Word::include || (label_first && w2 == Word::include)) {
        std::string rest = trim(without_comment(std::string_view(line).substr(
            w1 == Word::include || w1 == Word::hash_include ? raw.after_first : raw.after_second)));
        std::string file;
        // A name in quotes or angle brackets runs to its closing mark, spaces included; otherwise
        // the name runs to the first whitespace.
        if (!rest.empty() && (rest[0] == '"' || rest[0] == '<')) {
            char close = rest[0] == '"' ? '"' : '>';
            std::size_t end = rest.find(close, 1);
            if (end == std::string::npos) {
                run_.error("The include file's name has no closing %c", close);
                return;
            }
            file = rest.substr(1, end - 1);
        } else {
            std::size_t end = 0;
            while (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end]))) end++;
            file = rest.substr(0, end);
        }
        if (file.empty()) {
            run_.error("INCLUDE needs the name of a file");
            return;
        }
        include_file(file);
        return;
    }
    if (w1 == Word::list || w1 == Word::processor || w1 == Word::radix ||
        (label_first && (w2 == Word::list || w2 == Word::processor))) {
        bool second = !(w1 == Word::list || w1 == Word::processor || w1 == Word::radix);
        std::string word = second ? u2 : u1;
        std::string rest =
            trim(without_comment(std::string_view(line).substr(second ? raw.after_second : raw.after_first)));
        auto set_radix = [&](const std::string& r) {
            std::string v = upper(trim(r));
            if (v == "DEC" || v == "DECIMAL")
                radix_ = 10;
            else if (v == "HEX" || v == "HEXADECIMAL")
                radix_ = 16;
            else if (v == "OCT" || v == "OCTAL")
                radix_ = 8;
            else
                run_.error("The radix '%s' is none of DEC, HEX and OCT", r.c_str());
        };
        // LIST turns the listing on, whatever its operands.
        if (word == "LIST") run_.listing_switch = LISTING_ON;
        if (word == "PROCESSOR") {
            set_processor(rest);
        } else if (word == "RADIX") {
            set_radix(rest);
        } else {
            std::size_t at = 0;
            // LIST operands are key=value items between commas. P sets the processor and R the
            // radix; other keys are ignored. So LIST P=16F84A, R=DEC sets both.
            while (at <= rest.size() && !rest.empty()) {
                std::size_t comma = rest.find(',', at);
                std::string item = trim(rest.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
                std::size_t eq = item.find('=');
                if (eq != std::string::npos) {
                    std::string key = upper(trim(item.substr(0, eq)));
                    std::string value = trim(item.substr(eq + 1));
                    if (key == "P")
                        set_processor(value);
                    else if (key == "R")
                        set_radix(value);
                }
                if (comma == std::string::npos) break;
                at = comma + 1;
            }
        }
        return;
    }

    bool ok;
    std::string text = substitute_defines(line);
    // Once substitution has changed the line, token columns no longer match the file, so the
    // observer hears nothing of this line.
    if (text != line) run_.observer = nullptr;
    Tokens t = tokenize(run_, text, radix_, ok);
    if (!ok || t.empty()) return;
    for (std::size_t i = 0; i < t.size() && i < 2; i++) {
        // The statement's place is the first token on an indented line and the second on a
        // column-1 line, where the first is the label.
        bool statement_place = i == 0 ? !raw.column_one : raw.column_one;
        if (statement_place && t[i].kind == Tok::ident && is_relocatable_word(upper(t[i].text))) {
            run_.error(
                "%s belongs to relocatable code, which a linker places; tarvek assembles absolute programs: "
                "place code with ORG and registers with CBLOCK",
                upper(t[i].text).c_str());
            return;
        }
    }
    std::size_t idx = 0;
    std::string label;
    bool enhanced = run_.current_device && run_.current_device->core == CORE_14BIT_ENHANCED;
    auto statement_word = [&](std::size_t i) {
        return i < t.size() && t[i].kind == Tok::ident && is_statement_word(upper(t[i].text), enhanced);
    };
    // Tells whether the token after a name makes that name a symbol being defined: EQU, SET, MACRO
    // or an assignment. The forms ++ and -- count only at the end of the line.
    auto names_symbol = [&](std::size_t i) {
        if (i >= t.size()) return false;
        if (t[i].kind == Tok::op && is_assignment(t[i].text)) {
            // `x++` stands alone; `movwi ++FSR0` is an instruction.
            bool step = t[i].text == "++" || t[i].text == "--";
            return !step || i + 1 == t.size();
        }
        if (t[i].kind != Tok::ident) return false;
        Word k = word_of(upper(t[i].text));
        return k == Word::equ || k == Word::set || k == Word::macro;
    };
    // The first name is a label when a ':' follows it, when the next token defines it, or when it
    // stands in column 1 and is neither a statement word nor a macro. An indented name can also be
    // a label, with warning 207, when it stands alone or before a statement word or a macro.
    if (t[0].kind == Tok::ident) {
        bool first_is_word = statement_word(0) || macros_.count(t[0].text);
        if (t.size() > 1 && t[1].kind == Tok::op && t[1].text == ":") {
            label = t[0].text;
            idx = 2;
        } else if (names_symbol(1)) {
            label = t[0].text;
            idx = 1;
        } else if (raw.column_one && !first_is_word) {
            label = t[0].text;
            idx = 1;
        } else if (!first_is_word &&
                   (t.size() == 1 || statement_word(1) || (t.size() > 1 && macros_.count(t[1].text)))) {
            // An indented label without a colon, as the vendor's assembler takes it.
            label = t[0].text;
            idx = 1;
            warn(207, "'%s' is taken as a label, though a label without a colon starts in column 1", label.c_str());
        }
    }
    std::int32_t label_column = label.empty() ? -1 : t[0].column;
    if (idx >= t.size()) {
        // A label alone on its line takes the current address.
        if (!label.empty()) define(label, pc_, false, label_column, DefinitionKind::label);
        return;
    }
    const Token& w = t[idx];
    std::size_t body = idx + 1;
    std::vector<Range> ops = split_operands(t, body, t.size());
    if (w.kind == Tok::op && is_assignment(w.text)) {
        assign(label, w.text, t, body, label_column);
        return;
    }
    if (w.kind != Tok::ident) {
        run_.error("A line starts with a label, an instruction, a directive or a macro, not '%s'", w.text.c_str());
        return;
    }
    std::string u = upper(w.text);
    Word wk = word_of(u);
    if (wk == Word::equ || wk == Word::set) {
        if (label.empty()) {
            run_.error("%s needs a name in front of it", u.c_str());
            return;
        }
        std::optional<std::int64_t> v = known_value(t, {body, t.size()}, u.c_str());
        if (v) define(label, *v, wk == Word::set, label_column);
        return;
    }
    if (wk == Word::macro) {
        if (label.empty()) {
            run_.error("MACRO needs its name in front of it");
            std::vector<std::string> ignored;
            record_block("MACRO", "ENDM", ignored, run_.current_place());
            return;
        }
        define_macro(label, t, body);
        return;
    }
    // Every statement but ORG defines its label at pc_ before it runs. ORG defines its label after
    // moving pc_, so "start ORG 0x10" gives start the value 0x10.
    if (!label.empty() && wk != Word::org) define(label, pc_, false, label_column, DefinitionKind::label);
    if (wk == Word::constant || wk == Word::variable) {
        // Each comma-separated item is name or name = value. A VARIABLE without a value gets 0,
        // while a CONSTANT must have one.
        for (Range r : ops) {
            if (r.empty() || t[r.begin].kind != Tok::ident) {
                run_.error("%s needs a name, as %s name = value", u.c_str(), u.c_str());
                continue;
            }
            const std::string& name = t[r.begin].text;
            std::int64_t value = 0;
            if (r.end > r.begin + 1) {
                if (t[r.begin + 1].kind != Tok::op || t[r.begin + 1].text != "=") {
                    run_.error("%s: '=' should follow '%s'", u.c_str(), name.c_str());
                    continue;
                }
                std::optional<std::int64_t> v = known_value(t, {r.begin + 2, r.end}, u.c_str());
                if (!v) continue;
                value = *v;
            } else if (wk == Word::constant) {
                run_.error("CONSTANT '%s' needs a value", name.c_str());
                continue;
            }
            define(name, value, wk == Word::variable, t[r.begin].column);
        }
        return;
    }
    if (wk == Word::cblock) {
        // The start address is optional; without one, the numbering goes on from cblock_next_.
        if (!ops.empty()) {
            std::optional<std::int64_t> v = known_value(t, ops[0], "CBLOCK");
            if (v) cblock_next_ = *v;
        }
        in_cblock_ = true;
        cblock_place_ = run_.current_place();
        cblock_text_ = line;
        return;
    }
    if (wk == Word::endc) {
        run_.error("ENDC without CBLOCK");
        return;
    }
    if (wk == Word::endm) {
        run_.error("ENDM without MACRO");
        return;
    }
    if (wk == Word::endw) {
        run_.error("ENDW without WHILE");
        return;
    }
    if (wk == Word::exitm) {
        exit_macro();
        return;
    }
    if (wk == Word::local) {
        if (sources_.back().kind != LineSource::macro) run_.error("LOCAL belongs in a macro's body");
        return;
    }
    if (wk == Word::while_) {
        start_while(t, body, line);
        return;
    }
    if (wk == Word::org) {
        std::optional<std::int64_t> v = known_value(t, {body, t.size()}, "ORG");
        if (v) {
            // An ORG outside 0 to 0xFFFF leaves pc_ unchanged.
            if (*v < 0 || *v > 0xFFFF) {
                run_.error("ORG 0x%llX is beyond every PIC's memory", static_cast<long long>(*v));
            } else {
                pc_ = *v;
            }
        }
        if (!label.empty()) define(label, pc_, false, label_column, DefinitionKind::label);
        return;
    }
    if (wk == Word::end) {
        ended_ = true;
        return;
    }
    if (wk == Word::errorlevel) {
        // Message numbers are decimal whatever the radix.
        t = tokenize(run_, text, 10, ok);
        if (!ok) return;
        ops = split_operands(t, body, t.size());
        // -302 suppresses message 302, while +302 shows it again. 0, 1 or 2 sets the level, and a
        // plain number above 2 shows that message again. The '+' is read from the token because
        // its value alone cannot tell it apart.
        for (Range r : ops) {
            std::optional<std::int64_t> v = known_value(t, r, "ERRORLEVEL");
            if (!v) continue;
            if (*v < 0)
                suppressed_.insert(static_cast<int>(-*v));
            else if (t[r.begin].kind == Tok::op && t[r.begin].text == "+")
                suppressed_.erase(static_cast<int>(*v));
            else if (*v <= 2)
                level_ = static_cast<int>(*v);
            else
                suppressed_.erase(static_cast<int>(*v));
        }
        return;
    }
    if (wk == Word::messg || wk == Word::error) {
        std::string message;
        // The operand texts are joined without spaces, numbers as their decimal values and strings
        // without their quotes. MESSG shows only at level 0 and when MESSG_NUMBER is not
        // suppressed.
        for (std::size_t i = body; i < t.size(); i++)
            message += t[i].kind == Tok::number ? std::to_string(t[i].value) : t[i].text;
        if (wk == Word::error)
            run_.error("%s", message.c_str());
        else if (level_ == 0 && !suppressed_.count(MESSG_NUMBER))
            run_.warning("MESSG: %s", message.c_str());
        return;
    }
    if (wk == Word::nolist) {
        run_.listing_switch = LISTING_OFF;
        return;
    }
    if (wk == Word::ignored) return;
    // These are tried in this order, and the first that takes the word ends the statement; only
    // after all of them are macro names looked up.
    if (data_directive(u, t, body)) return;
    if (config_directive(u, t, body)) return;
    if (instruction(u, t, body)) return;
    auto macro = macros_.find(w.text);
    if (macro != macros_.end()) {
        // The arguments as written: the text after the macro's name.
        std::size_t at = static_cast<std::size_t>(w.column) + w.text.size();
        call_macro(w.text, macro->second, text, at);
        return;
    }
    if (label.empty() && raw.column_one) return;
    run_.error("'%s' is no instruction, directive or macro of the Microchip dialect", w.text.c_str());
}

}  // namespace tarvek::microchip
