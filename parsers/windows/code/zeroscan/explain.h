// zeroscan --explain: the one line on standard output that says why the
// verdict is what it is, "REPORT:LINE: reason", the form editors and CI
// problem matchers read.
#ifndef ZEROSCAN_EXPLAIN_H
#define ZEROSCAN_EXPLAIN_H

#include "zeroscan/notes.h"

// Why the report got its verdict at level, from the notes of its reading.
// Returns 0 or an errno value.
int explain_verdict(const char *report, const char *level, const scan_notes *notes);

// Why a report that could not be opened fails.
int explain_open_failure(const char *report, int error);

#endif
