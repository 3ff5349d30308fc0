#!/usr/bin/env python3
"""Interoperability of the zip layer (through ziptool.exe under Wine) with standard zip tools.

Usage: zip_interop_test.py ZIPTOOL_EXE WINE_EXEC_SH

1. Archives written by ziptool pass `unzip -t` and Python's zipfile (CRC test, names, contents,
   UTF-8 flag, methods); so does an archive appended to by ziptool, and one with ZIP64 records.
2. Archives written by Python's zipfile (stored, deflated, UTF-8 names, folder entry, data
   descriptors, ZIP64 records) and by the `zip` command (when installed) are listed and extracted
   by ziptool with the same bytes.
3. Entry names that point outside the target folder are refused by ziptool's extraction and
   nothing is written outside the target folder.

Windows paths: Wine shows the Unix root as drive Z:, so a Unix path is passed as "Z:" + path.
Prints one line per check; exits 1 when any check failed.
"""
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

ZIPTOOL, WINE_EXEC = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
failures = []


def check(label, ok, detail=""):
    print(("ok    " if ok else "FAIL  ") + label + ("" if ok or not detail else "  [" + detail + "]"),
          flush=True)
    if not ok:
        failures.append(label)
    return ok


def win(path):
    return "Z:" + os.path.abspath(path)


def ziptool(*args, cwd=None):
    r = subprocess.run([WINE_EXEC, ZIPTOOL, *args], stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60, cwd=cwd)
    return r.returncode, r.stdout.decode("utf-8", "replace")


def unzip_test(path):
    r = subprocess.run(["unzip", "-tqq", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       timeout=60)
    return r.returncode == 0, r.stdout.decode("utf-8", "replace")[-300:]


def write_list(path, entries):
    """entries: [(name, source path or None)] -> a ziptool list file."""
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        for name, source in entries:
            f.write(name + "\t" + (win(source) if source else "") + "\n")


def parse_list(output):
    out = []
    for line in output.splitlines():
        size, crc, folder, name = line.split("\t", 3)
        out.append((name, int(size), int(crc, 16), folder == "1"))
    return out


def files_under(root):
    found = {}
    for folder, _, names in os.walk(root):
        for n in names:
            p = os.path.join(folder, n)
            found[os.path.relpath(p, root).replace(os.sep, "/")] = open(p, "rb").read()
    return found


def directory_offset(data):
    end = data.rfind(b"PK\x05\x06")
    return struct.unpack_from("<I", data, end + 16)[0]


def compare_extraction(label, archive, expected, work):
    """expected: {name: bytes} of the files (folders aside) the archive holds."""
    rc, out = ziptool("list", win(archive))
    listed = parse_list(out) if rc == 0 else []
    names = {n for n, _, _, d in listed if not d}
    check(label + ": ziptool lists the entries", rc == 0 and names == set(expected),
          "rc %d, %s" % (rc, sorted(names ^ set(expected))))
    check(label + ": listed sizes and CRCs",
          all(size == len(expected[n]) and crc == zlib.crc32(expected[n])
              for n, size, crc, d in listed if not d and n in expected))
    target = tempfile.mkdtemp(dir=work)
    rc, out = ziptool("extract", win(archive), win(target))
    got = files_under(target)
    check(label + ": ziptool extracts the same bytes", rc == 0 and got == expected,
          "rc %d, differing %s" % (rc, sorted(k for k in set(got) | set(expected)
                                                 if got.get(k) != expected.get(k))))


def ours_read_by_standard_tools(work):
    rnd = random.Random(7)
    sources = {
        "hello.txt": b"Hello from Orbelle\r\n",
        "empty.bin": b"",
        "folder/nested.bin": bytes(rnd.getrandbits(8) for _ in range(200 * 1024)),
        "compress.txt": b"The quick brown fox jumps over the lazy dog.\n" * 23000,
        "Gr\u00fc\u00dfe/\u65e5\u672c\u8a9e.txt": "Unicode entry \u266b".encode("utf-8"),
    }
    entries = []
    for i, (name, data) in enumerate(sources.items()):
        path = os.path.join(work, "src%d" % i)
        open(path, "wb").write(data)
        entries.append((name, path if data else None))
    entries.insert(2, ("folder/", None))
    write_list(os.path.join(work, "list1"), entries)
    archive = os.path.join(work, "ours.zip")
    rc, out = ziptool("create", win(archive), win(os.path.join(work, "list1")))
    check("ziptool create", rc == 0, out)
    check("ours: unzip -t accepts it", *unzip_test(archive))
    with zipfile.ZipFile(archive) as z:
        check("ours: zipfile testzip finds no bad CRC", z.testzip() is None)
        check("ours: zipfile sees the names in order", z.namelist() == [n for n, _ in entries],
              repr(z.namelist()))
        check("ours: zipfile reads the same bytes",
              all(z.read(n) == d for n, d in sources.items()))
        infos = {i.filename: i for i in z.infolist()}
        check("ours: UTF-8 flag exactly on the non-ASCII name",
              all(bool(i.flag_bits & 0x800) == (not n.isascii()) for n, i in infos.items()))
        check("ours: compressible data deflated, random data stored",
              infos["compress.txt"].compress_type == zipfile.ZIP_DEFLATED
              and infos["folder/nested.bin"].compress_type == zipfile.ZIP_STORED)
        check("ours: folder entry is a folder", infos["folder/"].is_dir())

    before = open(archive, "rb").read()
    added = os.path.join(work, "added")
    open(added, "wb").write(b"appended entry\n" * 100)
    write_list(os.path.join(work, "list2"), [("later/appended.txt", added)])
    rc, out = ziptool("append", win(archive), win(os.path.join(work, "list2")))
    check("ziptool append", rc == 0, out)
    check("appended: unzip -t accepts it", *unzip_test(archive))
    after = open(archive, "rb").read()
    keep = directory_offset(before)
    check("appended: old entries kept byte for byte", after[:keep] == before[:keep])
    with zipfile.ZipFile(archive) as z:
        check("appended: zipfile testzip and names",
              z.testzip() is None
              and z.namelist() == [n for n, _ in entries] + ["later/appended.txt"])
        check("appended: zipfile reads old and new bytes",
              z.read("later/appended.txt") == open(added, "rb").read()
              and all(z.read(n) == d for n, d in sources.items()))

    many = os.path.join(work, "many.zip")
    write_list(os.path.join(work, "list3"), [("e%05d" % i, None) for i in range(66000)])
    rc, out = ziptool("create", win(many), win(os.path.join(work, "list3")))
    check("ziptool create with 66000 entries", rc == 0, out[-300:])
    check("ZIP64 end records: unzip -t accepts them", *unzip_test(many))
    with zipfile.ZipFile(many) as z:
        check("ZIP64 end records: zipfile sees every entry", len(z.namelist()) == 66000)


class Unseekable(io.RawIOBase):
    """A write-only stream without seek or tell: zipfile then writes data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def standard_archives_read_by_ours(work):
    rnd = random.Random(11)
    contents = {
        "stored.txt": b"stored bytes\n" * 50,
        "deflated.txt": b"deflated bytes " * 5000,
        "sub/dir/random.bin": bytes(rnd.getrandbits(8) for _ in range(50000)),
        "\u00e9t\u00e9/\u00fcber \u03b1\u03b2\u03b3.txt": "utf-8 name".encode("utf-8"),
        "empty.txt": b"",
    }

    def fill(z, force_zip64=False):
        for name, data in contents.items():
            method = zipfile.ZIP_STORED if name == "stored.txt" else zipfile.ZIP_DEFLATED
            info = zipfile.ZipInfo(name, date_time=(2024, 5, 6, 7, 8, 10))
            info.compress_type = method
            with z.open(info, "w", force_zip64=force_zip64) as f:
                f.write(data)
        z.writestr(zipfile.ZipInfo("folder/", date_time=(2024, 5, 6, 7, 8, 10)), b"")

    plain = os.path.join(work, "python.zip")
    with zipfile.ZipFile(plain, "w") as z:
        fill(z)
    compare_extraction("python zipfile", plain, contents, work)

    stream = Unseekable()
    with zipfile.ZipFile(stream, "w") as z:
        fill(z)
    described = os.path.join(work, "descriptors.zip")
    open(described, "wb").write(bytes(stream.data))
    with zipfile.ZipFile(described) as z:
        has_descriptors = all(i.flag_bits & 0x08 for i in z.infolist() if not i.is_dir())
    check("python data-descriptor archive really uses descriptors", has_descriptors)
    compare_extraction("python data descriptors", described, contents, work)

    forced = os.path.join(work, "zip64-local.zip")
    with zipfile.ZipFile(forced, "w") as z:
        fill(z, force_zip64=True)
    compare_extraction("python ZIP64 local headers", forced, contents, work)

    many = os.path.join(work, "python-many.zip")
    with zipfile.ZipFile(many, "w") as z:
        for i in range(65600):
            z.writestr("n%05d" % i, b"")
        z.writestr("last.txt", b"the last one")
    rc, out = ziptool("list", win(many))
    listed = parse_list(out) if rc == 0 else []
    check("python ZIP64 end records: ziptool lists every entry",
          len(listed) == 65601 and listed[-1][0] == "last.txt", "rc %d, %d entries" % (rc, len(listed)))

    lzma = os.path.join(work, "lzma.zip")
    with zipfile.ZipFile(lzma, "w", compression=zipfile.ZIP_LZMA) as z:
        z.writestr("packed.txt", b"lzma " * 100)
    rc, out = ziptool("extract", win(lzma), win(os.path.join(work, "lzma-out")))
    check("unsupported method: extraction reports failure", rc == 1 and "failed\tpacked.txt" in out,
          "rc %d %s" % (rc, out))

    if not shutil.which("zip"):
        print("skip  zip command not installed", flush=True)
        return
    tree = os.path.join(work, "tree")
    expected = {}
    for name, data in [("a.txt", b"alpha\n" * 100), ("b/c.bin", bytes(rnd.getrandbits(8) for _ in range(30000))),
                       ("b/d/e.txt", b""), ("b/\u00e9t\u00e9 \u266b.txt", b"accented name")]:
        path = os.path.join(tree, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        open(path, "wb").write(data)
        expected["tree/" + name] = data
    os.makedirs(os.path.join(tree, "emptydir"))
    for index, (label, options) in enumerate(
            [("zip -r", []), ("zip -r -0 (stored)", ["-0"]), ("zip -r -9", ["-9"])]):
        out = os.path.join(work, "cmd%d.zip" % index)
        # zip stores the name bytes as the file system has them (UTF-8) without the UTF-8 flag.
        subprocess.run(["zip", "-q", "-r", *options, out, "tree"], cwd=work, check=True, timeout=60,
                       env=dict(os.environ, LC_ALL="C.UTF-8"))
        compare_extraction(label, out, expected, work)
    streamed = os.path.join(work, "streamed.zip")
    with open(streamed, "wb") as f:
        subprocess.run(["zip", "-q", "-", "tree/a.txt", "tree/b/c.bin"], cwd=work, stdout=f,
                       check=True, timeout=60)
    compare_extraction("zip to a pipe (data descriptors)", streamed,
                       {k: expected[k] for k in ("tree/a.txt", "tree/b/c.bin")}, work)


def hostile_names(work):
    wineprefix = subprocess.run(
        ["bash", "-c", '. "$1/common.sh"; printf %s "$WINEPREFIX"', "-",
         os.path.dirname(os.path.abspath(WINE_EXEC))],
        stdout=subprocess.PIPE, check=True).stdout.decode()
    base = os.path.join(work, "hostile")
    target = os.path.join(base, "target")
    cwd = os.path.join(base, "cwd")
    os.makedirs(target)
    os.makedirs(cwd)
    archive = os.path.join(work, "hostile.zip")
    bad = ["../evil.txt", "C:/evil.txt", "/abs.txt", "..\\evil2.txt", "a/../../evil3.txt",
           "C:evil4.txt", "\\\\server\\share\\evil5.txt", "CON", "sub/aux.txt", "nul.txt",
           "dots../evil6.txt", "x/stream:evil7", ".. /evil8.txt"]
    outside = [os.path.join(work, "evil.txt"), os.path.join(base, "evil.txt"), "/abs.txt",
               os.path.join(base, "evil2.txt"), os.path.join(base, "evil3.txt"),
               os.path.join(cwd, "evil4.txt"), os.path.join(wineprefix, "drive_c", "evil.txt"),
               os.path.join(wineprefix, "drive_c", "evil4.txt")]
    existed = {p for p in outside if os.path.exists(p)}
    with zipfile.ZipFile(archive, "w") as z:
        for name in bad:
            z.writestr(zipfile.ZipInfo(name), b"must not be written")
        z.writestr("good/ok.txt", b"fine")
    rc, out = ziptool("extract", win(archive), win(target), cwd=cwd)
    refused = {line.split("\t", 1)[1] for line in out.splitlines() if line.startswith("refused\t")}
    check("hostile names: extraction ends with 'some refused'", rc == 2, "rc %d" % rc)
    check("hostile names: every hostile name refused",
          refused == {n.replace("\\", "/") for n in bad}, repr(sorted(refused)))
    check("hostile names: the safe entry is extracted",
          files_under(target) == {"good/ok.txt": b"fine"}, repr(sorted(files_under(target))))
    check("hostile names: nothing written beside the target",
          files_under(base) == {"target/good/ok.txt": b"fine"}, repr(sorted(files_under(base))))
    check("hostile names: nothing written elsewhere",
          not [p for p in outside if os.path.exists(p) and p not in existed])


def main():
    work = tempfile.mkdtemp(prefix="orbelle-zip-interop-")
    try:
        ours_read_by_standard_tools(work)
        standard_archives_read_by_ours(work)
        hostile_names(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d check(s) failed" % len(failures), flush=True)
        return 1
    print("all checks passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
