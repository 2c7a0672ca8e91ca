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
constexpr int INDF = 0x00;   // INDF, INDF0 on the enhanced core
constexpr int INDF1 = 0x01;  // the enhanced core's second

// What each instruction does to the flow, by mnemonic; its fields are read
// from the word through the core's instruction table (target/core.h).
DecodedWord decode(const CoreInfo& core, const DecodedInstruction& in) {
    DecodedWord d;
    if (!in.row) return d;  // no instruction: taken to go on to the next word
    const unsigned ops = in.operands;
    const int f = static_cast<int>(ops & static_cast<unsigned>(core.register_limit));
    const bool to_file = (ops & core.destination_bit) != 0;
    const int bit = static_cast<int>((ops >> core.bit_shift) & 7);
    auto file_or_w = [&](bool keeps) {
        d.file = f;
        if (to_file)
            d.writes_file = true, d.keeps_file = keeps;
        else
            d.writes_w = true;
    };
    switch (in.row->mnemonic) {
        case TK_INSN_MOVWF: d.file = f, d.writes_file = d.stores_w = true; break;
        case TK_INSN_CLRF: d.file = f, d.writes_file = d.clears_file = true; break;
        case TK_INSN_CLRW: d.writes_w = d.w_constant = true; break;
        case TK_INSN_MOVF: file_or_w(true); break;  // MOVF f,F writes f with its own value
        case TK_INSN_DECFSZ:
        case TK_INSN_INCFSZ:
            file_or_w(false);
            d.kind = FlowKind::skip;
            break;
        case TK_INSN_ADDWF:
        case TK_INSN_ANDWF:
        case TK_INSN_COMF:
        case TK_INSN_DECF:
        case TK_INSN_INCF:
        case TK_INSN_IORWF:
        case TK_INSN_RLF:
        case TK_INSN_RRF:
        case TK_INSN_SUBWF:
        case TK_INSN_SWAPF:
        case TK_INSN_XORWF:
        case TK_INSN_ADDWFC:
        case TK_INSN_ASRF:
        case TK_INSN_LSLF:
        case TK_INSN_LSRF:
        case TK_INSN_SUBWFB: file_or_w(false); break;
        case TK_INSN_BCF: d.file = f, d.writes_file = true, d.clear_bit = bit; break;
        case TK_INSN_BSF: d.file = f, d.writes_file = true, d.set_bit = bit; break;
        case TK_INSN_BTFSC:
        case TK_INSN_BTFSS:
            d.file = f;
            d.kind = FlowKind::skip;
            break;
        case TK_INSN_CALL: d.kind = FlowKind::call; break;
        case TK_INSN_GOTO: d.kind = FlowKind::jump; break;
        case TK_INSN_RETURN: d.kind = FlowKind::ret; break;
        case TK_INSN_RETLW: d.kind = FlowKind::ret, d.writes_w = true; break;
        case TK_INSN_RETFIE: d.kind = FlowKind::retfie; break;
        case TK_INSN_MOVLW: d.writes_w = d.w_constant = true, d.w_value = static_cast<std::uint8_t>(ops & 0xFF); break;
        case TK_INSN_ADDLW:
        case TK_INSN_ANDLW:
        case TK_INSN_IORLW:
        case TK_INSN_SUBLW:
        case TK_INSN_XORLW:
        case TK_INSN_MOVIW: d.writes_w = true; break;
        case TK_INSN_MOVWI: d.writes_indirect = true; break;
        case TK_INSN_MOVLB:
            d.file = core.bank_register, d.writes_file = d.loads_literal = true;
            d.literal = static_cast<std::uint8_t>(ops);
            break;
        case TK_INSN_MOVLP:
            d.file = core.page_register, d.writes_file = d.loads_literal = true;
            d.literal = static_cast<std::uint8_t>(ops);
            break;
        case TK_INSN_BRA: d.kind = FlowKind::branch, d.distance = relative_distance(in.operands); break;
        case TK_INSN_BRW: d.kind = FlowKind::branch_w; break;
        case TK_INSN_CALLW: d.kind = FlowKind::call_w; break;
        case TK_INSN_RESET: d.kind = FlowKind::reset; break;
        default: break;  // NOP, CLRWDT, SLEEP, OPTION, TRIS, ADDFSR
    }
    if (d.writes_file && !d.keeps_file && (d.file == INDF || (d.file == INDF1 && core.core == CORE_14BIT_ENHANCED)))
        d.writes_indirect = true;
    if (d.writes_file && d.file == PCL && !d.keeps_file) d.kind = FlowKind::computed_jump;
    return d;
}

}  // namespace

DecodedWord decode_word(Core core, std::uint16_t word) {
    const CoreInfo& info = core_info(core);
    return decode(info, decode_instruction(info, word));
}

WordDecoder::WordDecoder(Core core)
    : core_(core), mask_(core_info(core).word_mask), slot_groups_((static_cast<std::size_t>(mask_) >> 8) + 1) {}

DecodedWord WordDecoder::operator()(std::uint16_t word) {
    word &= mask_;
    std::unique_ptr<std::int16_t[]>& group = slot_groups_[word >> 8];
    if (!group) {
        group = std::make_unique_for_overwrite<std::int16_t[]>(256);
        std::fill_n(group.get(), 256, std::int16_t{-1});
    }
    std::int16_t& slot = group[word & 0xFF];
    if (slot < 0) {
        slot = static_cast<std::int16_t>(words_.size());
        words_.push_back(decode_word(core_, word));
    }
    return words_[static_cast<std::size_t>(slot)];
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

// The bit of a select register that holds bit 0 of a page or bank number:
// the register's bits from `register_bit` on give the address bits from
// `address_bit` on, and the number counts units of `unit` (a power of two).
int number_bit(int register_bit, int unit, int address_bit) {
    int unit_bit = 0;
    while ((1 << unit_bit) < unit) unit_bit++;
    return register_bit + unit_bit - address_bit;
}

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
          is_call_site_(static_cast<std::size_t>(size_), false),
          decoder_(device.core) {
        // The bank bits: FSR<7:5> on the 12-bit core, RP0 and RP1 of STATUS
        // on the 14-bit, BSR<4:0> on the enhanced core; the page bits: PA0
        // and up of STATUS, PCLATH<3> and up, as many as the device has
        // pages for.
        const CoreInfo& core = core_info(device.core);
        int page_bits = 0;
        while ((1 << page_bits) < code_pages(device) && page_bits < FLOW_BITS - FLOW_FIRST_PAGE_BIT) page_bits++;
        tracked_[0] = {core.bank_register, number_bit(core.bank_register_bit, core.bank_size, core.bank_address_bit), 0,
                       core.bank_select_bits};
        tracked_[1] = {core.page_register, number_bit(core.page_register_bit, core.page_words, core.page_address_bit),
                       FLOW_FIRST_PAGE_BIT, page_bits};
        // The enhanced core's pointers serve RAM, linear memory and program
        // memory; on the others, FSR may point at the register of the bits.
        indirect_forgets_ = device.core != CORE_14BIT_ENHANCED;
        if (stops_) stops_->assign(static_cast<std::size_t>(size_), FlowStop::none);
    }

    std::vector<FlowState> run() {
        const CoreInfo& core = core_info(device_.core);
        FlowState reset;
        reset.reached = true;
        reset.subroutines = sets_.single(SubroutineSets::OUTSIDE);
        // At reset the page bits are clear on every core, and so are the
        // bank bits of the 14-bit cores (STATUS, BSR); FSR, which holds
        // the 12-bit core's, is not defined.
        reset.known = device_.core == CORE_12BIT ? FLOW_PAGE_BITS : FLOW_PAGE_BITS | FLOW_BANK_BITS;
        if (core.reset_vector < 0) {
            // The 12-bit core starts at the last word, which wraps to 0.
            int last = size_ - 1;
            flow_to(image_[last] != EMPTY_WORD ? last : 0, reset);
        } else {
            flow_to(core.reset_vector, reset);
        }
        if (int vector = core.interrupt_vector;
            vector > 0 && size_ > vector && image_[vector] != EMPTY_WORD && !falls_into(vector)) {
            FlowState interrupt;
            interrupt.reached = true;
            interrupt.subroutines = reset.subroutines;
            flow_to(vector, interrupt);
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
    bool falls_into(int address) {
        auto kind = [this](int a) { return decoded(a).kind; };
        int before = address - 1;
        if (image_[before] == EMPTY_WORD) return false;
        FlowKind k = kind(before);
        if (k == FlowKind::plain || k == FlowKind::skip || k == FlowKind::call || k == FlowKind::call_w) return true;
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
        if (d.writes_indirect && indirect_forgets_) {
            // FSR may point at any register, those of the bits too.
            s.known = 0;
            s.value = 0;
            s.from_entry = 0;
            for (auto& setter : s.setter) setter = static_cast<std::int16_t>(address);
        }
        if (d.writes_file && !d.keeps_file) {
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
                    } else if (d.loads_literal) {
                        bit_value = (d.literal >> reg_bit) & 1;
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

    DecodedWord decoded(int address) { return decoder_(image_[address]); }

    void step(int address) {
        const FlowState& before = states_[static_cast<std::size_t>(address)];
        const DecodedWord d = decoded(address);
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
            case FlowKind::retfie:
                // The interrupted code goes on with the bits it had.
                break;
            case FlowKind::reset: break;  // the reset vector's state is followed from the start
            case FlowKind::branch: {
                int target = address + 1 + d.distance;
                if (target < 0 || target >= size_ || image_[target] == EMPTY_WORD) {
                    stop(address, FlowStop::no_code);
                    break;
                }
                flow_to(target, after);
                break;
            }
            case FlowKind::call_w: {
                // CALLW calls a table of RETLW words at PCLATH:W, which
                // returns with W not known and the bits as they are.
                FlowState out = after;
                out.w_known = false;
                flow_to(next(address), out);
                break;
            }
            case FlowKind::computed_jump:
                // MOVWF PCL goes where W and PCLATH say: in a subroutine,
                // into a table of RETLW words, which returns with W not
                // known and the bits as they are; from the program's
                // entries, nowhere that is followed.
                if (d.stores_w) {
                    if (return_from(after, false)) stop(address, FlowStop::computed_jump);
                    break;
                }
                [[fallthrough]];
            case FlowKind::branch_w:
                // ADDWF PCL and the like, and BRW, land on the word after
                // them or on one further down a table of RETLW, GOTO or BRA
                // words that follows.
                for (int i = 0, a = address; i < 256; i++) {
                    a = next(a);
                    flow_to(a, after);
                    if (image_[a] == EMPTY_WORD) break;
                    FlowKind k = decoded(a).kind;
                    if (k != FlowKind::ret && k != FlowKind::jump && k != FlowKind::branch) break;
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
    bool indirect_forgets_ = true;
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
    WordDecoder decoder_;
};

}  // namespace

std::vector<FlowState> follow_program(const DeviceInfo& device, const std::uint16_t* image,
                                      const std::int16_t* jump_target, std::vector<FlowStop>* stops) {
    return Follower(device, image, jump_target, stops).run();
}

}  // namespace tarvek
