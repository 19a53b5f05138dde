// zeroscan's core against the reference model, over every buffer edge, and
// with a read fault injected well inside the report.
#include "fault_stream.h"
#include "models.h"
#include "scan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string E = "0 parser errors";
const std::string W = "0 parser warnings";
const std::string C = "0 conformance checker errors";
const char *const LEVELS[] = {"1", "2", ""};

// Runs the core on the report that in, which it closes, delivers.
int scan_from(std::FILE *in, const char *level, std::size_t buf_size)
{
    std::unique_ptr<char[]> buf(new char[buf_size]);
    EXPECT_NE(in, nullptr);
    int verdict = scan_report(in, level, buf.get(), buf_size);
    std::fclose(in);
    return verdict;
}

int scan(std::string_view report, const char *level, std::size_t buf_size,
         std::size_t read_fault = NEVER)
{
    return scan_from(open_failing_reader(report, read_fault, EIO), level, buf_size);
}

// Every report of up to max_lines lines drawn from kinds, with and without
// an LF after the last.
std::vector<std::string> all_reports(const std::vector<std::string> &kinds, std::size_t max_lines)
{
    std::vector<std::string> bodies{""};
    std::vector<std::size_t> counts{0};
    for (std::size_t i = 0; i < bodies.size(); i++) {
        if (counts[i] == max_lines)
            continue;
        for (const std::string &kind : kinds) {
            bodies.push_back(bodies[i] + kind + "\n");
            counts.push_back(counts[i] + 1);
        }
    }
    std::vector<std::string> reports;
    for (const std::string &body : bodies) {
        reports.push_back(body);
        if (!body.empty())
            reports.push_back(body.substr(0, body.size() - 1));
    }
    return reports;
}

TEST(ScanReport, MatchesTheModelForEveryShortReportAndSmallBuffer)
{
    // A literal at the start of a long line's tail, past the smallest
    // buffer, must not be taken for a line start.
    std::vector<std::string> kinds = {E, W, C, "", "x", W + "\r", std::string(30, 'y') + E};
    for (const std::string &report : all_reports(kinds, 4)) {
        for (const char *level : LEVELS) {
            int expected = scan_model(report, level[0]);
            for (std::size_t size : {SCAN_MIN_BUFFER, SCAN_MIN_BUFFER + 1, std::size_t{40}}) {
                ASSERT_EQ(scan(report, level, size), expected)
                    << "report \"" << report << "\", level \"" << level << "\", buffer " << size;
            }
        }
    }
}

TEST(ScanReport, ReadFailureEndsTheReport)
{
    // The count lines stand past the first buffer; a fault anywhere in them
    // leaves the verdict of the report cut there.
    for (std::size_t size : {SCAN_MIN_BUFFER, std::size_t{64}, SCAN_BUFFER_SIZE}) {
        std::string filler;
        while (filler.size() < size + 1000)
            filler += "Parsing file number " + std::to_string(filler.size()) + "\r\n";
        std::string report = filler + E + "\r\n" + W + "\r\nsummary\r\n" + C + "\r\n";
        std::size_t complete = report.size() - 2; // the last literal read whole
        for (const char *level : LEVELS) {
            SCOPED_TRACE(testing::Message() << "buffer " << size << ", level \"" << level << "\"");
            EXPECT_EQ(scan(report, level, size), VERDICT_PASS);
            EXPECT_EQ(scan(report, level, size, complete), VERDICT_PASS);
            for (std::size_t fault = filler.size(); fault < report.size(); fault++) {
                ASSERT_EQ(scan(report, level, size, fault),
                          scan_model(report.substr(0, fault), level[0]))
                    << "fault at " << fault;
            }
        }
        EXPECT_EQ(scan(report, "", size, complete - 1), VERDICT_FAIL);
    }
}

TEST(ScanReport, ReadFailureEndsTheReportEvenIfReadsWouldGoOn)
{
    // A count line behind a failed read is not part of the report.
    std::string report = "x\n" + E + "\n" + W + "\n\n" + C + "\n";
    for (std::size_t size : {SCAN_MIN_BUFFER, std::size_t{128}}) {
        for (const char *level : LEVELS) {
            EXPECT_EQ(scan_from(open_flaky_reader(report, 2, EIO), level, size), VERDICT_FAIL)
                << "buffer " << size << ", level \"" << level << "\"";
        }
    }
}

} // namespace
