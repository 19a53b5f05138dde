// The entry point on POSIX systems.
#include "entry.h"

#include <csignal>

int main(int argc, char **argv)
{
    // A file-size limit makes a write fail with EFBIG, reported like any
    // other failed write, instead of killing the process without a word.
    // SIGPIPE keeps its default, as a filter's should.
    std::signal(SIGXFSZ, SIG_IGN);
    return tool_main(argc, argv);
}
