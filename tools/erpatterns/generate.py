#!/usr/bin/env python3
"""Writes engine/generated/EarlyReflectionTable.cpp: the 35 early-reflection
patterns of the spaces reverb.

Each pattern is a list of taps per output side: a delay in samples at 44.1 kHz
(plus the 4410-sample offset the engine subtracts again), a signed gain and a
kind. Most patterns come from an image-source model of a rectangular space
(shoebox) whose size, surfaces and source/listener placement follow the
pattern's name; "Random" is a seeded diffuse-field arrival process. A few
patterns keep fixed taps exactly (HELD below).

Every authored side is scaled so that, through its colour filter and at its row
level, it carries the same energy as the two fixed slap patterns: the row
level then sets how the pattern sounds next to its neighbours, not the model's
raw distances.

Run from the repository root:  python3 tools/erpatterns/generate.py
The output is deterministic; commit it together with any change here.
"""

import math
import os
import random
import sys

RATE = 44100.0
OFFSET = 4410
SPEED_OF_SOUND = 343.0
LONGEST_SPAN = 8820            # samples after the offset (0.2 s) at size 1

# Row data: name, left count, left dB, right count, right dB, scale at size 0,
# scale at size 2, colour frequency in Hz.
ROWS = [
    ("Venue", 26, 15, 30, 13, 0.66666, 1.33333, 6000),
    ("Wood Distant", 36, 48, 35, 48, 0.66, 1.466, 300),
    ("Wood Close", 31, 48, 30, 48, 0.66, 1.466, 300),
    ("Square", 17, 22, 14, 22, 0.66666, 1.5, 1000),
    ("Alley Distant", 19, 25, 15, 25, 0.66666, 1.5, 1000),
    ("Alley Close", 25, 26, 25, 26, 0.66666, 1.5, 1000),
    ("Street Distant", 16, 22, 14, 22, 0.66666, 1.5, 1000),
    ("Street Close", 16, 22, 17, 22, 0.66666, 1.5, 1000),
    ("Airport Distant", 37, 16, 37, 16, 0.66666, 1.5, 1000),
    ("Airport Close", 20, 24, 21, 24, 0.66666, 1.7, 1000),
    ("Swim Pool Distant", 46, 8, 47, 18, 0.66666, 1.5, 7000),
    ("Swim Pool Close", 31, 11, 35, 19, 0.66666, 1.7, 7000),
    ("Parking Distant", 37, 8, 37, 8, 0.66666, 1.7, 7000),
    ("Parking Close", 31, 11, 31, 11, 0.66666, 1.7, 7000),
    ("Conference Distant", 47, 11, 44, 7, 0.6, 2, 6000),
    ("Conference Close", 51, 13, 40, 18, 0.6, 2, 6000),
    ("Std Room", 28, 12, 33, 15, 0.6, 2, 3000),
    ("Bathroom Distant", 47, 3, 46, 3, 0.66666, 1.5, 7000),
    ("Bathroom Close", 37, 6, 40, 6, 0.66666, 1.5, 7000),
    ("Phone Booth", 13, 14, 14, 14, 0.66666, 1.5, 1000),
    ("Car Distant", 6, 22, 9, 16, 0.66666, 1.5, 2500),
    ("Car Close", 40, 7, 32, 7, 0.66666, 1.5, 2500),
    ("Slap Distant", 2, 14, 2, 18, 0.5, 1.5, 7000),
    ("Slap Close", 1, 17, 1, 17, 0.5, 1.5, 7000),
    ("Random", 16, 12, 16, 12, 0.66666, 1.5, 9000),
    ("Yard", 15, 13, 14, 13, 0.66666, 1.5, 9000),
    ("Spread", 19, 14, 20, 14, 0.66666, 1.5, 7000),
    ("Hard", 16, 11, 16, 11, 0.66666, 1.5, 9000),
    ("Near", 14, 16, 14, 16, 0.66666, 1.5, 9000),
    ("Smooth Hall", 28, 12, 30, 15, 0.7, 1.5, 5000),
    ("Studio", 31, 11, 28, 17, 0.5, 1.5, 5000),
    ("Garage", 24, 16, 31, 12, 0.66666, 1.3333, 7000),
    ("Church", 30, 14, 32, 14, 0.66666, 1.6666, 7000),
    ("Theater", 28, 13, 27, 12, 0.5, 1.7, 5000),
    ("Concert Hall", 29, 13.5, 30, 13, 0.5, 1.7, 5000),
]

# The space behind each pattern. Sizes in metres (x across the listener, y
# front to back, z up); positions as fractions of the size; reflection
# coefficients for the walls (x, y), the floor and the ceiling (0: open sky);
# mic spacing in metres; trim in dB on top of the common loudness.
MODEL = {
    #  name                  size (x, y, z)       source            listener          walls floor ceil  mics  trim
    "Venue":              ((26.0, 34.0, 11.0), (0.50, 0.20, 0.25), (0.45, 0.62, 0.16), 0.80, 0.70, 0.60, 0.30, 0.0),
    "Wood Distant":       ((7.5, 9.0, 3.4), (0.50, 0.12, 0.40), (0.45, 0.80, 0.35), 0.82, 0.78, 0.80, 0.25, 0.0),
    "Wood Close":         ((7.5, 9.0, 3.4), (0.48, 0.45, 0.40), (0.45, 0.62, 0.35), 0.82, 0.78, 0.80, 0.25, 0.0),
    "Square":             ((38.0, 44.0, 60.0), (0.40, 0.30, 0.03), (0.55, 0.60, 0.03), 0.75, 0.85, 0.00, 0.40, 0.0),
    "Alley Distant":      ((4.2, 60.0, 40.0), (0.50, 0.15, 0.04), (0.45, 0.55, 0.04), 0.85, 0.85, 0.00, 0.30, 0.0),
    "Alley Close":        ((4.2, 60.0, 40.0), (0.45, 0.48, 0.04), (0.55, 0.53, 0.04), 0.85, 0.85, 0.00, 0.30, 0.0),
    "Street Distant":     ((14.0, 70.0, 50.0), (0.30, 0.20, 0.03), (0.60, 0.55, 0.03), 0.80, 0.80, 0.00, 0.35, 0.0),
    "Street Close":       ((14.0, 70.0, 50.0), (0.40, 0.50, 0.03), (0.55, 0.54, 0.03), 0.80, 0.80, 0.00, 0.35, 0.0),
    "Airport Distant":    ((55.0, 40.0, 13.0), (0.30, 0.20, 0.12), (0.60, 0.70, 0.12), 0.80, 0.85, 0.75, 0.35, 0.0),
    "Airport Close":      ((55.0, 40.0, 13.0), (0.45, 0.50, 0.12), (0.50, 0.56, 0.12), 0.80, 0.85, 0.75, 0.35, 0.0),
    "Swim Pool Distant":  ((13.0, 25.0, 6.5), (0.50, 0.10, 0.25), (0.40, 0.80, 0.25), 0.92, 0.93, 0.85, 0.30, 0.0),
    "Swim Pool Close":    ((13.0, 25.0, 6.5), (0.45, 0.45, 0.25), (0.50, 0.55, 0.25), 0.92, 0.93, 0.85, 0.30, 0.0),
    "Parking Distant":    ((32.0, 48.0, 2.6), (0.20, 0.20, 0.45), (0.70, 0.70, 0.60), 0.85, 0.90, 0.88, 0.30, 0.0),
    "Parking Close":      ((32.0, 48.0, 2.6), (0.45, 0.45, 0.45), (0.50, 0.50, 0.60), 0.85, 0.90, 0.88, 0.30, 0.0),
    "Conference Distant": ((10.0, 15.0, 3.0), (0.50, 0.10, 0.45), (0.45, 0.85, 0.40), 0.70, 0.60, 0.65, 0.25, 0.0),
    "Conference Close":   ((10.0, 15.0, 3.0), (0.45, 0.45, 0.45), (0.52, 0.58, 0.40), 0.70, 0.60, 0.65, 0.25, 0.0),
    "Std Room":           ((4.6, 5.5, 2.6), (0.40, 0.25, 0.50), (0.55, 0.70, 0.45), 0.72, 0.65, 0.70, 0.20, 0.0),
    "Bathroom Distant":   ((2.6, 3.2, 2.5), (0.30, 0.15, 0.55), (0.65, 0.80, 0.60), 0.93, 0.92, 0.90, 0.20, 0.0),
    "Bathroom Close":     ((2.6, 3.2, 2.5), (0.45, 0.40, 0.55), (0.55, 0.60, 0.60), 0.93, 0.92, 0.90, 0.20, 0.0),
    "Phone Booth":        ((1.0, 1.1, 2.3), (0.50, 0.30, 0.70), (0.50, 0.55, 0.70), 0.75, 0.60, 0.70, 0.15, 0.0),
    "Car Distant":        ((1.5, 2.8, 1.2), (0.30, 0.20, 0.60), (0.65, 0.70, 0.60), 0.55, 0.50, 0.45, 0.20, 0.0),
    "Car Close":          ((1.5, 2.8, 1.2), (0.40, 0.50, 0.60), (0.60, 0.60, 0.60), 0.55, 0.50, 0.45, 0.20, 0.0),
    "Yard":               ((22.0, 18.0, 40.0), (0.40, 0.30, 0.05), (0.55, 0.60, 0.05), 0.80, 0.50, 0.00, 0.40, 0.0),
    "Spread":             ((30.0, 24.0, 9.0), (0.50, 0.25, 0.20), (0.50, 0.60, 0.20), 0.80, 0.75, 0.70, 2.50, 0.0),
    "Hard":               ((11.0, 8.5, 3.8), (0.40, 0.25, 0.40), (0.60, 0.70, 0.40), 0.95, 0.95, 0.95, 0.30, 0.0),
    "Near":               ((4.0, 3.2, 2.8), (0.30, 0.20, 0.50), (0.15, 0.35, 0.50), 0.85, 0.80, 0.80, 0.25, 0.0),
    "Smooth Hall":        ((24.0, 36.0, 14.0), (0.50, 0.15, 0.20), (0.48, 0.55, 0.15), 0.82, 0.70, 0.70, 0.30, 0.0),
    "Studio":             ((8.0, 9.5, 3.6), (0.45, 0.30, 0.40), (0.55, 0.65, 0.40), 0.60, 0.55, 0.50, 0.25, 0.0),
    "Garage":             ((6.2, 6.8, 2.7), (0.35, 0.25, 0.45), (0.60, 0.70, 0.50), 0.88, 0.88, 0.86, 0.25, 0.0),
    "Church":             ((18.0, 42.0, 20.0), (0.50, 0.10, 0.10), (0.47, 0.55, 0.08), 0.90, 0.85, 0.85, 0.35, 0.0),
    "Theater":            ((22.0, 28.0, 12.0), (0.50, 0.12, 0.12), (0.47, 0.60, 0.15), 0.75, 0.60, 0.65, 0.30, 0.0),
    "Concert Hall":       ((28.0, 40.0, 16.0), (0.50, 0.15, 0.12), (0.46, 0.62, 0.15), 0.85, 0.70, 0.75, 0.30, 0.0),
}

# Taps kept exactly: (delay, gain) lists that open the
# side; None for a gain means the model supplies it at that delay.
HELD = {
    "Slap Close": ([(8829, 0.075429)], [(8829, 0.075429)]),
    "Slap Distant": ([(8829, 0.011916), (9270, 0.10859)], [(8829, 0.063513), (9270, -0.033166)]),
    "Phone Booth": (
        [(4460, 0.062575), (4491, 0.023652), (4505, 0.024828), (4531, 0.023007), (4553, 0.011758), (4574, 0.024665)],
        [(4460, None), (4491, None), (4505, None), (4531, None), (4553, None), (4574, None)]),
    "Venue": ([(5374, 0.065478), (5478, -0.024054), (6315, 0.03299)],
              [(4656, 0.073723), (5374, -0.020006), (5478, 0.078746)]),
}

# Patterns whose taps carry kinds 1 to 3 (by reflection order).
ORDERED_KINDS = {"Random", "Yard", "Spread", "Hard", "Near"}

# Surfaces that turn the phase of what they reflect (a light, resonant panel
# rather than a rigid wall), so that no pattern is all positive: x far, y near.
PHASE_TURNING = (False, True, True, False, False, False)


def image_sources(model, max_order):
    """Yields (position, order, sign, coefficient) of every image of the source."""
    (lx, ly, lz), src, _, walls, floor_, ceiling, _, _ = model
    sx, sy, sz = src[0] * lx, src[1] * ly, src[2] * lz
    betas = (walls, walls, walls, walls, floor_, ceiling)   # x0, x1, y0, y1, z0, z1

    def axis(pos, length, near, far, near_turns, far_turns, limit):
        # Images along one axis: index n, mirrored or not; counts of hits on
        # the near and far surface.
        out = []
        for n in range(-limit, limit + 1):
            for mirrored in (False, True):
                coordinate = 2 * n * length + (-pos if mirrored else pos)
                if mirrored:
                    # 2nL - p: n hits on the far surface and n - 1 on the near
                    # one for n > 0; 1 - n near and -n far otherwise.
                    hits_near, hits_far = (n - 1, n) if n > 0 else (1 - n, -n)
                else:
                    hits_near, hits_far = abs(n), abs(n)
                order = hits_near + hits_far
                if order > limit:
                    continue
                coeff = (near ** hits_near if hits_near else 1.0) * (far ** hits_far if hits_far else 1.0)
                if coeff == 0.0:
                    continue
                sign = (-1) ** ((hits_near if near_turns else 0) + (hits_far if far_turns else 0))
                out.append((coordinate, order, sign, coeff))
        return out

    xs = axis(sx, lx, betas[0], betas[1], PHASE_TURNING[0], PHASE_TURNING[1], max_order)
    ys = axis(sy, ly, betas[2], betas[3], PHASE_TURNING[2], PHASE_TURNING[3], max_order)
    zs = axis(sz, lz, betas[4], betas[5], PHASE_TURNING[4], PHASE_TURNING[5], max_order)
    for x, ox, gx, cx in xs:
        for y, oy, gy, cy in ys:
            if ox + oy > max_order:
                continue
            for z, oz, gz, cz in zs:
                order = ox + oy + oz
                if order > max_order:
                    continue
                yield (x, y, z), order, gx * gy * gz, cx * cy * cz


def model_taps(name, model):
    """Per side, a time-ordered list of (delay, gain, order) from the shoebox."""
    (lx, ly, lz), src, lis, _, _, _, spacing, _ = model
    centre = (lis[0] * lx, lis[1] * ly, lis[2] * lz)
    source = (src[0] * lx, src[1] * ly, src[2] * lz)
    mics = [(centre[0] - spacing / 2, centre[1], centre[2], -1.0),
            (centre[0] + spacing / 2, centre[1], centre[2], 1.0)]

    def distance(a, b):
        return math.sqrt(sum((a[i] - b[i]) ** 2 for i in range(3)))

    reference = min(distance(source, m) for m in mics) / SPEED_OF_SOUND
    sides = []
    for mx, my, mz, facing in mics:
        mic = (mx, my, mz)
        merged = {}
        for position, order, sign, coeff in image_sources(model, 10):
            if order == 0:
                continue
            r = distance(position, mic)
            delay = OFFSET + int(round((r / SPEED_OF_SOUND - reference) * RATE))
            if delay <= OFFSET or delay > OFFSET + LONGEST_SPAN:
                continue
            # A broad cardioid facing its own side keeps the two sides apart.
            cosine = (position[0] - mx) * facing / max(r, 1e-9)
            gain = sign * coeff / max(r, 0.1) * (0.6 + 0.4 * cosine)
            previous = merged.get(delay, (0.0, order))
            merged[delay] = (previous[0] + gain, min(previous[1], order))
        taps = [(d, g, o) for d, (g, o) in sorted(merged.items()) if abs(g) > 1e-9]
        sides.append(taps)
    return sides


def random_taps(count, seed):
    """Poisson arrivals whose density grows with time, decaying exponentially."""
    rng = random.Random(seed)
    taps = []
    t = 0.0
    while len(taps) < count:
        density = 0.4 + 6.0 * (t / 0.08) ** 2           # arrivals per ms
        t += rng.expovariate(density) / 1000.0
        delay = OFFSET + 1 + int(t * RATE)
        if taps and delay <= taps[-1][0]:
            continue
        gain = math.exp(-t / 0.045) * rng.choice((-1.0, 1.0)) * (0.5 + rng.random())
        order = 1 if t < 0.01 else (2 if t < 0.03 else 3)
        taps.append((delay, gain, order))
    return taps


def colour_energy(taps, decibels, colour):
    """Energy of one side's impulse response at its row level through its
    colour filter (low-pass at the colour frequency, high-pass at 40 Hz)."""
    level = 10.0 ** (decibels / 20.0) * 0.7
    length = max(d for d, _, _ in taps) - OFFSET + 4096
    signal = [0.0] * length
    for d, g, _ in taps:
        signal[d - OFFSET] += g * level
    k = 2.0 * RATE
    wl = 6.283 * colour
    wh = 6.283 * 40.0
    # Bilinear low-pass w / (s + w) and high-pass s / (s + w).
    lb0 = wl / (k + wl); la1 = (k - wl) / (k + wl)
    hb0 = k / (k + wh); ha1 = (k - wh) / (k + wh)
    x1 = y1 = h1 = z1 = 0.0
    energy = 0.0
    for x in signal:
        y = lb0 * (x + x1) + la1 * y1
        x1, y1 = x, y
        z = hb0 * (y - h1) + ha1 * z1
        h1, z1 = y, z
        energy += z * z
    return energy


def literal(value):
    """A C++ float literal."""
    return repr(float(value)) + "f"


def significant(value, digits=5):
    if value == 0.0:
        return 0.0
    return float("%.*g" % (digits, value))


def build_side(name, side, count, decibels, colour, target, model_side):
    held = HELD.get(name, (None, None))[side] or []
    kinds = name in ORDERED_KINDS
    taps = []
    for delay, gain in held:
        if gain is None:
            # The model's arrival nearest in time lends its gain to a held delay.
            nearest = min(model_side, key=lambda t: abs(t[0] - delay))
            taps.append([delay, nearest[1], 1, False])
        else:
            taps.append([delay, gain, 1, True])
    last = taps[-1][0] if taps else OFFSET
    for delay, gain, order in model_side:
        if len(taps) == count:
            break
        if delay > last:
            taps.append([delay, gain, min(order, 3) if kinds else 1, False])
    if len(taps) != count:
        sys.exit("%s side %d: only %d of %d taps within the span" % (name, side, len(taps), count))

    fixed = [(d, g, k) for d, g, k, held_gain in taps if held_gain]
    free = [(d, g, k) for d, g, k, held_gain in taps if not held_gain]
    if free:
        trim = 10.0 ** (MODEL[name][7] / 20.0) if name in MODEL else 1.0
        fixed_energy = colour_energy(fixed, decibels, colour) if fixed else 0.0
        free_energy = colour_energy(free, decibels, colour)
        wanted = max(target * trim * trim - fixed_energy, 0.25 * target)
        if fixed:
            # Behind fixed taps the model only fills in the tail.
            wanted = min(wanted, fixed_energy)
        scale = math.sqrt(wanted / free_energy)
        free = [(d, g * scale, k) for d, g, k in free]
    result = sorted(fixed + free)
    return [(d, significant(g), k) for d, g, k in result]


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    out_path = os.path.join(root, "engine", "generated", "EarlyReflectionTable.cpp")

    # The common loudness: what the two fixed slap patterns carry.
    reference = []
    for name in ("Slap Close", "Slap Distant"):
        row = next(r for r in ROWS if r[0] == name)
        for side in (0, 1):
            held = [(d, g, 1) for d, g in HELD[name][side]]
            reference.append(colour_energy(held, row[2 + 2 * side], row[7]))
    target = sum(reference) / len(reference)

    patterns = []
    for index, (name, lc, ldb, rc, rdb, s0, s2, colour) in enumerate(ROWS):
        if name == "Random":
            model_sides = [random_taps(lc, 1000 + index), random_taps(rc, 2000 + index)]
        elif name in MODEL:
            model_sides = model_taps(name, MODEL[name])
        else:
            model_sides = [[], []]
        left = build_side(name, 0, lc, ldb, colour, target, model_sides[0])
        right = build_side(name, 1, rc, rdb, colour, target, model_sides[1])
        patterns.append((name, left, ldb, right, rdb, s0, s2, colour))

    total = sum(len(p[1]) + len(p[3]) for p in patterns)
    if total != 1817:
        sys.exit("expected 1817 taps, built %d" % total)

    lines = []
    emit = lines.append
    emit("// Generated by tools/erpatterns/generate.py: edit the generator, not this file.")
    emit("")
    emit('#include "engine/EarlyReflectionTable.h"')
    emit("")
    emit("namespace")
    emit("{")
    emit("    // Delays in samples at 44.1 kHz plus 4410; gains; kinds.")
    emit("    const EarlyReflectionTap taps[] = {")
    starts = []
    position = 0
    for name, left, _, right, _, _, _, _ in patterns:
        for side_name, side in (("left", left), ("right", right)):
            starts.append(position)
            emit("        // %s, %s" % (name, side_name))
            for d, g, k in side:
                emit("        { %d, %s, %d }," % (d, literal(g), k))
            position += len(side)
    emit("    };")
    emit("}")
    emit("")
    emit("const EarlyReflectionPattern earlyReflectionTable[numEarlyReflectionPatterns] = {")
    for i, (name, left, ldb, right, rdb, s0, s2, colour) in enumerate(patterns):
        emit("    { taps + %d, %d, %s, taps + %d, %d, %s, %s, %s, %s }, // %d %s"
             % (starts[2 * i], len(left), literal(ldb), starts[2 * i + 1], len(right), literal(rdb),
                literal(s0), literal(s2), literal(colour), i, name))
    emit("};")
    emit("")

    text = "\n".join(lines)
    with open(out_path, "w") as f:
        f.write(text)
    print("wrote %s (%d taps)" % (out_path, total))


if __name__ == "__main__":
    main()
