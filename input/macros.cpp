// Text macros: recording a definition, calling it, and rebuilding each body
// line with its markers replaced.
#include <charconv>
#include <cstring>
#include <memory>

#include "input/char_classes.h"
#include "input/text.h"
#include "pass/run.h"

namespace tarvek {

namespace {

bool ends_call_line(int c) { return c == '\n' || c == '\0' || c == ';' || c == END_OF_INPUT; }

// Takes the next character of the call line, never one of a following line:
// a call line without a line feed ends where its text ends.
void next_argument_char(Run& run) {
    if (run.line_cursor && *run.line_cursor)
        run.next_char();
    else
        run.current_char = '\n';
}

}  // namespace

// Entry: the token after MACRO. Stores the raw lines up to ENDM; returns
// with the token after ENDM current.
void Run::record_macro(const std::string& name) {
    const SourcePlace opened_at = current_place();
    check_statement_end();
    skip_rest_of_line();
    list_line(false);
    Symbol* macro = add_symbol(name, false);
    macro->kind = SK_MACRO;
    macro->value = static_cast<std::int32_t>(macro_bodies.size());
    note_definition(*macro, false, DefinitionKind::macro);
    note_block(BlockKind::macro, true);
    macro_bodies.push_back(nullptr);
    MacroLine** tail = &macro_bodies.back();  // no other macro is recorded meanwhile

    bool token_ready = false;  // an abandoned OPT line has read the next line's first token
    for (;;) {
        if (!token_ready) next_token();
        token_ready = false;
        bool has_label = skip_label_field();
        switch (token_kind) {
            case TK_EOF:
            case TK_KW_END: {
                OriginScope origin(*this, opened_at);
                RelatedScope related(*this, current_place());
                fatal("Macro definition not terminated");
            }
            case TK_KW_MACRO: fatal("Nested macro definitions not allowed");
            case TK_KW_ENDM:
                if (has_label) error("Label not allowed with ENDM");
                note_block(BlockKind::macro, false);
                next_token();
                return;
            case TK_KW_OPT:
                // OPT acts while recording and is not stored.
                next_token();
                if (!apply_opt_word()) {
                    token_ready = abandon("OPT syntax error") == Flow::abandoned;
                    continue;
                }
                break;
            default: {
                MacroLine& line = macro_lines.emplace_back();
                line.text = line_buffer;
                *tail = &line;
                tail = &line.link;
                break;
            }
        }
        list_line(false);
        skip_rest_of_line();
    }
}

// Entry: current_char is on the call line, after the macro's name. Splits
// the arguments from the raw text, pushes the expansion and reads its first
// token.
void Run::call_macro(const Symbol* macro) {
    if (observer) tell_use(*macro, false, token_column, token_length);
    list_line(false);
    if (macro_depth >= limits.max_macro_depth)
        fatal("Macro expansions nested too deeply (max. %d)", limits.max_macro_depth);
    if (macro_call_counter > limits.max_macro_calls) fatal("Too many macro calls (max. %d)", limits.max_macro_calls);
    std::unique_ptr<InputFrame> owned;
    if (spare_macro_frames.empty()) {
        owned = std::make_unique<InputFrame>();
    } else {
        owned = std::move(spare_macro_frames.back());
        spare_macro_frames.pop_back();
        owned->args.clear();
        owned->line_number = 0;
    }
    InputFrame* frame = owned.get();
    frame->kind = FRAME_MACRO;
    frame->macro = macro;
    frame->body_cursor = macro_bodies[static_cast<std::size_t>(macro->value)];
    frame->saved_if_depth = if_depth;
    frame->expansion_number = macro_call_counter++;

    if (!line_cursor && current_char == ' ') current_char = '\n';  // nothing left of the line
    for (int count = 1;; count++) {
        while (is_blank(current_char)) next_argument_char(*this);
        if (ends_call_line(current_char)) break;
        std::string arg;
        int depth = 0;
        while (!ends_call_line(current_char) && !is_blank(current_char) && !(current_char == ',' && depth == 0)) {
            int c = current_char;
            if (c == '\'' || c == '"') {  // quoted: taken whole, up to the same quote or the line's end
                arg += static_cast<char>(c);
                next_argument_char(*this);
                while (current_char != c && current_char != '\n' && current_char != '\0' &&
                       current_char != END_OF_INPUT) {
                    arg += static_cast<char>(current_char);
                    next_argument_char(*this);
                }
                if (current_char == c) {
                    arg += static_cast<char>(c);
                    next_argument_char(*this);
                }
                continue;
            }
            if (c == '(')
                depth++;
            else if (c == ')')
                depth--;
            arg += static_cast<char>(c);
            next_argument_char(*this);
        }
        if (count > 9) warning("Too many macro arguments (max. 9)");
        frame->args.push_back(std::move(arg));
        while (is_blank(current_char)) next_argument_char(*this);
        if (current_char != ',') break;
        next_argument_char(*this);
    }
    if (!ends_call_line(current_char)) report_extraneous_characters();

    push_macro_frame(std::move(owned));
    next_token();
}

// Fills line_buffer from the frame's next stored line, replacing the
// markers: \1..\9 arguments, \0 and \@ the expansion number, \# the count
// of arguments, a backslash before any other character that character.
void Run::build_macro_line(const InputFrame& frame) {
    const std::string& source = frame.body_cursor->text;
    constexpr std::size_t room = 255;  // line_buffer's characters before its terminator
    std::size_t n = 0;
    bool overflow = false;
    auto put = [&](const char* text, std::size_t length) {
        if (length > room - n) {
            length = room - n;
            overflow = true;
        }
        std::memcpy(line_buffer + n, text, length);
        n += length;
    };
    // The text between markers is copied a stretch at a time.
    const char* text = source.data();
    const std::size_t size = source.size();
    for (std::size_t i = 0; i < size;) {
        const void* found = std::memchr(text + i, '\\', size - i);
        std::size_t marker = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text) : size;
        put(text + i, marker - i);
        if (marker + 1 >= size) break;  // the end, or a backslash that ends the line
        char m = text[marker + 1];
        i = marker + 2;
        if (m >= '1' && m <= '9') {
            std::size_t index = static_cast<std::size_t>(m - '1');
            if (index < frame.args.size()) put(frame.args[index].data(), frame.args[index].size());
        } else if (m == '0' || m == '@') {
            // "%03d": at least three digits, zeros after a minus sign.
            char number[16];
            std::int32_t value = frame.expansion_number;
            char* p = number;
            if (value < 0) *p++ = '-';
            char digits[12];
            std::uint32_t magnitude =
                value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
            char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
            for (long k = (end - digits) + (p - number); k < 3; k++) *p++ = '0';
            std::memcpy(p, digits, static_cast<std::size_t>(end - digits));
            p += end - digits;
            put(number, static_cast<std::size_t>(p - number));
        } else if (m == '#') {
            char number[16];
            char* end = std::to_chars(number, number + sizeof number, frame.args.size()).ptr;
            put(number, static_cast<std::size_t>(end - number));
        } else {
            put(&m, 1);
        }
    }
    line_buffer[n] = '\0';
    if (overflow) error("Line buffer overflow");
}

}  // namespace tarvek
