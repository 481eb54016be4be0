#!/usr/bin/env python3
"""Every state a crash can leave an update of PKZIP.EXE in, and what the next run makes of it.

One update of a small archive is run under `strace -f`, on the route asked for (in place or
whole). From the recorded file-system calls the script builds every state of the archive's
folder that a crash at any point of the run can leave on ext4 mounted with data=ordered, puts
each state on disk in turn, runs the archiver again with a command that changes nothing
(`-U A.ZIP KEEP.TXT`, KEEP.TXT being current), and checks that:
  - the run succeeds;
  - the archive is the old one or the new one, byte for byte;
  - nothing is left beside it: no undo record, no partial copy, nothing the update made;
  - a crash after the update reported success leaves the new archive: what it reported lasts.

The model of what a crash keeps (ext4, data=ordered, 512-byte sectors written whole):
  - The journal: creating, linking, renaming and removing a name, setting and removing an
    attribute, and cutting or emptying a file (ftruncate, O_TRUNC) are journaled in the order
    they are made, so a crash keeps a prefix of them. An fsync of a file makes lasting every
    journaled change up to the last one that named that file, changed its attributes or cut
    it; an fsync of the folder, every one before it. (ext4 commits more than that; the model
    asks less of it.)
  - Data: a file's data at its last fsync lasts (from the start, its data as the run found
    it). Of data written since, each sector holds either what it held then or what it held
    after any later write to it, each sector on its own, whatever the journal kept (an
    overwrite inside a block is not ordered against it); a sector that lay beyond the file's
    lasting length may also still read as zeros (its block was never written back).
  - Length: a file's length is its length at its last fsync, or after the last cut of it that
    the journal kept; or any length that a later write extended it to, counting at each
    sector boundary on the way, but only when the journal kept every change made before that
    write (the length of an extension is journaled when its blocks are written back, after
    them).
  - A file without a name after the crash is gone with its data.
  Dropping fsync calls from the model is only ever more permissive of the states (a weaker
  model), so a bad state found with one dropped is a state the archiver must not leave.

Then it explores the same recording once for each flush of the run, with that flush left
out, and fails unless every one of them lets a bad state through: each flush the archiver
makes is one that crash safety needs.

The update in place keeps its undo record in the archive: a small attribute, and the old tail
written past the archive's ends; --undo-files explores the record written as a file beside the
archive instead (with the test build's PKZIP.EXE).

Usage: crash_states.py --pkzip PKZIP.EXE --route in-place|whole [--shrinking] [--undo-files]
                       [--work DIR]
"""

import argparse
import bisect
import hashlib
import itertools
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

SECTOR = 512
# A bound on the states of one crash point, past which the fixture is too large to explore.
MAX_STATES_PER_POINT = 20000
HELD_TIME = 1592222400  # an even second, for DOS times
# The events that the journal keeps in order.
JOURNALED = ("name", "attr", "length")
# The environment of the archiver's runs: --undo-files adds the test build's hook that writes
# every undo record as a file.
EXTRA_ENVIRONMENT = {}
TRACED_CALLS = (
    "openat,open,creat,write,pwrite64,writev,pwritev,lseek,ftruncate,truncate,fallocate,"
    "fsync,fdatasync,sync_file_range,rename,renameat,renameat2,link,linkat,unlink,unlinkat,"
    "close,copy_file_range,dup,dup2,dup3,fcntl,fsetxattr,fremovexattr,setxattr,lsetxattr,"
    "removexattr,lremovexattr"
)


# ---- The fixtures ----


def make_fixture(folder, route, shrinking):
    """An archive whose update takes the route: FILE_ID.DIZ last for the update in place, first
    for the whole rewrite. KEEP.TXT is stored, and long enough for the new tail of the update in
    place to cross a sector and a page boundary. The new FILE_ID.DIZ is longer than the old
    one, or, when shrinking, shorter, so that the archive is cut shorter."""
    keep = bytes((i * 37 + 11) % 251 for i in range(3900))
    with open(os.path.join(folder, "keep.txt"), "wb") as f:
        f.write(keep)
    with open(os.path.join(folder, "FILE_ID.DIZ"), "wb") as f:
        f.write(b"old description" + (b", longer than the new one" * 4 if shrinking else b"") +
                b"\n")
    for name in ("keep.txt", "FILE_ID.DIZ"):
        os.utime(os.path.join(folder, name), (HELD_TIME, HELD_TIME))
    order = ["keep.txt", "FILE_ID.DIZ"] if route == "in-place" else ["FILE_ID.DIZ", "keep.txt"]
    with zipfile.ZipFile(os.path.join(folder, "A.ZIP"), "w", zipfile.ZIP_STORED) as archive:
        for name in order:
            archive.write(os.path.join(folder, name), name)
    with open(os.path.join(folder, "FILE_ID.DIZ"), "wb") as f:
        f.write(b"A new description, longer than the old one\n")
    os.utime(os.path.join(folder, "FILE_ID.DIZ"), (HELD_TIME + 60, HELD_TIME + 60))


def run_pkzip(pkzip, folder, names):
    return subprocess.run(
        [pkzip, "-U"] + ["X:\\" + name for name in names],
        env=dict(os.environ, DOSDRIVE_X=folder, **EXTRA_ENVIRONMENT),
        cwd=folder,
        stdin=subprocess.DEVNULL,
        capture_output=True,
        timeout=60,
    )


# ---- Reading the recording ----

LINE = re.compile(r"^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+|\?)")


def unescape(text):
    """The bytes of one of strace's strings as -xx prints them."""
    out = bytearray()
    i = 0
    while i < len(text):
        if text[i] == "\\":
            kind = text[i + 1]
            if kind == "x":
                out.append(int(text[i + 2 : i + 4], 16))
                i += 4
                continue
            out.append(ord({"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"'}.get(kind, kind)))
            i += 2
            continue
        out.append(ord(text[i]))
        i += 1
    return bytes(out)


def split_arguments(text):
    """The arguments of one call, split at the commas outside strings and brackets."""
    parts, depth, quoted, start, i = [], 0, False, 0, 0
    while i < len(text):
        c = text[i]
        if quoted:
            if c == "\\":
                i += 1
            elif c == '"':
                quoted = False
        elif c == '"':
            quoted = True
        elif c in "[{<":
            depth += 1
        elif c in "]}>":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
        i += 1
    parts.append(text[start:].strip())
    return parts


def string_of(argument):
    match = re.match(r'^"(.*)"(\.\.\.)?$', argument, re.S)
    if not match:
        raise ValueError("not a string: " + argument[:80])
    if match.group(2):
        raise ValueError("strace cut a string short: raise -s")
    return unescape(match.group(1))


def number_of(argument):
    match = re.match(r"^\[?(-?\d+)", argument)
    if not match:
        raise ValueError("not a number: " + argument[:80])
    return int(match.group(1))


def fd_of(argument):
    """The file descriptor of an argument such as 3<\\x2f...>, or AT_FDCWD."""
    if argument.startswith("AT_FDCWD"):
        return "cwd"
    return number_of(argument)


class Inode:
    """A file of the model: its data as the recording goes on, and as the run found it."""

    def __init__(self, label, data=b""):
        self.label = label
        self.data = bytearray(data)
        self.original = bytes(data)


class Trace:
    """The run as a list of events over the model's inodes: ('write', inode, offset, bytes),
    ('flush', inode or 'folder'), and the journaled ones, whose last field is the inode they
    change: ('length', inode, length, None, inode), ('attr', inode, key, value or None, inode)
    and name operations ('name', name, inode or None, old name or None, inode)."""

    def __init__(self, folder, initial):
        self.folder = os.path.realpath(folder)
        self.names = dict(initial)  # name -> Inode, as the run goes on
        self.events = []
        self.fds = {}  # (pid, fd) -> Inode or 'folder' or None (a file outside the folder)
        self.positions = {}

    def local_name(self, path, dirfd, pid):
        path = os.fsdecode(path)
        if not os.path.isabs(path):
            base = self.fds.get((pid, dirfd))
            if base == "folder":
                path = os.path.join(self.folder, path)
            else:
                return None
        path = os.path.normpath(path)
        if path == self.folder:
            return "."
        if os.path.dirname(path) == self.folder:
            return os.path.basename(path)
        return None

    def rename(self, old, new):
        inode = self.names.pop(old)
        self.names[new] = inode
        self.events.append(("name", new, inode, old, inode))

    def call(self, pid, name, args, result):
        if name in ("openat", "open", "creat") and result >= 0:
            dirfd = fd_of(args[0]) if name == "openat" else "cwd"
            path = string_of(args[1] if name == "openat" else args[0])
            flags = args[2] if name == "openat" else (args[1] if name == "open" else "O_CREAT")
            local = self.local_name(path, dirfd, pid)
            target = None
            if local == "." and "O_TMPFILE" in flags:
                target = Inode("the unnamed copy")
            elif local == ".":
                target = "folder"
            elif local is not None:
                target = self.names.get(local)
                if target is None:
                    target = Inode(local)
                    self.names[local] = target
                    self.events.append(("name", local, target, None, target))
                if "O_TRUNC" in flags and target.data:
                    target.data = bytearray()
                    self.events.append(("length", target, 0, None, target))
            self.fds[(pid, result)] = target
            self.positions[(pid, result)] = 0
        elif name in ("write", "pwrite64") and result > 0:
            fd = fd_of(args[0])
            target = self.fds.get((pid, fd))
            if isinstance(target, Inode):
                data = string_of(args[1])[:result]
                at = number_of(args[3]) if name == "pwrite64" else self.positions[(pid, fd)]
                if name == "write":
                    self.positions[(pid, fd)] = at + result
                self.write(target, at, data)
        elif name in ("writev", "pwritev", "fallocate", "sync_file_range", "truncate", "dup",
                      "dup2", "dup3") and result >= 0:
            fd = fd_of(args[0]) if name != "truncate" else None
            if name == "truncate" or isinstance(self.fds.get((pid, fd)), (Inode, str)):
                raise ValueError("the model does not know " + name + "; teach it before use")
        elif name == "fcntl" and "F_DUPFD" in args[1] and result >= 0:
            self.fds[(pid, result)] = self.fds.get((pid, fd_of(args[0])))
        elif name == "lseek" and result >= 0:
            self.positions[(pid, fd_of(args[0]))] = result
        elif name == "copy_file_range" and result > 0:
            source = self.fds.get((pid, fd_of(args[0])))
            target = self.fds.get((pid, fd_of(args[2])))
            if isinstance(target, Inode):
                start = number_of(args[1])
                self.write(target, number_of(args[3]), bytes(source.data[start : start + result]))
        elif name == "ftruncate" and result == 0:
            target = self.fds.get((pid, fd_of(args[0])))
            if isinstance(target, Inode):
                length = number_of(args[1])
                del target.data[length:]
                target.data.extend(bytes(length - len(target.data)))
                self.events.append(("length", target, length, None, target))
        elif name in ("fsync", "fdatasync") and result == 0:
            target = self.fds.get((pid, fd_of(args[0])))
            if target is not None:
                self.events.append(("flush", target))
        elif name in ("link", "linkat") and result == 0:
            old_dir, old, new_dir, new = (
                (fd_of(args[0]), string_of(args[1]), fd_of(args[2]), string_of(args[3]))
                if name == "linkat"
                else ("cwd", string_of(args[0]), "cwd", string_of(args[1]))
            )
            local = self.local_name(new, new_dir, pid)
            if local is None:
                return
            proc = re.match(rb"^/proc/self/fd/(\d+)$", old)
            inode = (
                self.fds[(pid, int(proc.group(1)))]
                if proc
                else self.names[self.local_name(old, old_dir, pid)]
            )
            self.names[local] = inode
            self.events.append(("name", local, inode, None, inode))
        elif name in ("rename", "renameat", "renameat2") and result == 0:
            if name == "rename":
                old = self.local_name(string_of(args[0]), "cwd", pid)
                new = self.local_name(string_of(args[1]), "cwd", pid)
            else:
                old = self.local_name(string_of(args[1]), fd_of(args[0]), pid)
                new = self.local_name(string_of(args[3]), fd_of(args[2]), pid)
            if old is not None and new is not None:
                self.rename(old, new)
        elif name in ("unlink", "unlinkat") and result == 0:
            local = (
                self.local_name(string_of(args[0]), "cwd", pid)
                if name == "unlink"
                else self.local_name(string_of(args[1]), fd_of(args[0]), pid)
            )
            if local is not None and local in self.names:
                removed = self.names.pop(local)
                self.events.append(("name", local, None, None, removed))
        elif name in ("fsetxattr", "fremovexattr") and result == 0:
            target = self.fds.get((pid, fd_of(args[0])))
            if isinstance(target, Inode):
                value = string_of(args[2]) if name == "fsetxattr" else None
                self.events.append(("attr", target, string_of(args[1]), value, target))
        elif name in ("setxattr", "lsetxattr", "removexattr", "lremovexattr") and result == 0:
            if self.local_name(string_of(args[0]), "cwd", pid) is not None:
                raise ValueError("the model does not know " + name + "; teach it before use")
        elif name == "close" and result == 0:
            self.fds.pop((pid, fd_of(args[0])), None)

    def write(self, target, at, data):
        if at > len(target.data):
            target.data.extend(bytes(at - len(target.data)))
        target.data[at : at + len(data)] = data
        self.events.append(("write", target, at, data))


def record(pkzip, folder, names, trace_file):
    """Runs the update under strace; the events over the folder's files."""
    initial = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            initial[name] = Inode(name, f.read())
    run = subprocess.run(
        ["strace", "-f", "-qq", "-y", "-xx", "-s", str(1 << 24), "-e", "trace=" + TRACED_CALLS,
         "-o", trace_file, pkzip, "-U"] + ["X:\\" + name for name in names],
        env=dict(os.environ, DOSDRIVE_X=folder, **EXTRA_ENVIRONMENT), cwd=folder,
        stdin=subprocess.DEVNULL,
        capture_output=True, timeout=120)
    if run.returncode != 0:
        sys.exit("the recorded update failed:\n" + run.stdout.decode(errors="replace") +
                 run.stderr.decode(errors="replace"))
    trace = Trace(folder, initial)
    with open(trace_file, encoding="latin-1") as f:
        for line in f:
            match = LINE.match(line)
            if not match or match.group(4) == "?":
                if "unfinished" in line or "resumed" in line:
                    raise ValueError("a call interleaved with another: " + line[:120])
                continue
            trace.call(int(match.group(1)), match.group(2), split_arguments(match.group(3)),
                       int(match.group(4)))
    return initial, trace.events


# ---- The states a crash leaves ----


def crash_states(initial, events, point):
    """Every state a crash after the first `point` events can leave: a dict of name -> (bytes,
    attributes as a sorted tuple of (name, value))."""
    # Each inode's history: its data after each event that changed it, and its lasting point.
    history = {}  # inode -> list of (event index, data after it, kind, extension range)
    for inode in set(initial.values()):
        history[inode] = [(-1, inode.original, "start", None)]
    lasting = {inode: -1 for inode in history}  # the event index of the last flush
    current = {inode: inode.original for inode in history}
    for index, event in enumerate(events[:point]):
        kind = event[0]
        if kind in ("name", "attr") and event[4] not in history:
            history[event[4]] = [(index, b"", "start", None)]
            lasting[event[4]] = -1
            current[event[4]] = b""
        if kind in ("write", "length"):
            inode = event[1]
            if inode not in history:  # an unnamed copy
                history[inode] = [(-1, b"", "start", None)]
                lasting[inode] = -1
                current[inode] = b""
            before = current[inode]
            data = bytearray(before)
            if kind == "write":
                at, written = event[2], event[3]
                if at > len(data):
                    data.extend(bytes(at - len(data)))
                data[at : at + len(written)] = written
                extension = (len(before), len(data)) if len(data) > len(before) else None
            else:
                del data[event[2]:]
                data.extend(bytes(event[2] - len(data)))
                extension = None
            current[inode] = bytes(data)
            history[inode].append((index, current[inode], kind, extension))
        if kind == "flush" and event[1] in history:
            lasting[event[1]] = index

    # The journal: a prefix of its changes lasts; a flush of a file makes lasting every one up
    # to the last that changed the file, a flush of the folder every one before it.
    journal = [(i, e) for i, e in enumerate(events[:point]) if e[0] in JOURNALED]
    journal_indexes = [i for i, _ in journal]
    least = 0
    for flush_index, event in enumerate(events[:point]):
        if event[0] != "flush":
            continue
        for position, (index, changed) in enumerate(journal):
            if index < flush_index and (event[1] == "folder" or changed[4] is event[1]):
                least = max(least, position + 1)

    def names_after(count):
        names = dict(initial)
        attributes = {}
        for _, event in journal[:count]:
            if event[0] == "length":
                continue
            if event[0] == "attr":
                _, inode, key, value, _ = event
                held = attributes.setdefault(inode, {})
                if value is None:
                    held.pop(key, None)
                else:
                    held[key] = value
                continue
            _, name, inode, old, _ = event
            if old is not None:
                names.pop(old, None)
            if inode is None:
                names.pop(name, None)
            else:
                names[name] = inode
        return names, attributes

    cached = {}

    def contents(inode, count):
        lengths = frozenset(
            inode_lengths(history[inode], lasting[inode], count, journal_indexes))
        if (inode, lengths) not in cached:
            cached[(inode, lengths)] = inode_contents(history[inode], lasting[inode], lengths)
        return cached[(inode, lengths)]

    seen = set()
    for count in range(least, len(journal) + 1):
        names, attributes = names_after(count)
        listed = sorted(names.items())
        choices = [contents(inode, count) if inode in history else [b""] for _, inode in listed]
        for picked in bounded_product(choices, "states at one crash point"):
            state = tuple(
                (name, (data, tuple(sorted(attributes.get(inode, {}).items()))))
                for (name, inode), data in zip(listed, picked)
            )
            key = hashlib.sha256(repr(state).encode("latin-1")).digest()
            if key not in seen:
                seen.add(key)
                yield dict(state)


def bounded_product(choices, what):
    """Every pick of one option of each choice, unless there are too many to explore."""
    count = 1
    for options in choices:
        count *= len(options)
    if count > MAX_STATES_PER_POINT:
        raise ValueError(f"{count} {what}: make the fixture smaller")
    return itertools.product(*choices)


def base_of(history, lasting_index):
    """The position in an inode's history of its data at its last flush."""
    base_position = 0
    for position, (index, _, _, _) in enumerate(history):
        if index <= lasting_index:
            base_position = position
    return base_position


def inode_lengths(history, lasting_index, count, journal_indexes):
    """Every length an inode can have after a crash that kept the first count journaled
    changes (journal_indexes: the event index of each)."""
    start = base_of(history, lasting_index)
    for position in range(start + 1, len(history)):
        index, _, kind, _ = history[position]
        if kind == "length" and bisect.bisect_left(journal_indexes, index) < count:
            start = position
    lengths = {len(history[start][1])}
    for index, data, kind, extension in history[start + 1 :]:
        if kind == "write" and bisect.bisect_left(journal_indexes, index) <= count:
            lengths.add(len(data))
            if extension:
                begin, end = extension
                lengths.update(range((begin // SECTOR + 1) * SECTOR, end, SECTOR))
    return lengths


def inode_contents(history, lasting_index, lengths):
    """Every data an inode of those lengths can hold after a crash, given its history and its
    last flush."""
    base_position = base_of(history, lasting_index)
    base = history[base_position][1]
    later = history[base_position + 1 :]
    if not later:
        return [base]
    longest = max(lengths)
    # Sectors: what each held at the last flush, or after any later change of it.
    sector_options = []
    for sector in range(0, (longest + SECTOR - 1) // SECTOR):
        begin, end = sector * SECTOR, (sector + 1) * SECTOR
        options = {pad(base, begin, end)}
        for _, data, _, _ in later:
            options.add(pad(data, begin, end))
        if begin >= len(base):
            options.add(bytes(SECTOR))
        sector_options.append(sorted(options))
    results = set()
    for length in lengths:
        used = sector_options[: (length + SECTOR - 1) // SECTOR]
        for picked in bounded_product(used, "contents of one file"):
            results.add(b"".join(picked)[:length])
    return sorted(results)


def pad(data, begin, end):
    piece = data[begin:end]
    return piece + bytes(end - begin - len(piece))


# ---- Putting a state on disk and judging the next run ----


def put_state(folder, state):
    """Makes the folder hold exactly the state. An existing file is rewritten in place, so that
    the archive keeps the inode that an undo record names."""
    for name in os.listdir(folder):
        if name not in state:
            os.unlink(os.path.join(folder, name))
    for name, (data, attributes) in state.items():
        path = os.path.join(folder, name)
        same = False
        if os.path.exists(path):
            with open(path, "rb") as f:
                same = f.read() == data
        if not same:
            with open(path, "wb") as f:
                f.write(data)
        for key in os.listxattr(path):
            if key.startswith("user."):
                os.removexattr(path, key)
        for key, value in attributes:
            os.setxattr(path, key, value)


LOST = "the update reported success, but the archive is not the new one"


def judge(pkzip, folder, state, old, new, finished, expected_names):
    """What is wrong with the next run on the state, or None."""
    put_state(folder, state)
    run = run_pkzip(pkzip, folder, ["A.ZIP", "KEEP.TXT"])
    output = (run.stdout + run.stderr).decode(errors="replace").strip()
    with open(os.path.join(folder, "A.ZIP"), "rb") as f:
        archive = f.read()
    if run.returncode != 0:
        return f"the next run failed with status {run.returncode}: {output}"
    left = sorted(set(os.listdir(folder)) - expected_names)
    left += [
        f"{name}'s attribute {key}"
        for name in os.listdir(folder)
        for key in os.listxattr(os.path.join(folder, name))
        if key.startswith("user.")
    ]
    if left:
        return "left beside the archive: " + ", ".join(left)
    if finished and archive != new:
        return LOST
    if archive not in (old, new):
        return "the archive is neither the old one nor the new one"
    return None


def describe(state, old, new):
    parts = []
    for name, (data, attributes) in sorted(state.items()):
        if name == "A.ZIP":
            shown = "old" if data == old else "new" if data == new else f"{len(data)} other bytes"
        else:
            shown = f"{len(data)} bytes"
        for key, value in attributes:
            shown += f", attribute {key.decode()} of {len(value)} bytes"
        parts.append(f"{name}: {shown}")
    return "; ".join(parts)


def explore(pkzip, folder, initial, events, old, new, stop_at_first):
    """Explores every crash point of events; the bad states found and how many were run. With
    stop_at_first, only the first state of each kind of fault is kept, and the exploration ends
    once both kinds are found."""
    expected_names = set(initial)
    bad, tried, kinds = [], 0, set()
    for point in range(len(events) + 1):
        finished = point == len(events)
        for state in crash_states(initial, events, point):
            tried += 1
            fault = judge(pkzip, folder, state, old, new, finished, expected_names)
            if fault and not (stop_at_first and kind_of(fault) in kinds):
                kinds.add(kind_of(fault))
                bad.append(f"after event {point} ({describe(state, old, new)}): {fault}")
                if stop_at_first and len(kinds) == 2:
                    return bad, tried
    return bad, tried


def kind_of(fault):
    """Whether a fault loses what the update reported done, or leaves a bad archive."""
    return "lost" if fault.startswith(LOST) else "bad"


def flush_label(event, index):
    target = event[1]
    return f"event {index}: flush of " + ("the folder" if target == "folder" else target.label)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pkzip", required=True)
    parser.add_argument("--route", choices=("in-place", "whole"), required=True)
    parser.add_argument("--work", help="the folder to work in (default: a new temporary one)")
    parser.add_argument("--shrinking", action="store_true",
                        help="the new FILE_ID.DIZ is shorter than the old one")
    parser.add_argument("--undo-files", action="store_true",
                        help="write undo records as files (PKZIP.EXE of the test build only)")
    arguments = parser.parse_args()
    if arguments.undo_files:
        EXTRA_ENVIRONMENT["QUILLET_PKZIP_UNDO_FILES"] = "1"
    if shutil.which("strace") is None:
        sys.exit("strace is not installed: scripts/setup.sh test installs it")
    arguments.pkzip = os.path.abspath(arguments.pkzip)
    work = tempfile.mkdtemp(prefix="CRASH", dir=arguments.work)
    try:
        folder = os.path.join(work, "X")
        os.mkdir(folder)
        make_fixture(folder, arguments.route, arguments.shrinking)
        with open(os.path.join(folder, "A.ZIP"), "rb") as f:
            old = f.read()
        initial, events = record(arguments.pkzip, folder, ["A.ZIP", "FILE_ID.DIZ"],
                                 os.path.join(work, "trace"))
        with open(os.path.join(folder, "A.ZIP"), "rb") as f:
            new = f.read()
        if new == old:
            sys.exit("the recorded update left the archive as it was")
        changed = [e for e in events if e[0] == "write" and initial.get("A.ZIP") is e[1]]
        route = "in-place" if changed else "whole"
        if route != arguments.route:
            sys.exit(f"the update took the {route} route, not the {arguments.route} one")
        # The record goes into the archive's attribute unless the folder takes none: then this
        # run would explore the record file a second time, and say nothing of the attribute.
        if (route == "in-place" and not arguments.undo_files and
                not any(e[0] == "attr" for e in events)):
            sys.exit("the work folder takes no user attributes: the undo record went to a file")
        flushes = [(i, e) for i, e in enumerate(events) if e[0] == "flush"]
        print(f"{arguments.route}: {len(events)} events, {len(flushes)} flushes: " +
              "; ".join(flush_label(e, i) for i, e in flushes))
        bad, tried = explore(arguments.pkzip, folder, initial, events, old, new, False)
        print(f"{tried} crash states explored, {len(bad)} bad")
        for line in bad[:20]:
            print("  " + line)
        unneeded = []
        for index, event in flushes:
            without = events[:index] + events[index + 1 :]
            dropped_bad, dropped_tried = explore(arguments.pkzip, folder, initial, without, old,
                                                 new, True)
            label = flush_label(event, index)
            if dropped_bad:
                print(f"without the {label}, after {dropped_tried} states:")
                for line in dropped_bad:
                    print("  " + line)
            else:
                print(f"without the {label}: {dropped_tried} states, none bad: the flush is "
                      "not needed")
                unneeded.append(label)
        return 1 if bad or unneeded else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
