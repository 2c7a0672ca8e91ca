// The fixed point of the flow: a worklist over program addresses. An
// address is revisited only when its state loses knowledge (a known bit,
// the one instruction that last wrote a bit, a bit left alone since the
// subroutine's entry, W) or gains a subroutine, so each is visited at most
// 3 * FLOW_BITS + 3 + SubroutineSets::MAX_SET_SIZE times.
#include "checks/program_flow.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <unordered_map>
#include <utility>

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
        if (dest)
            d.writes_file = d.clears_file = true;
        else
            d.file = -1, d.writes_w = d.w_constant = true;  // CLRW
    } else {
        if (dest)
            d.writes_file = true;
        else
            d.writes_w = true;
        if (op == 8 && dest) d.keeps_file = true;
        if (op == 0xB || op == 0xF) d.kind = FlowKind::skip;
    }
}

// BCF (op 0), BSF (op 1), BTFSC and BTFSS.
void bit_oriented(DecodedWord& d, unsigned op, unsigned bit, unsigned f) {
    d.file = static_cast<int>(f);
    if (op == 0)
        d.writes_file = true, d.clear_bit = static_cast<int>(bit);
    else if (op == 1)
        d.writes_file = true, d.set_bit = static_cast<int>(bit);
    else
        d.kind = FlowKind::skip;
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
                if (w == 0x0008)
                    d.kind = FlowKind::ret;
                else if (w == 0x0009)
                    d.kind = FlowKind::retfie;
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

// Sets of subroutine entries, each kept once and named by its index. A
// state names the set of the subroutines its code belongs to: a return
// goes back for each of them. OUTSIDE stands for the program's entries; a
// set that would grow beyond MAX_SET_SIZE becomes EVERY, code whose
// returns go to every CALL.
class SubroutineSets {
public:
    static constexpr int OUTSIDE = -1;
    static constexpr int EVERY = -2;
    static constexpr std::size_t MAX_SET_SIZE = 16;

    std::int16_t single(int entry) { return intern({entry}); }

    std::int16_t join(std::int16_t a, std::int16_t b) {
        if (a == b) return a;
        if (a > b) std::swap(a, b);
        auto key = std::make_pair(a, b);
        auto found = joins_.find(key);
        if (found != joins_.end()) return found->second;
        const std::vector<int>& first = sets_[static_cast<std::size_t>(a)];
        const std::vector<int>& second = sets_[static_cast<std::size_t>(b)];
        std::vector<int> merged;
        std::set_union(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(merged));
        if (merged.size() > MAX_SET_SIZE || merged.front() == EVERY) merged = {EVERY};
        std::int16_t joined = intern(std::move(merged));
        joins_.emplace(key, joined);
        return joined;
    }

    const std::vector<int>& members(std::int16_t set) const { return sets_[static_cast<std::size_t>(set)]; }

private:
    std::int16_t intern(std::vector<int> set) {
        auto found = index_.find(set);
        if (found != index_.end()) return found->second;
        auto id = static_cast<std::int16_t>(sets_.size());
        sets_.push_back(set);
        index_.emplace(std::move(set), id);
        return id;
    }

    std::vector<std::vector<int>> sets_;
    std::map<std::vector<int>, std::int16_t> index_;
    std::map<std::pair<std::int16_t, std::int16_t>, std::int16_t> joins_;
};

class Follower {
public:
    Follower(const DeviceInfo& device, const std::uint16_t* image, const std::int16_t* jump_target,
             std::vector<FlowStop>* stops)
        : device_(device),
          image_(image),
          jump_target_(jump_target),
          size_(static_cast<int>(device.program_size)),
          states_(static_cast<std::size_t>(size_)),
          queued_(static_cast<std::size_t>(size_), false),
          stops_(stops),
          is_call_site_(static_cast<std::size_t>(size_), false) {
        // The bank bits: FSR<7:5> on the 12-bit core, RP0 and RP1 on the
        // 14-bit; the page bits: PA0 and PA1, PCLATH<4:3>.
        const CoreInfo& core = core_info(device.core);
        tracked_[0] = {core.bank_register, core.bank_register_bit, 0, device.core == CORE_12BIT ? 3 : 2};
        tracked_[1] = {core.page_register, core.page_register_bit, FLOW_FIRST_PAGE_BIT, 2};
        if (stops_) stops_->assign(static_cast<std::size_t>(size_), FlowStop::none);
    }

    std::vector<FlowState> run() {
        bool c12 = device_.core == CORE_12BIT;
        FlowState reset;
        reset.reached = true;
        reset.subroutines = sets_.single(SubroutineSets::OUTSIDE);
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
                interrupt.subroutines = reset.subroutines;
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

    bool meet(FlowState& into, const FlowState& in) {
        if (!into.reached) {
            into = in;
            into.reached = true;
            return true;
        }
        bool changed = false;
        std::uint16_t known = static_cast<std::uint16_t>(into.known & in.known & ~(into.value ^ in.value));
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
        if (std::uint16_t kept = into.from_entry & in.from_entry; kept != into.from_entry) {
            into.from_entry = kept;
            changed = true;
        }
        if (std::int16_t joined = sets_.join(into.subroutines, in.subroutines); joined != into.subroutines) {
            into.subroutines = joined;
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
                s.from_entry = 0;
                for (auto& setter : s.setter) setter = static_cast<std::int16_t>(address);
            }
            for (const TrackedRegister& r : tracked_) {
                if (d.file != r.file) continue;
                for (int i = 0; i < r.count; i++) {
                    int reg_bit = r.first_bit + i;
                    std::uint16_t flow = static_cast<std::uint16_t>(1u << (r.flow_bit + i));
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
                    s.from_entry &= static_cast<std::uint16_t>(~flow);
                    if (bit_value < 0) {
                        s.known &= static_cast<std::uint16_t>(~flow);
                        s.value &= static_cast<std::uint16_t>(~flow);
                    } else {
                        s.known |= flow;
                        if (bit_value)
                            s.value |= flow;
                        else
                            s.value &= static_cast<std::uint16_t>(~flow);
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
    // after the CALL goes on in the caller's subroutines, with the bits
    // the subroutine left alone as they were at the CALL.
    void return_to(int site, const FlowState& state) {
        const FlowState& at = states_[static_cast<std::size_t>(site)];
        FlowState out = state;
        for (int b = 0; b < FLOW_BITS; b++) {
            std::uint16_t bit = static_cast<std::uint16_t>(1u << b);
            if (!(state.from_entry & bit)) continue;
            out.known = static_cast<std::uint16_t>((out.known & ~bit) | (at.known & bit));
            out.value = static_cast<std::uint16_t>((out.value & ~bit) | (at.value & bit));
            out.setter[b] = at.setter[b];
        }
        out.from_entry = state.from_entry & at.from_entry;
        out.subroutines = at.subroutines;
        flow_to(next(site), out);
    }

    // Code of `state`'s subroutines returns with `state`: to the CALLs of
    // each, and for code reached from the program's entries (a return
    // without a CALL of its own) or shared too widely, to every CALL.
    // Whether the program's entries reach the code.
    bool return_from(const FlowState& state, bool outside_returns) {
        FlowState out = state;
        out.w_known = false;
        bool outside = false;
        std::vector<int> entries = sets_.members(state.subroutines);  // meeting may add sets
        for (int entry : entries) {
            if (entry == SubroutineSets::OUTSIDE) {
                outside = true;
                if (!outside_returns) continue;
            }
            if (entry < 0) {
                if (meet(shared_return_, out))
                    for (int site : call_sites_) return_to(site, shared_return_);
                continue;
            }
            Subroutine& sub = subroutines_[entry];
            if (meet(sub.returned, out))
                for (int site : sub.sites) return_to(site, sub.returned);
        }
        return outside;
    }

    void stop(int address, FlowStop why) {
        if (stops_) (*stops_)[static_cast<std::size_t>(address)] = why;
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
            case FlowKind::jump: {
                int target = jump_target_[address];
                if (target >= 0 && target < size_ && image_[target] == EMPTY_WORD) stop(address, FlowStop::no_code);
                flow_to(target, after);
                break;
            }
            case FlowKind::call: {
                int target = jump_target_[address];
                if (target < 0 || image_[target] == EMPTY_WORD) {
                    // A subroutine not in the program: the factory's
                    // calibration word is a RETLW, which changes W alone;
                    // of anything else, what it leaves is not known.
                    FlowState out;
                    out.reached = true;
                    out.subroutines = after.subroutines;
                    if (target >= 0 && target == device_.calibration_address && device_.core == CORE_14BIT) {
                        out = after;
                        out.w_known = false;
                    }
                    flow_to(next(address), out);
                    break;
                }
                FlowState entry = after;
                entry.subroutines = sets_.single(target);
                entry.from_entry = FLOW_BANK_BITS | FLOW_PAGE_BITS;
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
            case FlowKind::ret: return_from(after, true); break;
            case FlowKind::retfie: break;
            case FlowKind::computed_jump:
                // MOVWF PCL goes where W and PCLATH say: in a subroutine,
                // into a table of RETLW words, which returns with W not
                // known and the bits as they are; from the program's
                // entries, nowhere that is followed.
                if (d.stores_w) {
                    if (return_from(after, false)) stop(address, FlowStop::computed_jump);
                    break;
                }
                // ADDWF PCL and the like land on the word after them or on
                // one further down a table of RETLW or GOTO words that
                // follows.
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
    std::vector<FlowStop>* stops_;
    TrackedRegister tracked_[2];
    SubroutineSets sets_;
    // By subroutine entry: the meet of the states at its returns, and the
    // CALLs of it; the meet at returns of code reached from the program's
    // entries goes to every CALL.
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
                                      const std::int16_t* jump_target, std::vector<FlowStop>* stops) {
    return Follower(device, image, jump_target, stops).run();
}

}  // namespace tarvek
