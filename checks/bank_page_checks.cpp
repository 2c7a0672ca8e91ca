// The bank and page checks: after a pass without errors, the program is
// followed from its entries (checks/program_flow.cpp), and each
// instruction is compared with what is known before it runs. A warning at
// the default level only where the known bits prove a mistake; where they
// are merely not known, only the computed jump is reported, and only at
// -w2.
#include <string>

#include "checks/program_flow.h"
#include "driver/run.h"

namespace tarvek {

namespace {

// Offsets of the 14-bit core's registers that are the same register in
// every bank: INDF, PCL, STATUS, FSR, PCLATH, INTCON.
bool core_register_in_every_bank(int offset) {
    return offset == 0x00 || offset == 0x02 || offset == 0x03 || offset == 0x04 || offset == 0x0A || offset == 0x0B;
}

bool is_general_purpose(const DeviceInfo& device, int address) {
    for (std::uint8_t i = 0; i < device.ram_count; i++)
        if (address >= device.ram[i].first && address <= device.ram[i].last) return true;
    return false;
}

int bit_count(int count) {
    int bits = 0;
    while ((1 << bits) < count) bits++;
    return bits;
}

class Checker {
public:
    explicit Checker(Run& run) : run_(run), device_(*run.current_device) {}

    void check() {
        pages_ = code_pages(device_);
        banks_ = data_banks(device_);
        bool page_checks = pages_ > 1;
        bool bank_checks = banks_ > 1 && device_.core == CORE_14BIT && !device_.legacy();
        if (!page_checks && !bank_checks) return;
        states_ = follow_program(device_, run_.code_image, run_.jump_target);
        for (int a = 0; a < device_.program_size; a++) {
            const FlowState& s = states_[static_cast<std::size_t>(a)];
            if (!s.reached) continue;
            DecodedWord d = decode_word(device_.core, run_.code_image[a]);
            if (page_checks) check_page(a, d, s);
            if (bank_checks) check_bank(a, d, s);
        }
    }

private:
    // "prog.asm:7", or how the bits got their value without an instruction.
    std::string setter_text(int setter, const char* what, const char* verb = "set") const {
        if (setter < 0 || static_cast<std::size_t>(setter) >= run_.code_places.size())
            return std::string(what) + " at their reset value";
        const SourcePlace& place = run_.code_places[static_cast<std::size_t>(setter)];
        if (!place.known()) return std::string(what) + " " + verb + " by the word at 0x" + hex(setter);
        return std::string(what) + " " + verb + " at " + run_.source_file_names[static_cast<std::size_t>(place.file)] + ":" +
               std::to_string(place.line);
    }

    static std::string hex(int value) {
        char text[16];
        std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
        return text;
    }

    // The numbers that `known` bits of `value` allow, among `count`:
    // "bank 1", "bank 0 or 2".
    static std::string selected(const char* what, unsigned known, unsigned value, int count) {
        std::string text = what;
        bool first = true;
        for (int n = 0; n < count; n++) {
            if ((static_cast<unsigned>(n) & known) != value) continue;
            text += first ? " " : " or ";
            text += std::to_string(n);
            first = false;
        }
        return text;
    }

    void warn_at(int address, const std::string& text) {
        SourcePlace place;
        if (static_cast<std::size_t>(address) < run_.code_places.size())
            place = run_.code_places[static_cast<std::size_t>(address)];
        Run::OriginScope origin(run_, place);
        run_.warning("%s", text.c_str());
    }

    // The state's page bits, as a page number's bits: known mask and value.
    void page_bits(const FlowState& s, unsigned& known, unsigned& value) const {
        unsigned mask = (1u << bit_count(pages_)) - 1;
        known = (static_cast<unsigned>(s.known) >> FLOW_FIRST_PAGE_BIT) & mask;
        value = (static_cast<unsigned>(s.value) >> FLOW_FIRST_PAGE_BIT) & known;
    }

    // The instruction that set one of `bits`: of a bit that is 1 when there
    // is one (the selection that moved away from page or bank 0).
    int first_setter(const FlowState& s, unsigned bits, int first_flow_bit) const {
        unsigned ones = bits & (static_cast<unsigned>(s.value) >> first_flow_bit);
        for (int b = 0; b < 2; b++)
            if (ones >> b & 1) return s.setter[first_flow_bit + b];
        for (int b = 0; b < 2; b++)
            if (bits >> b & 1) return s.setter[first_flow_bit + b];
        return -1;
    }

    void check_page(int address, const DecodedWord& d, const FlowState& s) {
        unsigned known, value;
        page_bits(s, known, value);
        if (d.kind == FlowKind::call || d.kind == FlowKind::jump) {
            int target = run_.jump_target[address];
            if (target < 0) return;
            int page_size = device_.core == CORE_12BIT ? 512 : 2048;
            unsigned page = static_cast<unsigned>(target / page_size);
            unsigned wrong = (page ^ value) & known;
            if (!wrong) return;
            warn_at(address, std::string(d.kind == FlowKind::call ? "CALL" : "GOTO") + " to 0x" + hex(target) +
                                 " (page " + std::to_string(page) + ") with " + selected("page", known, value, pages_) +
                                 " selected (" + setter_text(first_setter(s, wrong, FLOW_FIRST_PAGE_BIT), "page bits") +
                                 ")");
        } else if (d.kind == FlowKind::computed_jump && run_.warning_level >= 2) {
            unsigned all = (1u << bit_count(pages_)) - 1;
            unsigned unknown = all & ~known;
            if (!unknown) return;
            int setter = first_setter(s, unknown, FLOW_FIRST_PAGE_BIT);
            std::string text = "Computed jump with the page bits not known";
            if (setter >= 0) text += " (" + setter_text(setter, "page bits", "last written") + ")";
            warn_at(address, text);
        }
    }

    // Registers whose bank is proven wrong: a special-function register
    // (no general-purpose RAM, no core register of every bank) reached with
    // RP0 known to differ from its own. RP1 is not compared: parts with four
    // banks show some registers of banks 0 and 1 again in banks 2 and 3;
    // general-purpose RAM is not compared either, as some parts map it into
    // more than one bank.
    void check_bank(int address, const DecodedWord& d, const FlowState& s) {
        int full = run_.register_of[address];
        if (full < 0 || d.file < 0) return;
        int offset = full & 0x7F;
        if (core_register_in_every_bank(offset) || is_general_purpose(device_, full)) return;
        unsigned known = s.known & FLOW_BANK_BITS, value = s.value & known;
        unsigned bank = static_cast<unsigned>(full >> 7);
        if (!(known & 1) || ((bank ^ value) & 1) == 0) return;
        warn_at(address, "Register 0x" + hex(full) + " (bank " + std::to_string(bank) + ") accessed with " +
                             selected("bank", known, value, banks_) + " selected (" +
                             setter_text(s.setter[0], "bank bits") + ")");
    }

    Run& run_;
    const DeviceInfo& device_;
    int pages_ = 1;
    int banks_ = 1;
    std::vector<FlowState> states_;
};

}  // namespace

void Run::check_banks_and_pages() {
    if (!current_device || !code_checks) return;
    Checker(*this).check();
}

}  // namespace tarvek
