#!/usr/bin/env python3
"""Writes the seed corpus of the option negotiation fuzz target into option_seeds/ beside this script.

Each seed is the target's 32-byte head of server limits followed by a request datagram
(the layout is described at the top of options_fuzz.cpp).
"""

import pathlib
import struct

ALLOW_BLKSIZE, ALLOW_TIMEOUT, ALLOW_TSIZE, GROWTH_FAILS, SIZE_UNKNOWN = 1, 2, 4, 8, 16
ALLOW_ALL = ALLOW_BLKSIZE | ALLOW_TIMEOUT | ALLOW_TSIZE


def head(min_blk=8, max_blk=65464, timeout=3_000_000, min_timeout=1_000_000, max_timeout=255_000_000,
         payload=512, flags=ALLOW_ALL, size=100_000):
    return struct.pack("<5IHBBQ", min_blk, max_blk, timeout, min_timeout, max_timeout, payload, flags, 0, size)


def request(opcode, options, name=b"boot/pxelinux.0", mode=b"octet"):
    texts = [name, mode]
    for option, value in options:
        texts += [option, value]
    return struct.pack(">H", opcode) + b"".join(t + b"\0" for t in texts)


RRQ, WRQ = 1, 2

SEEDS = {
    "rrq_blksize": head() + request(RRQ, [(b"blksize", b"1468")]),
    "rrq_timeout": head() + request(RRQ, [(b"timeout", b"5")]),
    "rrq_tsize": head(size=123456) + request(RRQ, [(b"tsize", b"0")]),
    "rrq_all_large_buffer": head(payload=65464, size=64 << 20)
    + request(RRQ, [(b"blksize", b"65464"), (b"timeout", b"255"), (b"tsize", b"0")]),
    "wrq_tsize": head() + request(WRQ, [(b"tsize", b"3221225472")], name=b"cfg/r1.cfg"),
    "wrq_all_netascii": head(flags=ALLOW_BLKSIZE)
    + request(WRQ, [(b"blksize", b"1428"), (b"tsize", b"77"), (b"timeout", b"1")], mode=b"netascii"),
    "mixed_case": head()
    + request(RRQ, [(b"BlkSize", b"1024"), (b"TIMEOUT", b"3"), (b"TSize", b"0")], mode=b"OcTeT"),
    "duplicates": head()
    + request(RRQ, [(b"blksize", b"1024"), (b"blksize", b"8192"), (b"timeout", b"2"), (b"timeout", b"9"),
                    (b"tsize", b"0"), (b"tsize", b"5")]),
    "empty_values": head() + request(WRQ, [(b"blksize", b""), (b"timeout", b""), (b"tsize", b"")]),
    "huge_values": head()
    + request(WRQ, [(b"blksize", b"99999999999999999999999"), (b"timeout", b"4294967296"),
                    (b"tsize", b"18446744073709551616")]),
    "negative_values": head() + request(WRQ, [(b"blksize", b"-1"), (b"timeout", b"-3"), (b"tsize", b"-5")]),
    "signs_and_blanks": head() + request(RRQ, [(b"blksize", b" +1024"), (b"timeout", b"\t7x")]),
    "many_options": head(payload=4096)
    + request(RRQ, [(b"x%d" % i, b"v") for i in range(150)] + [(b"blksize", b"2048"), (b"tsize", b"0")]),
    "unknown_size_netascii": head(flags=ALLOW_ALL | SIZE_UNKNOWN)
    + request(RRQ, [(b"tsize", b"0"), (b"blksize", b"512")], mode=b"netascii"),
    "nothing_allowed": head(flags=0) + request(RRQ, [(b"blksize", b"1024"), (b"timeout", b"4"), (b"tsize", b"0")]),
    "min_above_max": head(min_blk=4096, max_blk=1024, min_timeout=9_000_000, max_timeout=2_000_000)
    + request(RRQ, [(b"blksize", b"2048"), (b"timeout", b"5")]),
    "blksize_edges": head(min_blk=1) + request(RRQ, [(b"blksize", b"7"), (b"blksize", b"8")]),
    "blksize_above_largest": head(max_blk=0xFFFFFFFF) + request(RRQ, [(b"blksize", b"65465")]),
    "small_maximum": head(max_blk=100) + request(RRQ, [(b"blksize", b"1468")]),
    "prefixed_name": head() + request(RRQ, [(b"blksizefoo", b"1024"), (b"x", b"timeout"), (b"6", b"")]),
    "timeout_bounds": head(min_timeout=2_000_000, max_timeout=10_000_000, timeout=0)
    + request(RRQ, [(b"timeout", b"1"), (b"timeout", b"11")]),
    "sub_second_limits": head(min_timeout=500, max_timeout=1500, timeout=0) + request(RRQ, [(b"timeout", b"1")]),
    "growth_fails_below_minimum": head(min_blk=1032, flags=ALLOW_ALL | GROWTH_FAILS)
    + request(RRQ, [(b"blksize", b"4096")]),
    "growth_fails": head(payload=1468, flags=ALLOW_ALL | GROWTH_FAILS) + request(RRQ, [(b"blksize", b"8192")]),
    "timeout_ceiling": head(max_timeout=0xFFFFFFFF) + request(RRQ, [(b"timeout", b"5000")]),
    "timeout_below_ceiling": head(max_timeout=0xFFFFFFFF) + request(WRQ, [(b"timeout", b"4293")]),
    "unterminated": head() + request(RRQ, [(b"blksize", b"1024")])[:-1],
    "fills_buffer": head(payload=512)
    + request(RRQ, [(b"pad", b"p" * 464), (b"timeout", b"5"), (b"blksize", b"999999")])[:516],
}


def main():
    folder = pathlib.Path(__file__).resolve().parent / "option_seeds"
    folder.mkdir(exist_ok=True)
    for name, data in SEEDS.items():
        (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
