#!/usr/bin/env python3
"""Synthesises data/Quelbin.wav, the sample alarm: three bell strikes, falling, then a last
one held, as 16-bit PCM mono. Each strike is a few inharmonic partials with an exponential
decay, the way a small bell sounds."""

import math
import os
import struct
import sys
import wave

RATE = 22050
LENGTH = 2.8  # seconds
# (start in seconds, fundamental in Hz, loudness)
STRIKES = [(0.00, 1318.5, 0.9), (0.35, 1046.5, 0.9), (0.70, 784.0, 0.9), (1.20, 1046.5, 1.0)]
# Bell partials: ratio to the fundamental, share of loudness, decay time in seconds.
PARTIALS = [(1.0, 0.60, 0.9), (2.76, 0.25, 0.35), (5.40, 0.10, 0.15), (0.5, 0.05, 1.4)]
ATTACK = 0.004  # seconds, so that a strike starts without a click


def sample_at(t):
    value = 0.0
    for start, fundamental, loudness in STRIKES:
        age = t - start
        if age < 0:
            continue
        rise = min(1.0, age / ATTACK)
        for ratio, share, decay in PARTIALS:
            value += (loudness * share * rise * math.exp(-age / decay)
                      * math.sin(2 * math.pi * fundamental * ratio * age))
    # The strikes overlap; keep the sum clear of clipping.
    return value * 0.45


def frames():
    count = int(RATE * LENGTH)
    fade = int(RATE * 0.05)
    data = bytearray()
    for i in range(count):
        value = sample_at(i / RATE)
        if i > count - fade:
            value *= (count - i) / fade
        data += struct.pack("<h", max(-32767, min(32767, round(value * 32767))))
    return bytes(data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "data", "Quelbin.wav")
    with wave.open(out, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(frames())


if __name__ == "__main__":
    main()
