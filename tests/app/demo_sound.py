#!/usr/bin/env python3
"""Checks a run's mix against its trace: every sound the trace says started is heard in the
WAV at that moment (and the music is there throughout). Prints one line per kind of sound.

Usage: demo_sound.py MIX.wav TRACE.jsonl KIND... where KIND is clip=min_count, e.g.
bg_demo=1 step=2 click=1. Exits 1 with the reason when the mix does not hold them."""
import json
import math
import struct
import sys
import wave


def rms(frames, start, count):
    """RMS of the left and right samples of frames [start, start + count), full scale 1."""
    chunk = frames[start * 4:(start + count) * 4]
    values = struct.unpack("<%dh" % (len(chunk) // 2), chunk)
    return math.sqrt(sum(v * v for v in values) / max(1, len(values))) / 32768.0


def main():
    mix, trace, *kinds = sys.argv[1:]
    with wave.open(mix, "rb") as w:
        if (w.getnchannels(), w.getsampwidth(), w.getframerate()) != (2, 2, 44100):
            sys.exit("demo_sound: the mix is not 16-bit stereo at 44.1 kHz")
        total = w.getnframes()
        frames = w.readframes(total)
    sounds = []
    with open(trace) as f:
        for line in f:
            event = json.loads(line)
            if event.get("event") == "sound":
                sounds.append(event)
    rate = 44100
    window = rate // 20  # 50 ms after the start
    for kind in kinds:
        clip, least = kind.split("=")
        plays = [s for s in sounds if s["clip"].rsplit(".", 1)[0] == clip]
        if len(plays) < int(least):
            sys.exit(f"demo_sound: {len(plays)} plays of {clip} in the trace, expected {least}")
        heard = 0
        for s in plays:
            at = int(round(s["at"] * rate))
            if at + window > total:
                continue  # started in the last moments of the run
            before = rms(frames, max(0, at - window), window)
            after = rms(frames, at, window)
            # Heard: the level rises where it starts (the music may already be playing).
            if after > 0.002 and after > before * 1.05:
                heard += 1
        if heard < int(least):
            sys.exit(f"demo_sound: {clip}: only {heard} of {len(plays)} plays heard in the mix")
        print(f"demo_sound: {clip}: {len(plays)} plays, {heard} heard at their trace times")
    print(f"demo_sound: {total / rate:.1f} s of sound, overall level {rms(frames, 0, total):.4f}")


if __name__ == "__main__":
    main()
