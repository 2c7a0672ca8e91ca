// What a tool such as an editor's language server learns about a source
// besides its messages: where names are defined and used, what each
// INCLUDE opened, and where LOCAL blocks and macro definitions begin and
// end. The run tells an observer only when one is set (Run::observer, null
// for the command line) and only about lines read from files: names in
// lines made by a macro expansion are not reported (the call line reports
// the macro's name).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvek {

struct Symbol;

// A name in a line of a file: the file's index into the run's source file
// names, the line as the reader counts it, and the bytes of the name in
// that line.
struct NameSpan {
    std::int32_t file = -1;
    std::int32_t line = 0;
    std::int32_t column = 0;
    std::int32_t length = 0;
};

enum class DefinitionKind { label, equ, set, macro };
enum class BlockKind { local, macro };

class SourceObserver {
public:
    virtual ~SourceObserver() = default;

    // A label, EQU, SET or MACRO line has defined `symbol` (its value is
    // set). A symbol's record stays the same through SET redefinitions; a
    // local one's record ends with its LOCAL block.
    virtual void defined(const Symbol& symbol, bool local, DefinitionKind kind, const NameSpan& name) = 0;
    // An expression, operand or macro call names `symbol`, which may not
    // be defined yet (a forward reference).
    virtual void used(const Symbol& symbol, bool local, const NameSpan& name) = 0;
    // INCLUDE "name": the file opened, under the name it was opened by;
    // empty when none could be opened.
    virtual void included(const NameSpan& name, const std::string& opened) = 0;
    // LOCAL and ENDLOCAL, MACRO and ENDM. A block never closed ends with
    // the pass. LOCAL blocks are told also from macro expansions, with
    // `file` -1, since their names end with them.
    virtual void block(BlockKind kind, bool opened, std::int32_t file, std::int32_t line) = 0;
};

}  // namespace tarvek
