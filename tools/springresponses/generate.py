#!/usr/bin/env python3
"""Writes dsp-library/generated/SpringResponseData.cpp: the three spring
impulse responses of the spring reverb, 12,288 samples each at 44.1 kHz, in
model order.

Run:  python3 tools/springresponses/generate.py
The output is committed; `--check` exits 1 when what this script computes
differs from the committed file by more than a millionth of its peak (a test
runs it). `--png FOLDER` also draws a spectrogram of each response there.
How the models sound, and why, is in tools/springresponses/README.md.

A spring tank carries sound from its input transducer to its output
transducer as a wave whose speed depends on frequency: below a corner
frequency fc the higher frequencies travel slower, so an impulse arrives as
an upward chirp (group delay rising with frequency), and every reflection
between the two ends brings it back again after two more passes, more
smeared and darker each time.

Each model is a few springs in parallel. For one spring with transit time T
(the lowest frequencies), extra delay D at fc and corner fc, an arrival after
n passes (n = 1, 3, 5, ...) is designed in the frequency domain:

    group delay  tau_n(f) = n (T + D g(f / fc))        (g(1) = 1 above fc)
    phase        phi_n(f) = -2 pi * integral of tau_n from 0 to f
    magnitude    A_n(f)   = B(f) r^(n - 1) 10^(-L(f) n T / 20)

g(x) blends a straight rise with the group-delay curve of a first-order
allpass of coefficient a (flat at low frequencies, steep near fc), so the
chirp sweeps steadily and ends in a short whistle: (1 - s) x + s ap(x), with
ap(0) = 0 and ap(1) = 1. B(f) is the transducers' band, causal filters: a
second-order Butterworth high pass at fh and a sixth-order Butterworth low
pass at fc. Behind every arrival a few weak, darker copies of it follow
within a few milliseconds (the coil's small irregularities). r is the
reflection at the ends; L(f) = Llow + (Lhigh - Llow)(f / fc)^2 is the loss
in dB per second of travel, so the highs die first. The spectrum of all
arrivals of all springs (weighted) is brought to the time domain with one
inverse real FFT of 2^17 points (2.97 s, far longer than any arrival, so
nothing wraps), cut to 12,288 samples with a raised-cosine fade over the
samples no convolver reads (10,240 on: 8,192 times the largest stretch
1.25), and scaled so that its first 8,192 samples have the RMS gain
TARGET_GAIN for white noise: every model plays equally loud.
"""

import os
import struct
import sys
import zlib

import numpy as np

FS = 44100.0
LENGTH = 12288
USED = 10240         # the most a convolver reads: 8192 x the largest stretch 1.25
MEASURED = 8192      # the samples read at stretch 1
NFFT = 1 << 17
TARGET_GAIN = 5.0    # RMS gain of the first 8192 samples for white noise
SCATTERED = 8        # weak copies behind every arrival
SEED = 29            # of the scattering (the legacy generator, whose stream never changes)

# Springs: transit time T (s), extra delay D at fc (s), corner fc (Hz),
# allpass coefficient a, share s of the allpass curve, weight.
MODELS = [
    {
        "name": "Classic: two medium springs",
        "springs": [
            (0.0300, 0.034, 4300.0, 0.55, 0.5, 1.0),
            (0.0347, 0.040, 4050.0, 0.55, 0.5, 0.8),
        ],
        "reflection": 0.80, "loss_low": 8.0, "loss_high": 45.0, "highpass": 70.0,
    },
    {
        "name": "Short: two short bright springs",
        "springs": [
            (0.0205, 0.020, 5200.0, 0.45, 0.35, 1.0),
            (0.0241, 0.024, 4950.0, 0.45, 0.35, 0.9),
        ],
        "reflection": 0.76, "loss_low": 10.0, "loss_high": 30.0, "highpass": 90.0,
    },
    {
        "name": "Long: three long dark springs",
        "springs": [
            (0.0330, 0.058, 3300.0, 0.7, 0.7, 1.0),
            (0.0392, 0.066, 3500.0, 0.7, 0.7, 0.85),
            (0.0457, 0.074, 3100.0, 0.7, 0.7, 0.7),
        ],
        "reflection": 0.86, "loss_low": 6.0, "loss_high": 55.0, "highpass": 60.0,
    },
]

OUTPUT = os.path.join("dsp-library", "generated", "SpringResponseData.cpp")


def dispersion_shape(x, a, share):
    """0 at DC, 1 at the corner, rising in between; 1 above the corner."""
    x = np.clip(x, 0.0, 1.0)
    ap = (1.0 - a * a) / (1.0 + 2.0 * a * np.cos(np.pi * x) + a * a)
    lo, hi = (1.0 - a) / (1.0 + a), (1.0 + a) / (1.0 - a)
    return (1.0 - share) * x + share * (ap - lo) / (hi - lo)


def band(f, fh, fc):
    """The transducers: a second-order Butterworth high pass at fh and a
    sixth-order Butterworth low pass at fc, as analog (causal) responses, so
    that nothing reaches the output before the springs deliver it."""
    s = 2j * np.pi * f
    wh, wc = 2.0 * np.pi * fh, 2.0 * np.pi * fc
    response = s * s / (s * s + np.sqrt(2.0) * wh * s + wh * wh)
    for q in (0.5176381, 0.7071068, 1.9318517):
        response = response * wc * wc / (s * s + (wc / q) * s + wc * wc)
    return response


def scatter(f, fc, passes, random):
    """The coil's small irregularities: weak copies of an arrival a few
    milliseconds behind it, darker than it and more spread after each pass."""
    result = np.ones_like(f, dtype=complex)
    for _ in range(SCATTERED):
        delay = random.uniform(0.2e-3, 3.0e-3) * np.sqrt(passes)
        gain = random.choice((-1.0, 1.0)) * random.uniform(0.1, 0.3)
        result += gain * np.exp(-f / fc) * np.exp(-2j * np.pi * f * delay)
    return result


def spring_spectrum(f, spring, model, random):
    transit, extra, fc, a, share, weight = spring
    df = f[1] - f[0]
    shape = dispersion_shape(f / fc, a, share)
    # Phase of one pass: -2 pi times the integral of its group delay.
    tau = transit + extra * shape
    phase = -2.0 * np.pi * df * np.concatenate(([0.0], np.cumsum(0.5 * (tau[1:] + tau[:-1]))))
    loss = model["loss_low"] + (model["loss_high"] - model["loss_low"]) * (f / fc) ** 2
    shape_band = band(f, model["highpass"], fc)

    spectrum = np.zeros_like(f, dtype=complex)
    passes = 1
    # Every arrival that starts within the stored length.
    while passes * transit < LENGTH / FS:
        gain = model["reflection"] ** (passes - 1) * 10.0 ** (-loss * passes * transit / 20.0)
        spectrum += weight * shape_band * gain * np.exp(1j * passes * phase) * scatter(f, fc, passes, random)
        passes += 2
    return spectrum


def response(model):
    f = np.fft.rfftfreq(NFFT, 1.0 / FS)
    random = np.random.RandomState(SEED)
    spectrum = sum(spring_spectrum(f, s, model, random) for s in model["springs"])
    spectrum[-1] = spectrum[-1].real
    x = np.fft.irfft(spectrum, NFFT)[:LENGTH]

    fade = np.arange(LENGTH - USED)
    x[USED:] *= 0.5 + 0.5 * np.cos(np.pi * fade / (LENGTH - USED))
    x *= TARGET_GAIN / np.sqrt(np.sum(x[:MEASURED] ** 2))
    return x.astype(np.float32)


def responses():
    return [response(m) for m in MODELS]


def literal(v):
    return "%.9ef" % float(v)


def render(data):
    lines = [
        "// Generated by tools/springresponses/generate.py: edit the generator, not this file.",
        "",
        '#include "dsp-library/convolution/SpringResponses.h"',
        "",
        "// Three spring impulse responses of %d samples at 44.1 kHz, in model order." % LENGTH,
        "const float springResponseData[springModelCount * springResponseLength] = {",
    ]
    for index, x in enumerate(data):
        lines.append("    // Model %d. %s" % (index, MODELS[index]["name"]))
        for start in range(0, LENGTH, 6):
            lines.append("    " + ", ".join(literal(v) for v in x[start:start + 6]) + ",")
    lines.append("};")
    return "\n".join(lines) + "\n"


def parse(text):
    body = text[text.index("{") + 1:text.rindex("}")]
    values = []
    for line in body.splitlines():
        line = line.strip()
        if not line or line.startswith("//"):
            continue
        values.extend(float(v.strip().rstrip("f")) for v in line.split(",") if v.strip())
    return np.array(values, dtype=np.float64)


def write_png(path, rgb):
    height, width, _ = rgb.shape
    raw = b"".join(b"\x00" + rgb[y].tobytes() for y in range(height))

    def chunk(kind, payload):
        return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def spectrogram_png(path, x, top=8000.0, size=512, hop=16):
    window = np.hanning(size)
    padded = np.concatenate((np.zeros(size // 2), x, np.zeros(size)))
    frames = [np.abs(np.fft.rfft(window * padded[i:i + size])) for i in range(0, len(x), hop)]
    s = 20.0 * np.log10(np.array(frames).T + 1e-9)
    rows = int(top / FS * size)
    s = s[:rows][::-1]
    level = np.clip((s - (s.max() - 70.0)) / 70.0, 0.0, 1.0)
    rgb = np.stack((np.clip(3 * level, 0, 1), np.clip(3 * level - 1, 0, 1), np.clip(3 * level - 2, 0, 1)), axis=-1)
    rgb = np.repeat(rgb, 2, axis=0)
    write_png(path, (rgb * 255).astype(np.uint8))


def main():
    args = sys.argv[1:]
    data = responses()
    text = render(data)

    if "--png" in args:
        folder = args[args.index("--png") + 1]
        os.makedirs(folder, exist_ok=True)
        for index, x in enumerate(data):
            spectrogram_png(os.path.join(folder, "spring-response-%d.png" % index), x)

    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    if "--check" in args:
        with open(os.path.join(root, OUTPUT), encoding="utf-8") as f:
            committed = f.read()
        if committed == text:
            return 0
        stored = parse(committed)
        fresh = np.concatenate(data).astype(np.float64)
        if stored.shape != fresh.shape:
            print("%s holds %d values; the generator makes %d" % (OUTPUT, stored.size, fresh.size))
            return 1
        deviation = np.max(np.abs(stored - fresh)) / np.max(np.abs(fresh))
        print("%s differs from the generator by %.3g of its peak" % (OUTPUT, deviation))
        return 0 if deviation <= 1e-6 else 1

    with open(os.path.join(root, OUTPUT), "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
