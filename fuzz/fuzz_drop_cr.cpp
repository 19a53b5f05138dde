// Runs each of the copy loops that drop a CR before an LF on the fuzzer's
// bytes, into another buffer and in place (as text-mode reading runs them),
// and compares each with a byte-by-byte model; then each loop of eolmend's
// one-pass Windows column (bytes/text_mend.h), in pieces and rooms drawn
// from the input's first bytes, against text-mode reading, the CR rule and
// text-mode writing (mend_windows_model). Every loop the CPU runs is
// checked; input and output buffers have exactly the size they are given,
// so that ASan catches any load or store outside them.
#include "bytes/drop_cr.h"
#include "bytes/text_mend.h"
#include "models.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

using copy_fn = std::size_t (*)(const char *, std::size_t, char *);

std::string run(copy_fn copy, std::string_view input, bool in_place)
{
    std::unique_ptr<char[]> src(new char[input.size()]);
    std::unique_ptr<char[]> dst(new char[input.size()]);
    if (!input.empty())
        std::memcpy(src.get(), input.data(), input.size());
    char *to = in_place ? src.get() : dst.get();
    std::size_t n = copy(src.get(), input.size(), to);
    if (n > input.size()) {
        std::fprintf(stderr, "fuzz_drop_cr: %zu bytes out of %zu in\n", n, input.size());
        std::abort();
    }
    return std::string(to, n);
}

void check(const char *name, copy_fn copy, std::string_view input, const std::string &expected)
{
    for (bool in_place : {false, true}) {
        if (run(copy, input, in_place) != expected) {
            std::fprintf(stderr, "fuzz_drop_cr: the %s loop differs%s (input of %zu bytes)\n", name,
                         in_place ? " in place" : "", input.size());
            std::abort();
        }
    }
}

using text_mend_fn = std::size_t (*)(text_mend_state *, const char *, std::size_t, char *,
                                     std::size_t, std::size_t *);

std::string run_text_mend(text_mend_fn pass, std::string_view input, std::size_t piece,
                          std::size_t room)
{
    text_mend_state t{};
    std::string out;
    for (std::size_t at = 0; at < input.size() && !t.ended; at += piece) {
        std::size_t n = std::min(piece, input.size() - at);
        std::unique_ptr<char[]> src(new char[n]);
        std::memcpy(src.get(), input.data() + at, n);
        for (std::size_t taken = 0; taken < n && !t.ended;) {
            std::unique_ptr<char[]> dst(new char[room]);
            std::size_t written = 0;
            std::size_t k = pass(&t, src.get() + taken, n - taken, dst.get(), room, &written);
            if (written > room || (k == 0 && written == 0 && !t.ended)) {
                std::fprintf(stderr, "fuzz_drop_cr: one pass wrote %zu of room %zu, took %zu\n",
                             written, room, k);
                std::abort();
            }
            out.append(dst.get(), written);
            taken += k;
        }
    }
    char last = 0;
    out.append(&last, mend_text_end(&t, &last));
    return out;
}

void check_text_mend(const char *name, text_mend_fn pass, std::string_view input, std::size_t piece,
                     std::size_t room, const std::string &expected)
{
    if (run_text_mend(pass, input, piece, room) != expected) {
        std::fprintf(stderr,
                     "fuzz_drop_cr: the %s one pass differs (input of %zu bytes, pieces of %zu, "
                     "room %zu)\n",
                     name, input.size(), piece, room);
        std::abort();
    }
}

// The Windows column's passes, in pieces and rooms the first two bytes
// choose, on the rest.
void check_text_mend_loops(std::string_view data)
{
    if (data.size() < 2)
        return;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
    std::size_t piece = 1 + byte(0) * 3;       // 1 to 766: every edge of a 128-byte read
    std::size_t room = 2 + (byte(1) % 64) * 8; // 2 to 506: around the 192 a step needs
    std::string_view input = data.substr(2);
    std::string expected = mend_windows_model(input);
    check_text_mend("portable", mend_text_bytes_portable, input, piece, room, expected);
    check_text_mend("chosen", mend_text_bytes, input, input.size() + 1, 2 * input.size() + 2,
                    expected);
#ifdef TOOL_VECTOR_X86
    check_text_mend("sse2", mend_text_bytes_sse2, input, piece, room, expected);
    static const bool avx2 = cpu_has_avx2();
    if (avx2)
        check_text_mend("avx2", mend_text_bytes_avx2, input, piece, room, expected);
    static const bool avx512 = cpu_has_avx512_vbmi2();
    if (avx512)
        check_text_mend("avx512", mend_text_bytes_avx512, input, piece, room, expected);
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char *>(data), size);
    std::string expected = copy_loop_model(input);
    check("portable", copy_without_cr_before_lf_portable, input, expected);
    check("chosen", copy_without_cr_before_lf, input, expected);
#ifdef TOOL_VECTOR_X86
    check("sse2", copy_without_cr_before_lf_sse2, input, expected);
    static const bool avx2 = cpu_has_avx2();
    if (avx2)
        check("avx2", copy_without_cr_before_lf_avx2, input, expected);
    static const bool avx512 = cpu_has_avx512_vbmi2();
    if (avx512)
        check("avx512", copy_without_cr_before_lf_avx512, input, expected);
#endif
    check_text_mend_loops(input);
    return 0;
}
