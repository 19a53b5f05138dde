// zeroscan's notes for --explain: asked for or not, the verdict is the same
// on every short report, however the reads cut it, and a pass comes without
// the read behind the lines that decide it; a failed read is noted.
#include "bytes/count_lf.h"
#include "fake_fdio.h"
#include "models.h"
#include "zeroscan/notes.h"
#include "zeroscan/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// What one scan gave: the verdict, and separately whether a read ran into the injected fault,
// which a passing verdict alone would not reveal.
struct run {
    int verdict;
    bool failed; // a read met the fault
};

// Runs scan_report once over a fake descriptor that serves report in the given chunks. A null
// notes means none are asked for; fault is the byte offset at which reading fails, NEVER for no
// fault. The fake input and the buffer are local, so each call starts afresh.
run scan(const std::string &report, const char *level, std::size_t buf_size,
         std::vector<std::size_t> chunks, scan_notes *notes, std::size_t fault = NEVER)
{
    fake_input in;
    in.data = report;
    in.chunks = std::move(chunks);
    in.fail_at = fault;
    std::unique_ptr<char[]> buf(new char[buf_size]);
    int fd = fake_open(&in);
    int verdict = scan_report(fd, level, buf.get(), buf_size, notes);
    fake_close(fd);
    return {verdict, in.failed};
}

// Every report of up to max_lines lines drawn from kinds, with and without
// an LF after the last.
std::vector<std::string> all_reports(const std::vector<std::string> &kinds, std::size_t max_lines)
{
    std::vector<std::string> bodies{""};
    std::vector<std::size_t> counts{0};
    // The list grows while it is walked, so the loop goes by index: push_back may move the
    // elements. Bodies at max_lines are kept but not extended, which ends the loop.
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
        // The empty body has no LF to take off. With an empty kind some reports come twice, as
        // "\n" less its LF is "" again.
        if (!body.empty())
            reports.push_back(body.substr(0, body.size() - 1));
    }
    return reports;
}

TEST(ScanNotes, SameVerdictAndNoFurtherRead)
{
    // At 55 bytes this line is longer than the 40-byte buffer below, and it ends in the text of a
    // passing line without starting with it.
    const std::string long_tail = std::string(40, 'y') + "0 parser errors";
    const std::vector<std::string> kinds = {"0 parser errors",
                                            "0 parser warnings",
                                            "0 conformance checker errors",
                                            "",
                                            "12 parser errors",
                                            long_tail};
    struct reads {
        std::size_t buf_size;
        std::vector<std::size_t> chunks;
    };
    const std::vector<reads> ways = {
        {SCAN_MIN_BUFFER, {}}, {SCAN_MIN_BUFFER + 1, {1}}, {40, {3, 2}}};
    // Six kinds and up to four lines make 1555 bodies and 3109 reports, each scanned at three
    // levels in three ways; another kind or line multiplies the run time.
    for (const std::string &report : all_reports(kinds, 4)) {
        for (const char *level : {"1", "2", "3"}) {
            for (const reads &way : ways) {
                scan_notes notes;
                run plain = scan(report, level, way.buf_size, way.chunks, nullptr);
                run noted = scan(report, level, way.buf_size, way.chunks, &notes);
                ASSERT_EQ(noted.verdict, plain.verdict)
                    << "report \"" << report << "\", level " << level;
                ASSERT_EQ(noted.verdict, scan_model(report, level[0]));
                ASSERT_EQ(notes.stop == scan_stop::passed, noted.verdict == VERDICT_PASS);
                // A pass comes without the read behind the lines that decide it.
                std::size_t decided = scan_model_passing_prefix(report, level[0]);
                if (decided == std::string::npos)
                    continue;
                // The same report again, with the fault placed right behind the prefix that
                // already passes: a scan that asks for more meets it.
                run cut = scan(report, level, way.buf_size, way.chunks, &notes, decided);
                ASSERT_EQ(cut.verdict, VERDICT_PASS)
                    << "report \"" << report << "\" cut at " << decided;
                ASSERT_FALSE(cut.failed) << "report \"" << report << "\": read on past " << decided
                                         << ", level " << level << ", buffer " << way.buf_size;
            }
        }
    }
}

TEST(ScanNotes, CountsLinesAcrossReads)
{
    const std::string report =
        "a\n\n3 parser errors\n" + std::string(100, 'x') + "\n0 parser errors\nbad\n";
    for (std::size_t buf_size : {SCAN_MIN_BUFFER, std::size_t{37}, std::size_t{4096}}) {
        scan_notes notes;
        EXPECT_EQ(scan(report, "2", buf_size, {}, &notes).verdict, VERDICT_FAIL);
        EXPECT_EQ(notes.stop, scan_stop::mismatch);
        EXPECT_EQ(notes.errors_report, 3u);
        EXPECT_EQ(notes.errors_line, 5u);
        EXPECT_EQ(std::string(notes.shown, notes.shown_size), "bad");
    }
}

TEST(ScanNotes, SearchAndCountMatchTheirModels)
{
    // Every offset and length of strings long enough for several words, the
    // LFs at every place in a word and at its end.
    std::string text;
    const char chars[] = "\n\n0a9/\n:5\nx";
    // The index repeats every 11 steps, as LF 9 x : LF : x 9 LF LF LF. An LF before 9 is a match;
    // one before a colon, the character just after 9, is not.
    for (std::size_t i = 0; i < 200; i++)
        text += chars[(i * i + 3 * i) % (sizeof chars - 1)];
    for (std::size_t from = 0; from < 24; from++) {
        for (std::size_t to = from; to <= text.size(); to++) {
            const char *p = text.data() + from;
            const char *end = text.data() + to;
            const char *want = nullptr;
            // An LF in the last byte is no match, since its digit would lie past end; an empty
            // range leaves want null.
            for (const char *q = p; q + 1 < end && want == nullptr; q++) {
                if (*q == '\n' && q[1] >= '0' && q[1] <= '9')
                    want = q;
            }
            ASSERT_EQ(find_lf_before_digit(p, end), want) << "from " << from << " to " << to;
            ASSERT_EQ(count_lf(p, end), static_cast<unsigned long long>(std::count(p, end, '\n')))
                << "from " << from << " to " << to;
        }
    }
    // Far more LFs than a byte can count, so a partial count kept in bytes and left to wrap would
    // show.
    const std::string big(100000, '\n');
    EXPECT_EQ(count_lf(big.data(), big.data() + big.size()), big.size());
}

TEST(ScanNotes, NotesAFailedRead)
{
    scan_notes notes;
    EXPECT_EQ(scan("0 parser errors\n0 parser", "2", 64, {}, &notes, 20).verdict, VERDICT_FAIL);
    EXPECT_EQ(notes.read_error, EIO);
    EXPECT_EQ(notes.errors_line, 1u);
}

} // namespace
