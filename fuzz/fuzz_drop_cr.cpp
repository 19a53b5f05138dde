// Runs each of the copy loops that drop a CR before an LF on the fuzzer's
// bytes, into another buffer and in place (as text-mode reading runs them),
// and compares each with a byte-by-byte model. Every loop the CPU runs is
// checked; input and output buffers have exactly the input's size, so that
// ASan catches any load or store outside them.
#include "bytes/drop_cr.h"
#include "models.h"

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
    return 0;
}
