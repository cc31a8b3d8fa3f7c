#!/usr/bin/env bash
# The LV2 bundle's Turtle passes the LV2 validator with the ontologies
# installed on this machine, and lilv lists the plug-in with its audio, control and latency ports.
set -euo pipefail
bundle="$1"
uri="$2"

report=$(lv2_validate "$bundle"/*.ttl 2>&1)
echo "$report" | tail -3
# lv2_validate exits 0 even when it finds errors.
echo "$report" | grep -q "Found 0 errors"

info=$(LV2_PATH="$(dirname "$bundle")" lv2info "$uri")
for expected in "Name:              SOLAVIN 2" "Symbol:      audio_in_1" "Symbol:      audio_in_2" \
                "Symbol:      audio_out_1" "Symbol:      audio_out_2" "Has latency:       yes" \
                "Symbol:      in"; do
    if ! echo "$info" | grep -qF "$expected"; then
        echo "lv2info lacks: $expected"
        exit 1
    fi
done
# The control input takes MIDI.
grep -q "midi:MidiEvent" "$bundle/dsp.ttl"
echo "lv2info lists the plug-in with its ports"
