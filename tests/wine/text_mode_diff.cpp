// text_mode_diff: reads the same bytes through the C runtime's text-mode
// _read and through the tools' own text mode (fdio.h over a binary
// descriptor), from files and from pipes, with read sizes drawn at random,
// and compares what comes; then writes the same text through the runtime's
// text-mode _write and through fdio.h's write_all and compares the files.
// Last, eolmend's copy, which does text mode in one pass of its own
// (bytes/text_mend.h), against the runtime's text-mode read, the CR rule
// (the model of tests/support/models.h) and the runtime's text-mode write.
// Exit status 0 when every case agrees; else each difference is printed.
// Run under Wine by the Windows leg of the tests.
#include "eolmend/mend.h"
#include "io/fdio.h"
#include "io/fdio_windows.h"
#include "models.h"
#include "rng.h"

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

const std::size_t BLOCK = 128 * 1024;

// How a case is read: sizes of the reads asked for, cycled (0: drawn at
// random), and for a pipe the size of each write into it (0: all at once;
// 1 with a pause after each, so that the reader gets a byte at a time).
struct plan {
    std::vector<std::size_t> reads;
    std::size_t pipe_piece;
};

std::size_t next_read(const plan &p, std::size_t i, rng *r)
{
    std::size_t want = p.reads[i % p.reads.size()];
    if (want != 0)
        return want;
    const std::size_t sizes[] = {1, 2, 3, 5, 16, 4096, BLOCK - 1, BLOCK, BLOCK + 1};
    return r->below(3) == 0 ? 1 + r->below(300000) : sizes[r->below(9)];
}

wchar_t temp_path[MAX_PATH];
wchar_t out_path[MAX_PATH];

bool write_file(const std::string &data)
{
    HANDLE h = CreateFileW(temp_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD done = 0;
    bool ok = data.empty() ||
              WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &done, nullptr) != 0;
    return CloseHandle(h) != 0 && ok && done == data.size();
}

struct feeder {
    HANDLE pipe;
    const std::string *data;
    std::size_t piece;
};

DWORD WINAPI feed(void *arg)
{
    auto *f = static_cast<feeder *>(arg);
    std::size_t at = 0;
    while (at < f->data->size()) {
        std::size_t n = f->piece == 0 ? f->data->size() - at : f->piece;
        if (n > f->data->size() - at)
            n = f->data->size() - at;
        DWORD done = 0;
        if (WriteFile(f->pipe, f->data->data() + at, static_cast<DWORD>(n), &done, nullptr) == 0)
            break;
        at += done;
        if (f->piece == 1)
            Sleep(1);
    }
    CloseHandle(f->pipe);
    return 0;
}

// The descriptor to read: the file, or the read end of a pipe that a thread
// fills. runtime: in the runtime's text mode; else binary and adopted by
// fdio_windows.cpp.
int open_source(const std::string &data, bool pipe, const plan &p, bool runtime, HANDLE *thread,
                feeder *f)
{
    HANDLE h = INVALID_HANDLE_VALUE;
    *thread = nullptr;
    if (pipe) {
        HANDLE w = nullptr;
        if (CreatePipe(&h, &w, nullptr, 0) == 0)
            return -1;
        *f = {w, &data, p.pipe_piece};
        *thread = CreateThread(nullptr, 0, feed, f, 0, nullptr);
    } else {
        h = CreateFileW(temp_path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | (runtime ? _O_TEXT : 0));
    if (fd >= 0 && !runtime && adopt_descriptor(fd) != 0)
        return -1;
    return fd;
}

// What reading the case gives, and after the end one more read, which
// must give nothing too. "!" marks a failed read.
std::string read_case(const std::string &data, bool pipe, const plan &p, bool runtime,
                      std::uint64_t seed)
{
    HANDLE thread = nullptr;
    feeder f = {};
    int fd = open_source(data, pipe, p, runtime, &thread, &f);
    if (fd < 0)
        return "!open";
    rng r{seed};
    static std::vector<char> buf(400000);
    std::string text;
    for (std::size_t i = 0;; i++) {
        std::size_t want = next_read(p, i, &r);
        std::size_t got = 0;
        if (runtime) {
            int n = _read(fd, buf.data(), static_cast<unsigned>(want));
            if (n < 0)
                return text + "!read";
            got = static_cast<std::size_t>(n);
        } else if (read_some(fd, buf.data(), want, &got) != 0) {
            return text + "!read";
        }
        if (got > want)
            return text + "!overlong";
        if (got == 0)
            break;
        text.append(buf.data(), got);
    }
    if (!pipe) {
        std::size_t got = 0;
        int n = runtime ? _read(fd, buf.data(), 100) : read_some(fd, buf.data(), 100, &got);
        if (n != 0 || got != 0)
            text += "!after-end";
    }
    _close(fd);
    if (thread != nullptr) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    return text;
}

// The file that writing text gives, in pieces drawn at random.
std::string write_case(const std::string &text, bool runtime, std::uint64_t seed)
{
    HANDLE h = CreateFileW(temp_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "!open";
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | (runtime ? _O_TEXT : 0));
    if (fd < 0 || (!runtime && adopt_descriptor(fd) != 0))
        return "!open";
    rng r{seed};
    plan random = {{0}, 0};
    for (std::size_t at = 0, i = 0; at < text.size(); i++) {
        std::size_t n = next_read(random, i, &r);
        if (n > text.size() - at)
            n = text.size() - at;
        bool ok =
            runtime ? _write(fd, text.data() + at, static_cast<unsigned>(n)) == static_cast<int>(n)
                    : write_all(fd, text.data() + at, n) == 0;
        if (!ok)
            return "!write";
        at += n;
    }
    if (_close(fd) != 0)
        return "!close";
    h = CreateFileW(temp_path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string file(2 * text.size() + 1, '\0');
    DWORD done = 0;
    if (h == INVALID_HANDLE_VALUE ||
        ReadFile(h, file.data(), static_cast<DWORD>(file.size()), &done, nullptr) == 0)
        return "!reread";
    CloseHandle(h);
    file.resize(done);
    return file;
}

// The file at path, or "!reread".
std::string read_back(const wchar_t *path, std::size_t most)
{
    HANDLE h = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string file(most, '\0');
    DWORD done = 0;
    if (h == INVALID_HANDLE_VALUE ||
        ReadFile(h, file.data(), static_cast<DWORD>(file.size()), &done, nullptr) == 0)
        return "!reread";
    CloseHandle(h);
    file.resize(done);
    return file;
}

// eolmend's copy of the file at temp_path into out_path, both adopted as
// the tools adopt them, in blocks (gathered) or as a pipe's reads are
// written (not gathered).
std::string mend_case(std::size_t size, bool gather)
{
    HANDLE in_h = CreateFileW(temp_path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE out_h = CreateFileW(out_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in_h == INVALID_HANDLE_VALUE || out_h == INVALID_HANDLE_VALUE)
        return "!open";
    int in = _open_osfhandle(reinterpret_cast<intptr_t>(in_h), _O_RDONLY);
    int out = _open_osfhandle(reinterpret_cast<intptr_t>(out_h), _O_WRONLY);
    if (in < 0 || out < 0 || adopt_descriptor(in) != 0 || adopt_descriptor(out) != 0)
        return "!open";
    static std::vector<char> buf(MEND_BUFFER_SIZE);
    std::size_t first = 0;
    int failed = 0;
    if (mend_read_start(in, buf.data(), buf.size(), &first) != 0 ||
        mend_copy(in, out, buf.data(), buf.size(), first, gather, &failed) != 0)
        return "!mend";
    if (_close(out) != 0 || _close(in) != 0)
        return "!close";
    return read_back(out_path, 2 * size + 2);
}

std::string shown(const std::string &s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size() && i < 60; i++) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char hex[8];
        std::snprintf(hex, sizeof hex, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
        out += hex;
    }
    return s.size() > 60 ? out + "..." : out;
}

std::size_t first_difference(const std::string &a, const std::string &b)
{
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        i++;
    return i;
}

int failures = 0;

void report(const char *what, const std::string &name, const std::string &runtime,
            const std::string &ours)
{
    if (runtime == ours)
        return;
    failures++;
    std::size_t at = first_difference(runtime, ours);
    std::size_t from = at < 20 ? 0 : at - 20;
    std::printf("DIFFERS: %s, %s: %zu bytes from the runtime, %zu from ours; at byte %zu the "
                "runtime has \"%s\", ours \"%s\"\n",
                what, name.c_str(), runtime.size(), ours.size(), at,
                shown(runtime.substr(from)).c_str(), shown(ours.substr(from)).c_str());
}

struct test_case {
    std::string name;
    std::string data;
    plan how;
};

std::vector<test_case> cases()
{
    const std::string big(BLOCK, 'x');
    std::vector<test_case> all = {
        {"CR LF split across two reads", "ab\r\ncd\r\n", {{3}, 0}},
        {"CR LF split across two pipe writes", "ab\r\ncd\r\n", {{64}, 3}},
        {"CR at the end of the input", "ab\r\ncd\r", {{64}, 0}},
        {"CR at the end, read a byte at a time", "ab\r\r", {{1}, 0}},
        {"CR then Ctrl-Z", "ab\r\x1a\r\ncd", {{64}, 0}},
        {"CR then Ctrl-Z across reads", "ab\r\x1a\r\ncd", {{3}, 0}},
        {"Ctrl-Z as the first byte", "\x1a\r\nab", {{64}, 0}},
        {"Ctrl-Z right after a 128 KiB edge", big + "\x1a" + big, {{BLOCK}, 0}},
        {"Ctrl-Z as a 128 KiB read's last byte", big.substr(1) + "\x1a" + big, {{BLOCK}, 0}},
        {"CR LF across a 128 KiB edge", big.substr(1) + "\r\n" + big, {{BLOCK}, 0}},
        {"CR CR LF across a 128 KiB edge", big.substr(2) + "\r\r\n\r" + big, {{BLOCK}, 0}},
        {"a pipe that delivers one byte at a time", "a\r\r\nb\r\nc\rd\r\r\x1a", {{64}, 1}},
        {"one-byte reads of CR CR LF and a lone CR", "\r\r\n\rb\r\r\r\n", {{1}, 0}},
        {"empty", "", {{64}, 0}},
    };
    rng r{2026};
    for (int i = 0; i < 52; i++) {
        std::size_t length = i < 40 ? r.below(200) : r.below(300000);
        std::string data(length, 'x');
        // Dense CR, LF and Ctrl-Z in short cases; the long ones mostly text,
        // with a Ctrl-Z in some.
        std::uint32_t spread = i < 40 ? 4 : 60;
        for (char &c : data) {
            std::uint32_t pick = r.below(spread);
            c = pick == 0                             ? '\r'
                : pick == 1                           ? '\n'
                : pick == 2 && (i < 40 || i % 3 == 0) ? '\r'
                                                      : 'x';
        }
        if (i % 4 == 0 && length > 0)
            data[r.below(static_cast<std::uint32_t>(length))] = '\x1a';
        all.push_back(
            {"random " + std::to_string(i), data, {{0}, i % 5 == 0 ? 1 + r.below(9) : 0}});
    }
    return all;
}

} // namespace

int main()
{
    wchar_t dir[MAX_PATH];
    if (GetTempPathW(MAX_PATH, dir) == 0 || GetTempFileNameW(dir, L"tmd", 0, temp_path) == 0 ||
        GetTempFileNameW(dir, L"tmo", 0, out_path) == 0) {
        std::printf("no temporary file\n");
        return 2;
    }
    int compared = 0;
    std::uint64_t seed = 7;
    for (const test_case &c : cases()) {
        if (!write_file(c.data)) {
            std::printf("cannot write the case %s\n", c.name.c_str());
            return 2;
        }
        for (bool pipe : {false, true}) {
            // One-byte pipes are slow: only the short cases take them.
            if (pipe && c.how.pipe_piece == 1 && c.data.size() > 2000)
                continue;
            seed++;
            std::string runtime = read_case(c.data, pipe, c.how, true, seed);
            std::string ours = read_case(c.data, pipe, c.how, false, seed);
            report(pipe ? "read from a pipe" : "read from a file", c.name, runtime, ours);
            compared++;
        }
        for (bool gather : {true, false}) {
            if (!write_file(c.data)) {
                std::printf("cannot write the case %s\n", c.name.c_str());
                return 2;
            }
            std::string ours = mend_case(c.data.size(), gather);
            std::string text = read_case(c.data, false, {{BLOCK}, 0}, true, seed);
            std::string runtime = write_case(mend_model(text), true, seed);
            report(gather ? "mended in blocks" : "mended as from a pipe", c.name, runtime, ours);
            compared++;
        }
        seed++;
        report("written", c.name, write_case(c.data, true, seed), write_case(c.data, false, seed));
        compared++;
    }
    DeleteFileW(temp_path);
    DeleteFileW(out_path);
    std::printf("%d comparisons, %d differ\n", compared, failures);
    return failures == 0 ? 0 : 1;
}
