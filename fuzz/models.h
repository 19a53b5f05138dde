// Reference models of the two cores, written to be checked by reading, not
// to be fast: split the input into lines and apply the rule to each. The
// fuzz targets and the unit tests compare the cores with them.
#ifndef FUZZ_MODELS_H
#define FUZZ_MODELS_H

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

// zeroscan's lines: what precedes each LF, and an unterminated last piece.
// Nothing after a final LF is a line.
inline std::vector<std::string_view> report_lines(std::string_view report)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < report.size()) {
        std::size_t lf = report.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back(report.substr(start));
            break;
        }
        lines.push_back(report.substr(start, lf - start));
        start = lf + 1;
    }
    return lines;
}

// zeroscan: 0 pass, 1 fail. The first line that begins with "0 parser
// errors" must be followed, as level demands, by "0 parser warnings" on the
// next line and "0 conformance checker errors" two lines further on.
inline int scan_model(std::string_view report, char level)
{
    std::vector<std::string_view> lines = report_lines(report);
    std::size_t i = 0;
    while (i < lines.size() && !lines[i].starts_with("0 parser errors"))
        i++;
    if (i == lines.size())
        return 1;
    if (level == '1')
        return 0;
    if (i + 1 >= lines.size() || !lines[i + 1].starts_with("0 parser warnings"))
        return 1;
    if (level == '2')
        return 0;
    // Line i + 2 may say anything but must be there.
    if (i + 3 >= lines.size())
        return 1;
    return lines[i + 3].starts_with("0 conformance checker errors") ? 0 : 1;
}

#endif
