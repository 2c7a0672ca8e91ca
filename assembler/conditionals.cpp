// IF, ELSE and ENDIF. The branch that is assembled runs through the normal
// statement loop and counts in if_depth; the branch that is not is skipped
// here and now, reading each line only as far as its first word.
#include "pass/run.h"

namespace tarvek {

namespace {

bool if_open_in_current_input(const Run& run) { return run.input_top && run.if_depth > run.input_top->saved_if_depth; }

void open_if_level(Run& run, const SourcePlace& opened_at) {
    run.if_depth++;
    if (run.if_depth <= 0) return;  // below an unmatched ENDIF
    auto index = static_cast<std::size_t>(run.if_depth - 1);
    if (run.if_places.size() <= index) run.if_places.resize(index + 1);
    run.if_places[index] = opened_at;
}

// Skips lines up to the ELSE or ENDIF that ends this branch, counting the
// IFs nested in between. Each skipped line is listed with the "!" mark.
Flow skip_conditional(Run& run, bool started_by_else) {
    // The IF this branch belongs to: the line being read, or for an ELSE
    // the IF of the level it ends.
    const SourcePlace opened_at =
        started_by_else && run.innermost_if_place().known() ? run.innermost_if_place() : run.current_place();
    run.cond_skipping++;
    int level = 0;
    bool had_label = false;
    for (;;) {
        run.skip_rest_of_line();
        run.next_token();
        if (run.token_kind != TK_EOF) run.list_line(true);
        had_label = run.skip_label_field();
        if (run.token_kind == TK_KW_IF) {
            level++;
        } else if (run.token_kind == TK_KW_ENDIF || run.token_kind == TK_KW_ELSE) {
            if (level == 0) break;
            if (run.token_kind == TK_KW_ENDIF) level--;
        } else if (run.token_kind == TK_EOF || run.token_kind == TK_KW_END) {
            break;
        }
    }
    run.cond_skipping--;

    TokenKind stop = run.token_kind;
    if (stop == TK_EOF || stop == TK_KW_END) {
        Run::OriginScope origin(run, opened_at);
        Run::RelatedScope related(run, run.current_place());
        run.fatal("Conditional not terminated");
    }
    if (had_label) run.error("Label not allowed with %s", stop == TK_KW_ELSE ? "ELSE" : "ENDIF");
    if (!started_by_else) {
        if (stop == TK_KW_ELSE) open_if_level(run, opened_at);  // the ELSE part runs as an open level
    } else {
        if (stop == TK_KW_ELSE) run.error("Multiple ELSE statements with one IF");
        run.if_depth--;
    }
    run.next_token();
    return run.finish_line(true);
}

}  // namespace

SourcePlace Run::innermost_if_place() const {
    if (if_depth <= 0 || static_cast<std::size_t>(if_depth) > if_places.size()) return {};
    return if_places[static_cast<std::size_t>(if_depth - 1)];
}

// Entry: the token after IF.
Flow Run::handle_if() {
    if (label_symbol) error("Label not allowed with IF");
    std::int32_t condition = 0;
    if (Flow flow = eval_expression(condition); flow != Flow::go_on) return flow;
    check_statement_end();
    list_line(false);
    if (condition != 0) {
        open_if_level(*this, current_place());
        return finish_line(false);  // extraneous characters were reported above
    }
    return skip_conditional(*this, false);
}

// Met while assembling: the IF part was true (or no IF is open), so the
// ELSE part is skipped.
Flow Run::handle_else() {
    if (label_symbol) error("Label not allowed with %s", "ELSE");
    if (!if_open_in_current_input(*this)) error("ELSE without IF");
    list_line(false);
    return skip_conditional(*this, true);
}

Flow Run::handle_endif() {
    if (label_symbol) error("Label not allowed with %s", "ENDIF");
    if (!if_open_in_current_input(*this)) error("ENDIF without IF");
    if_depth--;
    return Flow::go_on;
}

}  // namespace tarvek
