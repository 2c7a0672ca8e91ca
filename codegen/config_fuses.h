// The first table's configuration fuses: what each CONFIG keyword sets on a
// device's fuse type, for the CONFIG statement and for reports about the
// device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvek {

struct DeviceInfo;

// The first table's devices: each CONFIG keyword the device's fuse type
// takes, with its values, as "OSC=LP|XT|HS|RC" or "WDT=ON|OFF".
std::vector<std::string> legacy_config_keywords(const DeviceInfo& device);

// A switch word in any letter case: 1 for on (YES, ON, ENABLE...), 0 for
// off (NO, OFF, DISABLE...), -1 for neither.
int switch_value(const std::string& word);

// What one KEYWORD=VALUE did to the configuration word.
struct LegacyFuse {
    enum Outcome {
        applied,             // set, or nothing to set on this fuse type
        syntax_error,        // no such keyword, oscillator name or switch word
        invalid_oscillator,  // an oscillator name the fuse type refuses
        missing,             // the device lacks the fuse: "<missing> PIC<name>"
    };
    Outcome outcome = applied;
    const char* missing_text = nullptr;  // for `missing`
};

// Applies KEYWORD=VALUE (any letter case) on a device of `fuse_type` to
// `word` as word = (word AND mask) OR value; the word stays as it was
// unless the outcome is `applied`.
LegacyFuse apply_legacy_fuse(int fuse_type, const std::string& keyword, const std::string& value, std::uint16_t& word);

}  // namespace tarvek
