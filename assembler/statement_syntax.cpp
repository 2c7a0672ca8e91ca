// The rules that every statement parser shares: where a statement ends,
// the label field, the OPT words, local names, redefinitions and the
// device a statement needs. Each message here is said in one place.
#include "input/text.h"
#include "pass/run.h"

namespace tarvek {

void Run::report_extraneous_characters() { error("Extraneous characters after a valid source line"); }

// For a statement whose operands are complete: anything else on the line
// is reported, and the statement goes on.
void Run::check_statement_end() {
    if (!at_statement_end()) report_extraneous_characters();
}

// Moves to the next line. Anything left on this one is reported (unless it
// already has been) and skipped.
Flow Run::finish_line(bool report_extraneous) {
    if (token_kind == TK_EOF) return Flow::end_of_pass;
    if (token_kind != TK_EOL) {
        if (report_extraneous) report_extraneous_characters();
        skip_rest_of_line();
    }
    next_token();
    return Flow::next_line;
}

// Where lines are only scanned for their statement word (a macro body
// being stored, a branch being skipped): moves past a label and its colon.
// Returns whether there was a label.
bool Run::skip_label_field() {
    if (token_kind != TK_IDENT) return false;
    next_token();
    if (token_kind == TK_COLON) next_token();
    return true;
}

// When the current token is an OPT word (list or l, nolist or nol, in any
// case), switches the listing and returns true. The word stays current.
bool Run::apply_opt_word() {
    if (token_kind != TK_IDENT) return false;
    if (equals_ignoring_case(token_text, "nol") || equals_ignoring_case(token_text, "nolist")) {
        listing_switch = LISTING_OFF_AFTER_LINE;
        return true;
    }
    if (equals_ignoring_case(token_text, "l") || equals_ignoring_case(token_text, "list")) {
        listing_switch = LISTING_ON;
        return true;
    }
    return false;
}

// A local name (=name) exists only inside a LOCAL block.
Flow Run::check_local_name(bool local) {
    if (local && local_depth == 0) return abandon("Local symbol outside a LOCAL block");
    return Flow::go_on;
}

// A name defined a second time; a local name is shown with its "=".
// Always about the line's label. With `abandon_line` the error abandons
// the line.
void Run::report_multiply_defined(std::string_view name, bool local, bool abandon_line) {
    LabelScope label(*this);
    const char* mark = local ? "=" : "";
    int length = static_cast<int>(name.size());
    if (abandon_line)
        static_cast<void>(abandon("Multiply defined symbol '%s%.*s'", mark, length, name.data()));
    else
        error("Multiply defined symbol '%s%.*s'", mark, length, name.data());
}

void Run::require_device() {
    if (!current_device)
        fatal(
            "PIC device type not set: put a line such as DEVICE PIC16F84A above the first instruction, "
            "or give -pic16f84a on the command line");
}

}  // namespace tarvek
