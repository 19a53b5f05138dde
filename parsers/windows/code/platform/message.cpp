#include "message.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Room for two escaped paths of the longest single argument Linux passes
// (128 KiB, each byte at most four once escaped) and the words around them.
// A longer message is cut short with "..." rather than split.
constexpr std::size_t MESSAGE_ROOM = 2 * 4 * 128 * 1024 + 1024;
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

// Length of the well-formed UTF-8 sequence at p (2 to 4 bytes), or 0. Lone
// surrogates (ED A0..BF) count as well-formed: Windows names may hold them.
std::size_t utf8_sequence(const unsigned char *p)
{
    unsigned char c = p[0];
    auto cont = [](unsigned char b) { return b >= 0x80 && b <= 0xbf; };
    if (c >= 0xc2 && c <= 0xdf)
        return cont(p[1]) ? 2 : 0;
    if (c >= 0xe0 && c <= 0xef) {
        unsigned char low = c == 0xe0 ? 0xa0 : 0x80;
        return p[1] >= low && p[1] <= 0xbf && cont(p[2]) ? 3 : 0;
    }
    if (c >= 0xf0 && c <= 0xf4) {
        unsigned char low = c == 0xf0 ? 0x90 : 0x80;
        unsigned char high = c == 0xf4 ? 0x8f : 0xbf;
        return p[1] >= low && p[1] <= high && cont(p[2]) && cont(p[3]) ? 4 : 0;
    }
    return 0;
}

// Appends the character at p, escaped if it is a control; returns its length.
std::size_t append_char(const unsigned char *p)
{
    unsigned char c = p[0];
    if (c == '\n' || c == '\r' || c == '\t') {
        char text[2] = {'\\', c == '\n' ? 'n' : c == '\r' ? 'r' : 't'};
        append(text, sizeof text, TAIL_ROOM);
        return 1;
    }
    if (c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f)) {
        append_hex(c);
        return 1;
    }
    std::size_t n = c >= 0x80 ? utf8_sequence(p) : 1;
    if (n == 0) {
        append(reinterpret_cast<const char *>(p), 1, TAIL_ROOM);
        return 1;
    }
    if (c == 0xc2 && p[1] <= 0x9f) { // U+0080..U+009F, the C1 controls
        append_hex(p[0]);
        append_hex(p[1]);
        return 2;
    }
    append(reinterpret_cast<const char *>(p), n, TAIL_ROOM);
    return n;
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
    const auto *p = reinterpret_cast<const unsigned char *>(path);
    while (*p != '\0')
        p += append_char(p);
}

bool message_send()
{
    return write_error_line(message, used);
}

int print_text(const char *tool, const char *text)
{
    if (std::fputs(text, stdout) != EOF && std::fflush(stdout) == 0 && std::fclose(stdout) == 0)
        return 0;
    int error = errno;
    message_start(tool);
    message_text("standard output: ");
    message_text(std::strerror(error));
    message_send();
    return 1;
}
