// fdio.h over the fakes of fake_fdio.h, linked into tests and fuzzers in
// place of the system's descriptors.
#include "fake_fdio.h"

#include "io/fdio.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int FIRST_FD = 1000;
constexpr int SLOTS = 16;

struct slot {
    fake_input *in;
    fake_output *out;
};

// Static storage starts zeroed, so every slot begins free: a slot is free while both pointers are
// null. The pointers are borrowed, so a fake must outlive its descriptor.
slot slots[SLOTS];

slot *find(int fd)
{
    if (fd < FIRST_FD || fd >= FIRST_FD + SLOTS)
        return nullptr;
    slot *s = &slots[fd - FIRST_FD];
    return s->in == nullptr && s->out == nullptr ? nullptr : s;
}

// Hands out the lowest free slot. With all 16 taken it returns -1, which find rejects, so later
// calls on it fail with EBADF.
int take_slot(fake_input *in, fake_output *out)
{
    for (int i = 0; i < SLOTS; i++) {
        if (slots[i].in == nullptr && slots[i].out == nullptr) {
            slots[i] = {in, out};
            return FIRST_FD + i;
        }
    }
    return -1;
}

int read_fake(fake_input *in, char *buf, std::size_t n, std::size_t *got)
{
    in->reads++;
    if (in->failed && !in->fail_once)
        return in->error;
    // Setting failed keeps this from firing twice, so with fail_once the next read carries on from
    // the same pos. A fail_at equal to the data's size gives the error where the end of input
    // would be.
    if (in->pos == in->fail_at && !in->failed) {
        in->failed = true;
        return in->error;
    }
    std::size_t k = std::min(n, in->data.size() - in->pos);
    if (!in->chunks.empty()) {
        // reads was already raised, so the first read takes chunks[0]; a read that fails uses up
        // an entry too. A zero entry counts as 1, since a read of no bytes would look like the
        // end.
        std::size_t chunk = in->chunks[(in->reads - 1) % in->chunks.size()];
        k = std::min(k, std::max<std::size_t>(chunk, 1));
    }
    // Stops short of the fault so that the next read lands on it: with fail_at 6 and 9 bytes of
    // data, a large read gets 6 and the one after it fails.
    if (in->fail_at > in->pos && in->fail_at != NEVER && !in->failed)
        k = std::min(k, in->fail_at - in->pos);
    std::memcpy(buf, in->data.data() + in->pos, k);
    in->pos += k;
    *got = k;
    return 0;
}

} // namespace

int fake_open(fake_input *in)
{
    return take_slot(in, nullptr);
}

int fake_open(fake_output *out)
{
    return take_slot(nullptr, out);
}

void fake_close(int fd)
{
    if (slot *s = find(fd))
        *s = {nullptr, nullptr};
}

namespace {

int read_raw(int fd, char *buf, std::size_t n, std::size_t *got)
{
    slot *s = find(fd);
    if (s == nullptr || s->in == nullptr)
        return EBADF;
    return read_fake(s->in, buf, n, got);
}

int write_raw(int fd, const char *p, std::size_t n)
{
    slot *s = find(fd);
    if (s == nullptr || s->out == nullptr)
        return EBADF;
    fake_output *out = s->out;
    out->writes.push_back(n);
    if (out->watch != nullptr)
        out->read_at_write.push_back(out->watch->pos);
    // The inner min keeps the subtraction from wrapping below zero. With fail_after 10 and 8 bytes
    // held, a write of 5 has room for 2: those are kept and the error is returned.
    std::size_t room = out->fail_after == NEVER
                           ? n
                           : out->fail_after - std::min(out->fail_after, out->data.size());
    out->data.append(p, std::min(n, room));
    return room < n ? out->error : 0;
}

char write_room[TEXT_WRITE_ROOM];

} // namespace

int read_some(int fd, char *buf, std::size_t n, std::size_t *got)
{
    slot *s = find(fd);
    if (s == nullptr || s->in == nullptr)
        return EBADF;
    if (s->in->windows)
        return read_text(&s->in->text, read_raw, fd, buf, n, got);
    return read_fake(s->in, buf, n, got);
}

int write_all(int fd, const char *p, std::size_t n)
{
    slot *s = find(fd);
    if (s == nullptr || s->out == nullptr)
        return EBADF;
    if (s->out->windows)
        return write_text(write_raw, fd, p, n, write_room);
    return write_raw(fd, p, n);
}

void read_untranslated(int fd)
{
    slot *s = find(fd);
    if (s != nullptr && s->in != nullptr && s->in->untranslated_at == NEVER) {
        s->in->untranslated_at = s->in->pos;
        s->in->text.untranslated = true;
    }
}

bool own_text_mode(int fd)
{
    slot *s = find(fd);
    // find returns only slots in use, so a null in means out is set.
    return s != nullptr &&
           (s->in != nullptr ? s->in->windows && !s->in->text.untranslated : s->out->windows);
}

int read_some_untranslated(int fd, char *buf, std::size_t n, std::size_t *got)
{
    slot *s = find(fd);
    if (s == nullptr || s->in == nullptr)
        return EBADF;
    if (s->in->windows)
        return read_text_untranslated(&s->in->text, read_raw, fd, buf, n, got);
    return read_fake(s->in, buf, n, got);
}

int write_all_untranslated(int fd, const char *p, std::size_t n)
{
    return write_raw(fd, p, n);
}
