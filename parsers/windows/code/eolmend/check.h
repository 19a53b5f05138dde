// eolmend --check's reading: whether mending would change a file, found by
// reading it alone; nothing is written. The rule is the copy's (mend.h),
// applied to the file's bytes as they are: on Windows, where the copy reads
// and writes in text mode, as they would come back through it.
#ifndef EOLMEND_CHECK_H
#define EOLMEND_CHECK_H

#include <cstddef>

// What mending would change first.
enum class change_kind {
    none,
    line_end,     // a line ends with `crs` CRs and an LF that mending changes
    unterminated, // the file ends with `crs` CRs, two or more, and no LF
    ctrl_z,       // a Ctrl-Z, where text mode ends the text (text mode only)
};

struct change {
    change_kind kind;
    std::size_t crs;
    unsigned long long line; // the line it is on, from 1; 0 unless counted
};

// Reads the file open as fd, switched to untranslated reads before its
// first bytes were read, to its end or to the first change, and says in
// *found what mending would change first: without text mode, each CR LF
// loses its CR; with it, as the bytes come back through a text-mode read and
// write, a CR CR LF loses a CR, a lone LF gains one and a Ctrl-Z ends the
// file. Either way CR CR at the end becomes LF. buf, of
// size bytes, is the only working storage and already holds the first
// `first` bytes of the file, as mend_read_start read them: none only at
// its end. With count_lines, found->line is the line the
// change is on. Returns 0 or an errno value.
int find_change(int fd, bool text_mode, bool count_lines, char *buf, std::size_t size,
                std::size_t first, change *found);

#endif
