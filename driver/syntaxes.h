// The description of the language a run reads, by its name.
#pragma once

#include "pass/syntax.h"

namespace tarvek {

const Syntax& syntax_of(SyntaxName name);

}  // namespace tarvek
