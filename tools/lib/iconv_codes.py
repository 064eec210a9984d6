"""What the generators of tools/ share: the C library's iconv(3), through ctypes, and CP932's lead
and trail bytes.

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
    from iconv_codes import DONE, INVALID, INCOMPLETE, opener, ...

opener(program, to, from) converts one short code at a time with one descriptor, as the tables
are made; libc and FAILED are there for a conversion of its own.
"""

import ctypes
import ctypes.util
import errno
import sys

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
libc.iconv_close.argtypes = [ctypes.c_void_p]
FAILED = ctypes.c_size_t(-1).value
DONE, INVALID, INCOMPLETE = "done", "invalid", "incomplete"


def open_descriptor(program, to_charset, from_charset):
    """iconv's descriptor from from_charset to to_charset; the program stops where there is none."""
    cd = libc.iconv_open(to_charset, from_charset)
    if cd is None or cd == ctypes.c_void_p(-1).value:
        sys.exit(f"{program}: iconv has no {from_charset.decode()} to {to_charset.decode()}")
    return cd


def opener(program, to_charset, from_charset):
    """A conversion of codes of up to 8 bytes: convert(data) answers how it stops (DONE, INVALID
    or INCOMPLETE), the bytes it read, and what it wrote. The state is reset after each."""
    cd = open_descriptor(program, to_charset, from_charset)
    in_buffer = ctypes.create_string_buffer(8)
    out_buffer = ctypes.create_string_buffer(16)

    def convert(data):
        ctypes.memmove(in_buffer, data, len(data))
        source = ctypes.c_char_p(ctypes.addressof(in_buffer))
        source_left = ctypes.c_size_t(len(data))
        target = ctypes.c_char_p(ctypes.addressof(out_buffer))
        target_left = ctypes.c_size_t(16)
        result = libc.iconv(cd, ctypes.byref(source), ctypes.byref(source_left),
                            ctypes.byref(target), ctypes.byref(target_left))
        error = ctypes.get_errno()
        libc.iconv(cd, None, None, None, None)
        stop = DONE
        if result == FAILED:
            stop = {errno.EILSEQ: INVALID, errno.EINVAL: INCOMPLETE}.get(error)
            if stop is None:
                sys.exit(f"{program}: {data!r} fails with errno {error}")
        return stop, len(data) - source_left.value, out_buffer.raw[:16 - target_left.value]

    return convert


def is_lead(b):
    return 0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC


def is_trail(b):
    return 0x40 <= b <= 0x7E or 0x80 <= b <= 0xFC


LEADS = [b for b in range(256) if is_lead(b)]
TRAILS = [b for b in range(256) if is_trail(b)]
