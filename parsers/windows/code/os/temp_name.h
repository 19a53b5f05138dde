// The name of eolmend --in-place's replacement: ".eolmend-", 16 hex digits
// and ".tmp", the digits mixed from what the platform gives (its process,
// its clocks, a count), so that runs side by side and one after another
// differ. replace_posix.cpp and replace_windows.cpp each give their own.
#ifndef TOOL_TEMP_NAME_H
#define TOOL_TEMP_NAME_H

#include <cstddef>

// The name's length, without its terminating NUL.
constexpr std::size_t TEMP_NAME_LENGTH = 9 + 16 + 4;

// Writes the name for seed into p, TEMP_NAME_LENGTH characters and a NUL.
void write_temp_name(unsigned long long seed, char *p);

#endif
