#include "bytes/count_lf.h"

namespace {

// Lanes of one byte each count a run of at most 255 rows of LANES bytes, so
// that no lane overflows; the compiler makes each row one vector compare.
constexpr std::size_t LANES = 32;
constexpr std::size_t RUN = 255 * LANES;

unsigned long long count_run(const char *p, std::size_t rows)
{
    unsigned char lanes[LANES] = {};
    for (std::size_t row = 0; row < rows; row++, p += LANES) {
        for (std::size_t i = 0; i < LANES; i++)
            lanes[i] = static_cast<unsigned char>(lanes[i] + (p[i] == '\n'));
    }
    unsigned long long count = 0;
    for (unsigned char lane : lanes)
        count += lane;
    return count;
}

} // namespace

unsigned long long count_lf(const char *p, const char *end)
{
    unsigned long long count = 0;
    std::size_t n = static_cast<std::size_t>(end - p);
    for (; n >= RUN; n -= RUN, p += RUN)
        count += count_run(p, RUN / LANES);
    count += count_run(p, n / LANES);
    p += n / LANES * LANES;
    for (; p != end; p++)
        count += *p == '\n';
    return count;
}
