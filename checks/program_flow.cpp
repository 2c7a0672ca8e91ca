// The fixed point of the flow: a worklist over program addresses. An
// address is revisited only when its state loses knowledge (a known bit,
// the one instruction that last wrote a bit, W, the subroutine), so each
// is visited at most 2 * FLOW_BITS + 3 times.
#include "checks/program_flow.h"

#include <unordered_map>

#include "codegen/image.h"

namespace tarvek {

namespace {

constexpr int PCL = 0x02;
constexpr int INDF = 0x00;

// The byte-oriented instructions, alike on both cores but for where their
// fields sit: MOVWF (op 0), CLRF/CLRW (op 1), and the rest; op 8 with d=f
// is MOVF f,F, which writes nothing new; ops 0xB and 0xF are DECFSZ and
// INCFSZ.
void byte_oriented(DecodedWord& d, unsigned op, unsigned dest, unsigned f) {
    d.file = static_cast<int>(f);
    if (op == 0) {
        d.writes_file = d.stores_w = true;
    } else if (op == 1) {
        if (dest) d.writes_file = d.clears_file = true;
        else d.file = -1, d.writes_w = d.w_constant = true;  // CLRW
    } else {
        if (dest) d.writes_file = true;
        else d.writes_w = true;
        if (op == 8 && dest) d.keeps_file = true;
        if (op == 0xB || op == 0xF) d.kind = FlowKind::skip;
    }
}

// BCF (op 0), BSF (op 1), BTFSC and BTFSS.
void bit_oriented(DecodedWord& d, unsigned op, unsigned bit, unsigned f) {
    d.file = static_cast<int>(f);
    if (op == 0) d.writes_file = true, d.clear_bit = static_cast<int>(bit);
    else if (op == 1) d.writes_file = true, d.set_bit = static_cast<int>(bit);
    else d.kind = FlowKind::skip;
}

}  // namespace

DecodedWord decode_word(Core core, std::uint16_t word) {
    DecodedWord d;
    bool c12 = core == CORE_12BIT;
    unsigned w = word;
    if (c12) {
        if ((w & 0xC00) == 0x000) {  // byte-oriented
            unsigned op = (w >> 6) & 0xF, dest = (w >> 5) & 1, f = w & 0x1F;
            if (op == 0 && dest == 0) return d;  // NOP, OPTION, SLEEP, CLRWDT, TRIS
            byte_oriented(d, op, dest, f);
        } else if ((w & 0xC00) == 0x400) {  // bit-oriented
            bit_oriented(d, (w >> 8) & 3, (w >> 5) & 7, w & 0x1F);
        } else if ((w & 0xF00) == 0x800) {
            d.kind = FlowKind::ret;
            d.writes_w = true;
        } else if ((w & 0xF00) == 0x900) {
            d.kind = FlowKind::call;
        } else if ((w & 0xE00) == 0xA00) {
            d.kind = FlowKind::jump;
        } else {
            d.writes_w = true;
            if ((w & 0xF00) == 0xC00) d.w_constant = true, d.w_value = static_cast<std::uint8_t>(w & 0xFF);
        }
    } else {
        if ((w & 0x3000) == 0x0000) {
            unsigned op = (w >> 8) & 0xF, dest = (w >> 7) & 1, f = w & 0x7F;
            if (op == 0 && dest == 0) {
                if (w == 0x0008) d.kind = FlowKind::ret;
                else if (w == 0x0009) d.kind = FlowKind::retfie;
                return d;
            }
            byte_oriented(d, op, dest, f);
        } else if ((w & 0x3000) == 0x1000) {
            bit_oriented(d, (w >> 10) & 3, (w >> 7) & 7, w & 0x7F);
        } else if ((w & 0x3800) == 0x2000) {
            d.kind = FlowKind::call;
        } else if ((w & 0x3800) == 0x2800) {
            d.kind = FlowKind::jump;
        } else {
            d.writes_w = true;
            if ((w & 0x3C00) == 0x3000) d.w_constant = true, d.w_value = static_cast<std::uint8_t>(w & 0xFF);
            if ((w & 0x3C00) == 0x3400) d.kind = FlowKind::ret;
        }
    }
    if (d.writes_file && d.file == PCL && !d.keeps_file) d.kind = FlowKind::computed_jump;
    return d;
}

namespace {

// Where a register's bits land in the flow state: `first_bit` of the
// register is FLOW bit `flow_bit`, `count` bits in all.
struct TrackedRegister {
    int file;
    int first_bit;
    int flow_bit;
    int count;
};

class Follower {
public:
    Follower(const DeviceInfo& device, const std::uint16_t* image, const std::int16_t* jump_target)
        : device_(device), image_(image), jump_target_(jump_target),
          size_(static_cast<int>(device.program_size)), states_(static_cast<std::size_t>(size_)),
          queued_(static_cast<std::size_t>(size_), false), is_call_site_(static_cast<std::size_t>(size_), false),
          subroutines_() {
        bool c12 = device.core == CORE_12BIT;
        if (c12) {
            tracked_[0] = {0x04, 5, 0, 3};                    // FSR: bank
            tracked_[1] = {0x03, 5, FLOW_FIRST_PAGE_BIT, 2};  // STATUS: page
        } else {
            tracked_[0] = {0x03, 5, 0, 2};                    // STATUS: bank
            tracked_[1] = {0x0A, 3, FLOW_FIRST_PAGE_BIT, 2};  // PCLATH: page
        }
    }

    std::vector<FlowState> run() {
        bool c12 = device_.core == CORE_12BIT;
        FlowState reset;
        reset.reached = true;
        // At reset the page bits are clear on both cores, and so are RP0
        // and RP1 (and the third bank bit, which the 14-bit core leaves
        // clear); FSR is not defined.
        reset.known = c12 ? FLOW_PAGE_BITS : FLOW_PAGE_BITS | FLOW_BANK_BITS;
        if (c12) {
            int last = size_ - 1;
            flow_to(image_[last] != EMPTY_WORD ? last : 0, reset);
        } else {
            flow_to(0, reset);
            if (size_ > 4 && image_[4] != EMPTY_WORD && !falls_into(4)) {
                FlowState interrupt;
                interrupt.reached = true;
                flow_to(4, interrupt);
            }
        }
        while (!work_.empty()) {
            int address = work_.back();
            work_.pop_back();
            queued_[static_cast<std::size_t>(address)] = false;
            step(address);
        }
        return std::move(states_);
    }

private:
    // Whether the words before `address` run on into it: then it holds
    // the code they run into, not an interrupt routine of its own.
    bool falls_into(int address) const {
        auto kind = [this](int a) { return decode_word(device_.core, image_[a]).kind; };
        int before = address - 1;
        if (image_[before] == EMPTY_WORD) return false;
        FlowKind k = kind(before);
        if (k == FlowKind::plain || k == FlowKind::skip || k == FlowKind::call) return true;
        return before > 0 && image_[before - 1] != EMPTY_WORD && kind(before - 1) == FlowKind::skip;
    }

    // Meets `in` into the state of `address`; queues the address when that
    // loses knowledge (or is reached for the first time).
    void flow_to(int address, const FlowState& in) {
        if (address < 0 || address >= size_ || image_[address] == EMPTY_WORD) return;
        if (meet(states_[static_cast<std::size_t>(address)], in) && !queued_[static_cast<std::size_t>(address)]) {
            queued_[static_cast<std::size_t>(address)] = true;
            work_.push_back(address);
        }
    }

    static bool meet(FlowState& into, const FlowState& in) {
        if (!into.reached) {
            into = in;
            into.reached = true;
            return true;
        }
        bool changed = false;
        std::uint8_t known = static_cast<std::uint8_t>(into.known & in.known & ~(into.value ^ in.value));
        if (known != into.known) {
            for (int b = 0; b < FLOW_BITS; b++)
                if ((into.known >> b & 1) && !(known >> b & 1)) into.setter[b] = -1;
            into.known = known;
            into.value &= known;
            changed = true;
        }
        // A bit not known that different instructions wrote last on the
        // ways in: no one of them is the last.
        for (int b = 0; b < FLOW_BITS; b++) {
            if (!(known >> b & 1) && into.setter[b] != -1 && into.setter[b] != in.setter[b]) {
                into.setter[b] = -1;
                changed = true;
            }
        }
        if (into.subroutine != in.subroutine && into.subroutine != FLOW_SHARED) {
            into.subroutine = FLOW_SHARED;
            changed = true;
        }
        if (into.w_known && (!in.w_known || in.w != into.w)) {
            into.w_known = false;
            changed = true;
        }
        return changed;
    }

    // The effect of one instruction on the bits it writes.
    void apply(const DecodedWord& d, int address, FlowState& s) const {
        if (d.writes_file && !d.keeps_file) {
            if (d.file == INDF) {
                // FSR may point at any register, those of the bits too.
                s.known = 0;
                s.value = 0;
                for (auto& setter : s.setter) setter = static_cast<std::int16_t>(address);
            }
            for (const TrackedRegister& r : tracked_) {
                if (d.file != r.file) continue;
                for (int i = 0; i < r.count; i++) {
                    int reg_bit = r.first_bit + i;
                    std::uint8_t flow = static_cast<std::uint8_t>(1u << (r.flow_bit + i));
                    int bit_value = -1;  // unknown
                    if (d.set_bit >= 0 || d.clear_bit >= 0) {
                        int b = d.set_bit >= 0 ? d.set_bit : d.clear_bit;
                        if (b != reg_bit) continue;
                        bit_value = d.set_bit >= 0;
                    } else if (d.clears_file) {
                        bit_value = 0;
                    } else if (d.stores_w && s.w_known) {
                        bit_value = (s.w >> reg_bit) & 1;
                    }
                    s.setter[r.flow_bit + i] = static_cast<std::int16_t>(address);
                    if (bit_value < 0) {
                        s.known &= static_cast<std::uint8_t>(~flow);
                        s.value &= static_cast<std::uint8_t>(~flow);
                    } else {
                        s.known |= flow;
                        if (bit_value) s.value |= flow;
                        else s.value &= static_cast<std::uint8_t>(~flow);
                    }
                }
            }
        }
        if (d.writes_w) {
            s.w_known = d.w_constant;
            s.w = d.w_constant ? d.w_value : 0;
        }
    }

    // A subroutine called at `site` has returned with `state`: the code
    // after the CALL goes on in the caller's subroutine.
    void return_to(int site, const FlowState& state) {
        FlowState out = state;
        out.subroutine = states_[static_cast<std::size_t>(site)].subroutine;
        flow_to(next(site), out);
    }

    int next(int address) const { return address + 1 < size_ ? address + 1 : 0; }

    void step(int address) {
        const FlowState& before = states_[static_cast<std::size_t>(address)];
        DecodedWord d = decode_word(device_.core, image_[address]);
        FlowState after = before;
        apply(d, address, after);
        switch (d.kind) {
            case FlowKind::plain: flow_to(next(address), after); break;
            case FlowKind::skip:
                flow_to(next(address), after);
                flow_to(next(next(address)), after);
                break;
            case FlowKind::jump: flow_to(jump_target_[address], after); break;
            case FlowKind::call: {
                int target = jump_target_[address];
                if (target < 0 || image_[target] == EMPTY_WORD) {
                    // A subroutine not in the program: the factory's
                    // calibration word is a RETLW, which changes W alone;
                    // of anything else, what it leaves is not known.
                    FlowState out;
                    out.reached = true;
                    if (target >= 0 && target == device_.calibration_address && device_.core == CORE_14BIT) {
                        out = after;
                        out.w_known = false;
                    }
                    flow_to(next(address), out);
                    break;
                }
                FlowState entry = after;
                entry.subroutine = static_cast<std::int16_t>(target);
                flow_to(target, entry);
                if (!is_call_site_[static_cast<std::size_t>(address)]) {
                    is_call_site_[static_cast<std::size_t>(address)] = true;
                    call_sites_.push_back(address);
                    subroutines_[target].sites.push_back(address);
                }
                const FlowState& own = subroutines_[target].returned;
                if (own.reached) return_to(address, own);
                if (shared_return_.reached) return_to(address, shared_return_);
                break;
            }
            case FlowKind::ret: {
                FlowState out = after;
                out.w_known = false;
                if (after.subroutine >= 0) {
                    Subroutine& sub = subroutines_[after.subroutine];
                    if (meet(sub.returned, out))
                        for (int site : sub.sites) return_to(site, sub.returned);
                } else if (meet(shared_return_, out)) {
                    for (int site : call_sites_) return_to(site, shared_return_);
                }
                break;
            }
            case FlowKind::retfie: break;
            case FlowKind::computed_jump:
                // ADDWF PCL and the like land on the word after them or on
                // one further down a table of RETLW or GOTO words that
                // follows. MOVWF PCL goes where W and PCLATH say (a long
                // jump), which is not followed.
                if (d.stores_w) break;
                for (int i = 0, a = address; i < 256; i++) {
                    a = next(a);
                    flow_to(a, after);
                    if (image_[a] == EMPTY_WORD) break;
                    FlowKind k = decode_word(device_.core, image_[a]).kind;
                    if (k != FlowKind::ret && k != FlowKind::jump) break;
                }
                break;
        }
    }

    const DeviceInfo& device_;
    const std::uint16_t* image_;
    const std::int16_t* jump_target_;
    int size_;
    std::vector<FlowState> states_;
    std::vector<bool> queued_;
    std::vector<int> work_;
    TrackedRegister tracked_[2];
    // By subroutine entry: the meet of the states at its returns, and the
    // CALLs of it; the meet at returns of shared code goes to every CALL.
    std::vector<bool> is_call_site_;
    struct Subroutine {
        FlowState returned;
        std::vector<int> sites;
    };
    std::unordered_map<int, Subroutine> subroutines_;  // by entry address
    FlowState shared_return_;
    std::vector<int> call_sites_;
};

}  // namespace

std::vector<FlowState> follow_program(const DeviceInfo& device, const std::uint16_t* image,
                                      const std::int16_t* jump_target) {
    return Follower(device, image, jump_target).run();
}

}  // namespace tarvek
