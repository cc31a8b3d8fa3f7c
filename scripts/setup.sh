#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking
# SOLAVIN 2 needs. Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config git
    juce-modules-source
    libgtest-dev libgmock-dev libbenchmark-dev
    libsqlite3-dev sqlite3
    python3 openssl
    libsndfile1-dev libsamplerate0-dev liblapack-dev
    python3-sympy python3-numpy
    libcurl4-openssl-dev
    fontconfig-config fonts-dejavu-core fonts-liberation2 fonts-dseg
    xvfb xauth openbox lilv-utils lv2-dev sordi locales
    libx11-dev libxtst-dev xdotool x11-utils
    jalv jackd2 libjack-jackd2-dev libasound2-dev
    ardour
    clang libclang-rt-14-dev
    libfftw3-dev libkissfft-dev libzita-convolver-dev
    groff ghostscript perl poppler-utils
)

# Reverbs of other makers that the plug-in benchmark (solavin2_plugin_bench)
# measures beside ours. Optional: nothing else needs them, and the benchmark
# skips any that is not installed, with a note.
benchmarkPeers=(dragonfly-reverb-lv2 calf-plugins)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

missingPeers=()
for p in "${benchmarkPeers[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missingPeers+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ] && [ ${#missingPeers[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

export DEBIAN_FRONTEND=noninteractive
# The package lists may be empty on a fresh machine; refresh them once.
$sudo apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
if [ ${#missingPeers[@]} -gt 0 ]; then
    echo "Installing the benchmark's peers: ${missingPeers[*]}"
    $sudo apt-get install -y --no-install-recommends "${missingPeers[@]}" \
        || echo "note: the benchmark's peers (${missingPeers[*]}) are not installed; the plug-in benchmark skips them"
fi
