#!/usr/bin/env python3
"""Gives every type information of a type library file that has none the version 1.0.

The IDL compiler takes no version for a dispinterface and writes 0.0 for the three events
interfaces; the library and all its type information carry 1.0. The file is changed in place.
"""
import struct
import sys

HEADER_SIZE = 0x54      # the fixed part of the type library header
HELP_DLL_FLAG = 0x100   # the header then holds one more field
TYPEINFO_SIZE = 0x64    # one entry of the type information table
VERSION_AT = 0x38       # its version: major in the low word, minor in the high word


def main(path):
    data = bytearray(open(path, "rb").read())
    if data[:4] != b"MSFT":
        sys.exit(f"{path}: not a type library")
    varflags, = struct.unpack_from("<i", data, 0x14)
    count, = struct.unpack_from("<i", data, 0x20)
    directory = HEADER_SIZE + (4 if varflags & HELP_DLL_FLAG else 0) + 4 * count
    table, length = struct.unpack_from("<ii", data, directory)
    if count < 0 or length != count * TYPEINFO_SIZE or table + length > len(data):
        sys.exit(f"{path}: unexpected type information table")
    for i in range(count):
        at = table + i * TYPEINFO_SIZE + VERSION_AT
        version, = struct.unpack_from("<i", data, at)
        if version == 0:
            struct.pack_into("<i", data, at, 1)
    open(path, "wb").write(data)


if __name__ == "__main__":
    main(sys.argv[1])
