// The dialect's replayed lines: MACRO with named parameters, LOCAL names
// of one expansion and EXITM; WHILE ... ENDW, bounded.
#include <cctype>

#include "microchip/dialect.h"
#include "pass/run.h"

namespace tarvek::microchip {

namespace {

// The statement word of a line: its first name, or its second after a
// label in column 1 or one ended by a colon.
std::string line_word(const std::string& line, bool second) {
    // Reads up to two names from the start of the line. A ':' directly after the first name is
    // skipped, so "loop: WHILE" gives WHILE as the second word. When a name does not start where
    // expected, that word is empty.
    std::size_t i = 0, n = line.size();
    std::string words[2];
    bool colon = false;
    for (int k = 0; k < 2; k++) {
        while (i < n && std::isspace(static_cast<unsigned char>(line[i]))) i++;
        std::size_t b = i;
        if (i < n && (is_name_start(line[i]) || line[i] == '#')) {
            i++;
            while (i < n && is_name_char(line[i])) i++;
        }
        words[k] = upper(line.substr(b, i - b));
        if (k == 0 && i < n && line[i] == ':') {
            colon = true;
            i++;
        }
    }
    (void)colon;
    return second ? words[1] : words[0];
}

// Matches either position, so both "ENDM" and "label ENDM" count; record_block relies on this to
// find openers and closers.
bool line_has_word(const std::string& line, const std::string& word) {
    return line_word(line, false) == word || line_word(line, true) == word;
}

// Splits the text at commas outside brackets, strings and 'x' constants, then trims spaces and
// tabs. For example, a, (b,c) , ';' gives a, (b,c) and ';'. Text that is empty or all space gives
// no arguments, while "a," gives a and an empty argument.
std::vector<std::string> split_arguments(std::string_view text) {
    std::vector<std::string> out;
    text = without_comment(text);
    std::string current;
    int depth = 0;
    char quote = 0;
    bool any = false;
    for (std::size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (quote) {
            current.push_back(c);
            if (c == quote) quote = 0;
            continue;
        }
        // A single quote opens a constant only in the 'x' form, so a lone quote is an ordinary
        // character.
        if (c == '"' || (c == '\'' && i + 2 < text.size() && text[i + 2] == '\'')) {
            quote = c;
            current.push_back(c);
            any = true;
            continue;
        }
        if (c == '(') depth++;
        if (c == ')') depth--;
        if (c == ',' && depth == 0) {
            out.push_back(current);
            current.clear();
            any = true;
            continue;
        }
        if (!std::isspace(static_cast<unsigned char>(c))) any = true;
        current.push_back(c);
    }
    if (any) out.push_back(current);
    for (std::string& a : out) {
        std::size_t b = a.find_first_not_of(" \t");
        std::size_t e = a.find_last_not_of(" \t");
        a = b == std::string::npos ? std::string() : a.substr(b, e - b + 1);
    }
    return out;
}

}  // namespace

// Reads lines up to the matching closer into body; neither the opening nor the closing line is
// included. Nested openers are counted, so an inner MACRO ... ENDM stays in the body. Each line is
// listed as it is read, and listed_ tells assemble not to list the opening line again. When input
// ends first, the error is placed at the opening line.
bool Dialect::record_block(const std::string& opener, const std::string& closer, std::vector<std::string>& body,
                           const SourcePlace& place) {
    // The opening line, then each line of the block as it is read.
    run_.list_line(false);
    listed_ = true;
    int depth = 0;
    std::string line;
    while (next_line(line)) {
        show_line(line);
        run_.list_line(false);
        if (line_has_word(line, closer)) {
            if (depth == 0) return true;
            depth--;
        } else if (line_has_word(line, opener)) {
            depth++;
        }
        body.push_back(line);
    }
    Run::OriginScope origin(run_, place);
    run_.error("This %s has no %s before the end of the file", opener.c_str(), closer.c_str());
    return false;
}

// A parameter must be a single name; a bad one is reported and left out. The body is still
// recorded, so its lines are not run as statements. A duplicate macro, or a name already used by a
// defined symbol, is reported after recording, and the new body is dropped.
void Dialect::define_macro(const std::string& name, const Tokens& tokens, std::size_t begin) {
    MacroDefinition macro;
    macro.place = run_.current_place();
    for (Range r : split_operands(tokens, begin, tokens.size())) {
        if (r.end != r.begin + 1 || tokens[r.begin].kind != Tok::ident) {
            run_.error("The parameters of MACRO %s are names separated by commas", name.c_str());
            continue;
        }
        macro.parameters.push_back(tokens[r.begin].text);
    }
    if (!record_block("MACRO", "ENDM", macro.body, macro.place)) return;
    if (macros_.count(name)) {
        run_.error("The macro '%s' is already defined", name.c_str());
        return;
    }
    if (Symbol* s = run_.find_symbol(name, false); s && s->kind != SK_UNDEFINED) {
        run_.error("'%s' is already a symbol; it cannot also name a macro", name.c_str());
        return;
    }
    macros_[name] = std::move(macro);
}

void Dialect::call_macro(const std::string& name, MacroDefinition& macro, const std::string& line,
                         std::size_t args_at) {
    // args_at is clipped to the line, so a call with nothing after its name gives no arguments.
    // Fewer arguments than parameters is allowed; the missing ones become empty text.
    std::vector<std::string> args = split_arguments(std::string_view(line).substr(std::min(args_at, line.size())));
    if (args.size() > macro.parameters.size()) {
        run_.error("The macro %s takes %zu argument%s; the call gives %zu", name.c_str(), macro.parameters.size(),
                   macro.parameters.size() == 1 ? "" : "s", args.size());
        return;
    }
    int depth = 0;
    // The nesting depth is the number of macro sources on the stack; expansions_ counts every call
    // in the run.
    for (const LineSource& s : sources_) depth += s.kind == LineSource::macro;
    if (depth >= 1000 || expansions_ >= run_.limits.max_macro_calls) {
        run_.error("Macro calls nest too deep (a macro that calls itself without end?)");
        return;
    }
    // expansions_ also numbers this expansion. With LOCAL loop, the third expansion turns loop
    // into loop@3, so labels of separate calls do not clash.
    expansions_++;
    std::map<std::string, std::string> replace;
    for (std::size_t i = 0; i < macro.parameters.size(); i++)
        replace[macro.parameters[i]] = i < args.size() ? args[i] : std::string();
    // The LOCAL names of the body get names of this expansion alone.
    for (const std::string& body_line : macro.body) {
        // LOCAL names are added after the parameters, so a LOCAL name overrides a parameter of the
        // same spelling.
        if (line_word(body_line, false) != "LOCAL") continue;
        bool ok;
        Tokens t = tokenize(run_, body_line, radix_, ok);
        for (std::size_t i = 1; i < t.size(); i++)
            if (t[i].kind == Tok::ident) replace[t[i].text] = t[i].text + "@" + std::to_string(expansions_);
    }
    auto lookup = [&replace](const std::string& n) -> const std::string* {
        auto it = replace.find(n);
        return it == replace.end() ? nullptr : &it->second;
    };
    LineSource source;
    source.kind = LineSource::macro;
    // cond_depth records the IF depth at the call, so end_of_source can report and drop IFs that
    // the body leaves open.
    source.cond_depth = conds_.size();
    source.place = run_.current_place();
    // Each body line is substituted once here, at call time, replacing whole names outside strings
    // and the comment. The LOCAL lines stay in the body and are later taken as statements that do
    // nothing.
    for (const std::string& body_line : macro.body) {
        bool changed = false;
        source.lines.push_back(replace_names(body_line, lookup, changed));
    }
    sources_.push_back(std::move(source));
}

// The condition is tested once when WHILE is read. The body is recorded even when the condition is
// false or unknown, so those lines are skipped. The tokens after WHILE are kept for end_of_source
// to evaluate again after each pass, and iterations starts at 1 for the first pass.
void Dialect::start_while(const Tokens& tokens, std::size_t begin, const std::string& line) {
    (void)line;
    LineSource source;
    source.kind = LineSource::loop;
    source.place = run_.current_place();
    source.condition.assign(tokens.begin() + static_cast<std::ptrdiff_t>(begin), tokens.end());
    std::optional<std::int64_t> v = known_value(source.condition, {0, source.condition.size()}, "WHILE");
    if (!record_block("WHILE", "ENDW", source.lines, source.place) || !v || *v == 0) return;
    source.cond_depth = conds_.size();
    source.iterations = 1;
    sources_.push_back(std::move(source));
}

// Returns true when the source is done and may be popped, and false when a WHILE is to run its
// body again. loop_rounds_ limits repeats across the whole run, and iterations limits them for
// this loop.
bool Dialect::end_of_source(LineSource& source) {
    if (conds_.size() > source.cond_depth) {
        Run::OriginScope origin(run_, conds_.back().place);
        run_.error("This IF has no ENDIF before the end of the %s",
                   source.kind == LineSource::macro ? "macro" : "WHILE body");
        conds_.resize(source.cond_depth);
    }
    if (source.kind == LineSource::macro) return true;
    std::optional<Value> v = evaluate(run_, source.condition, 0, source.condition.size(), pc_);
    // A condition that fails, is unknown or is zero ends the loop.
    if (!v || !v->known || v->value == 0) return true;
    if (loop_rounds_ >= run_.limits.max_loop_rounds) {
        Run::OriginScope origin(run_, source.place);
        run_.error("WHILE loops have repeated their bodies %d times in this run; this loop ends here",
                   run_.limits.max_loop_rounds);
        return true;
    }
    loop_rounds_++;
    if (source.iterations >= MAX_WHILE_ITERATIONS) {
        Run::OriginScope origin(run_, source.place);
        run_.error("This WHILE has repeated its body %d times and its condition still holds; the loop ends here",
                   MAX_WHILE_ITERATIONS);
        return true;
    }
    source.iterations++;
    source.next = 0;
    return false;
}

// Finds the innermost macro source, drops the IFs opened inside it, and pops it together with
// everything above it. Files included from it have their input frames closed, and WHILE bodies
// inside it end too.
void Dialect::exit_macro() {
    std::size_t at = sources_.size();
    while (at > 0 && sources_[at - 1].kind != LineSource::macro) at--;
    if (at == 0) {
        run_.error("EXITM outside a macro");
        return;
    }
    // min keeps conds_ from ever growing here.
    conds_.resize(std::min(conds_.size(), sources_[at - 1].cond_depth));
    while (sources_.size() >= at) {
        if (sources_.back().kind == LineSource::file) run_.close_input_frame();
        sources_.pop_back();
    }
}

}  // namespace tarvek::microchip
