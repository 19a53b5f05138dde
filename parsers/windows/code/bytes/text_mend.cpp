/*
 * Turns the bytes of a text into their mended Windows form, in pieces of whatever size the caller
 * has. A CR cannot be settled until the next byte is known, so it waits in text_mend_state between
 * calls. After the last mend_text_bytes call, mend_text_end must write a CR still held, or it is
 * lost.
 */
#include "bytes/text_mend.h"

namespace {

constexpr char CTRL_Z = '\x1a';

using text_mend_fn = std::size_t (*)(text_mend_state *, const char *, std::size_t, char *,
                                     std::size_t, std::size_t *);

text_mend_fn loop_function(copy_loop loop)
{
    switch (loop) {
#ifdef TOOL_VECTOR_X86
    case copy_loop::avx512:
        return mend_text_bytes_avx512;
    case copy_loop::avx2:
        return mend_text_bytes_avx2;
    case copy_loop::sse2:
        return mend_text_bytes_sse2;
#endif
    default:
        return mend_text_bytes_portable;
    }
}

// Set on the first call. The tools have one thread.
text_mend_fn chosen_function = nullptr;

} // namespace

std::size_t mend_text_bytes_portable(text_mend_state *t, const char *src, std::size_t n, char *dst,
                                     std::size_t room, std::size_t *written)
{
    const char *s = src;
    const char *end = src + n;
    char *d = dst;
    char *d_end = dst + room;
    bool held = t->cr_held;
    bool before = t->cr_before_held;
    // One byte taken can write two: a lone LF, or a held CR and the byte after it.
    while (s < end && d_end - d >= 2) {
        char c = *s;
        if (c == CTRL_Z) {
            t->ended = true;
            break;
        }
        s++;
        if (c == '\r') {
            // The CR held before this one stands before no LF: it stays.
            if (held)
                *d++ = '\r';
            // Taken from held before held is set, so it tells whether the previous byte was a CR
            // as well.
            before = held;
            held = true;
            continue;
        }
        if (held) {
            // CR CR LF: text mode reads CR LF, the CR rule keeps LF.
            if (c != '\n' || !before)
                *d++ = '\r';
            // before may stay set here; it is read only while a CR is held, and each CR taken sets
            // it anew.
            held = false;
        } else if (c == '\n') {
            *d++ = '\r';
        }
        *d++ = c;
    }
    t->cr_held = held;
    t->cr_before_held = before;
    *written = static_cast<std::size_t>(d - dst);
    return static_cast<std::size_t>(s - src);
}

std::size_t mend_text_end(text_mend_state *t, char *dst)
{
    if (!t->cr_held)
        return 0;
    // Cleared so that a second call writes nothing.
    t->cr_held = false;
    dst[0] = t->cr_before_held ? '\n' : '\r';
    return 1;
}

std::size_t mend_text_bytes(text_mend_state *t, const char *src, std::size_t n, char *dst,
                            std::size_t room, std::size_t *written)
{
    if (chosen_function == nullptr)
        chosen_function = loop_function(chosen_copy_loop());
    return chosen_function(t, src, n, dst, room, written);
}
