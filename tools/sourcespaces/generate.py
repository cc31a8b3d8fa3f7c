#!/usr/bin/env python3
"""Writes engine/generated/SourceSpaces.cpp, the ten Spaces of the
source-position reverb.

Run from the repository root:  python3 tools/sourcespaces/generate.py
The output is committed; rerunning the script reproduces it byte for byte.

Every Space has fixed constants (direct and reflection delays, spreads,
diffuser lengths), four list levels and two colour frequencies, and four tap
lists: 1 (left) and 2 (right) with 16 entries, 3 (left) and 4 (right) with 12.
A list holds `taps` taps with non-zero gain in ascending order; its last tap
sits at the list's window length, and entries beyond the taps repeat that
delay with gain 0.

Where measured tap data exists (below) it is used exactly. The other lists
are drawn from a shoebox image-source model: the arrivals of the allowed
reflection orders between a source and a listener ear, merged where they fall
closer than a few samples, are placed in the list's window from its onset to
its window length (the last arrival lands on the window length), with
amplitudes following wall reflection^order / distance. Each list is then
scaled so that its energy (sum of squared gains) equals that of its reference
list, so that the Space's list levels alone set how loud it plays.
"""

import math
import os
import sys

SAMPLE_RATE = 44100.0
SPEED_OF_SOUND = 343.0
MIN_SPACING = 6  # samples; arrivals closer than this merge into one tap

# Space constants: base direct delay, base left and right reflection, direct
# spread, reflection shift, and the three diffuser lengths.
CONSTANTS = [
    (138, 180, 190, 0.2, 0.4, 72, 119, 233),
    (150, 530, 516, 0.0, 0.54, 133, 219, 352),
    (91, 1257, 1028, 0.08, 0.4, 158, 297, 437),
    (83, 1045, 1045, 0.08, 0.2, 309, 256, 464),
    (75, 2963, 2632, 0.6, 0.15, 353, 441, 515),
    (359, 622, 674, -0.8, 0.54, 229, 154, 287),
    (263, 566, 373, -0.7, 0.7, 120, 141, 199),
    (51, 143, 143, 0.0, 0.0, 93, 137, 342),
    (2307, 2690, 2690, -0.3, 0.3, 300, 233, 422),
    (131, 3208, 3208, 0.0, 0.0, 268, 321, 402),
]

NAMES = ["Booth", "Castle", "Church", "Cinema", "Concert Hall", "Dinner Club",
         "Lounge", "Warehouse", "Stadium", "Venice Hall"]

# Taps with non-zero gain and window lengths of lists 1..4.
TAP_COUNTS = [
    (16, 16, 12, 12), (16, 16, 12, 12), (16, 16, 12, 12), (11, 11, 7, 8),
    (13, 13, 12, 12), (16, 16, 12, 12), (10, 11, 7, 10), (16, 16, 12, 12),
    (16, 16, 9, 10), (16, 16, 12, 12),
]
WINDOWS = [
    (1360, 1295, 1199, 1311), (7400, 7320, 7822, 7969), (9835, 9223, 11538, 9232),
    (4920, 4480, 5192, 5500), (12250, 11477, 11400, 10873), (2883, 2828, 3233, 3140),
    (1675, 1690, 1398, 1507), (12764, 12564, 18852, 18752), (8451, 9419, 7739, 8193),
    (9022, 9201, 8192, 8636),
]

# List levels in dB (lists 1..4), low and high colour frequencies in Hz.
LEVELS = [
    (-1.5, -0.4, 0, 0), (1, 0, 1, 0), (-0.8, -0.8, 0, 0), (0.5, 1.8, 1, 0),
    (5.8, 4.6, 0, 0), (-1.3, -2.7, 2, 0), (1.3, -0.6, 1, 0), (-2.6, 0, 2, 0),
    (-0.6, -0.2, 1, 0), (1.4, 1.2, 0, 0),
]
COLOURS = [
    (200, 5000), (200, 7000), (200, 5000), (220, 2800), (200, 5000),
    (200, 5000), (200, 5000), (200, 5000), (200, 5000), (200, 5000),
]

# Measured tap data: (space, list) -> (delays, gains) of the taps with non-zero gain.
MEASURED = {
    (0, 1): ([92, 153, 211, 245, 340, 450, 515, 601, 696, 778, 832, 960, 1010, 1060, 1257, 1360],
             [-0.15, 0.25, 0.3, -0.15, 0.2, 0.28, 0.24, -0.13, 0.12, 0.19, -0.11, 0.19, 0.13, 0.09, -0.07, 0.06]),
    (0, 2): ([79, 159, 208, 290, 329, 462, 497, 577, 649, 810, 893, 947, 997, 1087, 1234, 1295],
             [-0.17, 0.23, 0.25, -0.19, 0.14, 0.24, 0.22, -0.18, 0.16, 0.18, -0.14, 0.16, 0.11, 0.08, -0.11, 0.08]),
    (0, 3): ([201, 426, 528, 547, 611, 772, 851, 899, 976, 1037, 1117, 1199],
             [-0.09, 0.13, 0.12, 0.09, 0.07, -0.04, 0.07, 0.05, 0.07, 0.06, 0.04, 0.04]),
    (0, 4): ([224, 397, 489, 562, 674, 716, 774, 818, 876, 933, 1098, 1311],
             [-0.09, 0.12, 0.12, 0.09, 0.08, -0.06, 0.07, 0.05, 0.06, 0.05, 0.04, 0.04]),
    (3, 1): ([1121, 1334, 1785, 2123, 2236, 2974, 3321, 3474, 4376, 4553, 4920],
             [0.18, 0.18, 0.24, 0.23, 0.19, 0.15, 0.12, 0.08, 0.06, 0.05, 0.05]),
}

# The model of each authored Space: room size in metres (x, y, z), source
# position, listener position (the ears sit 0.09 m to each side along x),
# wall reflection factor, share of taps with inverted polarity (diffusing or
# absorbing surfaces), the onset of lists 1..4 as a fraction of the window,
# and the seed of the polarity choices.
MODELS = {
    1: dict(room=(24.0, 14.0, 11.0), source=(12.0, 4.0, 1.8), listener=(11.0, 10.0, 1.6),
            wall=0.86, inverted=0.25, onset=(0.09, 0.08, 0.17, 0.16), seed=101),
    2: dict(room=(40.0, 18.0, 20.0), source=(20.0, 3.0, 2.0), listener=(19.0, 13.0, 1.5),
            wall=0.9, inverted=0.2, onset=(0.12, 0.11, 0.2, 0.18), seed=202),
    3: dict(room=(22.0, 15.0, 8.0), source=(11.0, 1.5, 2.5), listener=(10.5, 10.0, 1.2),
            wall=0.6, inverted=0.0, onset=(0.228, 0.23, 0.26, 0.25), seed=303),
    4: dict(room=(42.0, 26.0, 18.0), source=(21.0, 4.0, 1.8), listener=(20.0, 18.0, 3.0),
            wall=0.8, inverted=0.15, onset=(0.2, 0.19, 0.24, 0.23), seed=404),
    5: dict(room=(14.0, 10.0, 3.6), source=(7.0, 2.0, 1.5), listener=(6.0, 7.0, 1.2),
            wall=0.7, inverted=0.3, onset=(0.1, 0.09, 0.16, 0.17), seed=505),
    6: dict(room=(8.0, 6.5, 3.0), source=(4.0, 1.5, 1.3), listener=(3.5, 4.5, 1.1),
            wall=0.6, inverted=0.3, onset=(0.12, 0.1, 0.18, 0.16), seed=606),
    7: dict(room=(60.0, 30.0, 12.0), source=(10.0, 8.0, 2.0), listener=(35.0, 20.0, 1.7),
            wall=0.93, inverted=0.1, onset=(0.05, 0.05, 0.12, 0.12), seed=707),
    8: dict(room=(200.0, 140.0, 45.0), source=(100.0, 20.0, 2.0), listener=(60.0, 95.0, 15.0),
            wall=0.75, inverted=0.2, onset=(0.14, 0.15, 0.3, 0.28), seed=808),
    9: dict(room=(34.0, 20.0, 16.0), source=(17.0, 3.5, 2.0), listener=(16.5, 14.0, 1.8),
            wall=0.88, inverted=0.2, onset=(0.1, 0.1, 0.18, 0.17), seed=909),
}

# Reflection orders that each list draws from: lists 1 and 2 hold the early,
# discrete reflections, lists 3 and 4 (behind two diffusers) the later ones.
ORDERS = {1: (1, 2), 2: (1, 2), 3: (2, 4), 4: (2, 4)}


class Lcg:
    """The engine's own noise recurrence, so that the draws never depend on
    the Python version."""

    def __init__(self, seed):
        self.seed = seed & 0xFFFFFFFF

    def next(self):
        self.seed = (self.seed * 1103515245 + 12345) & 0xFFFFFFFF
        return (self.seed & 0x3FFFFFFF) / float(1 << 30)


def image_arrivals(room, source, listener, orders):
    """(distance, order) of every image source whose reflection order lies in
    orders, for a shoebox room with the origin in one corner."""
    lo, hi = orders
    reach = hi
    result = []
    for nx in range(-reach, reach + 1):
        for ny in range(-reach, reach + 1):
            for nz in range(-reach, reach + 1):
                for px in (0, 1):
                    for py in (0, 1):
                        for pz in (0, 1):
                            order = abs(2 * nx - px) + abs(2 * ny - py) + abs(2 * nz - pz)
                            if order < lo or order > hi:
                                continue
                            image = []
                            for n, p, size, s in ((nx, px, room[0], source[0]),
                                                  (ny, py, room[1], source[1]),
                                                  (nz, pz, room[2], source[2])):
                                image.append(2 * n * size + (-s if p else s))
                            d = math.dist(image, listener)
                            result.append((d, order))
    result.sort()
    return result


def authored_list(space, number, count, window, reference_energy):
    model = MODELS[space]
    ear = -0.09 if number in (1, 3) else 0.09
    listener = (model["listener"][0] + ear, model["listener"][1], model["listener"][2])
    direct = math.dist(model["source"], listener)
    arrivals = image_arrivals(model["room"], model["source"], listener, ORDERS[number])

    # Arrival times in samples after the direct sound; merge near coincidences
    # (a shoebox has many images at equal distance), adding their energies.
    taps = []
    for d, order in arrivals:
        t = (d - direct) / SPEED_OF_SOUND * SAMPLE_RATE
        a = model["wall"] ** order * direct / d
        if taps and t - taps[-1][0] < MIN_SPACING:
            taps[-1] = (taps[-1][0], math.hypot(taps[-1][1], a))
            continue
        taps.append((t, a))
        if len(taps) == count:
            break
    assert len(taps) == count, (space, number)

    # A shoebox's first few images can lie far ahead of the rest; placing the
    # taps half by arrival time and half by rank keeps their order and their
    # clustering without leaving most of the window empty.
    onset = model["onset"][number - 1] * window
    first, last = taps[0][0], taps[-1][0]
    delays = []
    for rank, (t, _) in enumerate(taps):
        place = 0.5 * (t - first) / (last - first) + 0.5 * rank / (count - 1)
        delays.append(int(round(onset + place * (window - onset))))
    delays[-1] = window
    places = [(d - delays[0]) / float(window - delays[0]) for d in delays]
    for i in range(1, count):
        delays[i] = max(delays[i], delays[i - 1] + 1)
    assert delays[-1] == window, (space, number)

    rng = Lcg(model["seed"] * 16 + number)
    gains = []
    for i, (_, a) in enumerate(taps):
        sign = -1.0 if rng.next() < model["inverted"] else 1.0
        # Softened (square root) so that one close image does not outweigh
        # the whole list. The window stands for a longer stretch of time than the first images
        # span, so the fall of the reflections over it is added: a quarter of
        # the level at the window's end, as in the measured Booth.
        gains.append(sign * math.sqrt(a) * math.exp(-1.4 * places[i]))

    scale = math.sqrt(reference_energy / sum(g * g for g in gains))
    gains = [g * scale for g in gains]
    # Four decimals, and never a zero where a tap must sound.
    gains = [round(g, 4) if abs(round(g, 4)) >= 0.0001 else math.copysign(0.0001, g) for g in gains]
    return delays, gains


def energy(gains):
    return sum(g * g for g in gains)


def build_lists():
    spaces = []
    for space in range(10):
        lists = {}
        for number in (1, 2, 3, 4):
            if (space, number) in MEASURED:
                lists[number] = MEASURED[(space, number)]
        for number in (1, 2, 3, 4):
            if number in lists:
                continue
            sibling = {1: 2, 2: 1, 3: 4, 4: 3}[number]
            if sibling in lists:
                reference = energy(lists[sibling][1])
            else:
                reference = energy(MEASURED[(0, number)][1])
            lists[number] = authored_list(space, number, TAP_COUNTS[space][number - 1],
                                          WINDOWS[space][number - 1], reference)
        for number in (1, 2, 3, 4):
            delays, gains = lists[number]
            assert len(delays) == TAP_COUNTS[space][number - 1], (space, number)
            assert delays[-1] == WINDOWS[space][number - 1], (space, number)
            assert all(a < b for a, b in zip(delays, delays[1:])), (space, number)
        spaces.append(lists)
    return spaces


def format_float(value):
    text = repr(float(value))
    if "e" in text or "E" in text:
        text = "%.6f" % value
    return text + "f"


def format_list(delays, gains, length):
    delays = list(delays) + [delays[-1]] * (length - len(delays))
    gains = list(gains) + [0.0] * (length - len(gains))
    entries = ["{ %d, %s }" % (d, format_float(g)) for d, g in zip(delays, gains)]
    lines = []
    for i in range(0, length, 4):
        lines.append("            " + ", ".join(entries[i:i + 4]))
    return "{\n" + ",\n".join(lines) + " }"


def generate():
    spaces = build_lists()
    out = []
    out.append("// Generated by tools/sourcespaces/generate.py; edit the generator, not this file.")
    out.append("")
    out.append('#include "engine/SourceSpaces.h"')
    out.append("")
    out.append("const SourceSpace sourceSpaces[numSourceSpaces] = {")
    for space in range(10):
        c = CONSTANTS[space]
        lists = spaces[space]
        out.append("    { // %d" % space)
        out.append('        "%s",' % NAMES[space])
        out.append("        %s, %s, %s, %s, %s," % tuple(format_float(x) for x in c[:5]))
        out.append("        { %d, %d, %d }," % c[5:])
        out.append("        { %s }," % ", ".join(format_float(x) for x in LEVELS[space]))
        out.append("        %s, %s," % tuple(format_float(x) for x in COLOURS[space]))
        out.append("        { %s }," % ", ".join(str(x) for x in TAP_COUNTS[space]))
        for number, length in ((1, 16), (2, 16), (3, 12), (4, 12)):
            delays, gains = lists[number]
            out.append("        " + format_list(delays, gains, length)
                       + ("," if number < 4 else ""))
        out.append("    }" + ("," if space < 9 else ""))
    out.append("};")
    out.append("")
    return "\n".join(out)


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    target = os.path.join(root, "engine", "generated", "SourceSpaces.cpp")
    text = generate()
    with open(target, "w", newline="\n") as f:
        f.write(text)
    print("wrote", target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
