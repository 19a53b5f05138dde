// The Windows descriptors and files themselves, under Wine in the Windows
// build: adopting a descriptor (io/fdio_windows.h), the text-mode reads and
// writes of fdio.h on real files and pipes, the switch to untranslated
// reads, the identity checks of same_file and the line write_error_line puts
// on standard error, a console's included. This program links the real
// fdio.h and enters through the tools' wmain, which calls tool_main below.
#include "io/fdio.h"
#include "io/fdio_windows.h"
#include "os/runtime_check.h"
#include "os/system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>

#ifdef _UCRT
// What the Universal C Runtime calls when a check of a call's arguments
// fails; mingw-w64's headers do not declare it.
extern "C" void __cdecl _invalid_parameter_noinfo(void);
#endif

int tool_main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace {

const DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring wide(const std::string &name)
{
    return std::wstring(name.begin(), name.end());
}

// A file in the test's working folder, named after the running test.
std::string scratch(const char *what)
{
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string("wt_") + info->test_suite_name() + "_" + info->name() + "_" + what;
}

void put_file(const std::string &name, const std::string &bytes)
{
    HANDLE h = CreateFileW(wide(name).c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ASSERT_EQ(written, bytes.size());
    CloseHandle(h);
}

std::string file_bytes(const std::string &name)
{
    HANDLE h = CreateFileW(wide(name).c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << name;
    std::string bytes;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0)
        bytes.append(buf, got);
    CloseHandle(h);
    return bytes;
}

// A runtime descriptor made from a handle, as the tools make theirs, and
// adopted: -1 if either step fails.
int adopted(HANDLE h, int flags)
{
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
    if (fd < 0)
        return -1;
    if (adopt_descriptor(fd) != 0) {
        _close(fd);
        return -1;
    }
    return fd;
}

int adopted_file(const std::string &name, bool write)
{
    HANDLE h =
        CreateFileW(wide(name).c_str(), write ? GENERIC_WRITE : GENERIC_READ, SHARE_ALL, nullptr,
                    write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? -1 : adopted(h, write ? _O_WRONLY : _O_RDONLY);
}

// Reads fd to its end through read_some, want bytes a time.
std::string read_rest(int fd, std::size_t want = 64)
{
    std::string text;
    char buf[64];
    std::size_t got = 0;
    int error = 0;
    while ((error = read_some(fd, buf, want, &got)) == 0 && got > 0)
        text.append(buf, got);
    EXPECT_EQ(error, 0);
    return text;
}

// What is left in the pipe's read end h once its writers are gone.
std::string drain(HANDLE h)
{
    std::string bytes;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0)
        bytes.append(buf, got);
    return bytes;
}

void put_pipe(HANDLE h, const std::string &bytes)
{
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ASSERT_EQ(written, bytes.size());
}

TEST(AdoptDescriptor, FilesAndPipesReadAndWriteInTextMode)
{
    // Read: CR LF as LF, a lone CR kept, a Ctrl-Z ends the input. Write: LF
    // as CR LF, a CR before it kept.
    std::string in = scratch("in");
    put_file(in, "a\r\nb\r\rc\r\x1atail\r\n");
    int fd = adopted_file(in, false);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(read_rest(fd), "a\nb\r\rc\r");
    _close(fd);

    std::string out = scratch("out");
    fd = adopted_file(out, true);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write_all(fd, "x\ny\r\n\x1az", 7), 0);
    EXPECT_EQ(_close(fd), 0);
    EXPECT_EQ(file_bytes(out), "x\r\ny\r\r\n\x1az");

    HANDLE r = nullptr;
    HANDLE w = nullptr;
    ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
    fd = adopted(w, _O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write_all(fd, "a\nb", 3), 0);
    _close(fd);
    EXPECT_EQ(drain(r), "a\r\nb");
    CloseHandle(r);

    ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
    fd = adopted(r, _O_RDONLY);
    ASSERT_GE(fd, 0);
    put_pipe(w, "c\r\nd\r");
    CloseHandle(w);
    EXPECT_EQ(read_rest(fd), "c\nd\r");
    _close(fd);
}

TEST(AdoptDescriptor, CharacterDeviceTakesWritesAndEndsReads)
{
    HANDLE h = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING,
                           0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    int fd = adopted(h, _O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write_all(fd, "a\nb", 3), 0);
    char buf[8];
    std::size_t got = 1;
    EXPECT_EQ(read_some(fd, buf, sizeof buf, &got), 0);
    EXPECT_EQ(got, 0u);
    _close(fd);
}

TEST(AdoptDescriptor, AReusedNumberStartsAfresh)
{
    // The runtime hands out the lowest free number again: what reading the
    // last file on it left (a held CR, an end at Ctrl-Z, untranslated reads)
    // must not reach the next.
    struct row {
        const char *what;
        const char *first;
        std::size_t want;
        bool untranslated;
    } rows[] = {
        {"a CR held", "ab\rX", 3, false},
        {"ended at a Ctrl-Z", "x\x1ay", 64, false},
        {"untranslated", "x", 64, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::string first = scratch("first");
        std::string second = scratch("second");
        put_file(first, r.first);
        put_file(second, "c\r\nd");
        int fd = adopted_file(first, false);
        ASSERT_GE(fd, 0);
        if (r.untranslated)
            read_untranslated(fd);
        char buf[64];
        std::size_t got = 0;
        ASSERT_EQ(read_some(fd, buf, r.want, &got), 0);
        ASSERT_GT(got, 0u);
        _close(fd);
        int again = adopted_file(second, false);
        ASSERT_EQ(again, fd) << "the runtime gave another number";
        EXPECT_EQ(read_rest(again), "c\nd");
        _close(again);
    }
}

TEST(AdoptDescriptor, RefusesDescriptorsItCannotServe)
{
    std::string name = scratch("file");
    put_file(name, "abc");
    int fd = adopted_file(name, false);
    ASSERT_GE(fd, 0);
    // A number past the table: refused, and never read or written as if
    // it were another's.
    for (int high : {64, 100}) {
        ASSERT_EQ(_dup2(fd, high), 0);
        EXPECT_EQ(adopt_descriptor(high), EMFILE) << high;
        char buf[8];
        std::size_t got = 0;
        EXPECT_NE(read_some(high, buf, sizeof buf, &got), 0) << high;
        EXPECT_NE(write_all(high, "x", 1), 0) << high;
        _close(high);
    }
    _close(fd);
    // A closed descriptor has no handle to adopt.
    EXPECT_EQ(adopt_descriptor(fd), EBADF);
}

TEST(AdoptDescriptor, NoRuntimeCallSeesADescriptorNotAdoptedOrClosed)
{
    // Each is EBADF before the runtime sees it: a closed one, one the
    // runtime made but nobody adopted (a closed number given to another
    // handle), and one never open.
    std::string name = scratch("file");
    put_file(name, "abc");
    int fd = adopted_file(name, false);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(close_descriptor(fd), 0);
    EXPECT_EQ(close_descriptor(fd), EBADF) << "closed twice";
    HANDLE h = CreateFileW(wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    int reused = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
    ASSERT_EQ(reused, fd) << "the runtime gave another number";
    for (int bad : {fd, 40, -1}) {
        SCOPED_TRACE(bad);
        char buf[8];
        std::size_t got = 0;
        EXPECT_EQ(read_some(bad, buf, sizeof buf, &got), EBADF);
        EXPECT_EQ(write_all(bad, "x", 1), EBADF);
        EXPECT_EQ(handle_of(bad), INVALID_HANDLE_VALUE);
        read_untranslated(bad);
        EXPECT_EQ(close_descriptor(bad), EBADF);
    }
    // The descriptor not adopted was neither read, written nor closed.
    char buf[8];
    EXPECT_EQ(_read(reused, buf, sizeof buf), 3);
    EXPECT_EQ(_close(reused), 0);
    EXPECT_EQ(file_bytes(name), "abc");
}

TEST(RuntimeChecks, TheEntryPointsHandlerIsInPlaceAndReturns)
{
    // wmain installed it before calling tool_main, which runs these tests.
    EXPECT_EQ(_get_invalid_parameter_handler(), &return_from_runtime_check);
#ifdef _UCRT
    // A check that fails calls the handler; Wine's ucrtbase, as Windows',
    // ends the program there unless the handler returns.
    _invalid_parameter_noinfo();
#endif
    // Here only if it returned: the runtime's own checks on a bad descriptor
    // are failed calls with EBADF.
    errno = 0;
    EXPECT_EQ(_get_osfhandle(-5), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(ReadUntranslated, DeliversTheHeldByteAndThenTheBytesAsTheyAre)
{
    // A CR held at a read's edge, and the byte read after a CR on its own
    // for a read of one byte: both come first, as they are, after the
    // switch; behind them a CR LF and a Ctrl-Z are bytes like any other.
    struct row {
        const char *what;
        std::string bytes;
        std::size_t reads[2]; // sizes of the translated reads (0: none)
        std::string before;
        std::string after;
    } rows[] = {
        {"CR held", "ab\r\r\nx\x1a\r\n", {3, 0}, "ab", "\r\r\nx\x1a\r\n"},
        {"byte after a CR held", "a\rbc\r\n", {2, 1}, "a\r", "bc\r\n"},
        {"from the start", "\r\n\x1a\r\n", {0, 0}, "", "\r\n\x1a\r\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::string name = scratch("file");
        put_file(name, r.bytes);
        int fd = adopted_file(name, false);
        ASSERT_GE(fd, 0);
        std::string before;
        char buf[64];
        for (std::size_t want : r.reads) {
            std::size_t got = 0;
            if (want == 0)
                continue;
            ASSERT_EQ(read_some(fd, buf, want, &got), 0);
            before.append(buf, got);
        }
        EXPECT_EQ(before, r.before);
        read_untranslated(fd);
        EXPECT_EQ(read_rest(fd, 3), r.after);
        _close(fd);
    }

    // The same on a pipe, whose read ends with a CR while more is to come.
    HANDLE rd = nullptr;
    HANDLE wr = nullptr;
    ASSERT_TRUE(CreatePipe(&rd, &wr, nullptr, 0));
    int fd = adopted(rd, _O_RDONLY);
    ASSERT_GE(fd, 0);
    put_pipe(wr, "ab\r");
    char buf[64];
    std::size_t got = 0;
    ASSERT_EQ(read_some(fd, buf, sizeof buf, &got), 0);
    EXPECT_EQ(std::string(buf, got), "ab");
    read_untranslated(fd);
    put_pipe(wr, "\r\nx\x1a\r\n");
    CloseHandle(wr);
    EXPECT_EQ(read_rest(fd), "\r\r\nx\x1a\r\n");
    _close(fd);
}

// Opens name as the tools open their files: 0 or the errno value.
int input(const std::string &name, int *fd)
{
    return open_input(name.c_str(), fd);
}

int output(const std::string &name, int *fd)
{
    bool inherited = true;
    int error = open_output(name.c_str(), -1, fd, &inherited);
    EXPECT_FALSE(inherited);
    return error;
}

// same_file's answer for a and b, and in the other order.
bool same(int a, int b)
{
    bool ab = false;
    bool ba = true;
    EXPECT_EQ(same_file(a, b, &ab), 0);
    EXPECT_EQ(same_file(b, a, &ba), 0);
    EXPECT_EQ(ab, ba);
    return ab;
}

TEST(SameFile, FilesOnDiskByVolumeAndFileIndex)
{
    std::string name = scratch("file");
    std::string link = scratch("link");
    std::string other = scratch("other");
    put_file(name, "abc");
    put_file(other, "abc");
    DeleteFileW(wide(link).c_str());
    ASSERT_TRUE(CreateHardLinkW(wide(link).c_str(), wide(name).c_str(), nullptr));
    int in = -1;
    int out = -1;
    ASSERT_EQ(input(name, &in), 0);

    ASSERT_EQ(output(name, &out), 0);
    EXPECT_TRUE(same(in, out)) << "the same name";
    _close(out);
    ASSERT_EQ(output(".\\" + name, &out), 0);
    EXPECT_TRUE(same(in, out)) << "another spelling";
    _close(out);
    ASSERT_EQ(output(link, &out), 0);
    EXPECT_TRUE(same(in, out)) << "a hard link";
    _close(out);
    ASSERT_EQ(output(other, &out), 0);
    EXPECT_FALSE(same(in, out)) << "another file with the same bytes";
    _close(out);
    ASSERT_EQ(output("NUL", &out), 0);
    EXPECT_FALSE(same(in, out)) << "a file and a device";
    _close(out);
    _close(in);
}

TEST(SameFile, PipesOnlyWhereBothCarryOneId)
{
    // An anonymous pipe has no id (FileIdInfo fails): its two ends are never
    // refused, nor is a pipe and a file.
    HANDLE r = nullptr;
    HANDLE w = nullptr;
    ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
    int rd = adopted(r, _O_RDONLY);
    int wr = adopted(w, _O_WRONLY);
    ASSERT_GE(rd, 0);
    ASSERT_GE(wr, 0);
    EXPECT_FALSE(same(rd, wr)) << "two ends of one anonymous pipe";
    std::string name = scratch("file");
    put_file(name, "abc");
    int file = -1;
    ASSERT_EQ(input(name, &file), 0);
    EXPECT_FALSE(same(rd, file)) << "a pipe and a file";

    // Under Wine a Linux FIFO is a pipe whose handles carry its device and
    // inode: opened twice, it is one stream; beside another pipe, it is not.
    const char *fifo = std::getenv("WINDOWS_TESTS_FIFO");
    if (fifo == nullptr || *fifo == 0) {
        std::printf("SKIPPED CHECK: mkfifo: a FIFO opened twice is one stream\n");
    } else {
        int in = -1;
        int out = -1;
        ASSERT_EQ(input(fifo, &in), 0) << fifo;
        ASSERT_EQ(output(fifo, &out), 0) << fifo;
        EXPECT_TRUE(same(in, out)) << "one FIFO opened twice";
        EXPECT_FALSE(same(in, wr)) << "a FIFO and an anonymous pipe";
        _close(in);
        _close(out);
    }
    _close(file);
    _close(rd);
    _close(wr);
}

// A message of over two console pieces (4096 units each), with a surrogate
// pair across the first piece's end, as WTF-8; units is its length in
// UTF-16.
std::string long_message(std::size_t *units)
{
    std::string text;
    for (std::size_t i = 0; i < 4095; i++)
        text += static_cast<char>('a' + i % 26);
    text += "\xF0\x9F\x98\x80"; // U+1F600: units 4095 and 4096
    for (std::size_t i = 0; i < 6000; i++)
        text += static_cast<char>('A' + i % 26);
    *units = 4095 + 2 + 6000;
    return text;
}

std::wstring long_message_wide()
{
    std::wstring text;
    for (std::size_t i = 0; i < 4095; i++)
        text += static_cast<wchar_t>(L'a' + i % 26);
    text += L"\xD83D\xDE00";
    for (std::size_t i = 0; i < 6000; i++)
        text += static_cast<wchar_t>(L'A' + i % 26);
    return text;
}

TEST(ErrorLine, FileGetsTheBytesAndACrLf)
{
    std::size_t units = 0;
    std::string text = long_message(&units);
    std::string name = scratch("stderr");
    HANDLE h = CreateFileW(wide(name).c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, h);
    std::string buffer = text + "..";
    int error = write_error_line(buffer.data(), text.size());
    SetStdHandle(STD_ERROR_HANDLE, saved);
    CloseHandle(h);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(file_bytes(name), text + "\r\n");
}

TEST(ConsoleErrorLine, LongMessageArrivesWholeInPieces)
{
    // Needs standard error on a console: tests/unit runs this suite under a
    // pseudo-terminal, where Wine gives the program one.
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(err, &mode) == 0)
        GTEST_SKIP() << "standard error is no console";
    HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(screen, INVALID_HANDLE_VALUE);
    // Room for the whole message without scrolling, written from the top.
    const SHORT width = 100;
    const SHORT height = 200;
    ASSERT_TRUE(SetConsoleScreenBufferSize(screen, COORD{width, height}));
    DWORD filled = 0;
    ASSERT_TRUE(FillConsoleOutputCharacterW(screen, L' ', width * height, COORD{0, 0}, &filled));
    ASSERT_TRUE(SetConsoleCursorPosition(screen, COORD{0, 0}));

    std::size_t units = 0;
    std::string text = long_message(&units);
    std::string buffer = text + "..";
    ASSERT_EQ(write_error_line(buffer.data(), text.size()), 0);

    std::wstring shown(units, L'?');
    DWORD read = 0;
    ASSERT_TRUE(ReadConsoleOutputCharacterW(screen, shown.data(), static_cast<DWORD>(units),
                                            COORD{0, 0}, &read));
    EXPECT_EQ(read, units);
    EXPECT_TRUE(shown == long_message_wide()) << "the console shows another text";
    // The line end moved the cursor to the start of the next line.
    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(GetConsoleScreenBufferInfo(screen, &info));
    EXPECT_EQ(info.dwCursorPosition.X, 0);
    EXPECT_EQ(info.dwCursorPosition.Y, static_cast<SHORT>((units + width - 1) / width));
    CloseHandle(screen);
}

} // namespace
