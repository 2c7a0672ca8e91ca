// The dialect's configuration and ID words: __CONFIG (the word, or the
// address and the word), CONFIG NAME=SETTING with the device's fields, and
// __IDLOCS.
#include "codegen/devices.h"
#include "input/text.h"
#include "microchip/dialect.h"
#include "pass/run.h"

namespace tarvek::microchip {

namespace {

const ConfigField* find_field(const DeviceInfo& device, const std::string& name) {
    for (std::uint16_t i = 0; i < device.config_field_count; i++)
        if (upper(device.config_fields[i].name) == upper(name)) return &device.config_fields[i];
    return nullptr;
}

}  // namespace

// The first directive to touch a word index records where it stood and whether it was CONFIG
// NAME=SETTING, and succeeds. A later one also succeeds when both it and the first are CONFIG
// NAME=SETTING, or when it writes the value already stored. Otherwise it reports both lines and
// fails, and the caller then leaves the word unchanged.
bool Dialect::config_once(std::size_t index, std::uint16_t value, const char* directive, bool by_fields) {
    auto earlier = config_set_.find(index);
    if (earlier == config_set_.end()) {
        // The place is recorded here, before the caller stores the value, so the message below
        // always names the line that first set this index.
        config_set_[index] = {run_.current_place(), by_fields};
        return true;
    }
    // CONFIG NAME=SETTING lines build one word together.
    if ((earlier->second.by_fields && by_fields) || run_.config_words[index] == value) return true;
    const SourcePlace& first = earlier->second.place;
    Run::RelatedScope related(run_, first);
    // The address is shown as config_address plus the index: index 1 on a device whose words start
    // at 0x8007 prints 0x8008.
    run_.error(
        "%s sets the configuration word at 0x%X to 0x%X, but line %d of '%s' set it to 0x%X: keep one of the two",
        directive, static_cast<unsigned>(run_.current_device->config_address + index), value, first.line,
        run_.source_file_names[static_cast<std::size_t>(first.file)].c_str(), run_.config_words[index]);
    return false;
}

bool Dialect::config_directive(const std::string& word, const Tokens& tokens, std::size_t begin) {
    if (word != "__CONFIG" && word != "CONFIG" && word != "__IDLOCS") return false;
    // need_device ends the run when no processor is chosen, so the device reference below is only
    // taken once one is.
    need_device();
    const DeviceInfo& device = *run_.current_device;
    // The enhanced parts keep all 16 bits of a configuration word, as
    // gputils writes them (their unused upper bits are 1s).
    std::uint16_t mask = device.core == CORE_12BIT ? 0xFFF : device.core == CORE_14BIT_ENHANCED ? 0xFFFF : 0x3FFF;
    std::vector<Range> ops = split_operands(tokens, begin, tokens.size());
    // A device that lists zero configuration words still gets one, so the range check below
    // accepts at least the base address.
    int words = std::max<int>(1, device.config_words);
    if (word == "__CONFIG") {
        std::int64_t address = device.config_address;
        Range value_range{};
        // With one operand the word goes to the first configuration address. With two, the first
        // operand is the address and must be known at this line.
        if (ops.size() == 1) {
            value_range = ops[0];
        } else if (ops.size() == 2) {
            std::optional<std::int64_t> a = known_value(tokens, ops[0], "__CONFIG");
            if (!a) return true;
            address = *a;
            value_range = ops[1];
        } else {
            run_.error("__CONFIG takes the word, or the address and the word");
            return true;
        }
        std::optional<Value> v = value_of(tokens, value_range);
        if (!v) return true;
        if (!v->known) {
            run_.error(
                "__CONFIG: '%s' is no configuration symbol or other name defined above this line; are the "
                "processor's header and its spelling right?",
                v->missing.c_str());
            return true;
        }
        // The address must fall in [config_address, config_address + words): with base 0x8007 and
        // two words, 0x8007 and 0x8008 pass and 0x8009 is refused.
        if (address < device.config_address || address >= device.config_address + words) {
            run_.error("__CONFIG 0x%llX: %s has its configuration word%s at 0x%X%s",
                       static_cast<unsigned long long>(address), display_name(device).c_str(), words > 1 ? "s" : "",
                       static_cast<unsigned>(device.config_address), words > 1 ? " and after it" : "");
            return true;
        }
        auto index = static_cast<std::size_t>(address - device.config_address);
        // Bits beyond the core's word width are dropped: on a plain 14-bit core, 0xFFFF is stored
        // as 0x3FFF.
        auto value = static_cast<std::uint16_t>(v->value & mask);
        // A second value for the same word: keeping either silently would
        // program a part other than one of the two lines says.
        if (!config_once(index, value, "__CONFIG", false)) return true;
        run_.config_words[index] = value;
        run_.code_generated = true;
        return true;
    }
    if (word == "__IDLOCS") {
        if (ops.size() != 1) {
            run_.error("__IDLOCS takes one value, whose four hexadecimal digits fill the four ID words");
            return true;
        }
        std::optional<std::int64_t> v = known_value(tokens, ops[0], "__IDLOCS");
        if (!v) return true;
        // Each ID word takes one hexadecimal digit, most significant first: 0x1234 gives 1, 2, 3,
        // 4. Bits above the low 16 play no part.
        for (int i = 0; i < 4; i++) run_.id_words[i] = static_cast<std::uint16_t>((*v >> (12 - 4 * i)) & 0xF);
        run_.code_generated = true;
        return true;
    }
    // CONFIG NAME=SETTING, ...
    if (!device.config_fields) {
        run_.error(
            "CONFIG NAME=SETTING needs the configuration fields of the device, which tarvek does not have for "
            "%s; use __CONFIG with the header's symbols",
            display_name(device).c_str());
        return true;
    }
    for (Range r : ops) {
        // An operand must be exactly three tokens: a name, '=' and the setting. A malformed
        // operand is reported, and the remaining operands are still processed.
        if (r.end != r.begin + 3 || tokens[r.begin].kind != Tok::ident || tokens[r.begin + 1].text != "=") {
            run_.error("CONFIG is written NAME=SETTING, as CONFIG WDTE=OFF");
            continue;
        }
        const std::string& name = tokens[r.begin].text;
        const Token& setting_token = tokens[r.begin + 2];
        std::string setting = setting_token.kind == Tok::number ? setting_token.text : setting_token.text;
        // Field and setting names are compared with case ignored, so wdte=off matches WDTE=OFF.
        const ConfigField* field = find_field(device, name);
        if (!field) {
            run_.error("%s has no configuration field %s (its fields: %s)", display_name(device).c_str(), name.c_str(),
                       field_names(device).c_str());
            continue;
        }
        const ConfigSetting* found = nullptr;
        // The whole settings table is scanned, so if two names match, the later one is used.
        for (std::uint8_t i = 0; i < field->setting_count; i++)
            if (upper(field->settings[i].name) == upper(setting)) found = &field->settings[i];
        if (!found) {
            run_.error("The configuration field %s has no setting %s (its settings: %s)", field->name, setting.c_str(),
                       setting_names(*field).c_str());
            continue;
        }
        // The word starts from what earlier lines gave it, or from the device's default while
        // nothing has written it, so fields not named keep their default bits.
        std::uint16_t w = run_.config_words[field->word];
        if (w == EMPTY_WORD) w = device.config_defaults[field->word];
        // Only the field's bits are replaced: a word of 0x3FFF, a field mask of 0x0008 and a
        // setting value of 0 give 0x3FF7.
        w = static_cast<std::uint16_t>((w & ~field->mask) | (found->value & field->mask));
        // Successive CONFIG lines pass config_once even though w differs from the stored word; a
        // word first set by __CONFIG to a different value refuses it.
        if (!config_once(field->word, w, "CONFIG", true)) continue;
        run_.config_words[field->word] = w;
        run_.code_generated = true;
    }
    return true;
}

}  // namespace tarvek::microchip
