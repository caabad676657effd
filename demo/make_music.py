#!/usr/bin/env python3
"""Writes the demo show's music, show/music/tune.wav: a 4-second loop synthesised here (a
plucked arpeggio over a soft bass, two bars at 120 beats a minute), 8 kHz mono 8-bit so that
it stays small. Every note dies away within its own length, so the loop joins without a
click. The file is committed; this runs only when someone wants to change it."""

import math
import os
import struct

RATE = 8000
SECONDS = 4.0
BEAT = 0.5  # seconds


def note(name):
    """Frequency of a note such as 'A4' or 'C#5'."""
    letters = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    semis = letters[name[0]]
    rest = name[1:]
    if rest.startswith("#"):
        semis += 1
        rest = rest[1:]
    octave = int(rest)
    return 440.0 * 2 ** ((semis + 12 * (octave - 4)) / 12.0)


# (start in beats, length in beats, note, level)
MELODY = []
for bar, chord in enumerate([["C5", "E5", "G5", "E5"], ["A4", "C5", "E5", "G5"]]):
    for i, n in enumerate(chord * 2):
        MELODY.append((bar * 4 + i * 0.5, 0.5, n, 0.30))
BASS = [(0, 2, "C3", 0.35), (2, 2, "G2", 0.30), (4, 2, "A2", 0.35), (6, 2, "E3", 0.30)]


def voice(samples, events, bright):
    for start, length, name, level in events:
        f = note(name)
        first = int(start * BEAT * RATE)
        count = int(length * BEAT * RATE)
        for k in range(count):
            t = k / RATE
            # A quick attack, an exponential fall, and a short fade to silence at the end.
            env = min(1.0, k / 40.0) * math.exp(-t * (6.0 if bright else 2.5))
            env *= min(1.0, (count - k) / 80.0)
            phase = 2 * math.pi * f * t
            v = math.sin(phase) + (0.35 * math.sin(2 * phase) + 0.15 * math.sin(3 * phase) if bright else 0.0)
            samples[first + k] += level * env * v


def main():
    total = int(SECONDS * RATE)
    samples = [0.0] * total
    voice(samples, MELODY, True)
    voice(samples, BASS, False)
    data = bytes(max(0, min(255, int(round(128 + 110 * s)))) for s in samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE, 1, 8)
    header += b"data" + struct.pack("<I", len(data))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "show", "music", "tune.wav")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "wb") as f:
        f.write(header + data)


if __name__ == "__main__":
    main()
