// IF, ELSE and ENDIF. The branch that is assembled runs through the normal
// statement loop and counts in if_depth; the branch that is not is skipped
// here and now, reading each line only as far as its first word.
#include "driver/run.h"

namespace tarvek {

namespace {

bool if_open_in_current_input(const Run& run) {
    return run.input_top && run.if_depth > run.input_top->saved_if_depth;
}

}  // namespace

void Run::open_if_level(const SourcePlace& opened_at) {
    if_depth++;
    if (if_depth <= 0) return;  // below an unmatched ENDIF
    auto index = static_cast<std::size_t>(if_depth - 1);
    if (if_places.size() <= index) if_places.resize(index + 1);
    if_places[index] = opened_at;
}

SourcePlace Run::innermost_if_place() const {
    if (if_depth <= 0 || static_cast<std::size_t>(if_depth) > if_places.size()) return {};
    return if_places[static_cast<std::size_t>(if_depth - 1)];
}

// Entry: the token after IF.
Step Run::handle_if() {
    if (label_symbol) error(0, "Label not allowed with IF");
    std::int32_t condition = eval_expression();
    if (expr_error) return Step::next_line;
    if (token_kind != TK_EOL && token_kind != TK_EOF) error(0, "Extraneous characters after a valid source line");
    list_line(false);
    if (condition != 0) {
        open_if_level(current_place());
        return finish_line(false);  // extraneous characters were reported above
    }
    return skip_conditional(false);
}

// Met while assembling: the IF part was true (or no IF is open), so the
// ELSE part is skipped.
Step Run::handle_else() {
    if (label_symbol) error(0, "Label not allowed with %s", "ELSE");
    if (!if_open_in_current_input(*this)) error(0, "ELSE without IF");
    list_line(false);
    return skip_conditional(true);
}

Step Run::handle_endif() {
    if (label_symbol) error(0, "Label not allowed with %s", "ENDIF");
    if (!if_open_in_current_input(*this)) error(0, "ENDIF without IF");
    if_depth--;
    return Step::complete;
}

// Skips lines up to the ELSE or ENDIF that ends this branch, counting the
// IFs nested in between. Each skipped line is listed with the "!" mark.
Step Run::skip_conditional(bool started_by_else) {
    // The IF this branch belongs to: the line being read, or for an ELSE
    // the IF of the level it ends.
    const SourcePlace opened_at = started_by_else && innermost_if_place().known() ? innermost_if_place() : current_place();
    cond_skipping++;
    int level = 0;
    bool had_label = false;
    for (;;) {
        skip_rest_of_line();
        next_token();
        if (token_kind != TK_EOF) list_line(true);
        had_label = false;
        if (token_kind == TK_IDENT) {
            had_label = true;
            next_token();
            if (token_kind == TK_COLON) next_token();
        }
        if (token_kind == TK_KW_IF) {
            level++;
        } else if (token_kind == TK_KW_ENDIF || token_kind == TK_KW_ELSE) {
            if (level == 0) break;
            if (token_kind == TK_KW_ENDIF) level--;
        } else if (token_kind == TK_EOF || token_kind == TK_KW_END) {
            break;
        }
    }
    cond_skipping--;

    TokenKind stop = token_kind;
    if (stop == TK_EOF || stop == TK_KW_END) {
        OriginScope origin(*this, opened_at);
        fatal("Conditional not terminated");
    }
    if (had_label) error(0, "Label not allowed with %s", stop == TK_KW_ELSE ? "ELSE" : "ENDIF");
    if (!started_by_else) {
        if (stop == TK_KW_ELSE) open_if_level(opened_at);  // the ELSE part runs as an open level
    } else {
        if (stop == TK_KW_ELSE) error(0, "Multiple ELSE statements with one IF");
        if_depth--;
    }
    next_token();
    return finish_line(true);
}

}  // namespace tarvek
