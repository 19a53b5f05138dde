// Streams over memory for driving the cores in tests, with a fault injected
// after a chosen number of bytes, well inside the data if need be.
#ifndef TESTS_FAULT_STREAM_H
#define TESTS_FAULT_STREAM_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

constexpr std::size_t NEVER = static_cast<std::size_t>(-1);

// Reads data; once fail_after bytes have been delivered, every read fails
// with error instead of going on.
std::FILE *open_failing_reader(std::string_view data, std::size_t fail_after, int error);

// Reads data; the read that reaches fail_at bytes fails once with error, and
// reads after it go on where it stopped, as a retried device read may.
std::FILE *open_flaky_reader(std::string_view data, std::size_t fail_at, int error);

// Appends what is written to *sink; once fail_after bytes have been taken,
// every write fails with error instead.
std::FILE *open_failing_writer(std::string *sink, std::size_t fail_after, int error);

#endif
