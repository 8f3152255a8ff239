// A fixed-seed generator whose output is the same on every platform and library.
#pragma once

#include <cstdint>

namespace demodata::detail {

class Rng {
public:
    explicit Rng(std::uint64_t seed)
        : state_(seed) {}

    // splitmix64
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // The tiny modulo bias does not matter for demo data; portability does.
    int below(int n) { return n <= 1 ? 0 : int(next() % std::uint64_t(n)); }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool percent(int p) { return below(100) < p; }

private:
    std::uint64_t state_;
};

} // namespace demodata::detail
