#!/usr/bin/env python3
"""Makes the archives of the archiver's data-file cases, listed with their outcomes in
cases.txt beside this script.

  make_archives.py OUT [CASE...]   each case (every one when none is named) into OUT/CASE/:
                                   A.ZIP, and FILE_ID.DIZ, the file to put in
  make_archives.py --corpus OUT    every archive as OUT/CASE.zip (a fuzzing corpus)
  make_archives.py --list          the names of the cases

The archives are made by zip, 7z, Python's zipfile or byte by byte. A case whose tool is not
installed is left out, with a note on standard error.
"""

import argparse
import os
import random
import struct
import shutil
import subprocess
import sys
import tempfile
import time
import warnings
import zipfile
import zlib
from pathlib import Path

sys.dont_write_bytecode = True  # nothing is left in the source tree
import damage  # noqa: E402
import raw_zip  # noqa: E402

HELD_TIME = (2020, 6, 15, 12, 0, 0)  # of every held entry, local time
NEW_TIME = (2020, 6, 16, 12, 0, 0)  # of the FILE_ID.DIZ to put in
HELD_DIZ = b"Old description of the test archive"
NEW_DIZ = b"New description of the test archive"
FUTURE_S = 5 * 3600  # how far ahead a copy made under another clock is dated

ZIP = "/usr/bin/zip"
SEVEN_ZIP = shutil.which("7z") or "/usr/bin/7z"


def moment(date_time):
    return time.mktime(date_time + (0, 0, -1))


def text_bytes(count, seed):
    """Lines of words that deflate well, the same for the same seed."""
    words = random.Random(seed)
    vocabulary = [b"archive", b"entry", b"drive", b"folder", b"record", b"quillet", b"dos"]
    out = bytearray()
    while len(out) < count:
        out += b" ".join(words.choice(vocabulary) for _ in range(9)) + b"\r\n"
    return bytes(out[:count])


def noise_bytes(count, seed):
    """Bytes that do not compress."""
    return random.Random(seed).randbytes(count)


class Folder:
    """The folder of one case: the files to archive, and the tools run in it."""

    def __init__(self, path):
        self.path = path

    def write(self, name, data, when=HELD_TIME):
        target = self.path / name
        target.write_bytes(data)
        stamp = when if isinstance(when, float) else moment(when)
        os.utime(target, (stamp, stamp))

    def files(self, diz=HELD_DIZ, when=HELD_TIME):
        """note.txt, data.bin and the held FILE_ID.DIZ."""
        self.write("note.txt", text_bytes(6000, 1), when)
        self.write("data.bin", noise_bytes(3000, 2), when)
        self.write("FILE_ID.DIZ", diz, when)

    def new_diz(self, data=NEW_DIZ, when=NEW_TIME):
        self.write("FILE_ID.DIZ", data, when)

    def run(self, program, *arguments, stdin=b""):
        subprocess.run(
            [program, *arguments], cwd=self.path, input=stdin, stdout=subprocess.DEVNULL, check=True
        )

    def zip(self, *arguments, stdin=b""):
        self.run(ZIP, "-q", *arguments, stdin=stdin)

    def seven_zip(self, *arguments):
        self.run(SEVEN_ZIP, "a", "-tzip", "-bso0", "-bsp0", *arguments)

    @property
    def archive(self):
        return self.path / "A.ZIP"


# The cases, each a function that makes A.ZIP and the new FILE_ID.DIZ in its folder, with the
# tools it needs.
CASES = {}


def case(name, needs=(ZIP,)):
    def register(make):
        CASES[name] = (make, needs)
        return make

    return register


# --- zip ---------------------------------------------------------------------------------


@case("zip-plain")
def _(f):
    f.files()
    f.zip("A.ZIP", "note.txt", "data.bin", "FILE_ID.DIZ")
    f.new_diz()


@case("zip-diz-first")
def _(f):
    f.files()
    f.zip("A.ZIP", "FILE_ID.DIZ", "note.txt", "data.bin")
    f.new_diz()


@case("zip-zip64")
def _(f):
    f.files()
    f.zip("-fz", "A.ZIP", "note.txt", "data.bin", "FILE_ID.DIZ")
    f.new_diz()


@case("zip-streamed-out")
def _(f):
    f.files()
    with open(f.archive, "wb") as out:
        # Through a pipe zip cannot seek back: every entry gets a data descriptor.
        zip_run = subprocess.Popen(
            [ZIP, "-q", "-", "note.txt", "data.bin", "FILE_ID.DIZ"],
            cwd=f.path,
            stdout=subprocess.PIPE,
        )
        shutil.copyfileobj(zip_run.stdout, out)
        if zip_run.wait() != 0:
            raise RuntimeError("zip failed")
    f.new_diz()


@case("zip-stdin-entry")
def _(f):
    f.files()
    f.zip("A.ZIP", "-", stdin=text_bytes(4000, 3))
    f.zip("A.ZIP", "FILE_ID.DIZ")
    f.new_diz()


@case("zip-stored")
def _(f):
    f.files()
    f.zip("-0", "A.ZIP", "note.txt", "data.bin", "FILE_ID.DIZ")
    f.new_diz()


@case("zip-comment")
def _(f):
    f.files()
    f.zip("-z", "A.ZIP", "note.txt", "FILE_ID.DIZ", stdin=b"Quillet test comment\n")
    f.new_diz()


@case("zip-encrypted-diz")
def _(f):
    f.files()
    f.zip("-P", "secret", "A.ZIP", "note.txt", "FILE_ID.DIZ")
    f.new_diz()


@case("zip-encrypted-other")
def _(f):
    f.files()
    f.zip("-P", "secret", "A.ZIP", "note.txt")
    f.zip("A.ZIP", "FILE_ID.DIZ")
    f.new_diz()


@case("zip-split")
def _(f):
    f.files()
    f.write("big.bin", noise_bytes(150000, 4))
    f.zip("-s", "64k", "A.ZIP", "big.bin", "FILE_ID.DIZ")
    f.new_diz()


@case("zip-older-file")
def _(f):
    f.files()
    f.zip("A.ZIP", "note.txt", "FILE_ID.DIZ")
    f.new_diz(when=(2019, 1, 1, 12, 0, 0))


# --- 7z ----------------------------------------------------------------------------------


@case("7z-deflate", needs=(SEVEN_ZIP,))
def _(f):
    f.files()
    f.seven_zip("A.ZIP", "note.txt", "data.bin", "FILE_ID.DIZ")
    f.new_diz()


@case("7z-deflate64", needs=(SEVEN_ZIP,))
def _(f):
    f.files()
    f.seven_zip("-mm=Deflate64", "A.ZIP", "note.txt")
    f.seven_zip("-mm=Deflate", "A.ZIP", "FILE_ID.DIZ")
    f.new_diz()


@case("7z-ppmd", needs=(SEVEN_ZIP,))
def _(f):
    f.files()
    f.seven_zip("-mm=PPMd", "A.ZIP", "note.txt")
    f.seven_zip("-mm=Deflate", "A.ZIP", "FILE_ID.DIZ")
    f.new_diz()


# --- Python's zipfile --------------------------------------------------------------------


class Unseekable:
    """A stream zipfile cannot seek in: it then writes a data descriptor after each entry."""

    def __init__(self, out):
        self.out = out

    def write(self, data):
        return self.out.write(data)

    def flush(self):
        self.out.flush()


def python_zip(f, method, entries, stream=None):
    """entries: (name, data) pairs, all dated HELD_TIME."""
    target = stream if stream is not None else f.archive
    with zipfile.ZipFile(target, "w", method) as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, HELD_TIME)
            info.compress_type = method
            archive.writestr(info, data)


def python_entries():
    return [("note.txt", text_bytes(6000, 1)), ("data.bin", noise_bytes(3000, 2))]


@case("python-stored", needs=())
def _(f):
    python_zip(f, zipfile.ZIP_STORED, python_entries() + [("FILE_ID.DIZ", HELD_DIZ)])
    f.new_diz()


@case("python-deflated", needs=())
def _(f):
    python_zip(f, zipfile.ZIP_DEFLATED, python_entries() + [("FILE_ID.DIZ", HELD_DIZ)])
    f.new_diz()


@case("python-descriptors", needs=())
def _(f):
    with open(f.archive, "wb") as out:
        python_zip(
            f,
            zipfile.ZIP_DEFLATED,
            python_entries() + [("FILE_ID.DIZ", HELD_DIZ)],
            stream=Unseekable(out),
        )
    f.new_diz()


@case("duplicate-diz", needs=())
def _(f):
    entries = [("FILE_ID.DIZ", b"first"), ("note.txt", text_bytes(6000, 1))]
    entries.append(("FILE_ID.DIZ", HELD_DIZ))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # zipfile warns of the duplicate name
        python_zip(f, zipfile.ZIP_DEFLATED, entries)
    f.new_diz()


@case("duplicate-diz-case", needs=())
def _(f):
    entries = [("file_id.diz", b"lower"), ("note.txt", text_bytes(6000, 1))]
    entries.append(("FILE_ID.DIZ", HELD_DIZ))
    python_zip(f, zipfile.ZIP_DEFLATED, entries)
    f.new_diz()


# --- byte by byte ------------------------------------------------------------------------


def jar_entries():
    return [
        raw_zip.Entry("META-INF/", b"", extra=b"\xfe\xca\x00\x00"),
        raw_zip.Entry("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n"),
        raw_zip.Entry("org/quillet/Main.class", text_bytes(5000, 5)),
        raw_zip.Entry("FILE_ID.DIZ", HELD_DIZ),
    ]


@case("jar-like", needs=())
def _(f):
    f.archive.write_bytes(raw_zip.build(jar_entries(), HELD_TIME, signed_descriptors=True))
    f.new_diz()


@case("descriptors-unsigned", needs=())
def _(f):
    f.archive.write_bytes(raw_zip.build(jar_entries(), HELD_TIME, signed_descriptors=False))
    f.new_diz()


# --- the held copy's time ----------------------------------------------------------------


@case("future-dated-differs")
def _(f):
    f.files(when=time.time() + FUTURE_S)
    f.zip("A.ZIP", "note.txt", "FILE_ID.DIZ")
    f.new_diz(when=time.time() - 60)


@case("future-dated-same")
def _(f):
    f.files(when=time.time() + FUTURE_S)
    f.zip("A.ZIP", "note.txt", "FILE_ID.DIZ")
    f.new_diz(HELD_DIZ, when=time.time() - 60)


# --- not an archive to update ------------------------------------------------------------


@case("empty-file", needs=())
def _(f):
    f.archive.write_bytes(b"")
    f.new_diz()


@case("not-zip", needs=())
def _(f):
    f.archive.write_bytes(text_bytes(3000, 6))
    f.new_diz()


def zipped(f):
    f.files()
    f.zip("A.ZIP", "note.txt", "data.bin", "FILE_ID.DIZ")
    f.new_diz()
    return f.archive.read_bytes()


# A self-extracting archive: a program in front, kept as it stands (STUB.BIN holds it, for the
# test to compare), with offsets that count from the end of the program or, moved by zip -A,
# from the start of the file.
STUB = b"MZ" + noise_bytes(2000, 7)


def stub_in_front(f, archive, adjusted):
    f.archive.write_bytes(STUB + archive)
    (f.path / "STUB.BIN").write_bytes(STUB)
    if adjusted:
        f.zip("-A", "A.ZIP")


def diz_first(f):
    f.files()
    f.zip("A.ZIP", "FILE_ID.DIZ", "note.txt", "data.bin")
    f.new_diz()
    return f.archive.read_bytes()


for name, make, adjusted in [
    ("data-in-front", zipped, False),
    ("data-in-front-adjusted", zipped, True),
    ("data-in-front-rewrite", diz_first, False),
    ("data-in-front-adjusted-rewrite", diz_first, True),
]:
    case(name)(lambda f, make=make, adjusted=adjusted: stub_in_front(f, make(f), adjusted))


@case("zip64-data-in-front")
def _(f):
    # ZIP64 end records too, whose locator counts from the end of the program.
    f.files()
    f.zip("-fz", "A.ZIP", "note.txt", "data.bin", "FILE_ID.DIZ")
    stub_in_front(f, f.archive.read_bytes(), adjusted=False)
    f.new_diz()


@case("python-appended-to-stub", needs=())
def _(f):
    # Python's zipfile opened to append to a file that is no archive writes one behind it.
    f.archive.write_bytes(STUB)
    (f.path / "STUB.BIN").write_bytes(STUB)
    with zipfile.ZipFile(f.archive, "a", zipfile.ZIP_DEFLATED) as archive:
        for name, data in [("FILE_ID.DIZ", HELD_DIZ)] + python_entries():
            archive.writestr(zipfile.ZipInfo(name, HELD_TIME), data)
    f.new_diz()


@case("comment-cut-short")
def _(f):
    # The file ends inside the archive comment.
    f.files()
    f.zip("-z", "A.ZIP", "note.txt", "FILE_ID.DIZ", stdin=b"Quillet test comment\n")
    f.archive.write_bytes(f.archive.read_bytes()[:-5])
    f.new_diz()


@case("extra-field-malformed", needs=())
def _(f):
    # The second record's extra field claims more bytes than it holds.
    with_extras(
        f,
        [
            ("note.txt", text_bytes(6000, 1), b""),
            ("data.bin", noise_bytes(3000, 2), struct.pack("<HH", 0xCAFE, 40) + b"short"),
            ("FILE_ID.DIZ", HELD_DIZ, b""),
        ],
    )
    f.new_diz()


@case("zip64-locator-nowhere")
def _(f):
    # The ZIP64 end locator names a place past the end of the file.
    f.files()
    f.zip("-fz", "A.ZIP", "note.txt", "data.bin", "FILE_ID.DIZ")
    data = bytearray(f.archive.read_bytes())
    locator = data.rfind(b"PK\x06\x07")
    struct.pack_into("<Q", data, locator + 8, len(data) + 1000)
    f.archive.write_bytes(bytes(data))
    f.new_diz()


@case("data-after-end")
def _(f):
    f.archive.write_bytes(zipped(f) + b"trailing bytes")


# --- kinds the third hostile-archive run found ---------------------------------------------


@case("zip-symlink-diz")
def _(f):
    # zip -y stores FILE_ID.DIZ as the link itself: the new copy must be a regular file.
    f.files()
    link = f.path / "FILE_ID.DIZ"
    link.unlink()
    os.symlink("note.txt", link)
    os.utime(link, (moment(HELD_TIME),) * 2, follow_symlinks=False)
    f.zip("-y", "A.ZIP", "note.txt", "data.bin", "FILE_ID.DIZ")
    link.unlink()
    f.new_diz()


@case("zip-setuid-diz")
def _(f):
    f.files()
    os.chmod(f.path / "FILE_ID.DIZ", 0o4755)
    f.zip("A.ZIP", "note.txt", "data.bin", "FILE_ID.DIZ")
    os.chmod(f.path / "FILE_ID.DIZ", 0o644)
    f.new_diz()


@case("zip-folder-diz")
def _(f):
    f.files()
    (f.path / "FILE_ID.DIZ").unlink()
    (f.path / "FILE_ID.DIZ").mkdir()
    f.zip("A.ZIP", "note.txt", "FILE_ID.DIZ")
    (f.path / "FILE_ID.DIZ").rmdir()
    f.new_diz()


def fake_end_record():
    return struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, 1, 1, 46, 0, 0)


def commented(f, comment):
    python_zip(f, zipfile.ZIP_DEFLATED, python_entries() + [("FILE_ID.DIZ", HELD_DIZ)])
    with zipfile.ZipFile(f.archive, "a") as archive:
        archive.comment = comment
    f.new_diz()


# The last end record of the file lies inside the comment of the one that reaches the end:
# common readers take the last one, whose comment stops short.
@case("comment-holds-end", needs=())
def _(f):
    commented(f, b"an end record inside: " + fake_end_record() + b" and text after it")


# Here both reach the end of the file.
@case("comment-ends-with-end", needs=())
def _(f):
    commented(f, b"an end record at the end: " + fake_end_record())


@case("padded-after-end")
def _(f):
    # As a tape archiver writing to a pipe leaves it: NUL bytes up to a 10,240-byte block.
    data = zipped(f)
    f.archive.write_bytes(data + bytes(10240 - len(data) % 10240))


@case("line-end-after-end")
def _(f):
    f.archive.write_bytes(zipped(f) + b"\n")


def with_extras(f, entries):
    """entries: (name, data, extra) triples, all deflated and dated HELD_TIME; each extra is
    written into the local header and the central record as it stands."""
    with zipfile.ZipFile(f.archive, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data, extra in entries:
            info = zipfile.ZipInfo(name, HELD_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.extra = extra
            archive.writestr(info, data)


def unicode_path(stored, name):
    """An Info-ZIP Unicode path field that gives stored the name name."""
    utf8 = name.encode()
    return struct.pack("<HHBI", 0x7075, 5 + len(utf8), 1, zlib.crc32(stored.encode())) + utf8


@case("stray-extra-bytes", needs=())
def _(f):
    # Two bytes too few for a field's header, after the last field: readers pass over them.
    with_extras(
        f,
        [
            ("FILE_ID.DIZ", HELD_DIZ, b""),
            ("note.txt", text_bytes(6000, 1), b"\x00\x00"),
            ("data.bin", noise_bytes(3000, 2), b""),
        ],
    )
    f.new_diz()


@case("unicode-path-renames", needs=())
def _(f):
    # x.txt carries a Unicode path field naming it b-renamed.txt: a rewrite keeps both names.
    with_extras(
        f,
        [
            ("FILE_ID.DIZ", HELD_DIZ, b""),
            ("x.txt", text_bytes(2000, 8), unicode_path("x.txt", "b-renamed.txt")),
            ("data.bin", noise_bytes(3000, 2), b""),
        ],
    )
    f.new_diz()


@case("unicode-path-names-diz", needs=())
def _(f):
    # Readers take OTHER.TXT for a FILE_ID.DIZ: the update leaves one entry of that name.
    with_extras(
        f,
        [
            ("note.txt", text_bytes(6000, 1), b""),
            ("OTHER.TXT", b"other", unicode_path("OTHER.TXT", "FILE_ID.DIZ")),
            ("FILE_ID.DIZ", HELD_DIZ, b""),
        ],
    )
    f.new_diz()


@case("name-without-utf8-flag", needs=())
def _(f):
    # A name in UTF-8 bytes stored without the UTF-8 flag, as 7z stores one: kept as its bytes.
    python_zip(
        f,
        zipfile.ZIP_DEFLATED,
        [("FILE_ID.DIZ", HELD_DIZ), ("na\u00efve_caf\u00e9.txt", text_bytes(2000, 9))],
    )
    data = bytearray(f.archive.read_bytes())
    for record in damage.central_records(bytes(data)):
        local = damage.local_offset(bytes(data), record)
        for at in (record + 8, local + 6):
            data[at] &= ~0x08
    f.archive.write_bytes(bytes(data))
    f.new_diz()


@case("undo-record-of-zeros")
def _(f):
    # A power cut under writeback caching left the record's length without its data.
    zipped(f)
    record = f.path / ".A.ZIP.pkzip-undo"
    record.write_bytes(bytes(4096))
    os.chmod(record, 0o600)


# --- damaged -----------------------------------------------------------------------------


# Each damaged archive comes with EXTRA.TXT, a second file to add, so that the update must
# rewrite the archive. Where the damage lies in front of FILE_ID.DIZ, the entry an update in
# place replaces, the same archive updated alone ("-in-place") keeps the damaged entries'
# bytes as they were.
def damaged(name, change, in_place_too=False):
    @case(name)
    def _(f):
        f.archive.write_bytes(change(zipped(f)))
        (f.path / "EXTRA.TXT").write_text("one more file\n")

    if in_place_too:

        @case(name + "-in-place")
        def _(f):
            f.archive.write_bytes(change(zipped(f)))


damaged("damaged-directory-size", damage.directory_size)
damaged("damaged-local-name", damage.local_name, in_place_too=True)
damaged("damaged-local-method", damage.local_method, in_place_too=True)
damaged("damaged-local-size", damage.local_compressed_size, in_place_too=True)
damaged("damaged-shared-header", damage.shared_local_header, in_place_too=True)
damaged("damaged-overlapping", damage.overlapping_entries, in_place_too=True)
damaged("damaged-offset-in-directory", damage.offset_in_directory)
damaged("damaged-offset-past-end", damage.offset_past_end)


# -----------------------------------------------------------------------------------------


def installed(tools):
    return all(os.access(tool, os.X_OK) for tool in tools)


def make(name, folder):
    make_case, needs = CASES[name]
    if not installed(needs):
        print(f"make_archives.py: {name} left out: needs {', '.join(needs)}", file=sys.stderr)
        return False
    folder.mkdir(parents=True, exist_ok=True)
    make_case(Folder(folder))
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--corpus", action="store_true")
    parser.add_argument("out", nargs="?", type=Path)
    parser.add_argument("cases", nargs="*")
    options = parser.parse_args()
    if options.list:
        print("\n".join(CASES))
        return 0
    if options.out is None:
        parser.error("no folder named")
    unknown = [name for name in options.cases if name not in CASES]
    if unknown:
        parser.error(f"no case named {', '.join(unknown)}")
    names = options.cases or list(CASES)
    if not options.corpus:
        for name in names:
            make(name, options.out / name)
        return 0
    options.out.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        for name in names:
            if make(name, Path(scratch) / name):
                shutil.copyfile(Path(scratch) / name / "A.ZIP", options.out / f"{name}.zip")
    return 0


if __name__ == "__main__":
    sys.exit(main())
