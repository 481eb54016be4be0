"""Damage done to a sound archive of three entries (the first deflated, the second behind
it): each function takes the archive's bytes and returns them with one fault."""

import struct


def end_record(data):
    """The end record's offset, entry count, directory size and directory offset."""
    at = data.rfind(b"PK\x05\x06")
    entries, size, offset = struct.unpack_from("<HIIH", data, at + 10)[:3]
    return at, entries, size, offset


def central_records(data):
    """The offset of each central record, in order."""
    _, entries, _, at = end_record(data)
    found = []
    for _ in range(entries):
        found.append(at)
        name, extra, comment = struct.unpack_from("<HHH", data, at + 28)
        at += 46 + name + extra + comment
    return found


def local_offset(data, record):
    return struct.unpack_from("<I", data, record + 42)[0]


def put(data, at, layout, *values):
    changed = bytearray(data)
    struct.pack_into(layout, changed, at, *values)
    return bytes(changed)


def add(data, at, layout, amount):
    return put(data, at, layout, struct.unpack_from(layout, data, at)[0] + amount)


def directory_size(data):
    at = end_record(data)[0]
    return put(data, at + 12, "<B", data[at + 12] ^ 0x10)


def local_name(data):
    """The first entry's local header names another file than its central record."""
    first = local_offset(data, central_records(data)[0])
    return put(data, first + 30, "<B", data[first + 30] ^ 0x03)


def local_method(data):
    first = local_offset(data, central_records(data)[0])
    return put(data, first + 8, "<H", 0)


def local_compressed_size(data):
    first = local_offset(data, central_records(data)[0])
    return add(data, first + 18, "<I", 1)


def shared_local_header(data):
    """A second central record of the first entry: two records, one local header."""
    at, entries, size, offset = end_record(data)
    records = central_records(data)
    first = data[records[0] : records[1]]
    changed = data[:at] + first + data[at:]
    at += len(first)
    changed = put(changed, at + 8, "<HH", entries + 1, entries + 1)
    return put(changed, at + 12, "<I", size + len(first))


def overlapping_entries(data):
    """The first entry's data runs on over the second's local header, by both its records."""
    record = central_records(data)[0]
    changed = add(data, record + 20, "<I", 20)
    return add(changed, local_offset(data, record) + 18, "<I", 20)


def offset_in_directory(data):
    offset = end_record(data)[3]
    return put(data, central_records(data)[1] + 42, "<I", offset)


def offset_past_end(data):
    return put(data, central_records(data)[1] + 42, "<I", len(data) + 1000)
