#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking
# SOLAVIN 2 needs. Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config git
    juce-modules-source
    libgtest-dev libgmock-dev libbenchmark-dev
    libsqlite3-dev sqlite3
    python3
    libsndfile1-dev libsamplerate0-dev liblapack-dev
    python3-sympy python3-numpy
    libcurl4-openssl-dev
    fontconfig-config fonts-dejavu-core fonts-liberation2 fonts-dseg
    xvfb xauth lilv-utils lv2-dev sordi locales
    libx11-dev libxtst-dev xdotool
    jalv jackd2 libjack-jackd2-dev libasound2-dev
    clang libclang-rt-14-dev
    libfftw3-dev libkissfft-dev libzita-convolver-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# The package lists may be empty on a fresh machine; refresh them once.
$sudo apt-get update -qq
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
