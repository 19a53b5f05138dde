// Reference models of the two cores, written to be checked by reading, not
// to be fast: split the input into lines and apply the rule to each. The
// fuzz targets and the unit tests compare the cores with them.
#ifndef TESTS_MODELS_H
#define TESTS_MODELS_H

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// eolmend: each line ends after its LF; the last may have none. Where a
// line's character before its last is CR and its last is LF or CR, those two
// become one LF.
inline std::string mend_model(std::string_view input)
{
    std::string output;
    std::size_t start = 0;
    while (start < input.size()) {
        std::size_t lf = input.find('\n', start);
        std::size_t end = lf == std::string_view::npos ? input.size() : lf + 1;
        std::string line(input.substr(start, end - start));
        std::size_t n = line.size();
        if (n >= 2 && line[n - 2] == '\r' && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line.replace(n - 2, 2, "\n");
        output += line;
        start = end;
    }
    return output;
}

// What Windows text mode reads of a file or pipe: its bytes up to the first
// Ctrl-Z, with each CR LF as LF.
inline std::string text_mode_read_model(std::string_view raw)
{
    raw = raw.substr(0, raw.find('\x1a'));
    std::string text;
    for (std::size_t i = 0; i < raw.size(); i++)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
            text += raw[i];
    return text;
}

// What Windows text mode writes for out: every LF as CR LF, nothing else
// changed.
inline std::string text_mode_write_model(std::string_view out)
{
    std::string written;
    for (char c : out) {
        if (c == '\n')
            written += '\r';
        written += c;
    }
    return written;
}

// eolmend on Windows: the input read in text mode, mended, written in text
// mode.
inline std::string mend_windows_model(std::string_view input)
{
    return text_mode_write_model(mend_model(text_mode_read_model(input)));
}

// The CR rule (bytes/drop_cr.h), one byte at a time: every CR that stands right before
// an LF is left out; a CR in the last place stays.
inline std::string copy_loop_model(std::string_view in)
{
    std::string out;
    for (std::size_t i = 0; i < in.size(); i++)
        if (!(in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n'))
            out += in[i];
    return out;
}

// zeroscan's lines: what precedes each LF, and an unterminated last piece.
// Nothing after a final LF is a line. Char is char for a report read as
// bytes, char32_t for one decoded from UTF-16.
template <class Char>
std::vector<std::basic_string_view<Char>> report_lines(std::basic_string_view<Char> report)
{
    std::vector<std::basic_string_view<Char>> lines;
    std::size_t start = 0;
    while (start < report.size()) {
        std::size_t lf = report.find(Char('\n'), start);
        if (lf == report.npos) {
            lines.push_back(report.substr(start));
            break;
        }
        lines.push_back(report.substr(start, lf - start));
        start = lf + 1;
    }
    return lines;
}

// A UTF-16 or UTF-32 report's characters after its mark of mark bytes: one
// per code unit of unit bytes, and a unit cut short at the end as NOT_A_UNIT.
constexpr char32_t NOT_A_UNIT = 0xffffffff;

inline std::u32string unit_chars(std::string_view report, std::size_t mark, std::size_t unit,
                                 bool big_endian)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(report[i]); };
    std::u32string chars;
    std::size_t i = mark;
    for (; i + unit <= report.size(); i += unit) {
        char32_t value = 0;
        for (std::size_t k = 0; k < unit; k++)
            value = value << 8 | byte(big_endian ? i + k : i + unit - 1 - k);
        chars += value;
    }
    if (i < report.size())
        chars += NOT_A_UNIT;
    return chars;
}

template <class Char>
bool line_starts_with(std::basic_string_view<Char> line, std::string_view literal)
{
    return line.size() >= literal.size() &&
           std::equal(literal.begin(), literal.end(), line.begin(),
                      [](char l, Char c) { return static_cast<Char>(l) == c; });
}

// zeroscan's rule on the lines of a report: 0 pass, 1 fail. The first line
// that begins with "0 parser errors" must be followed, as level demands, by
// "0 parser warnings" on the next line and "0 conformance checker errors" two
// lines further on.
template <class Char> int scan_lines_model(std::basic_string_view<Char> report, char level)
{
    std::vector<std::basic_string_view<Char>> lines = report_lines(report);
    std::size_t i = 0;
    while (i < lines.size() && !line_starts_with(lines[i], "0 parser errors"))
        i++;
    if (i == lines.size())
        return 1;
    if (level == '1')
        return 0;
    if (i + 1 >= lines.size() || !line_starts_with(lines[i + 1], "0 parser warnings"))
        return 1;
    if (level == '2')
        return 0;
    // Line i + 2 may say anything but must be there.
    if (i + 3 >= lines.size())
        return 1;
    return line_starts_with(lines[i + 3], "0 conformance checker errors") ? 0 : 1;
}

// zeroscan: 0 pass, 1 fail. A report that starts with a byte-order mark is
// read in its encoding: UTF-8 (EF BB BF) drops the mark and keeps the bytes;
// UTF-32LE (FF FE 00 00), UTF-32BE (00 00 FE FF), UTF-16LE (FF FE) and
// UTF-16BE (FE FF) give one character per code unit. Any other report is its
// bytes.
inline int scan_model(std::string_view report, char level)
{
    using namespace std::string_view_literals;
    auto by_units = [&](std::size_t mark, std::size_t unit, bool big_endian) {
        std::u32string chars = unit_chars(report, mark, unit, big_endian);
        return scan_lines_model(std::u32string_view(chars), level);
    };
    if (report.starts_with("\xFF\xFE\0\0"sv))
        return by_units(4, 4, false);
    if (report.starts_with("\0\0\xFE\xFF"sv))
        return by_units(4, 4, true);
    if (report.starts_with("\xFF\xFE") || report.starts_with("\xFE\xFF"))
        return by_units(2, 2, report[0] == '\xFE');
    if (report.starts_with("\xEF\xBB\xBF"))
        report.remove_prefix(3);
    return scan_lines_model(report, level);
}

// Where zeroscan turns the report's reads untranslated: right behind FF FE
// (UTF-16LE or UTF-32LE), FE FF or 00 00 FE FF; -1 (never) for any
// other report.
inline std::size_t untranslated_from(std::string_view report)
{
    using namespace std::string_view_literals;
    if (report.starts_with("\xFF\xFE") || report.starts_with("\xFE\xFF"))
        return 2;
    return report.starts_with("\0\0\xFE\xFF"sv) ? 4 : static_cast<std::size_t>(-1);
}

// zeroscan on Windows: a report read by code units is read untranslated
// from its mark on; any other report is read in text mode.
inline int scan_windows_model(std::string_view report, char level)
{
    if (untranslated_from(report) != static_cast<std::size_t>(-1))
        return scan_model(report, level);
    return scan_model(text_mode_read_model(report), level);
}

// The length of the shortest start of report on which scan_model passes, or
// std::string_view::npos if it fails report. What follows that start cannot
// turn the pass into a fail, so zeroscan can answer from it alone. A pass
// only grows with the start, so a halving search finds it.
inline std::size_t scan_model_passing_prefix(std::string_view report, char level)
{
    if (scan_model(report, level) != 0)
        return std::string_view::npos;
    std::size_t low = 0;
    std::size_t high = report.size();
    while (low < high) {
        std::size_t mid = low + (high - low) / 2;
        if (scan_model(report.substr(0, mid), level) == 0)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

#endif
