#!/usr/bin/env bash
# Each plug-in bundle exports its format's entry points and nothing else, so
# a host that carries its own JUCE (or anything of the same names) can never
# bind the plug-in's calls to its copies.
# Usage: check_bundle_exports.sh <VST3 library> <LV2 library>
set -euo pipefail

check() {
    local library="$1" expected="$2"
    local exported
    exported=$(nm -D --defined-only "$library" | awk '{ print $NF }' | sort | tr '\n' ' ')
    if [ "$exported" != "$expected" ]; then
        echo "$(basename "$library") exports: $(echo "$exported" | cut -c1-600)"
        echo "expected only: $expected"
        echo "($(nm -D --defined-only "$library" | wc -l) symbols)"
        return 1
    fi
    echo "$(basename "$library") exports only: $exported"
}

check "$1" "GetPluginFactory ModuleEntry ModuleExit "
check "$2" "lv2_descriptor lv2ui_descriptor "
