// The .cod debug file beside the object file (-g): the program as the HEX
// file holds it, the source line of every program word, the labels and
// symbols, for gpsim to break on labels and step through the source.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "input/echo.h"
#include "output/cod_file.h"
#include "output/output_files.h"
#include "pass/run.h"
#include "tarvek/version.h"

namespace tarvek {

namespace {

namespace fs = std::filesystem;

// The date of the run from its asctime text ("Thu Jan  1 00:00:00 1970").
CodTime cod_time(const std::string& date) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char weekday[4] = {}, month[4] = {};
    CodTime time;
    int second = 0;
    if (std::sscanf(date.c_str(), "%3s %3s %d %d:%d:%d %d", weekday, month, &time.day, &time.hour, &time.minute,
                    &second, &time.year) != 7)
        return {};
    for (int i = 0; i < 12; i++)
        if (std::strcmp(month, months[i]) == 0) time.month = i + 1;
    return time;
}

// The longest file name the .cod file holds (see cod_file.h).
constexpr std::size_t COD_FILE_NAME_ROOM = 63;

// gpsim opens the source files relative to the .cod file's directory. (A
// .cod named without a directory lies in the current one: fs::absolute
// refuses an empty path.) A relative name too long for the file, which
// would leave the source out, gives way to the absolute name when that fits.
std::string name_from(const fs::path& cod_directory, const std::string& file) {
    std::error_code error;
    fs::path absolute = fs::absolute(file, error);
    if (error) return file;
    absolute = absolute.lexically_normal();
    fs::path directory = fs::absolute(cod_directory.empty() ? fs::path(".") : cod_directory, error);
    if (error) return absolute.string();
    std::string relative = absolute.lexically_relative(directory.lexically_normal()).string();
    bool too_long = relative.size() > COD_FILE_NAME_ROOM && absolute.string().size() <= COD_FILE_NAME_ROOM;
    return relative.empty() || too_long ? absolute.string() : relative;
}

CodSymbolKind kind_of(const Run& run, const Symbol& symbol,
                      const std::unordered_map<const Symbol*, LabelMemory>& labels) {
    auto found = labels.find(&symbol);
    if (found == labels.end()) return COD_CONSTANT;
    switch (found->second) {
        case LabelMemory::code: return COD_LABEL;
        case LabelMemory::registers: return COD_REGISTER;
        case LabelMemory::eeprom: return COD_CONSTANT;
        case LabelMemory::pending: break;
    }
    // Defined before the line's item claimed a kind of memory: a label
    // when a program word stands at its address.
    bool word = symbol.value >= 0 && symbol.value < run.current_device->program_size &&
                run.code_image[symbol.value] != EMPTY_WORD;
    return word ? COD_LABEL : COD_CONSTANT;
}

// What the debug file can't hold is said once for each kind: gpsim can't
// break on a name it doesn't have nor show a file it can't name.
void warn_of_omissions(Run& run, const CodOmissions& left_out) {
    if (left_out.long_symbols > 0)
        run.warning("Debug file: %zu symbol name(s) longer than 127 bytes left out, the first '%s'",
                    left_out.long_symbols, echo(left_out.first_long_symbol).c_str());
    if (left_out.long_file_names > 0)
        run.warning(
            "Debug file: %zu file name(s) longer than 63 bytes left out, the first '%s'; no source shown for them",
            left_out.long_file_names, echo(left_out.first_long_file_name).c_str());
    if (left_out.files_past_limit > 0)
        run.warning(
            "Debug file: %zu file(s) past the 256 it can name left out, the first '%s'; no source shown for them",
            left_out.files_past_limit, echo(left_out.first_file_past_limit).c_str());
}

}  // namespace

void Run::stage_debug_file(const std::string& path, const std::string& date, FileReplacement& file) {
    const DeviceInfo& device = *current_device;
    CodImage image;
    image.processor = cod_processor_name(device.name);
    image.cod_name = fs::path(path).filename().string();
    image.version = TARVEK_VERSION;
    image.time = cod_time(date);
    image.register_limit =
        static_cast<std::uint32_t>(device.legacy() ? device.register_file_size : device.max_ram_address + 1);

    for (int a = 0; a < device.program_size; a++)
        if (code_image[a] != EMPTY_WORD) image.words.push_back({static_cast<std::uint32_t>(a), code_image[a]});
    if (id_words[0] != EMPTY_WORD)
        for (std::uint32_t i = 0; i < 4; i++) image.words.push_back({device.id_address + i, id_words[i]});
    for (int i = 0; i < std::max<int>(1, device.config_words); i++)
        if (config_words[i] != EMPTY_WORD)
            image.words.push_back({device.config_address + static_cast<std::uint32_t>(i), config_words[i]});
    for (int i = 0; i < device.eeprom_size; i++)
        if (eeprom_image[i] <= 0xFF)
            image.words.push_back(
                {core_info(device.core).eeprom_address + static_cast<std::uint32_t>(i), eeprom_image[i]});

    fs::path directory = fs::path(path).parent_path();
    for (const std::string& name : source_file_names) image.files.push_back(name_from(directory, name));
    for (int a = 0; a < device.program_size; a++) {
        if (static_cast<std::size_t>(a) >= code_places.size()) break;
        const SourcePlace& place = code_places[static_cast<std::size_t>(a)];
        if (place.known() && code_image[a] != EMPTY_WORD)
            image.lines.push_back({static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(place.file),
                                   static_cast<std::uint32_t>(place.line)});
    }

    std::unordered_map<const Symbol*, LabelMemory> labels(label_memories.begin(), label_memories.end());
    global_symbols.for_each([&](const Symbol& symbol) {
        if (symbol.kind != SK_CONSTANT && symbol.kind != SK_VARIABLE) return;
        image.symbols.push_back(
            {symbol.name(), static_cast<std::uint32_t>(symbol.value), kind_of(*this, symbol, labels)});
    });
    // The symbol table's order changes from run to run (its hash is keyed
    // afresh each time): by name, the same source gives the same file, and
    // the warning about long names the same first name.
    std::sort(image.symbols.begin(), image.symbols.end(),
              [](const CodSymbol& a, const CodSymbol& b) { return a.name < b.name; });

    warn_of_omissions(*this, cod_omissions(image));
    if (!file.begin(path)) fatal("Can't create file '%s'", echo(path).c_str());
    if (!file.write(cod_bytes(image))) {
        file.discard();
        fatal("Can't write file '%s'", echo(path).c_str());
    }
}

}  // namespace tarvek
