// eolmend's core run as eolmend runs it, over the in-memory descriptors of
// fake_fdio.h, and the inputs the unit tests feed it.
#ifndef TESTS_MEND_RUNS_H
#define TESTS_MEND_RUNS_H

#include "fake_fdio.h"
#include "eolmend/mend.h"

#include <cstddef>
#include <memory>
#include <string>

// Which side of the copy failed, if any.
enum mend_status { MEND_OK, MEND_READ_ERROR, MEND_WRITE_ERROR };

struct mend_result {
    mend_status status;
    int error;
    fake_output out;
};

// The first bytes, then the copy, into an output that fails once it has
// taken write_fault bytes; with windows, both descriptors in text mode as on
// Windows.
inline mend_result mend_from(fake_input *in, std::size_t buf_size, bool gather,
                             std::size_t write_fault = NEVER, bool windows = false)
{
    mend_result r{MEND_OK, 0, {}};
    in->windows = windows;
    r.out.windows = windows;
    r.out.fail_after = write_fault;
    r.out.watch = in;
    std::unique_ptr<char[]> buf(new char[buf_size]);
    int in_fd = fake_open(in);
    int out_fd = fake_open(&r.out);
    std::size_t first = 0;
    int failed = in_fd;
    r.error = mend_read_start(in_fd, buf.get(), buf_size, &first);
    if (r.error == 0)
        r.error = mend_copy(in_fd, out_fd, buf.get(), buf_size, first, gather, &failed);
    r.status = r.error == 0 ? MEND_OK : failed == in_fd ? MEND_READ_ERROR : MEND_WRITE_ERROR;
    fake_close(in_fd);
    fake_close(out_fd);
    r.out.watch = nullptr;
    return r;
}

// Lines of every length up to 96 ending in CR LF, CR CR LF, LF and
// CR CR CR LF in turn, up to bytes bytes, then a last line ending in CR CR.
inline std::string many_lines(std::size_t bytes)
{
    const char *ends[] = {"\r\n", "\r\r\n", "\n", "\r\r\r\n"};
    std::string s;
    for (std::size_t i = 0; s.size() < bytes; i++)
        s += std::string(i % 97, 'x') + ends[i % 4];
    return s + "tail\r\r";
}

#endif
