// eolmend --in-place FILE...: each file mended where it stands, whole or not
// at all (os/replace.h), a file that mending leaves as it is untouched.
#ifndef EOLMEND_IN_PLACE_H
#define EOLMEND_IN_PLACE_H

// Mends each of the count files at paths in place, each on its own: a file
// that fails is reported in one message on standard error and the rest are
// still mended. Returns 0 when every file was mended or needed nothing, 1
// when any failed.
int mend_files_in_place(char *const *paths, int count);

#endif
