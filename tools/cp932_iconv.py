"""What the C library's iconv(3) answers, one short sequence at a time, and the byte classes of
CP932: the ground that tools/make-cp932-table and tools/make-eucjp-table build their tables on."""

import ctypes
import ctypes.util
import errno
import sys

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
FAILED = ctypes.c_size_t(-1).value
DONE, INVALID, INCOMPLETE = "done", "invalid", "incomplete"


def opener(script, to_charset, from_charset):
    """The conversion from one set to the other, as a function of a few bytes; the script named
    stops, writing nothing, where iconv has no such conversion or answers with another error."""
    cd = libc.iconv_open(to_charset, from_charset)
    if cd is None or cd == ctypes.c_void_p(-1).value:
        sys.exit(f"{script}: iconv has no {from_charset.decode()} to {to_charset.decode()}")
    in_buffer = ctypes.create_string_buffer(8)
    out_buffer = ctypes.create_string_buffer(16)

    def convert(data):
        """How the conversion of data stops, the bytes it read, and what it wrote."""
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
                sys.exit(f"{script}: {data!r} fails with errno {error}")
        return stop, len(data) - source_left.value, out_buffer.raw[:16 - target_left.value]

    return convert


def is_lead(b):
    return 0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC


def is_trail(b):
    return 0x40 <= b <= 0x7E or 0x80 <= b <= 0xFC


LEADS = [b for b in range(256) if is_lead(b)]
TRAILS = [b for b in range(256) if is_trail(b)]
