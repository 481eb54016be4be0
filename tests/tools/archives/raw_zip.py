"""Archives written byte by byte, as a Java archiver writes them: every entry deflated, its
local header without CRC or sizes (flag bit 3) and a data descriptor behind its data."""

import struct
import zlib
from dataclasses import dataclass

FLAG_DESCRIPTOR = 0x0008
FLAG_UTF8 = 0x0800
DEFLATED = 8


@dataclass
class Entry:
    name: str
    data: bytes
    extra: bytes = b""  # in the local header and the central record


def dos_time(date_time):
    year, month, day, hour, minute, second = date_time
    return (hour << 11) | (minute << 5) | (second // 2), ((year - 1980) << 9) | (month << 5) | day


def deflate(data):
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return packer.compress(data) + packer.flush()


def build(entries, date_time, signed_descriptors):
    """The archive of entries, all dated date_time; a descriptor begins with its signature
    when signed_descriptors."""
    time_field, date_field = dos_time(date_time)
    flags = FLAG_DESCRIPTOR | FLAG_UTF8
    body = bytearray()
    directory = bytearray()
    for entry in entries:
        name = entry.name.encode()
        packed = deflate(entry.data)
        crc = zlib.crc32(entry.data)
        offset = len(body)
        body += struct.pack(
            "<4sHHHHHIIIHH", b"PK\x03\x04", 20, flags, DEFLATED, time_field, date_field,
            0, 0, 0, len(name), len(entry.extra),
        )
        body += name + entry.extra + packed
        if signed_descriptors:
            body += b"PK\x07\x08"
        body += struct.pack("<III", crc, len(packed), len(entry.data))
        directory += struct.pack(
            "<4sHHHHHHIIIHHHHHII", b"PK\x01\x02", 20, 20, flags, DEFLATED, time_field,
            date_field, crc, len(packed), len(entry.data), len(name), len(entry.extra), 0, 0,
            0, 0, offset,
        )
        directory += name + entry.extra
    end = struct.pack(
        "<4sHHHHIIH", b"PK\x05\x06", 0, 0, len(entries), len(entries), len(directory),
        len(body), 0,
    )
    return bytes(body + directory + end)
