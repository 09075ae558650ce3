#!/usr/bin/python3
"""A second measure of the three-flashes rule, written apart from
dadado-flashcheck: it reads a video file (a recording of the show) through
ffmpeg and counts, per pixel of the decoded frames, swings of relative
luminance of 0.1 or more between a peak and a trough (the darker side below
0.8) and changes to or from saturated red of more than 0.2 in u'v'. A second
breaks the rule when the pixels with seven such changes or more in the
window of one second up to a frame cover a quarter of the frame.

    video_flashes.py FILE.mkv [FPS]

FPS is the video's frame rate (default 70.086, a native recording).
"""
import math
import subprocess
import sys

import numpy as np


def frames(path):
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=width,height", "-of", "csv=p=0", path],
                           check=True, capture_output=True, text=True).stdout.split(",")
    width, height = int(probe[0]), int(probe[1])
    size = width * height * 3
    pipe = subprocess.Popen(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                            stdout=subprocess.PIPE)
    while True:
        data = pipe.stdout.read(size)
        if len(data) < size:
            break
        yield np.frombuffer(data, np.uint8).reshape(height * width, 3)
    pipe.wait()


def main():
    path = sys.argv[1]
    fps = float(sys.argv[2]) if len(sys.argv) > 2 else 125875 / 1796
    window = math.ceil(fps)  # frames that start inside one second
    levels = np.arange(256) / 255.0
    linear = np.where(levels <= 0.04045, levels / 12.92, ((levels + 0.055) / 1.055) ** 2.4)
    peak = None
    bad_seconds = set()
    red_seconds = set()
    for n, rgb in enumerate(frames(path)):
        lin = linear[rgb]
        r, g, b = lin[:, 0], lin[:, 1], lin[:, 2]
        lum = 0.2126 * r + 0.7152 * g + 0.0722 * b
        x = 0.4124 * r + 0.3576 * g + 0.1805 * b
        z = 0.0193 * r + 0.1192 * g + 0.9505 * b
        d = x + 15 * lum + 3 * z
        safe = np.where(d > 0, d, 1)
        u = np.where(d > 0, 4 * x / safe, 0.1978)
        v = np.where(d > 0, 9 * lum / safe, 0.4683)
        total = r + g + b
        red = (total > 0) & (r >= 0.8 * total)
        if peak is None:
            pixels = lum.size
            peak = lum.copy()           # the extreme the next swing is measured from
            trough = lum.copy()
            going = np.zeros(pixels, np.int8)  # +1 after a rise, -1 after a fall, 0 before any
            ref_red = red.copy()
            ref_u, ref_v = u.copy(), v.copy()
            swings = np.full((7, pixels), -10**9, np.int64)  # the last seven transitions' frames
            reds = np.full((7, pixels), -10**9, np.int64)
            continue
        rise = (going <= 0) & (lum - trough >= 0.1) & (trough < 0.8)
        fall = (going >= 0) & (peak - lum >= 0.1) & (lum < 0.8)
        both = rise & fall  # before the first swing both can hold; the larger wins
        rise &= ~both | (lum - trough >= peak - lum)
        fall &= ~rise
        going = np.where(rise, 1, np.where(fall, -1, going)).astype(np.int8)
        peak = np.where(rise | fall, lum, np.where(going >= 0, np.maximum(peak, lum), peak))
        trough = np.where(rise | fall, lum, np.where(going <= 0, np.minimum(trough, lum), trough))
        # After a rise only the peak matters, after a fall only the trough.
        peak = np.where(going < 0, trough, peak)
        trough = np.where(going > 0, peak, trough)
        moved = rise | fall
        swings[:, moved] = np.roll(swings[:, moved], 1, axis=0)
        swings[0, moved] = n
        flip = (red != ref_red) & ((u - ref_u) ** 2 + (v - ref_v) ** 2 > 0.04)
        same = red == ref_red
        keep = flip | same
        ref_red = np.where(keep, red, ref_red)
        ref_u = np.where(keep, u, ref_u)
        ref_v = np.where(keep, v, ref_v)
        reds[:, flip] = np.roll(reds[:, flip], 1, axis=0)
        reds[0, flip] = n
        oldest = n - window + 1
        general = np.count_nonzero(swings[6] >= oldest)
        redcount = np.count_nonzero(reds[6] >= oldest)
        if general * 4 >= pixels or redcount * 4 >= pixels:
            for f in range(max(0, oldest), n + 1):
                bad_seconds.add(int(f / fps))
                if redcount * 4 >= pixels:
                    red_seconds.add(int(f / fps))
    print(f"{n + 1} frames")
    runs = []
    for s in sorted(bad_seconds):
        if runs and runs[-1][1] == s:
            runs[-1][1] = s + 1
        else:
            runs.append([s, s + 1])
    for a, b in runs:
        print(f"breaks the rule: {a // 60}:{a % 60:02d}-{b // 60}:{b % 60:02d} ({b - a} s)")
    print(f"red seconds: {len(red_seconds)}")
    print(f"seconds that break the rule: {len(bad_seconds)}")


if __name__ == "__main__":
    main()
