// zeroscan's core against the reference model, over every buffer edge, in
// each encoding it reads, with the reads of a file and of a pipe, and with a
// read fault injected well inside the report.
#include "fake_fdio.h"
#include "models.h"
#include "zeroscan/scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string E = "0 parser errors";
const std::string W = "0 parser warnings";
const std::string C = "0 conformance checker errors";
const std::string GOOD = E + "\n" + W + "\nsummary\n" + C + "\n";
const char *const LEVELS[] = {"1", "2", ""};

// How a test report is written to bytes.
enum class encoding { plain, utf8_mark, utf16le, utf16be, utf32le, utf32be };
const encoding ENCODINGS[] = {encoding::plain,   encoding::utf8_mark, encoding::utf16le,
                              encoding::utf16be, encoding::utf32le,   encoding::utf32be};

const char *name(encoding enc)
{
    switch (enc) {
    case encoding::plain:
        return "no mark";
    case encoding::utf8_mark:
        return "UTF-8 with mark";
    case encoding::utf16le:
        return "UTF-16LE";
    case encoding::utf16be:
        return "UTF-16BE";
    case encoding::utf32le:
        return "UTF-32LE";
    case encoding::utf32be:
        return "UTF-32BE";
    }
    return "?";
}

// Code units whose bytes hold LF, CR, Ctrl-Z or "\n0", which must neither end
// nor split a line. In a UTF-16 or UTF-32 report the text's bytes 1 to 4
// stand for them; elsewhere they stay bytes.
char32_t unit_of(char c, bool wide)
{
    switch (c) {
    case '\x01':
        return wide ? 0x0A0D0A1A : 0x0A0D;
    case '\x02':
        return wide ? 0x00300A0D : 0x041A;
    case '\x03':
        return wide ? 0x0A000000 : 0x300A;
    case '\x04':
        return wide ? 0x0000300A : 0x0A30;
    }
    return static_cast<unsigned char>(c);
}

// The report's bytes: the mark, then the text, one code unit per character
// in UTF-16.
std::string encode(std::string_view text, encoding enc)
{
    std::string out;
    switch (enc) {
    case encoding::plain:
        return std::string(text);
    case encoding::utf8_mark:
        return "\xEF\xBB\xBF" + std::string(text);
    case encoding::utf16le:
        out = "\xFF\xFE";
        break;
    case encoding::utf16be:
        out = "\xFE\xFF";
        break;
    case encoding::utf32le:
        out = std::string("\xFF\xFE\0\0", 4);
        break;
    case encoding::utf32be:
        out = std::string("\0\0\xFE\xFF", 4);
        break;
    }
    const bool wide = enc == encoding::utf32le || enc == encoding::utf32be;
    const std::size_t unit = wide ? 4 : 2;
    const bool big = enc == encoding::utf16be || enc == encoding::utf32be;
    for (char c : text) {
        char32_t u = unit_of(c, wide);
        for (std::size_t k = 0; k < unit; k++) {
            std::size_t shift = 8 * (big ? unit - 1 - k : k);
            out += static_cast<char>(u >> shift & 0xff);
        }
    }
    return out;
}

// Runs the core on in with a buffer of buf_size bytes, the exact size, so
// that ASan sees any overrun.
int scan_from(fake_input *in, const char *level, std::size_t buf_size)
{
    std::unique_ptr<char[]> buf(new char[buf_size]);
    int fd = fake_open(in);
    EXPECT_GE(fd, 0);
    int verdict = scan_report(fd, level, buf.get(), buf_size);
    fake_close(fd);
    return verdict;
}

int scan(const std::string &report, const char *level, std::size_t buf_size,
         std::vector<std::size_t> chunks = {}, std::size_t read_fault = NEVER)
{
    fake_input in;
    in.data = report;
    in.chunks = std::move(chunks);
    in.fail_at = read_fault;
    return scan_from(&in, level, buf_size);
}

struct reads {
    std::size_t buf_size;
    std::vector<std::size_t> chunks; // as the pipe delivers; empty: a file
};

// Checks the core against the model on report, with each way of reading it.
// Where the report passes, the input is also cut by a failing read right
// behind the lines that decide it: the core must pass without that read.
void expect_model_verdict(const std::string &report, const char *level,
                          const std::vector<reads> &ways)
{
    int expected = scan_model(report, level[0]);
    std::size_t decided = scan_model_passing_prefix(report, level[0]);
    for (const reads &way : ways) {
        fake_input in;
        in.data = report;
        in.chunks = way.chunks;
        ASSERT_EQ(scan_from(&in, level, way.buf_size), expected)
            << "report \"" << report << "\", level \"" << level << "\", buffer " << way.buf_size
            << ", chunk " << (way.chunks.empty() ? 0 : way.chunks[0]);
        ASSERT_EQ(in.untranslated_at, untranslated_from(report)) << "report \"" << report << "\"";
        if (decided == std::string_view::npos)
            continue;
        fake_input cut;
        cut.data = report;
        cut.chunks = way.chunks;
        cut.fail_at = decided;
        ASSERT_EQ(scan_from(&cut, level, way.buf_size), VERDICT_PASS)
            << "report \"" << report << "\" cut at " << decided << ", level \"" << level << "\"";
        ASSERT_FALSE(cut.failed) << "report \"" << report << "\": read on past " << decided
                                 << ", level \"" << level << "\", buffer " << way.buf_size;
    }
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

TEST(ScanReport, MatchesTheModelForEveryShortReportBufferAndReadSize)
{
    // A literal at the start of a long line's tail, past the smallest
    // buffer, must not be taken for a line start. Behind a mark, a line holds
    // the code units whose bytes look like line ends.
    const std::string long_tail = std::string(30, 'y') + E;
    const std::vector<std::string> plain_kinds = {E, W, C, "", "x", W + "\r", long_tail};
    const std::vector<std::string> marked_kinds = {E, W, C, "", "x\x01\x02\x03\x04", long_tail};
    const std::vector<reads> ways = {
        {SCAN_MIN_BUFFER, {}}, {SCAN_MIN_BUFFER + 1, {1}}, {40, {3, 2}}};
    for (encoding enc : ENCODINGS) {
        SCOPED_TRACE(name(enc));
        const auto &kinds = enc == encoding::plain ? plain_kinds : marked_kinds;
        for (const std::string &text : all_reports(kinds, 4)) {
            std::string report = encode(text, enc);
            for (const char *level : LEVELS) {
                expect_model_verdict(report, level, ways);
                // A code unit cut short at the end.
                if (untranslated_from(report) != NEVER && !text.empty())
                    expect_model_verdict(report.substr(0, report.size() - 1), level, ways);
            }
        }
    }
}

TEST(ScanReport, ReadsEachEncodingFromItsMark)
{
    constexpr int P = VERDICT_PASS;
    constexpr int F = VERDICT_FAIL;
    struct test_case {
        const char *what;
        std::string report;
        int verdicts[3]; // at levels 1, 2 and the full check
    };
    const std::string powershell = "Parsing\r\n" + E + "\r\n" + W + "\r\nsummary\r\n" + C + "\r\n";
    const test_case cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBF" + GOOD, {P, P, P}},
        {"UTF-16LE as PowerShell 5.1 writes it", encode(powershell, encoding::utf16le), {P, P, P}},
        {"UTF-16BE", encode(GOOD, encoding::utf16be), {P, P, P}},
        {"UTF-32LE as PowerShell 5.1 writes it", encode(powershell, encoding::utf32le), {P, P, P}},
        {"UTF-32BE", encode(GOOD, encoding::utf32be), {P, P, P}},
        {"UTF-32 without a mark", encode(GOOD, encoding::utf32le).substr(4), {F, F, F}},
        // FF FE, then U+4E00 (bytes 00 4E): UTF-16LE, not a UTF-32 mark.
        {"UTF-16LE whose first character ends in a 00 byte",
         encode("\n" + GOOD, encoding::utf16le).insert(2, std::string("\0\x4E", 2)),
         {P, P, P}},
        {"00 00 FE, then a line", std::string("\0\0\xFE\n", 4) + GOOD, {P, P, P}},
        {"00 00, then a line", std::string("\0\0\n", 3) + GOOD, {P, P, P}},
        {"no mark, counts right away", GOOD, {P, P, P}},
        // A mark and nothing behind it: the window the scan starts from is
        // empty, and nothing before the buffer may be looked at.
        {"UTF-8 mark alone", "\xEF\xBB\xBF", {F, F, F}},
        {"EF BB alone", "\xEF\xBB", {F, F, F}},
        {"only one UTF-8 mark is skipped", "\xEF\xBB\xBF\xEF\xBB\xBF" + GOOD, {F, F, F}},
        {"UTF-8 mark, then UTF-16", "\xEF\xBB\xBF" + encode(GOOD, encoding::utf16le), {F, F, F}},
        {"UTF-16 mark on bytes", "\xFF\xFE" + GOOD, {F, F, F}},
        {"UTF-16 without a mark", encode(GOOD, encoding::utf16le).substr(2), {F, F, F}},
        // Bytes that begin like a mark are the report's first line.
        {"EF, then the report", "\xEF" + GOOD, {F, F, F}},
        {"EF BB, then the report", "\xEF\xBB" + GOOD, {F, F, F}},
        {"EF, then a line", "\xEF\n" + GOOD, {P, P, P}},
        {"EF BB, then a line", "\xEF\xBB\n" + GOOD, {P, P, P}},
        {"EF BB BE, then the report", "\xEF\xBB\xBE" + GOOD, {F, F, F}},
        {"EF BF BF, then the report", "\xEF\xBF\xBF" + GOOD, {F, F, F}},
        {"EF BF BB, then a line", "\xEF\xBF\xBB\n" + GOOD, {P, P, P}},
        {"FF, then a line", "\xFF\n" + GOOD, {P, P, P}},
        {"FE, then a line", "\xFE\n" + GOOD, {P, P, P}},
        {"FF FF, then a line", "\xFF\xFF\n" + GOOD, {P, P, P}},
        {"FE FE, then a line", "\xFE\xFE\n" + GOOD, {P, P, P}},
        // Code units with 0A, 0D or 1A bytes are characters inside a line.
        {"U+0A0D before the errors literal",
         encode("summary\x01" + GOOD, encoding::utf16le),
         {F, F, F}},
        {"U+0A0D before the errors literal, BE",
         encode("summary\x01" + GOOD, encoding::utf16be),
         {F, F, F}},
        {"U+300A before the errors literal", encode("\x03" + GOOD, encoding::utf16le), {F, F, F}},
        {"U+0A30 before the errors literal, BE",
         encode("\x04" + GOOD, encoding::utf16be),
         {F, F, F}},
        {"code units in lines before the counts",
         encode("a\x01\x02\x03\x04\nb\x04\x03\x02\x01\n" + GOOD, encoding::utf16le),
         {P, P, P}},
        {"code units in lines before the counts, BE",
         encode("a\x01\x02\x03\x04\nb\x04\x03\x02\x01\n" + GOOD, encoding::utf16be),
         {P, P, P}},
        {"U+0A0D after each literal",
         encode(E + "\x01\n" + W + "\x01\n\x01\n" + C + "\x01", encoding::utf16le),
         {P, P, P}},
        {"U+041A as the line between",
         encode(E + "\n" + W + "\n\x02\n" + C, encoding::utf16be),
         {P, P, P}},
        {"U+0A0D joins the line between and the conformance line",
         encode(E + "\n" + W + "\nx\x01" + C + "\n", encoding::utf16le),
         {P, P, F}},
        // An odd last byte is a character of its own that matches nothing.
        {"odd byte that would complete the errors literal",
         encode("0 parser error", encoding::utf16le) + "s",
         {F, F, F}},
        {"odd byte after the errors literal", encode(E, encoding::utf16le) + "\n", {P, F, F}},
        {"odd byte after the warnings line",
         encode(E + "\n" + W + "\n", encoding::utf16be) + "\n",
         {P, P, F}},
    };
    for (const test_case &c : cases) {
        for (std::size_t l = 0; l < 3; l++) {
            const char *level = LEVELS[l];
            SCOPED_TRACE(testing::Message() << c.what << ", level \"" << level << "\"");
            ASSERT_EQ(scan_model(c.report, level[0]), c.verdicts[l]);
            for (std::vector<std::size_t> chunks : {std::vector<std::size_t>{}, {1}, {2, 1}}) {
                for (std::size_t size : {SCAN_MIN_BUFFER, SCAN_BUFFER_SIZE}) {
                    fake_input in;
                    in.data = c.report;
                    in.chunks = chunks;
                    EXPECT_EQ(scan_from(&in, level, size), c.verdicts[l])
                        << "buffer " << size << ", chunk " << (chunks.empty() ? 0 : chunks[0]);
                    // Nothing behind a UTF-16 mark is read before reads are
                    // untranslated.
                    EXPECT_EQ(in.untranslated_at, untranslated_from(c.report));
                }
            }
        }
    }
}

TEST(ScanReport, AnswersAsSoonAsTheLinesThatDecideHaveCome)
{
    // What has come, then what would follow it; the read that would bring
    // the rest fails, and must not be made.
    struct test_case {
        const char *level;
        std::string come;
        std::string rest;
        int verdict;
    };
    const test_case cases[] = {
        {"1", "Parsing\n" + E, "\n", VERDICT_PASS},
        {"2", E + "\n" + W, "\n", VERDICT_PASS},
        {"", E + "\n" + W + "\n\n" + C, "\n", VERDICT_PASS},
        {"", E + "\r\n" + W + "\r\nsummary\r\n" + C, "\r\n", VERDICT_PASS},
        // A line shorter than the literal, its LF come.
        {"2", E + "\nx\n", W + "\n", VERDICT_FAIL},
        {"2", E + "\n\n", W + "\n", VERDICT_FAIL},
        {"2", E + "\n0 parser warning\n", "s\n", VERDICT_FAIL},
        {"", E + "\n" + W + "\nx\n0 conformance\n", C, VERDICT_FAIL},
        // A character that differs.
        {"2", E + "\n0 parser warx", "ings\n", VERDICT_FAIL},
        {"2", E + "\n1", " parser warnings\n", VERDICT_FAIL},
        {"", E + "\n" + W + "\nx\n1", " conformance checker errors\n", VERDICT_FAIL},
        {"", E + "\n" + W + "\nx\n0 conformance checker errorS", "\n", VERDICT_FAIL},
    };
    for (encoding enc : ENCODINGS) {
        for (const test_case &c : cases) {
            std::string report = encode(c.come + c.rest, enc);
            std::size_t come = encode(c.come, enc).size();
            for (std::vector<std::size_t> chunks : {std::vector<std::size_t>{}, {1}, {5}}) {
                for (std::size_t size : {SCAN_MIN_BUFFER, SCAN_BUFFER_SIZE}) {
                    SCOPED_TRACE(testing::Message()
                                 << name(enc) << ", \"" << c.come << "\", level \"" << c.level
                                 << "\", buffer " << size << ", chunk "
                                 << (chunks.empty() ? 0 : chunks[0]));
                    fake_input in;
                    in.data = report;
                    in.chunks = chunks;
                    in.fail_at = come;
                    EXPECT_EQ(scan_from(&in, c.level, size), c.verdict);
                    EXPECT_FALSE(in.failed) << "read on past what decides";
                }
            }
        }
    }
}

TEST(ScanReport, ReadFailureEndsTheReport)
{
    // The count lines stand past the first buffer; a fault anywhere in them
    // leaves the verdict of the report cut there: small buffers in every
    // encoding and in pieces of a pipe, and the tool's own buffer.
    struct setting {
        encoding enc;
        std::size_t size;
        std::vector<std::size_t> chunks;
    };
    std::vector<setting> settings;
    for (encoding enc : ENCODINGS) {
        for (std::size_t size : {SCAN_MIN_BUFFER, std::size_t{64}}) {
            settings.push_back({enc, size, {}});
            settings.push_back({enc, size, {5, 1, 7}});
        }
    }
    settings.push_back({encoding::plain, SCAN_BUFFER_SIZE, {}});
    for (const setting &s : settings) {
        std::string filler;
        while (filler.size() < s.size + 1000)
            filler += "Parsing file number " + std::to_string(filler.size()) + "\r\n";
        std::string report =
            encode(filler + E + "\r\n" + W + "\r\nsummary\r\n" + C + "\r\n", s.enc);
        for (const char *level : LEVELS) {
            SCOPED_TRACE(testing::Message()
                         << name(s.enc) << ", buffer " << s.size << ", level \"" << level
                         << "\", chunk " << (s.chunks.empty() ? 0 : s.chunks[0]));
            EXPECT_EQ(scan(report, level, s.size, s.chunks), VERDICT_PASS);
            for (std::size_t fault = encode(filler, s.enc).size(); fault < report.size(); fault++) {
                ASSERT_EQ(scan(report, level, s.size, s.chunks, fault),
                          scan_model(report.substr(0, fault), level[0]))
                    << "fault at " << fault;
            }
        }
    }
}

TEST(ScanReport, ReadFailureEndsTheReportEvenIfReadsWouldGoOn)
{
    // A count line behind a failed read is not part of the report, nor is
    // the rest of a mark.
    std::string report = "x\n" + E + "\n" + W + "\n\n" + C + "\n";
    for (encoding enc : ENCODINGS) {
        for (std::size_t fault : {std::size_t{1}, std::size_t{2}, encode("x\n", enc).size()}) {
            for (std::size_t size : {SCAN_MIN_BUFFER, std::size_t{128}}) {
                for (const char *level : LEVELS) {
                    fake_input in;
                    in.data = encode(report, enc);
                    in.fail_at = fault;
                    in.fail_once = true;
                    EXPECT_EQ(scan_from(&in, level, size), VERDICT_FAIL)
                        << name(enc) << ", fault at " << fault << ", buffer " << size
                        << ", level \"" << level << "\"";
                }
            }
        }
    }
}

} // namespace
