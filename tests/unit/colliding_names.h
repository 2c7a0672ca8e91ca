// Names built to collide under the symbol hash of earlier versions: FNV-1a
// of all but the last character, mixed, plus the last character. Unkeyed,
// it let anyone prepare names that all share one hash, which made each new
// name walk past all the others (65,536 such names took 41 s).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvek::test {

inline std::uint32_t fnv1a(std::uint32_t h, std::string_view text) {
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

inline std::uint32_t unkeyed_hash(std::string_view name) {
    if (name.empty()) return 0;
    std::uint32_t h = fnv1a(2166136261u, name.substr(0, name.size() - 1));
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h + static_cast<unsigned char>(name.back());
}

// 2^bits names of 4 * bits + 2 characters with one unkeyed hash. From the
// state after "C", each step finds two 4-character blocks that lead to the
// same state (a birthday search); a name picks one block of each pair, and
// ends in "x".
inline std::vector<std::string> names_colliding_unkeyed(int bits) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
    std::vector<std::pair<std::string, std::string>> pairs;
    std::uint32_t state = fnv1a(2166136261u, "C");
    std::unordered_map<std::uint32_t, std::uint32_t> seen;
    for (int step = 0; step < bits; step++) {
        // The pair found last often leads to the same state again from the
        // state it led to, which spares the search.
        if (!pairs.empty() && fnv1a(state, pairs.back().first) == fnv1a(state, pairs.back().second)) {
            pairs.push_back(pairs.back());
            state = fnv1a(state, pairs.back().first);
            continue;
        }
        seen.clear();
        auto block = [&](std::uint32_t n) {
            n = static_cast<std::uint32_t>(n * 2654435761u % (63u * 63 * 63 * 63));  // in no order
            std::string b(4, ' ');
            for (char& c : b) {
                c = alphabet[n % 63];
                n /= 63;
            }
            return b;
        };
        for (std::uint32_t n = 0;; n++) {
            auto [at, added] = seen.emplace(fnv1a(state, block(n)), n);
            if (!added && block(at->second) != block(n)) {
                pairs.emplace_back(block(at->second), block(n));
                state = at->first;
                break;
            }
        }
    }
    std::vector<std::string> names;
    for (std::uint32_t choice = 0; choice < (1u << bits); choice++) {
        std::string name = "C";
        for (int step = 0; step < bits; step++) name += (choice >> step & 1) ? pairs[step].second : pairs[step].first;
        names.push_back(name + "x");
    }
    return names;
}

}  // namespace tarvek::test
