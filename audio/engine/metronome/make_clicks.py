#!/usr/bin/env python3
"""Writes the two built-in metronome clicks beside this script.

accent.wav (resource METRONOME2, first beat of a bar) and click.wav (METRONOME1, other beats):
RIFF WAVE, 16-bit PCM, mono, 48000 Hz, 5300 samples each. Each is a short sine burst with a
2 ms linear attack and an exponential decay, peaking at about half scale. The output is
deterministic, so running the script again reproduces the committed files byte for byte.
"""
import math
import os
import struct

RATE = 48000
SAMPLES = 5300


def burst(frequency, decay_seconds):
    attack = int(0.002 * RATE)
    values = []
    for i in range(SAMPLES):
        t = i / RATE
        envelope = min(1.0, i / attack) * math.exp(-t / decay_seconds)
        # The last 64 samples fade to exact silence so the click never ends on a step.
        envelope *= min(1.0, (SAMPLES - 1 - i) / 64)
        values.append(int(round(0.5 * 32767 * envelope * math.sin(2 * math.pi * frequency * t))))
    return values


def write_wav(path, values):
    data = struct.pack("<%dh" % len(values), *values)
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 1, 1,
                         RATE, RATE * 2, 2, 16, b"data", len(data))
    with open(path, "wb") as f:
        f.write(header + data)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    write_wav(os.path.join(here, "accent.wav"), burst(1760.0, 0.025))
    write_wav(os.path.join(here, "click.wav"), burst(1320.0, 0.020))
