// After the pass: a flash part whose program sets no configuration word is
// programmed with the erased one, which on most parts runs the external RC
// oscillator with the watchdog on: say so, and what that word is. The
// first table's devices keep their behaviour: they are not warned about.
#include <algorithm>
#include <string>

#include "pass/run.h"

namespace tarvek {

void Run::check_config_set() {
    const DeviceInfo& device = *current_device;
    if (device.legacy() || config_words[0] != EMPTY_WORD) return;
    // "word 0x3FFF", "words 0x3FFF and 0x3FFF", "words 0x3FFF, 0x3FFF and 0x3FFF"
    std::string words = device.config_words > 1 ? "words " : "word ";
    for (int i = 0; i < std::max<int>(1, device.config_words); i++) {
        char word[8];
        std::snprintf(word, sizeof word, "0x%04X", device.config_defaults[i]);
        if (i > 0) words += i + 1 == device.config_words ? " and " : ", ";
        words += word;
    }
    warning("No CONFIG: PIC%s will run with its erased configuration %s", device.name, words.c_str());
}

}  // namespace tarvek
