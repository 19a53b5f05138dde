#include "cli/message.h"

#include "os/system.h"
#include "os/wtf8.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A message longer than MESSAGE_ROOM (system.h) is cut short with "..."
// rather than split.
constexpr std::size_t TAIL_ROOM = 256; // kept free for the words after a path

char message[MESSAGE_ROOM + 2]; // and the line end
std::size_t used = 0;
bool cut = false;

void append(const char *p, std::size_t n, std::size_t keep_free)
{
    if (cut)
        return;
    if (n > MESSAGE_ROOM - keep_free - used) {
        cut = true;
        if (MESSAGE_ROOM - used >= 3) {
            std::memcpy(message + used, "...", 3);
            used += 3;
        }
        return;
    }
    std::memcpy(message + used, p, n);
    used += n;
}

void append_hex(unsigned char c)
{
    const char digits[] = "0123456789abcdef";
    char text[4] = {'\\', 'x', digits[c >> 4], digits[c & 15]};
    append(text, sizeof text, TAIL_ROOM);
}

bool is_surrogate(unsigned cp)
{
    return cp >= 0xd800 && cp <= 0xdfff;
}

// Characters that break a line, reorder the text after them or show as
// nothing, though no terminal takes them for controls: the line and
// paragraph separators (U+2028, U+2029), where a log viewer starts a new
// line, and Unicode's default-ignorable code points (DerivedCoreProperties),
// the bidirectional controls (ALM, LRM, RLM, LRE..RLO, LRI..PDI) among them,
// so that a<U+200B>b does not pass for ab.
bool is_layout_control(unsigned cp)
{
    struct range {
        unsigned first, last;
    };
    static const range ranges[] = {
        {0x00ad, 0x00ad},   {0x034f, 0x034f}, {0x061c, 0x061c},   {0x115f, 0x1160},
        {0x17b4, 0x17b5},   {0x180b, 0x180f}, {0x200b, 0x200f},   {0x2028, 0x202e},
        {0x2060, 0x206f},   {0x3164, 0x3164}, {0xfe00, 0xfe0f},   {0xfeff, 0xfeff},
        {0xffa0, 0xffa0},   {0xfff0, 0xfff8}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a},
        {0xe0000, 0xe0fff},
    };
    for (const range &r : ranges) {
        if (cp >= r.first && cp <= r.last)
            return true;
    }
    return false;
}

// The length of the character at p, of at most n bytes (1 for a byte that
// starts no valid sequence), and in *escaped whether it must be escaped.
std::size_t next_char(const unsigned char *p, std::size_t n, bool *escaped)
{
    unsigned cp = 0;
    std::size_t len = utf8_sequence(p, n, &cp);
    if (len == 0) {
        *escaped = true;
        return 1;
    }
    bool control = cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp <= 0x9f);
    *escaped = control || is_surrogate(cp) || is_layout_control(cp);
    return len;
}

// True for a backslash that would read as the start of an escape: before
// another backslash or an escape's letter.
bool reads_as_escape(const unsigned char *p, std::size_t n)
{
    return n > 1 && p[0] == '\\' &&
           (p[1] == '\\' || p[1] == 'n' || p[1] == 'r' || p[1] == 't' || p[1] == 'x');
}

// True when the path of n bytes at p cannot show as typed: a character must
// be escaped, or a backslash would read as an escape.
bool needs_escapes(const unsigned char *p, std::size_t n)
{
    for (std::size_t i = 0; i < n;) {
        if (reads_as_escape(p + i, n - i))
            return true;
        bool escaped = false;
        i += next_char(p + i, n - i, &escaped);
        if (escaped)
            return true;
    }
    return false;
}

// Appends the character of len bytes at p, escaped if it must be.
void append_char(const unsigned char *p, std::size_t len, bool escaped)
{
    unsigned char c = p[0];
    if (!escaped) {
        append(reinterpret_cast<const char *>(p), len, TAIL_ROOM);
    } else if (c == '\n' || c == '\r' || c == '\t') {
        char text[2] = {'\\', c == '\n' ? 'n' : c == '\r' ? 'r' : 't'};
        append(text, sizeof text, TAIL_ROOM);
    } else {
        for (std::size_t i = 0; i < len; i++)
            append_hex(p[i]);
    }
}

} // namespace

void message_start(const char *tool)
{
    used = 0;
    cut = false;
    message_text(tool);
    message_text(": ");
}

void message_text(const char *text)
{
    append(text, std::strlen(text), 0);
}

void message_path(const char *path)
{
    // An empty name would leave "tool: : reason"; show it as coreutils do,
    // and the one name that would then show alike, two quotes, escaped.
    if (*path == '\0') {
        append("''", 2, TAIL_ROOM);
        return;
    }
    if (std::strcmp(path, "''") == 0) {
        append("\\x27\\x27", 8, TAIL_ROOM);
        return;
    }
    const auto *p = reinterpret_cast<const unsigned char *>(path);
    std::size_t n = std::strlen(path);
    // A path with escapes has its backslashes doubled, so that a typed "\n"
    // and a newline differ; any other path, a Windows one with backslashes
    // between its folders for one, shows as typed.
    bool escaping = needs_escapes(p, n);
    for (std::size_t i = 0; i < n;) {
        bool escaped = false;
        std::size_t len = next_char(p + i, n - i, &escaped);
        if (escaping && p[i] == '\\')
            append("\\\\", 2, TAIL_ROOM);
        else
            append_char(p + i, len, escaped);
        i += len;
    }
}

int message_send()
{
    return write_error_line(message, used);
}

int print_text(const char *tool, const char *text)
{
    if (std::fputs(text, stdout) != EOF && std::fflush(stdout) == 0 && std::fclose(stdout) == 0)
        return 0;
    int error = stdio_error(errno);
    message_start(tool);
    message_text("standard output: ");
    message_text(std::strerror(error));
    message_send();
    return 1;
}
