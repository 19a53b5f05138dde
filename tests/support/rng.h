// Fixed pseudo-random numbers for tests: xorshift64*, the same sequence on
// every platform and compiler.
#ifndef TESTS_RNG_H
#define TESTS_RNG_H

#include <cstdint>

struct rng {
    std::uint64_t state;
    // A number in [0, n).
    std::uint32_t below(std::uint32_t n)
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<std::uint32_t>((state * 0x2545F4914F6CDD1Dull) >> 32) % n;
    }
};

#endif
