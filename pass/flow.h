// How a parser leaves the line it is reading. Every parser of a statement
// or of an operand says it with this one type, so an abandoned line is
// passed up unchanged: `if (Flow f = parse(...); f != Flow::go_on) return f;`
#pragma once

namespace tarvek {

enum class [[nodiscard]] Flow{
    go_on,        // its part is parsed; the statement goes on (a statement
                  // handler's line is then listed and must end there)
    abandoned,    // an error has listed the line, discarded its rest and
                  // made the first token of the next line current
    next_line,    // the handler has finished its line itself; the current
                  // token starts the next statement
    end_of_pass,  // END or the end of the input
};

}  // namespace tarvek
