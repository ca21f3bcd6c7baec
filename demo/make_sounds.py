#!/usr/bin/env python3
"""Makes the demo's sounds (assets/audios/demo.unity3d): the music loop, a footstep, a
button click and a hit. Synthesised, so the files are small and anyone can make them again:
    python3 demo/make_sounds.py        (needs oggenc from Debian's vorbis-tools)
"""
import math
import pathlib
import random
import struct
import subprocess
import tempfile
import wave

OUT = pathlib.Path(__file__).resolve().parent / "assets" / "audios" / "demo.unity3d"


def write_wav(path, rate, samples, bits=16):
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(bits // 8)
        w.setframerate(rate)
        if bits == 8:
            w.writeframes(bytes(max(0, min(255, int(128 + s * 127))) for s in samples))
        else:
            w.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s)) * 32767)) for s in samples))


def music(rate=22050):
    # Four bars of a slow arpeggio (A minor, F, C, G), each note with a soft attack and decay.
    chords = [(220.0, 261.6, 329.6), (174.6, 220.0, 261.6), (130.8, 164.8, 196.0), (196.0, 246.9, 293.7)]
    note = 0.25
    out = []
    for chord in chords:
        for step in range(6):
            hz = chord[step % 3] * (2 if step >= 3 else 1)
            for i in range(int(note * rate)):
                t = i / rate
                env = min(1.0, t / 0.01) * math.exp(-4.0 * t)
                out.append(0.35 * env * math.sin(2 * math.pi * hz * t))
    return out


def step(rate=11025):
    rng = random.Random(7)
    out, low = [], 0.0
    for i in range(int(0.12 * rate)):
        t = i / rate
        low += 0.25 * (rng.uniform(-1, 1) - low)  # a dull thud: low-passed noise
        out.append(0.9 * low * math.exp(-30 * t))
    return out


def click(rate=11025):
    return [0.6 * math.sin(2 * math.pi * 1800 * i / rate) * math.exp(-60 * i / rate)
            for i in range(int(0.05 * rate))]


def hit(rate=11025):
    rng = random.Random(11)
    return [0.8 * rng.uniform(-1, 1) * math.exp(-25 * i / rate) for i in range(int(0.2 * rate))]


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        raw = pathlib.Path(tmp) / "bg.wav"
        write_wav(raw, 22050, music())
        subprocess.run(["oggenc", "-Q", "-q", "0", "-o", str(OUT / "bg_demo.ogg"), str(raw)],
                       check=True)
    write_wav(OUT / "step.wav", 11025, step(), bits=8)
    write_wav(OUT / "click.wav", 11025, click(), bits=8)
    write_wav(OUT / "hit.wav", 11025, hit(), bits=8)


if __name__ == "__main__":
    main()
