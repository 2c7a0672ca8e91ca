// The devices of data/devices/ beyond tarvek's first device table, checked
// against two independent tools.
//
// gpasm (gputils) as the oracle for the object file: for every such device a
// program that sets every CONFIG field by its name, fills the four ID words,
// the last program word and, where there is data EEPROM, its first and last
// cells, is written in tarvek's language and in gpasm's, assembled by both,
// and the two HEX files must hold the same bytes at the same addresses. So
// must a program that sets one field in each configuration word (the other
// bits keep the erased chip's value), and one that places code on a factory
// calibration word (which tarvek assembles with a warning).
//
// gpsim as the oracle for the examples blink628a.asm and osccal675.asm: each
// runs in a model of its processor, and what it does to its port pins must
// be what its comments promise, at the rate they promise.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "simulator.h"
#include "test_support.h"

namespace tarvek::test {
namespace {

namespace fs = std::filesystem;

const fs::path ROOT = TARVEK_SOURCE_DIR;

#define REQUIRE_PROGRAM(program, package)                                                              \
    if (!program_installed(program))                                                                   \
    GTEST_SKIP() << program << " is not installed (Debian package " package "); the check against it " \
                 << "is skipped"

std::string hex_number(unsigned value, int digits = 1) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// ---- The device data -------------------------------------------------------

// The fields of one CSV line; a field in double quotes may hold commas.
std::vector<std::string> csv_fields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            fields.emplace_back();
        else if (c != '\r')
            fields.back() += c;
    }
    return fields;
}

// The rows of a CSV file with a header line, each as column -> text.
std::vector<std::map<std::string, std::string>> csv_rows(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::vector<std::string> columns = csv_fields(line);
    std::vector<std::map<std::string, std::string>> rows;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> fields = csv_fields(line);
        std::map<std::string, std::string> row;
        for (std::size_t i = 0; i < columns.size() && i < fields.size(); i++) row[columns[i]] = fields[i];
        rows.push_back(row);
    }
    return rows;
}

struct Setting {
    std::string name;
    bool erased_default;
};

struct Field {
    unsigned address;  // of its configuration word
    std::string name;
    std::string mask;
    std::vector<Setting> settings;
};

struct Device {
    std::string name;  // PIC16F628A, rfPIC12F675F
    bool core14 = false;
    unsigned program_words = 0;
    unsigned eeprom_bytes = 0;
    unsigned max_ram = 0;
    unsigned id_address = 0;
    std::optional<unsigned> calibration_word;                   // a factory word in program memory
    std::vector<Field> fields;                                  // in gpasm's order
    std::vector<std::pair<std::string, std::string>> settings;  // field, setting: one per field, see below
    std::size_t index = 0;                                      // among the devices checked
};

unsigned number(const std::string& text) { return static_cast<unsigned>(std::stoul(text, nullptr, 0)); }

// One setting for every field of each device: a setting other than the
// erased one where the field has it, taken in turn over the devices in table
// order, so that the devices sharing a field name together try its
// settings. Of two names for the same bits (10F220/222: IOSCFS and IOFSCS)
// only the first, as gpasm refuses both.
void choose_settings(std::vector<Device>& devices) {
    std::map<std::string, std::size_t> turns;  // by field name
    for (Device& d : devices) {
        std::set<std::pair<unsigned, std::string>> masks;
        for (const Field& f : d.fields) {
            if (!masks.insert({f.address, f.mask}).second) continue;
            std::vector<const Setting*> candidates;
            for (const Setting& s : f.settings) {
                if (!s.erased_default) candidates.push_back(&s);
            }
            if (candidates.empty()) {
                for (const Setting& s : f.settings) candidates.push_back(&s);  // 10F20x: OSC has IntRC only
            }
            d.settings.push_back({f.name, candidates[turns[f.name]++ % candidates.size()]->name});
        }
    }
}

// Every device of devices.csv outside tarvek's first table that has CONFIG
// fields (the 16C54B and 16CR54B have none).
std::vector<Device> load_devices() {
    std::map<std::string, std::vector<Field>> fields;
    for (const auto& row : csv_rows(ROOT / "data/devices/fuses.csv")) {
        std::vector<Field>& list = fields[row.at("device")];
        unsigned address = number(row.at("config_address"));
        if (list.empty() || list.back().name != row.at("field") || list.back().address != address) {
            list.push_back({address, row.at("field"), row.at("mask"), {}});
        }
        list.back().settings.push_back({row.at("setting"), row.at("erased_default") == "yes"});
    }
    std::vector<Device> devices;
    for (const auto& row : csv_rows(ROOT / "data/devices/devices.csv")) {
        if (row.at("legacy") == "yes" || !fields.count(row.at("device"))) continue;
        Device d;
        d.name = row.at("device");
        d.core14 = row.at("core") == "14-bit";
        d.program_words = number(row.at("program_words"));
        d.eeprom_bytes = number(row.at("data_eeprom_bytes"));
        d.max_ram = number(row.at("max_ram_addr"));
        d.id_address = number(row.at("id_locations").substr(0, row.at("id_locations").find('-')));
        // "0x3FF retlw", "0x1FF movlw": an instruction in program memory;
        // "0x2008 word" lies beside the configuration word, out of reach.
        std::istringstream calibration(row.at("calibration"));
        std::string address, kind;
        if (calibration >> address >> kind && (kind == "retlw" || kind == "movlw"))
            d.calibration_word = number(address);
        d.fields = fields.at(d.name);
        d.index = devices.size();
        devices.push_back(d);
    }
    choose_settings(devices);
    return devices;
}

// A test's name is enough to tell the device.
void PrintTo(const Device& d, std::ostream* out) { *out << d.name; }

const std::vector<Device>& devices() {
    static const std::vector<Device> list = load_devices();
    return list;
}

// gpasm's processor name: p16f628a for PIC16F628A; the rfPICs drop their
// family letters (rf675f for rfPIC12F675F).
std::string gpasm_processor(const std::string& device) {
    std::string name = lower(device);
    if (name.rfind("rfpic12", 0) == 0) return "rf" + name.substr(8);
    return "p" + name.substr(3);
}

// ---- HEX files ---------------------------------------------------------------

// The bytes of an INHX8M file by byte address; malformed records (a bad
// checksum, an unknown type, a byte given twice) are described in `problems`.
std::map<unsigned, unsigned> hex_bytes(const std::string& hex, std::string& problems) {
    std::map<unsigned, unsigned> bytes;
    std::istringstream in(hex);
    unsigned base = 0;
    bool ended = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (ended || line[0] != ':' || line.size() < 11 || line.size() % 2 == 0) {
            problems += "malformed line: " + line + "\n";
            continue;
        }
        std::vector<unsigned> b;
        for (std::size_t i = 1; i + 1 < line.size(); i += 2) {
            b.push_back(static_cast<unsigned>(std::stoul(line.substr(i, 2), nullptr, 16)));
        }
        unsigned sum = 0;
        for (unsigned x : b) sum += x;
        if (b[0] + 5 != b.size() || (sum & 0xFF) != 0) {
            problems += "bad length or checksum: " + line + "\n";
            continue;
        }
        unsigned address = b[1] << 8 | b[2];
        switch (b[3]) {
            case 0:
                for (unsigned i = 0; i < b[0]; i++) {
                    if (!bytes.emplace(base + address + i, b[4 + i]).second)
                        problems += "byte given twice: " + line + "\n";
                }
                break;
            case 1: ended = true; break;
            case 4: base = (b[4] << 8 | b[5]) << 16; break;
            default: problems += "unexpected record type: " + line + "\n";
        }
    }
    if (!ended) problems += "no end record\n";
    return bytes;
}

// Where two byte maps differ, as words (word address: low byte at twice it).
std::string differences(const std::map<unsigned, unsigned>& ours, const std::map<unsigned, unsigned>& theirs) {
    std::set<unsigned> words;
    for (const auto& [address, byte] : ours) words.insert(address / 2);
    for (const auto& [address, byte] : theirs) words.insert(address / 2);
    auto word = [](const std::map<unsigned, unsigned>& bytes, unsigned w) {
        auto low = bytes.find(2 * w), high = bytes.find(2 * w + 1);
        if (low == bytes.end() && high == bytes.end()) return std::string("none");
        return (high == bytes.end() ? std::string("--") : hex_number(high->second, 2).substr(2)) +
               (low == bytes.end() ? std::string("--") : hex_number(low->second, 2).substr(2));
    };
    std::string text;
    int shown_count = 0;
    for (unsigned w : words) {
        std::string a = word(ours, w), b = word(theirs, w);
        if (a == b) continue;
        if (++shown_count > 20) {
            text += "  ...\n";
            break;
        }
        text += "  word " + hex_number(w, 4) + ": tarvek " + a + ", gpasm " + b + "\n";
    }
    return text;
}

// ---- gpasm -------------------------------------------------------------------

// A gpasm source, with the diagnostics gpasm may give on each line.
struct GpasmSource {
    std::string text;
    std::map<int, std::set<std::string>> allowed;  // line -> "Message[302]", ...
    int lines = 0;
    void add(const std::string& line, std::set<std::string> codes = {}) {
        text += line + "\n";
        if (!codes.empty()) allowed[lines + 1] = codes;
        lines++;
    }
};

struct GpasmResult {
    std::string hex;
    std::string output;
};

// Assembles `source` for `processor`; fails the test when gpasm fails or
// says more than `source` allows.
GpasmResult run_gpasm(const std::string& processor, const GpasmSource& source) {
    ScratchDir dir;
    dir.write("g.asm", source.text);
    GpasmResult r;
    int status = run_in(dir, "gpasm -p " + processor + " -a inhx8m -o g.hex g.asm", r.output);
    EXPECT_EQ(status, 0) << "gpasm failed:\n" << r.output << "\nsource:\n" << source.text;
    static const std::regex diagnostic(R"(g\.asm:(\d+):(\w+\[\d+\]))");
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        bool allowed = false;
        if (std::regex_search(line, m, diagnostic)) {
            auto it = source.allowed.find(std::stoi(m[1].str()));
            allowed = it != source.allowed.end() && it->second.count(m[2].str());
        }
        EXPECT_TRUE(allowed) << "gpasm says: " << line << "\nsource:\n" << source.text;
    }
    r.hex = slurp(dir / "g.hex");
    return r;
}

// ---- The programs ----------------------------------------------------------------

// The same program in both languages, and tarvek's command-line options.
struct Programs {
    std::string tarvek;
    std::vector<std::string> options;
    GpasmSource gpasm;
};

// Selects the device as a program might: DEVICE with the name in lower or
// upper case, or the -pic option, taking turns over the devices; the
// rfPICs by their whole name as a string.
void select_device(const Device& d, Programs& p) {
    std::string pic = d.name.substr(d.name.rfind("PIC") + 3);  // 16F628A
    if (d.name.rfind("PIC", 0) != 0) {
        p.tarvek += "        device  \"" + d.name + "\"\n";
    } else if (d.index % 3 == 0) {
        p.tarvek += "        device  pic" + lower(pic) + "\n";
    } else if (d.index % 3 == 1) {
        p.tarvek += "        DEVICE  PIC" + upper(pic) + "\n";
    } else {
        p.options.push_back("-pic" + lower(pic));
    }
}

// CONFIG lines for `settings`, three to a line; tarvek's in the letter case
// of the device data or in lower case, taking turns over the devices.
void set_fields(const Device& d, const std::vector<std::pair<std::string, std::string>>& settings, Programs& p) {
    for (std::size_t k = 0; k < settings.size(); k += 3) {
        std::string ours = "        config  ", theirs = "        config ";
        for (std::size_t j = k; j < settings.size() && j < k + 3; j++) {
            std::string separator = j > k ? ", " : "";
            const auto& [field, setting] = settings[j];
            ours += separator + (d.index % 2 ? lower(field) + "=" + lower(setting) : field + "=" + setting);
            theirs += separator + field + "=" + setting;
        }
        p.tarvek += ours + "\n";
        p.gpasm.add(theirs);
    }
}

// The program of the oracle test for `device`:
//  - every CONFIG field set by name;
//  - PICID with four distinct values as wide as the core's word;
//  - at 0 two instructions whose register operand is the highest
//    data-memory address (the instruction keeps the in-bank bits);
//  - a RETLW in the last program word, or in the word before it when the
//    last one is the factory's calibration word;
//  - with data EEPROM, its first cell, and a run of cells from the middle
//    to the last one, the last cell with an ORG of its own.
// gpasm's version places the ID words with ORG and DW, which it takes but
// warns about (its __IDLOCS spreads one value over four words, a nibble
// each). Its EEPROM data starts at ORG 0x2100 plus twice the cell: inside
// the EEPROM gpasm counts an ORG offset in bytes of the HEX file, two to a
// cell, and an offset past the EEPROM's size it takes as a cell number, with
// a warning; so its last cell is reached by a run of DE data from the middle.
Programs oracle_programs(const Device& d) {
    Programs p;
    std::string& t = p.tarvek;
    GpasmSource& g = p.gpasm;
    const unsigned i = static_cast<unsigned>(d.index);

    t += "; " + d.name + ": every CONFIG field, the ID words, the last program word" +
         (d.eeprom_bytes ? " and the last EEPROM cell\n" : "\n");
    select_device(d, p);
    set_fields(d, d.settings, p);

    unsigned width = d.core14 ? 0x3FFF : 0xFFF;
    std::string ids;
    for (unsigned k = 0; k < 4; k++) ids += (k ? ", " : "") + hex_number((0x1234 + 0x333 * k + i) & width);
    t += "        picid   " + ids + "\n";
    g.add("        org " + hex_number(d.id_address));
    g.add("        dw " + ids, {"Warning[220]"});

    std::string ram = hex_number(d.max_ram);
    t += "        org     0\n";
    g.add("        org 0x0");
    // The highest address's bank, selected bit by bit as BANKSEL would
    // (gpasm's BANKSEL gives up on parts with eight banks).
    unsigned bank_size = d.core14 ? 128 : 32;
    for (unsigned bank_bit = 0; (1u << bank_bit) * bank_size <= d.max_ram; bank_bit++) {
        std::string select = std::string((d.max_ram / bank_size) >> bank_bit & 1 ? "bsf" : "bcf") + "     " +
                             (d.core14 ? "3" : "4") + ", " + std::to_string(5 + bank_bit);
        t += "        " + select + "\n";
        g.add("        " + select);
    }
    t += "        movwf   " + ram + "         ; the highest data-memory address\n";
    t += "        bsf     " + ram + ", 7\n";
    g.add("        movwf " + ram, {"Message[302]"});
    g.add("        bsf " + ram + ", 0x7", {"Message[302]"});

    unsigned last = d.program_words - 1;
    if (d.calibration_word == last) last--;
    std::string retlw = "retlw   " + hex_number((0x5A + i) & 0xFF, 2);
    t += "        org     " + hex_number(last) + "\n        " + retlw + "\n";
    g.add("        org " + hex_number(last));
    g.add("        " + retlw);

    if (d.eeprom_bytes) {
        const unsigned size = d.eeprom_bytes, middle = size / 2 - 1;
        auto cell = [&](unsigned k) { return hex_number((k * 7 + i) & 0xFF, 2); };
        auto cells = [&](unsigned from, unsigned to) {  // from..to-1
            std::string list;
            for (unsigned k = from; k < to; k++) list += (k > from ? ", " : "") + cell(k);
            return list;
        };
        t += "        org     0, edata\n        edata   " + cell(0) + "\n";
        t += "        org     " + std::to_string(middle) + ", edata\n";
        for (unsigned k = middle; k < size - 1; k += 16)
            t += "        edata   " + cells(k, std::min(k + 16, size - 1)) + "\n";
        t += "        org     " + std::to_string(size - 1) + ", edata\n        edata   " + cell(size - 1) + "\n";
        g.add("        org 0x2100");
        g.add("        de " + cell(0));
        g.add("        org " + hex_number(0x2100 + 2 * middle));
        for (unsigned k = middle; k < size; k += 16) g.add("        de " + cells(k, std::min(k + 16, size)));
    }
    t += "        end\n";
    g.add("        end");
    return p;
}

// Assembles both versions of a program for `d` and expects the same bytes
// at the same addresses in both object files (their records are cut
// differently: gpasm's at 16-byte boundaries, tarvek's after eight words).
// Returns tarvek's run for the checks of its messages.
Assembly expect_same_object_file(const Device& d, const Programs& p) {
    std::string command = "tarvek";
    for (const std::string& option : p.options) command += " " + option;
    SCOPED_TRACE(command + " t.asm, with t.asm:\n" + p.tarvek);
    GpasmResult theirs = run_gpasm(gpasm_processor(d.name), p.gpasm);
    std::string problems;
    auto expected = hex_bytes(theirs.hex, problems);
    EXPECT_EQ(problems, "") << "gpasm's HEX file:\n" << theirs.hex;

    Assembly ours = assemble_text(p.tarvek, p.options);
    EXPECT_EQ(ours.status, 0) << ours.messages;
    if (!ours.hex_written) {
        ADD_FAILURE() << "tarvek wrote no object file:\n" << ours.messages;
        return ours;
    }
    problems.clear();
    auto actual = hex_bytes(ours.hex, problems);
    EXPECT_EQ(problems, "") << "tarvek's HEX file:\n" << ours.hex;
    EXPECT_EQ(actual, expected) << differences(actual, expected) << "tarvek's HEX file:\n"
                                << ours.hex << "gpasm's HEX file:\n"
                                << theirs.hex;
    return ours;
}

std::string device_name(const testing::TestParamInfo<Device>& info) { return info.param.name; }

class FlashDeviceOracle : public testing::TestWithParam<Device> {};

TEST_P(FlashDeviceOracle, ObjectFileMatchesGpasm) {
    REQUIRE_PROGRAM("gpasm", "gputils");
    Assembly ours = expect_same_object_file(GetParam(), oracle_programs(GetParam()));
    EXPECT_EQ(ours.messages, "");
}

// One field set in each configuration word: every other bit of the word
// keeps the value of the erased chip, as gpasm's CONFIG leaves it (on the
// 12F629/675 that includes the factory's band-gap bits 12 and 13).
TEST_P(FlashDeviceOracle, FieldsNotSetKeepTheErasedValue) {
    REQUIRE_PROGRAM("gpasm", "gputils");
    const Device& d = GetParam();
    Programs p;
    p.tarvek = "; " + d.name + ": one CONFIG field in each configuration word\n";
    select_device(d, p);
    std::vector<std::pair<std::string, std::string>> one_each;
    std::set<unsigned> words;
    for (std::size_t k = 0; k < d.fields.size(); k++) {
        if (!words.insert(d.fields[k].address).second) continue;
        for (const auto& setting : d.settings) {
            if (setting.first == d.fields[k].name) one_each.push_back(setting);
        }
    }
    set_fields(d, one_each, p);
    p.tarvek += "        org     0\n        nop\n        end\n";
    p.gpasm.add("        org 0x0");
    p.gpasm.add("        nop");
    p.gpasm.add("        end");
    Assembly ours = expect_same_object_file(d, p);
    EXPECT_EQ(ours.messages, "");
}

INSTANTIATE_TEST_SUITE_P(Devices, FlashDeviceOracle, testing::ValuesIn(devices()), device_name);

// ---- Calibration words ---------------------------------------------------------

std::vector<Device> calibrated_devices() {
    std::vector<Device> list;
    for (const Device& d : devices()) {
        if (d.calibration_word) list.push_back(d);
    }
    return list;
}

class FlashCalibrationWord : public testing::TestWithParam<Device> {};

// Code placed on the factory's calibration word (the RETLW of the 12F675,
// the MOVLW at the reset vector of a baseline device with an internal
// oscillator) is assembled with a warning: a chip programmed with it has
// lost its calibration. gpasm places it too; it warns only on the
// 12F629/675 and 16F630/676, whose last word it counts as outside the code.
TEST_P(FlashCalibrationWord, CodeOnItIsAssembledWithAWarning) {
    REQUIRE_PROGRAM("gpasm", "gputils");
    const Device& d = GetParam();
    std::string word = hex_number(*d.calibration_word);
    std::string instruction = std::string(d.core14 ? "retlw" : "movlw") + "   0xA4";  // as the factory's
    Programs p;
    select_device(d, p);
    p.tarvek += "        org     0\n        nop\n";
    p.tarvek += "        org     " + word + "\n        " + instruction + "\n        end\n";
    p.gpasm.add("        org 0x0");
    p.gpasm.add("        nop");
    p.gpasm.add("        org " + word);
    p.gpasm.add("        " + instruction, {"Warning[220]"});
    p.gpasm.add("        end");
    Assembly ours = expect_same_object_file(d, p);
    EXPECT_NE(ours.messages.find("overwrites the factory oscillator calibration value"), std::string::npos)
        << ours.messages;
    // and, as the program sets no CONFIG, the warning about the erased word
    EXPECT_NE(ours.messages.find("Warning: No CONFIG: "), std::string::npos) << ours.messages;
    EXPECT_NE(ours.messages.find("\n2 warnings\n"), std::string::npos) << ours.messages;
}

INSTANTIATE_TEST_SUITE_P(Devices, FlashCalibrationWord, testing::ValuesIn(calibrated_devices()), device_name);

// ---- The examples in gpsim ---------------------------------------------------

struct RegisterValue {
    const char* name;  // gpsim's
    unsigned mask, value;
};

struct ExampleRun {
    const char* file;           // in examples/
    const char* include;        // the shipped register file it includes
    const char* processor;      // gpsim's model
    const char* port;           // the register the LEDs hang on
    unsigned leds;              // their bits in it
    std::vector<unsigned> lit;  // the LED bits after each write to the port, from reset
    std::size_t timed_from;     // from this write on, HALF milliseconds pass between writes
    std::optional<std::pair<unsigned, unsigned>> factory_word;  // in the chip before programming
    std::vector<RegisterValue> registers;                       // after the last write
    const char* gpasm_version;                                  // the same program in gpasm's language
};

// clang-format off
const ExampleRun EXAMPLES[] = {
    {"blink628a.asm", "p16f628a.inc", "p16f628a", "portb", 0x01,
     {0x00, 0x01, 0x00, 0x01, 0x00}, 1,  // cleared, then toggled every HALF ms
     std::nullopt,
     {{"trisb", 0xFF, 0xFE}},            // RB0 output, the rest inputs
     R"(        list    p=16f628a, r=dec
        include "p16f628a.inc"
        config  FOSC=INTOSCIO, WDTE=OFF, LVP=OFF, MCLRE=OFF
LED     equ     RB0
HALF    equ     250
        cblock  0x20
        ms
        count
        endc
        org     0
reset   bsf     STATUS, RP0
        bcf     TRISB, LED
        bcf     STATUS, RP0
        clrf    PORTB
blink   movlw   1 << LED
        xorwf   PORTB, F
        call    wait
        goto    blink
wait    movlw   HALF
        movwf   ms
wait_ms movlw   249
        movwf   count
turn    nop
        decfsz  count, F
        goto    turn
        decfsz  ms, F
        goto    wait_ms
        return
        end
)"},
    {"osccal675.asm", "p12f675.inc", "p12f675", "gpio", 0x03,
     {0x01, 0x02, 0x01, 0x02, 0x01}, 0,  // GP0 lit, then the two swap every HALF ms
     std::pair<unsigned, unsigned>{0x3FF, 0x34A4},  // RETLW 0xA4, as the factory leaves it
     {{"osccal", 0xFC, 0xA4},            // the factory's value, in the implemented bits
      {"trisio", 0x3F, 0x3C},            // GP0, GP1 outputs
      {"ansel", 0x0F, 0x00},             // no analog inputs
      {"cmcon", 0x07, 0x07}},            // comparator off
     R"(        list    p=12f675, r=dec
        include "p12f675.inc"
        config  FOSC=INTRCIO, WDTE=OFF, MCLRE=OFF
HALF    equ     250
        cblock  0x20
        ms
        count
        endc
        org     0
reset   bsf     STATUS, RP0
        call    0x3FF
        movwf   OSCCAL
        clrf    ANSEL
        movlw   b'11111100'
        movwf   TRISIO
        bcf     STATUS, RP0
        movlw   b'00000111'
        movwf   CMCON
        movlw   1 << GP0
        movwf   GPIO
swap    call    wait
        movlw   b'00000011'
        xorwf   GPIO, F
        goto    swap
wait    movlw   HALF
        movwf   ms
wait_ms movlw   249
        movwf   count
turn    nop
        decfsz  count, F
        goto    turn
        decfsz  ms, F
        goto    wait_ms
        return
        end
)"},
};
// clang-format on

// The example's half period in milliseconds: its `HALF equ` line.
unsigned half_period_ms(const std::string& source) {
    static const std::regex half(R"((?:^|\n)HALF\s+equ\s+(\d+))");
    std::smatch m;
    if (!std::regex_search(source, m, half)) return 0;
    return static_cast<unsigned>(std::stoul(m[1].str()));
}

// tarvek's HEX file of the example, its shipped include file beside it.
Assembly assemble_example(const ExampleRun& e) {
    return assemble_text(slurp(ROOT / "examples" / e.file), {}, {{e.include, slurp(ROOT / "include" / e.include)}});
}

// gpasm's HEX file of the example's gpasm version.
std::string assemble_gpasm_version(const ExampleRun& e) {
    ScratchDir dir;
    dir.write("g.asm", e.gpasm_version);
    std::string output;
    EXPECT_EQ(run_in(dir, "gpasm -a inhx8m -o g.hex g.asm", output), 0) << output;
    return slurp(dir / "g.hex");
}

// Runs `hex` in gpsim, from reset, and checks the port writes: the LED bits
// after each, and between writes HALF ms within 1%, at the internal 4 MHz
// oscillator's 1 us per instruction cycle (gpsim counts instruction cycles).
void expect_runs_as_described(const ExampleRun& e, std::string hex, unsigned half_ms) {
    ASSERT_GT(half_ms, 0u) << "no HALF constant in examples/" << e.file;
    if (e.factory_word) hex = with_word(hex, e.factory_word->first, e.factory_word->second);
    const std::uint64_t half = half_ms * 1000ull;
    std::vector<std::string> names;
    for (const RegisterValue& r : e.registers) names.push_back(r.name);
    GpsimTrace trace = trace_writes(e.processor, hex, e.port, e.lit.size(), (e.lit.size() + 1) * half * 2, names);
    SCOPED_TRACE("gpsim:\n" + shown(trace.transcript));
    ASSERT_NE(trace.status, 124) << "gpsim did not come back";
    ASSERT_EQ(trace.status, 0);
    ASSERT_EQ(trace.writes.size(), e.lit.size()) << "the program wrote " << e.port << " fewer times than expected";
    for (std::size_t k = 0; k < e.lit.size(); k++) {
        EXPECT_EQ(trace.writes[k].value & e.leds, e.lit[k])
            << "write " << k << " to " << e.port << " at cycle " << trace.writes[k].cycle;
        if (k > e.timed_from) {
            std::uint64_t between = trace.writes[k].cycle - trace.writes[k - 1].cycle;
            EXPECT_NEAR(static_cast<double>(between), static_cast<double>(half), half / 100.0)
                << "cycles between writes " << k - 1 << " and " << k << " to " << e.port;
        }
    }
    for (const RegisterValue& r : e.registers) {
        auto it = trace.registers.find(r.name);
        ASSERT_NE(it, trace.registers.end()) << "gpsim did not show " << r.name;
        EXPECT_EQ(it->second & r.mask, r.value) << r.name << " is " << hex_number(it->second, 2);
    }
}

TEST(FlashExamples, RunInGpsimAsDescribed) {
    REQUIRE_PROGRAM("gpsim", "gpsim");
    for (const ExampleRun& e : EXAMPLES) {
        SCOPED_TRACE(e.file);
        Assembly a = assemble_example(e);
        ASSERT_TRUE(a.hex_written) << a.messages;
        EXPECT_EQ(a.status, 0);
        EXPECT_EQ(a.messages, "");
        if (e.factory_word) {
            EXPECT_EQ(hex_words(a.hex).count(e.factory_word->first), 0u)
                << "the example places code on the factory's word";
        }
        expect_runs_as_described(e, a.hex, half_period_ms(slurp(ROOT / "examples" / e.file)));
    }
}

// The gpasm versions run as the examples should: this holds the checks
// above to gpasm's reading of the same programs.
TEST(FlashExamples, GpasmVersionsRunInGpsimAsDescribed) {
    REQUIRE_PROGRAM("gpasm", "gputils");
    REQUIRE_PROGRAM("gpsim", "gpsim");
    for (const ExampleRun& e : EXAMPLES) {
        SCOPED_TRACE(e.file);
        expect_runs_as_described(e, assemble_gpasm_version(e), half_period_ms(e.gpasm_version));
    }
}

// The examples and their gpasm versions are one program each: same code,
// same configuration word. When an example changes, its gpasm version above
// must follow.
TEST(FlashExamples, AssembleAsTheirGpasmVersions) {
    REQUIRE_PROGRAM("gpasm", "gputils");
    for (const ExampleRun& e : EXAMPLES) {
        SCOPED_TRACE(e.file);
        Assembly a = assemble_example(e);
        ASSERT_TRUE(a.hex_written) << a.messages;
        std::string theirs = assemble_gpasm_version(e), problems;
        auto expected = hex_bytes(theirs, problems);
        auto actual = hex_bytes(a.hex, problems);
        ASSERT_EQ(problems, "");
        EXPECT_EQ(actual, expected) << differences(actual, expected);
    }
}

}  // namespace
}  // namespace tarvek::test

namespace tarvek::test {
namespace {

// CLRW on the flash parts, run in gpsim: W is loaded, cleared and written
// to port B, so the port shows what CLRW left in W. gpsim takes 0x0100 for
// no instruction and would leave 0xA5 there. Each program is also
// assembled by gpasm: the same words.
TEST(FlashClrw, ClearsWInGpsim) {
    REQUIRE_PROGRAM("gpsim", "gpsim");
    for (const char* part : {"16f628a", "16f877a"}) {
        SCOPED_TRACE(part);
        const std::string source = std::string("        device  pic") + part + "\n" + "        config  " +
                                   (std::string(part) == "16f628a" ? "FOSC = INTOSCIO, " : "FOSC = HS, ") +
                                   "WDTE = OFF, LVP = OFF\n"
                                   "        org     0\n"
                                   "        bsf     0x03, 5\n"
                                   "        clrf    0x86            ; TRISB: all outputs\n"
                                   "        bcf     0x03, 5\n"
                                   "        movlw   0xA5\n"
                                   "        clrw\n"
                                   "        movwf   0x06            ; PORTB\n"
                                   "stop    goto    stop\n"
                                   "        end\n";
        Assembly a = assemble_text(source, {});
        ASSERT_TRUE(a.hex_written) << a.messages;
        EXPECT_EQ(hex_words(a.hex).at(4), 0x0103u);
        if (program_installed("gpasm")) {
            ScratchDir dir;
            dir.write("g.asm",
                      std::string("        processor ") + part + "\n" + source.substr(source.find("        org")));
            std::string output;
            ASSERT_EQ(run_in(dir, "gpasm -a inhx8m -o g.hex g.asm", output), 0) << output;
            EXPECT_EQ(hex_words(slurp(dir / "g.hex")).at(4), 0x0103u) << "gpasm's CLRW";
        }
        GpsimTrace trace = trace_writes(std::string("p") + part, a.hex, "portb", 1, 1000);
        SCOPED_TRACE("gpsim:\n" + shown(trace.transcript));
        ASSERT_NE(trace.status, 124) << "gpsim did not come back";
        ASSERT_EQ(trace.writes.size(), 1u);
        EXPECT_EQ(trace.writes[0].value, 0u) << "W after CLRW";
    }
}

}  // namespace
}  // namespace tarvek::test
