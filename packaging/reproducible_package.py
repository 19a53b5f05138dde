"""Rewrites the packages cpack made so that they depend on their contents
alone, not on who packed them, where, under which umask or time zone.

  .zip  CPack 3.25 writes entries in the order the file system lists them,
        DOS times in the local time zone and the packer's user and group ids:
        entries go in name order, every time SOURCE_DATE_EPOCH as a UTC DOS
        time, Unix modes 644 or 755, no owner, group or extra fields.
  .deb  CPack gives the members of the ar archive the modes its temporary
        files got from the umask: every member 100644, owner and group 0,
        time SOURCE_DATE_EPOCH, as dpkg-deb writes them.

python3 reproducible_package.py EPOCH PACKAGE..."""

import os
import stat
import sys
import time
import zipfile


def rewrite_zip(path, epoch):
    date_time = time.gmtime(max(epoch, 315532800))[:6]  # DOS times begin in 1980
    with zipfile.ZipFile(path) as old:
        entries = [(info, old.read(info)) for info in old.infolist()]
    tmp = path + ".tmp"
    with zipfile.ZipFile(tmp, "w") as new:
        for info, data in sorted(entries, key=lambda e: e[0].filename):
            entry = zipfile.ZipInfo(info.filename, date_time)
            entry.create_system = 3  # Unix: the modes below count
            if info.is_dir():
                entry.external_attr = ((stat.S_IFDIR | 0o755) << 16) | 0x10
                new.writestr(entry, b"")
            else:
                perm = 0o755 if (info.external_attr >> 16) & 0o111 else 0o644
                entry.external_attr = (stat.S_IFREG | perm) << 16
                entry.compress_type = zipfile.ZIP_DEFLATED
                new.writestr(entry, data, compresslevel=9)
    os.replace(tmp, path)


def rewrite_deb(path, epoch):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    if data[:8] != b"!<arch>\n":
        sys.exit("%s: not an ar archive" % path)
    at = 8
    while at < len(data):
        size = int(data[at + 48:at + 58])
        # name[16] time[12] uid[6] gid[6] mode[8] size[10] "`\n"
        data[at + 16:at + 48] = b"%-12d%-6d%-6d%-8s" % (epoch, 0, 0, b"100644")
        at += 60 + size + (size & 1)
    with open(path, "wb") as f:
        f.write(data)


def main():
    epoch = int(sys.argv[1])
    for path in sys.argv[2:]:
        if path.endswith(".zip"):
            rewrite_zip(path, epoch)
        elif path.endswith(".deb"):
            rewrite_deb(path, epoch)


if __name__ == "__main__":
    main()
