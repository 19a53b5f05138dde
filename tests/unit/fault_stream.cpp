/*
 * Each opener puts a small heap state behind a stdio stream with fopencookie, and stdio then calls
 * back into this code to read, write or close. The callbacks copy between the caller's memory and
 * stdio's buffer up to the fault, then set errno and report failure. Closing the stream frees the
 * state but not the data or sink, which must outlive it.
 */
#include "fault_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

struct reader_state {
    std::string_view data;
    std::size_t at;
    std::size_t fail_after;
    int error;
    bool once; // after failing, reads go on
};

struct writer_state {
    std::string *sink;
    std::size_t fail_after;
    int error;
};

ssize_t read_or_fail(void *cookie, char *buf, std::size_t size)
{
    auto *s = static_cast<reader_state *>(cookie);
    // A fault at or past the end of the data never fires: the reader just reports end of file.
    if (s->at >= s->fail_after && s->at < s->data.size()) {
        if (s->once)
            s->fail_after = NEVER;
        errno = s->error;
        return -1;
    }
    // Stopping at the fault keeps at from passing fail_after, so the subtraction can't wrap. With
    // 10 bytes, a fault at 4 and size 8, this read gives 4 and the next fails.
    std::size_t n = std::min({size, s->data.size() - s->at, s->fail_after - s->at});
    std::memcpy(buf, s->data.data() + s->at, n);
    s->at += n;
    return static_cast<ssize_t>(n);
}

// Takes what fits before the fault; a short count tells stdio the rest failed.
ssize_t write_or_fail(void *cookie, const char *buf, std::size_t size)
{
    auto *s = static_cast<writer_state *>(cookie);
    // Counts what the sink held before opening too; the inner min gives room 0, not a wrapped
    // value, if that exceeds fail_after.
    std::size_t room = s->fail_after - std::min(s->fail_after, s->sink->size());
    std::size_t n = std::min(size, room);
    s->sink->append(buf, n);
    if (n < size)
        errno = s->error;
    return static_cast<ssize_t>(n);
}

int close_reader(void *cookie)
{
    delete static_cast<reader_state *>(cookie);
    return 0;
}

int close_writer(void *cookie)
{
    delete static_cast<writer_state *>(cookie);
    return 0;
}

} // namespace

namespace {

std::FILE *open_reader(std::string_view data, std::size_t fail_after, int error, bool once)
{
    auto *s = new reader_state{data, 0, fail_after, error, once};
    cookie_io_functions_t io = {read_or_fail, nullptr, nullptr, close_reader};
    std::FILE *f = fopencookie(s, "r", io);
    // Without a stream close_reader never runs, so the state is freed here.
    if (f == nullptr)
        delete s;
    return f;
}

} // namespace

std::FILE *open_failing_reader(std::string_view data, std::size_t fail_after, int error)
{
    return open_reader(data, fail_after, error, false);
}

std::FILE *open_flaky_reader(std::string_view data, std::size_t fail_at, int error)
{
    return open_reader(data, fail_at, error, true);
}

std::FILE *open_failing_writer(std::string *sink, std::size_t fail_after, int error)
{
    auto *s = new writer_state{sink, fail_after, error};
    cookie_io_functions_t io = {nullptr, write_or_fail, nullptr, close_writer};
    std::FILE *f = fopencookie(s, "w", io);
    if (f == nullptr)
        delete s;
    return f;
}
