// Counting lines: the LFs in a range, for the tools' FILE:LINE: lines
// (eolmend --check --explain, zeroscan --explain). Portable code that the
// compiler turns into vector compares.
#ifndef TOOL_COUNT_LF_H
#define TOOL_COUNT_LF_H

#include <cstddef>

// The count of LFs in [p, end). Reads nothing outside it.
unsigned long long count_lf(const char *p, const char *end);

#endif
