// The loops over memory, timed on their own: each loop the code keeps beside
// the forms it was chosen over, on 128 MiB corpora in 128 KiB blocks (the
// size of every read and write the tools make). Built and run by
//
//     bash bench/run --loops [ROUNDS]
//
// with the release preset's flags (g++ -O3) against the product's own
// sources. Prints, for each loop, the best and the median of ROUNDS (default
// 9) passes over the corpus, in ms per 128 MiB. The corpora are made in
// memory from a fixed seed: the same bytes on every machine.
//
// The bytes/ and io/ constants cite these figures; the forms here that are
// not in the product are the ones they were chosen over.
#include "bytes/drop_cr.h"
#include "bytes/expand_lf.h"
#include "bytes/find_byte.h"
#include "bytes/text_mend.h"
#include "bytes/vector.h"
#include "eolmend/mend.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t CORPUS = 128u << 20;
constexpr std::size_t BLOCK = 128u << 10;

struct rng {
    std::uint64_t state;
    std::uint32_t below(std::uint32_t n)
    {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::uint32_t>(state >> 33) % n;
    }
};

// Lines of 0 to 120 letters and spaces, each ending in one of ends.
std::string lines(std::uint64_t seed, std::vector<std::string> ends)
{
    rng r{seed};
    std::string out;
    out.reserve(CORPUS + 200);
    while (out.size() < CORPUS) {
        std::uint32_t length = r.below(121);
        for (std::uint32_t i = 0; i < length; i++)
            out += r.below(6) == 0 ? ' ' : static_cast<char>('a' + r.below(26));
        out += ends[r.below(static_cast<std::uint32_t>(ends.size()))];
    }
    out.resize(CORPUS);
    return out;
}

std::size_t rounds = 9;
volatile std::size_t sink; // keeps each result alive

// Times one pass of fn over the corpus, rounds times; prints best and median.
void time_it(const char *name, const std::function<std::size_t()> &pass)
{
    std::vector<double> ms;
    for (std::size_t i = 0; i < rounds; i++) {
        auto start = std::chrono::steady_clock::now();
        sink = pass();
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        ms.push_back(took.count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("  %-58s %7.1f %7.1f\n", name, ms.front(), ms[ms.size() / 2]);
    std::fflush(stdout);
}

using copy_fn = std::size_t (*)(const char *, std::size_t, char *);

// Runs copy over every block of the corpus into out.
std::function<std::size_t()> blocks(const std::string &corpus, char *out, copy_fn copy)
{
    return [&corpus, out, copy] {
        std::size_t total = 0;
        for (std::size_t at = 0; at < corpus.size(); at += BLOCK)
            total += copy(corpus.data() + at, std::min(BLOCK, corpus.size() - at), out);
        return total;
    };
}

std::size_t plain_copy(const char *src, std::size_t n, char *dst)
{
    std::memcpy(dst, src, n);
    return n;
}

#ifdef TOOL_VECTOR_X86
// The LF expansion tried first: 16 bytes a step, stored whole; a step that
// holds an LF keeps the bytes before it and goes on right after that LF.
std::size_t expand_lf_sse2_16(const char *src, std::size_t n, char *dst)
{
    const char *s = src;
    const char *end = src + n;
    char *d = dst;
    while (end - s >= 16) {
        __m128i v = load_16(s);
        unsigned hits = equal_mask_16(v, '\n');
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), v);
        if (hits == 0) {
            s += 16;
            d += 16;
            continue;
        }
        auto k = static_cast<std::size_t>(std::countr_zero(hits));
        d[k] = '\r';
        d[k + 1] = '\n';
        d += k + 2;
        s += k + 1;
    }
    return static_cast<std::size_t>(d - dst) +
           expand_lf_portable(s, static_cast<std::size_t>(end - s), d);
}

// The AVX2 form before expand_lf.cpp's: 64 bytes a step at a fixed stride,
// two 32-byte compares and copies.
TOOL_TARGET_AVX2 std::size_t expand_lf_avx2_64(const char *src, std::size_t n, char *dst)
{
    const __m256i lf = _mm256_set1_epi8('\n');
    const char *s = src;
    const char *end = src + n;
    char *d = dst;
    for (; end - s >= 128; s += 64) {
        __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
        __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 32));
        std::uint64_t hits =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, lf))) |
            static_cast<std::uint64_t>(
                static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, lf))))
                << 32;
        const char *from = s;
        while (hits != 0) {
            const char *at = s + std::countr_zero(hits);
            for (int i = 0; i < 64; i += 32)
                _mm256_storeu_si256(
                    reinterpret_cast<__m256i *>(d + i),
                    _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + i)));
            d += at - from;
            d[0] = '\r';
            d[1] = '\n';
            d += 2;
            from = at + 1;
            hits &= hits - 1;
        }
        for (int i = 0; i < 64; i += 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + i),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + i)));
        d += s + 64 - from;
    }
    return static_cast<std::size_t>(d - dst) +
           expand_lf_portable(s, static_cast<std::size_t>(end - s), d);
}

// find_byte in 16-byte steps only, without the 64-byte stride.
const char *find_byte_16(const char *p, const char *end, char c)
{
    for (; end - p >= 16; p += 16)
        if (unsigned h = equal_mask_16(load_16(p), c); h != 0)
            return p + std::countr_zero(h);
    for (; p < end; p++)
        if (*p == c)
            return p;
    return nullptr;
}

// The Windows column's AVX-512 form before text_mend_x86.cpp's: 32 bytes a
// step; vpcompressb leaves out the CRs to drop, vpexpandb spreads the rest
// over the output with a CR in each gap, the gaps found with pdep and pext.
TOOL_TARGET_AVX512_VBMI2 std::size_t mend_text_bytes_avx512_32(text_mend_state *t, const char *src,
                                                               std::size_t n, char *dst,
                                                               std::size_t room,
                                                               std::size_t *written)
{
    const char *s = src;
    const char *end = src + n;
    char *d = dst;
    char *d_end = dst + room;
    bool held = t->cr_held;
    bool before = t->cr_before_held;
    while (end - s >= 32 && d_end - d >= 65) {
        __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
        if (_mm256_cmpeq_epi8_mask(here, _mm256_set1_epi8('\x1a')) != 0)
            break;
        std::uint32_t cr = _mm256_cmpeq_epi8_mask(here, _mm256_set1_epi8('\r'));
        std::uint32_t lf = _mm256_cmpeq_epi8_mask(here, _mm256_set1_epi8('\n'));
        std::uint32_t cr_before = cr << 1 | static_cast<std::uint32_t>(held);
        std::uint32_t dropped = (cr & lf >> 1 & cr_before) | (cr & 1u << 31);
        std::uint32_t put_in = lf & ~cr_before;
        *d = '\r';
        d += held && !((lf & 1) != 0 && before);
        held = (cr >> 31) != 0;
        before = (cr >> 30 & 1) != 0;
        std::uint32_t keep = ~dropped;
        __m256i kept = _mm256_maskz_compress_epi8(keep, here);
        std::uint64_t cr_at = _pext_u32(put_in, keep);
        std::uint64_t used = 0xaaaaaaaaaaaaaaaaull | _pdep_u64(cr_at, 0x5555555555555555ull);
        std::uint64_t bytes_at = _pext_u64(0xaaaaaaaaaaaaaaaaull, used);
        _mm512_storeu_si512(d, _mm512_mask_expand_epi8(_mm512_set1_epi8('\r'), bytes_at,
                                                       _mm512_castsi256_si512(kept)));
        d += std::popcount(keep) + std::popcount(cr_at);
        s += 32;
    }
    t->cr_held = held;
    t->cr_before_held = before;
    _mm256_zeroupper();
    std::size_t more = 0;
    std::size_t taken = mend_text_bytes_portable(t, s, static_cast<std::size_t>(end - s), d,
                                                 static_cast<std::size_t>(d_end - d), &more);
    *written = static_cast<std::size_t>(d - dst) + more;
    return static_cast<std::size_t>(s - src) + taken;
}
#endif

// The line-start search without its own vector step: each LF in turn.
const char *lf_before_zero_by_lf(const char *p, const char *end)
{
    for (;;) {
        const char *lf = find_byte(p, end, '\n');
        if (lf == nullptr || lf + 1 == end)
            return nullptr;
        if (lf[1] == '0')
            return lf;
        p = lf + 1;
    }
}

using search_fn = const char *(*)(const char *, const char *, char);

// Searches every block for a byte it does not hold, as text-mode reading
// looks for a Ctrl-Z in every block.
std::function<std::size_t()> search_blocks(const std::string &corpus, search_fn search)
{
    return [&corpus, search] {
        std::size_t found = 0;
        for (std::size_t at = 0; at < corpus.size(); at += BLOCK)
            found += search(corpus.data() + at, corpus.data() + at + BLOCK, '\x1a') != nullptr;
        return found;
    };
}

const char *memchr_search(const char *p, const char *end, char c)
{
    return static_cast<const char *>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
}

using lines_fn = const char *(*)(const char *, const char *);

// Each block is first copied into a buffer of its size, as zeroscan's read
// leaves it: the search runs on bytes in the cache, as in the tool.
std::function<std::size_t()> line_starts(const std::string &corpus, lines_fn search)
{
    return [&corpus, search] {
        static char read[BLOCK];
        std::size_t found = 0;
        for (std::size_t at = 0; at < corpus.size(); at += BLOCK) {
            std::memcpy(read, corpus.data() + at, BLOCK);
            found += search(read, read + BLOCK) != nullptr;
        }
        return found;
    };
}

// eolmend's Windows column over one block as it ran before bytes/text_mend.h:
// four loops over each byte (text mode's Ctrl-Z search and CR drop in place,
// the CR rule's copy into the output area, the LF expansion).
std::size_t windows_four_passes(const char *block, std::size_t n, char *out)
{
    static char read[BLOCK];
    static char area[BLOCK + 2];
    std::memcpy(read, block, n); // the read
    if (const char *z = find_byte(read, read + n, '\x1a'))
        n = static_cast<std::size_t>(z - read);
    n = copy_without_cr_before_lf(read, n, read);
    n = copy_without_cr_before_lf(read, n, area);
    return expand_lf(area, n, out);
}

using text_mend_fn = std::size_t (*)(text_mend_state *, const char *, std::size_t, char *,
                                     std::size_t, std::size_t *);

// The one pass, on the block as read.
std::function<std::size_t()> windows_one_pass(const std::string &corpus, char *out,
                                              text_mend_fn pass)
{
    return [&corpus, out, pass] {
        static char read[BLOCK];
        std::size_t total = 0;
        text_mend_state t{};
        for (std::size_t at = 0; at < corpus.size(); at += BLOCK) {
            std::size_t n = std::min(BLOCK, corpus.size() - at);
            std::memcpy(read, corpus.data() + at, n);
            std::size_t written = 0;
            pass(&t, read, n, out, 2 * BLOCK + 2, &written);
            total += written;
        }
        return total;
    };
}

// eolmend's copy (mend_copy, gathering) of a file to /dev/null with reads
// of block bytes: the system calls per block against the work per byte.
void time_mend_blocks(const std::string &corpus)
{
    char path[] = "/tmp/bench-loops-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, corpus.data(), corpus.size()) != static_cast<ssize_t>(corpus.size())) {
        std::perror("bench/loops: temporary file");
        std::exit(1);
    }
    close(fd);
    int out = open("/dev/null", O_WRONLY);
    for (std::size_t block : {16u << 10, 64u << 10, 128u << 10, 1u << 20}) {
        std::size_t size = 2 * block + MEND_MAX_CARRY;
        std::unique_ptr<char[]> buf(new char[size]);
        std::string name =
            "mend_copy, blocks of " + std::to_string(block >> 10) + " KiB, file to /dev/null";
        time_it(name.c_str(), [&] {
            int in = open(path, O_RDONLY);
            std::size_t first = 0;
            int failed = 0;
            if (mend_read_start(in, buf.get(), size, &first) != 0 ||
                mend_copy(in, out, buf.get(), size, first, true, &failed) != 0) {
                std::perror("bench/loops: mend_copy");
                std::exit(1);
            }
            close(in);
            return first;
        });
    }
    close(out);
    unlink(path);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1)
        rounds = std::max<std::size_t>(1, std::strtoul(argv[1], nullptr, 10));
    std::string lf = lines(3, {"\n"});
    std::string mixed = lines(1, {"\n", "\r\n", "\r\n", "\r"});
    std::string doubled = lines(5, {"\n", "\r\n", "\r\r\n"});
    std::unique_ptr<char[]> out(new char[2 * BLOCK + 256]);
    char *o = out.get();

    std::printf("ms per 128 MiB in 128 KiB blocks, best and median of %zu rounds\n", rounds);
    std::printf("%-60s %7s %7s\n", "", "best", "median");
    std::printf("LF expansion (bytes/expand_lf.cpp), LF-only lines:\n");
    time_it("memcpy of the same blocks, for scale", blocks(lf, o, plain_copy));
    time_it("portable, a byte at a time", blocks(lf, o, expand_lf_portable));
#ifdef TOOL_VECTOR_X86
    time_it("SSE2, one LF at a time in 16-byte steps", blocks(lf, o, expand_lf_sse2_16));
    if (cpu_has_avx2())
        time_it("AVX2, 64-byte steps at a fixed stride", blocks(lf, o, expand_lf_avx2_64));
#endif
    time_it("expand_lf (SSE2, 64-byte steps at a fixed stride)", blocks(lf, o, expand_lf));

    std::printf("The CR rule (bytes/drop_cr*.cpp), lines ending LF, CR LF or CR:\n");
    time_it("memcpy of the same blocks, for scale", blocks(mixed, o, plain_copy));
    time_it("portable (memchr, memmove)", blocks(mixed, o, copy_without_cr_before_lf_portable));
#ifdef TOOL_VECTOR_X86
    time_it("SSE2, 16-byte steps", blocks(mixed, o, copy_without_cr_before_lf_sse2));
    if (cpu_has_avx2())
        time_it("AVX2, 32-byte steps", blocks(mixed, o, copy_without_cr_before_lf_avx2));
    if (cpu_has_avx512_vbmi2())
        time_it("AVX-512 VBMI2, 64-byte vpcompressb steps",
                blocks(mixed, o, copy_without_cr_before_lf_avx512));
#endif

    std::printf("find_byte (bytes/find_byte.cpp), a byte absent from every block:\n");
    time_it("memchr (glibc)", search_blocks(lf, memchr_search));
#ifdef TOOL_VECTOR_X86
    time_it("SSE2, 16-byte steps", search_blocks(lf, find_byte_16));
#endif
    time_it("find_byte (SSE2, 64-byte steps, then 16)", search_blocks(lf, find_byte));

    std::printf("The line-start search (find_lf_before_zero), no line starting with 0, "
                "each block as read (a memcpy stands for the read):\n");
    time_it("memcpy of the same blocks, for scale", blocks(lf, o, plain_copy));
    time_it("each LF in turn through find_byte", line_starts(lf, lf_before_zero_by_lf));
#ifdef TOOL_VECTOR_X86
    time_it("SSE2, 64-byte steps", line_starts(lf, find_lf_before_zero_sse2));
    if (cpu_has_avx2())
        time_it("AVX2, 128-byte steps, one test", line_starts(lf, find_lf_before_zero_avx2));
    if (cpu_has_avx512_vbmi2())
        time_it("AVX-512, 256-byte steps, xor and minimum",
                line_starts(lf, find_lf_before_zero_avx512));
#endif
    time_it("find_lf_before_zero (chosen)", line_starts(lf, find_lf_before_zero));

    // eolmend on Windows, each block as read (a memcpy stands for the read).
    struct {
        const char *what;
        const std::string *corpus;
    } windows[] = {{"LF-only lines", &lf}, {"lines ending LF, CR LF or CR CR LF", &doubled}};
    for (const auto &w : windows) {
        std::printf("eolmend's Windows column (bytes/text_mend*.cpp), %s:\n", w.what);
        time_it("memcpy of the same blocks, for scale", blocks(*w.corpus, o, plain_copy));
        time_it("four passes (Ctrl-Z, text-mode CR drop, CR rule, expansion)",
                blocks(*w.corpus, o, windows_four_passes));
        time_it("one pass, portable", windows_one_pass(*w.corpus, o, mend_text_bytes_portable));
#ifdef TOOL_VECTOR_X86
        time_it("one pass, SSE2 64-byte steps",
                windows_one_pass(*w.corpus, o, mend_text_bytes_sse2));
        if (cpu_has_avx2())
            time_it("one pass, AVX2 64-byte steps",
                    windows_one_pass(*w.corpus, o, mend_text_bytes_avx2));
        if (cpu_has_avx512_vbmi2()) {
            time_it("one pass, AVX-512 VBMI2 64-byte steps, CR pairs",
                    windows_one_pass(*w.corpus, o, mend_text_bytes_avx512));
            time_it("one pass, AVX-512 VBMI2 32-byte steps, expanded",
                    windows_one_pass(*w.corpus, o, mend_text_bytes_avx512_32));
        }
#endif
    }

    std::printf("eolmend's block (eolmend/mend.h), lines ending LF, CR LF or CR:\n");
    time_mend_blocks(mixed);
    return 0;
}
