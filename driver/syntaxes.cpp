/*
 * Maps a syntax name to the description of that language.
 */
#include "driver/syntaxes.h"

namespace tarvek {

// Any name other than microchip gets tarvek_syntax.
const Syntax& syntax_of(SyntaxName name) { return name == SyntaxName::microchip ? microchip_syntax : tarvek_syntax; }

}  // namespace tarvek
