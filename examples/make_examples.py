#!/usr/bin/env python3
"""Writes the bundled example files. Run from anywhere; the files land beside
this script. The tune is the opening of the Minuet in G (anonymous, from the
Notebook for Anna Magdalena Bach, public domain), set by us for two tracks."""

import pathlib
import struct

TICKS = 120  # per quarter note, the suite's own resolution
HERE = pathlib.Path(__file__).resolve().parent


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def track(events):
    """events: (absolute tick, bytes) pairs; returns an MTrk chunk."""
    data = bytearray()
    now = 0
    for tick, msg in sorted(events, key=lambda e: e[0]):
        data += vlq(tick - now) + msg
        now = tick
    data += vlq(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + bytes(data)


def notes(channel, program, melody, velocity):
    """melody: (key or None for a rest, length in quarter notes) pairs."""
    events = [(0, bytes([0xC0 | channel, program]))]
    now = 0
    for key, quarters in melody:
        length = int(quarters * TICKS)
        if key is not None:
            events.append((now, bytes([0x90 | channel, key, velocity])))
            events.append((now + length - 6, bytes([0x80 | channel, key, 64])))
        now += length
    return events


# Note numbers: D5=74, G4=67, A4=69, B4=71, C5=72, E5=76, F#5=78, G5=79 ...
RIGHT = [
    (74, 1), (67, 0.5), (69, 0.5), (71, 0.5), (72, 0.5),
    (74, 1), (67, 1), (67, 1),
    (76, 1), (72, 0.5), (74, 0.5), (76, 0.5), (78, 0.5),
    (79, 1), (67, 1), (67, 1),
    (72, 1), (74, 0.5), (72, 0.5), (71, 0.5), (69, 0.5),
    (71, 1), (72, 0.5), (71, 0.5), (69, 0.5), (67, 0.5),
    (66, 1), (67, 0.5), (69, 0.5), (71, 0.5), (67, 0.5),
    (69, 3),
]
LEFT = [
    (55, 2), (57, 1),
    (59, 3),
    (60, 3),
    (59, 3),
    (57, 3),
    (55, 3),
    (62, 1), (59, 1), (55, 1),
    (62, 1), (50, 1), (62, 1),
]


def minuet():
    conductor = [
        (0, b"\xff\x03" + vlq(len(b"Minuet in G")) + b"Minuet in G"),
        (0, b"\xff\x58\x04\x03\x02\x18\x08"),  # 3/4
        (0, b"\xff\x51\x03" + struct.pack(">I", 500000)[1:]),  # 120 beats per minute
    ]
    chunks = [
        track(conductor),
        track(notes(0, 0, RIGHT, 88)),
        track(notes(1, 0, LEFT, 72)),
    ]
    head = b"MThd" + struct.pack(">IHHH", 6, 1, len(chunks), TICKS)
    return head + b"".join(chunks)


if __name__ == "__main__":
    (HERE / "minuet.mid").write_bytes(minuet())
