#include "os/temp_name.h"

#include <cstring>

void write_temp_name(unsigned long long seed, char *p)
{
    // A finalizer of splitmix64: every bit of the seed moves every digit.
    unsigned long long x = seed;
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    const char digits[] = "0123456789abcdef";
    std::memcpy(p, ".eolmend-", 9);
    for (int i = 0; i < 16; i++)
        p[9 + i] = digits[(x >> (60 - 4 * i)) & 15];
    std::memcpy(p + 25, ".tmp", 5);
}
