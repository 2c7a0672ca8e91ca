// After the pass: a flash part whose program sets no configuration word is
// programmed with the erased one, which on most parts runs the external RC
// oscillator with the watchdog on: say so, and what that word is. The
// first table's devices keep their behaviour: they are not warned about.
#include <string>

#include "pass/run.h"

namespace tarvek {

void Run::check_config_set() {
    const DeviceInfo& device = *current_device;
    if (device.legacy() || config_words[0] != EMPTY_WORD) return;
    char words[32];
    if (device.config_words > 1)
        std::snprintf(words, sizeof words, "words 0x%04X and 0x%04X", device.config_defaults[0],
                      device.config_defaults[1]);
    else
        std::snprintf(words, sizeof words, "word 0x%04X", device.config_defaults[0]);
    warning("No CONFIG: PIC%s will run with its erased configuration %s", device.name, words);
}

}  // namespace tarvek
