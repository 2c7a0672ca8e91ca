// The bank and page checks: after a pass without errors, the program is
// followed from its entries (checks/program_flow.cpp), and each
// instruction is compared with what is known before it runs. A warning at
// the default level only where the known bits prove a mistake; where they
// are merely not known (a CALL or GOTO, a banked register, a computed
// jump), only at -w2, and so is where the flow must stop.
#include <string>

#include "checks/program_flow.h"
#include "codegen/register_names.h"
#include "pass/run.h"

namespace tarvek {

namespace {

int bit_count(int count) {
    int bits = 0;
    while ((1 << bits) < count) bits++;
    return bits;
}

class Checker {
public:
    explicit Checker(Run& run) : run_(run), device_(*run.current_device), decoder_(device_.core) {}

    void check() {
        pages_ = code_pages(device_);
        banks_ = data_banks(device_);
        bool page_checks = pages_ > 1;
        // Register operands are full addresses on flash parts only.
        bool bank_checks = banks_ > 1 && !device_.legacy();
        if (!page_checks && !bank_checks) return;
        if (bank_checks) {
            // The banks that reach each register: its own and those the
            // device maps it into, or all of them for the core's registers
            // and common RAM that every bank shows at the same offsets.
            const CoreInfo& core = core_info(device_.core);
            const std::uint64_t every = banks_ >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << banks_) - 1;
            auto within = [](int offset, int first, int last) {
                return first >= 0 && offset >= first && offset <= last;
            };
            reaching_.resize(static_cast<std::size_t>(device_.max_ram_address) + 1);
            for (std::size_t a = 0; a < reaching_.size(); a++) {
                int offset = static_cast<int>(a) % core.bank_size;
                if (within(offset, core.every_bank_first, core.every_bank_last) ||
                    within(offset, core.common_ram_first, core.common_ram_last))
                    reaching_[a] = every;
                else
                    reaching_[a] = banks_reaching(device_, static_cast<int>(a));
            }
        }
        std::vector<FlowStop> stops;
        const auto words = static_cast<std::size_t>(device_.program_size);
        states_ = follow_program(device_, run_.code_image.cover(words), run_.jump_target.cover(words), &stops);
        for (int a = 0; a < device_.program_size; a++) {
            const FlowState& s = states_[static_cast<std::size_t>(a)];
            if (!s.reached) continue;
            const DecodedWord d = decoder_(run_.code_image[a]);
            if (page_checks) check_page(a, d, s);
            if (bank_checks) check_bank(a, d, s);
            if (run_.warning_level >= 2) report_stop(a, stops[static_cast<std::size_t>(a)]);
        }
    }

private:
    // "prog.asm:7", or how the bits got their value without an instruction.
    std::string setter_text(int setter, const char* what, const char* verb = "set") const {
        if (setter < 0 || static_cast<std::size_t>(setter) >= run_.code_places.size())
            return std::string(what) + " at their reset value";
        const SourcePlace& place = run_.code_places[static_cast<std::size_t>(setter)];
        if (!place.known()) return std::string(what) + " " + verb + " by the word at 0x" + hex(setter);
        return std::string(what) + " " + verb + " at " + run_.source_file_names[static_cast<std::size_t>(place.file)] +
               ":" + std::to_string(place.line);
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

    // The warning belongs to the instruction at `address`; the instruction
    // that set the bits, when there is one, is the other place it names.
    // It is printed as the messages of the pass are, with the instruction's
    // line, and goes into the listing before that line's entry.
    void warn_at(int address, int setter, const std::string& text) {
        auto at = static_cast<std::size_t>(address);
        SourcePlace place, related;
        if (at < run_.code_places.size()) place = run_.code_places[at];
        if (setter >= 0 && static_cast<std::size_t>(setter) < run_.code_places.size())
            related = run_.code_places[static_cast<std::size_t>(setter)];
        Run::OriginScope origin(run_, place);
        Run::RelatedScope also(run_, related);
        const char* line_text = nullptr;
        if (at < run_.code_line_text_at.size() && run_.code_line_text_at[at] != Run::NO_LINE_TEXT)
            line_text = run_.code_line_texts.c_str() + run_.code_line_text_at[at];
        long listing_offset = at < run_.code_listing_offsets.size() ? run_.code_listing_offsets[at] : -1;
        run_.message_line_text = line_text;
        run_.listing_insert_offset = listing_offset;
        run_.warning("%s", text.c_str());
        run_.message_line_text = nullptr;
        run_.listing_insert_offset = -1;
    }

    // The state's bits of one kind as a page or bank number's bits: known
    // mask and value, `width` bits from FLOW bit `first_flow_bit`.
    static void number_bits(const FlowState& s, int first_flow_bit, int width, unsigned& known, unsigned& value) {
        unsigned mask = (1u << width) - 1;
        known = (static_cast<unsigned>(s.known) >> first_flow_bit) & mask;
        value = (static_cast<unsigned>(s.value) >> first_flow_bit) & known;
    }

    // The instruction that set one of `bits`: of a bit that is 1 when there
    // is one (the selection that moved away from page or bank 0).
    static int first_setter(const FlowState& s, unsigned bits, int first_flow_bit) {
        unsigned ones = bits & (static_cast<unsigned>(s.value) >> first_flow_bit);
        for (int b = 0; first_flow_bit + b < FLOW_BITS; b++)
            if (ones >> b & 1) return s.setter[first_flow_bit + b];
        for (int b = 0; first_flow_bit + b < FLOW_BITS; b++)
            if (bits >> b & 1) return s.setter[first_flow_bit + b];
        return -1;
    }

    // " (page bits last written at prog.asm:9)", or "" when no instruction
    // wrote them last (reset, an entry, paths that meet).
    std::string last_written(int setter, const char* what) const {
        if (setter < 0) return "";
        return " (" + setter_text(setter, what, "last written") + ")";
    }

    void check_page(int address, const DecodedWord& d, const FlowState& s) {
        int width = bit_count(pages_);
        unsigned all = (1u << width) - 1;
        unsigned known, value;
        number_bits(s, FLOW_FIRST_PAGE_BIT, width, known, value);
        if (d.kind == FlowKind::call || d.kind == FlowKind::jump) {
            int target = run_.jump_target[address];
            if (target < 0) return;
            int page_size = core_info(device_.core).page_words;
            unsigned page = static_cast<unsigned>(target / page_size);
            // Decided first: the text is built only for a warning.
            auto what = [&] {
                return std::string(d.kind == FlowKind::call ? "CALL" : "GOTO") + " to 0x" + hex(target) + " (page " +
                       std::to_string(page) + ") with ";
            };
            if (unsigned wrong = (page ^ value) & known) {
                int setter = first_setter(s, wrong, FLOW_FIRST_PAGE_BIT);
                warn_at(address, setter,
                        what() + selected("page", known, value, pages_) + " selected (" +
                            setter_text(setter, "page bits") + ")");
            } else if (unsigned unknown = all & ~known; unknown && run_.warning_level >= 2) {
                int setter = first_setter(s, unknown, FLOW_FIRST_PAGE_BIT);
                warn_at(address, setter, what() + "the page bits not known" + last_written(setter, "page bits"));
            }
        } else if (d.kind == FlowKind::computed_jump || d.kind == FlowKind::call_w) {
            // ADDWF PCL and the like jump into the table that follows, in
            // the page the page bits select; MOVWF PCL and CALLW may go
            // anywhere. (BRA and BRW need no page bits.)
            int page_size = core_info(device_.core).page_words;
            unsigned page = static_cast<unsigned>((address + 1) % device_.program_size / page_size);
            bool table_follows = d.kind == FlowKind::computed_jump && !d.stores_w;
            if (unsigned wrong = (page ^ value) & known; wrong && table_follows) {
                int setter = first_setter(s, wrong, FLOW_FIRST_PAGE_BIT);
                warn_at(address, setter,
                        "Computed jump (page " + std::to_string(page) + ") with " +
                            selected("page", known, value, pages_) + " selected (" + setter_text(setter, "page bits") +
                            ")");
            } else if (unsigned unknown = all & ~known; unknown && run_.warning_level >= 2) {
                int setter = first_setter(s, unknown, FLOW_FIRST_PAGE_BIT);
                warn_at(address, setter,
                        "Computed jump with the page bits not known" + last_written(setter, "page bits"));
            }
        }
    }

    // At -w2, where the flow stops not knowing where the program goes on:
    // what follows is checked only as far as other ways reach it.
    void report_stop(int address, FlowStop stop) {
        if (stop == FlowStop::computed_jump)
            warn_at(address, -1, "Checks stop at this computed jump: where it goes is not known");
        else if (stop == FlowStop::no_code) {
            const DecodedWord d = decoder_(run_.code_image[address]);
            if (d.kind == FlowKind::branch)
                warn_at(address, -1, "Checks stop at this BRA: no code at 0x" + hex(address + 1 + d.distance));
            else
                warn_at(address, -1, "Checks stop at this GOTO: no code at 0x" + hex(run_.jump_target[address]));
        }
    }

    // A register operand against the banks the bits may select: a warning
    // when none of them reaches the register (at its full address, or at
    // any address the device maps to the same register), and at -w2 when
    // some of them may not.
    void check_bank(int address, const DecodedWord& d, const FlowState& s) {
        int full = run_.register_of[address];
        if (full < 0 || d.file < 0 || static_cast<std::size_t>(full) >= reaching_.size()) return;
        std::uint64_t reach = reaching_[static_cast<std::size_t>(full)];
        int width = bit_count(banks_);
        unsigned known, value;
        number_bits(s, 0, width, known, value);
        std::uint64_t possible = 0;  // the banks the bits may select
        for (int n = 0; n < banks_; n++)
            if ((static_cast<unsigned>(n) & known) == value) possible |= std::uint64_t{1} << n;
        if ((possible & ~reach) == 0) return;
        // Decided first: the register's name and bank are looked up and
        // written only for a warning.
        auto what = [&] {
            int bank_size = core_info(device_.core).bank_size;
            std::string bank = "bank " + std::to_string(full / bank_size);
            const char* name = register_name(device_, full);
            return name ? "Register " + std::string(name) + " (0x" + hex(full) + ", " + bank + ") accessed with "
                        : "Register 0x" + hex(full) + " (" + bank + ") accessed with ";
        };
        if ((possible & reach) == 0) {
            // The known bits that no bank reaching the register shares.
            unsigned wrong = 0;
            for (int b = 0; b < width; b++) {
                if (!(known >> b & 1)) continue;
                bool shared = false;
                for (int n = 0; n < banks_; n++)
                    if ((reach >> n & 1) && ((static_cast<unsigned>(n) >> b & 1) == (value >> b & 1))) shared = true;
                if (!shared) wrong |= 1u << b;
            }
            int setter = first_setter(s, wrong ? wrong : known, 0);
            warn_at(address, setter,
                    what() + selected("bank", known, value, banks_) + " selected (" + setter_text(setter, "bank bits") +
                        ")");
        } else if (run_.warning_level >= 2) {
            unsigned unknown = ((1u << width) - 1) & ~known;
            int setter = first_setter(s, unknown, 0);
            warn_at(address, setter, what() + "the bank bits not known" + last_written(setter, "bank bits"));
        }
    }

    Run& run_;
    const DeviceInfo& device_;
    WordDecoder decoder_;
    int pages_ = 1;
    int banks_ = 1;
    std::vector<std::uint64_t> reaching_;  // by full address: the banks that reach it, a bit each
    std::vector<FlowState> states_;
};

}  // namespace

void Run::check_banks_and_pages() {
    if (!current_device || !code_checks) return;
    Checker(*this).check();
}

}  // namespace tarvek
