#!/usr/bin/env bash
# Installs the built VST3 and LV2 bundles for this user: ~/.vst3 and ~/.lv2,
# where Linux hosts look for them. SOLAVIN2_INSTALL_ROOT stands in for the
# home folder (tests install into a temporary folder, never the real one).
# The factory presets and the user manual go to the all-users data folder,
# <root>/Kestrane/SOLAVIN 2, where the root is $SOLAVIN2_COMMON_DATA or /opt.
set -euo pipefail

# The plug-in moves its data folders only by absolute paths, and so does this.
case "${SOLAVIN2_COMMON_DATA:-/}" in
    /*) ;;
    *) echo "SOLAVIN2_COMMON_DATA must be an absolute path, not \"$SOLAVIN2_COMMON_DATA\"" >&2; exit 1 ;;
esac

cd "$(dirname "$0")/.."

root="${SOLAVIN2_INSTALL_ROOT:-$HOME}"
artefacts="${1:-build/release/hosts/plugin/solavin2_plugin_artefacts/Release}"

for format in vst3 lv2; do
    upper=$(echo "$format" | tr '[:lower:]' '[:upper:]')
    bundle="$artefacts/$upper/SOLAVIN 2.$format"
    if [ ! -d "$bundle" ]; then
        echo "No $upper bundle at $bundle: build first" >&2
        exit 1
    fi
    mkdir -p "$root/.$format"
    rm -rf "$root/.$format/SOLAVIN 2.$format"
    cp -r "$bundle" "$root/.$format/"
    echo "Installed $root/.$format/SOLAVIN 2.$format"
done

common="${SOLAVIN2_COMMON_DATA:-/opt}/Kestrane/SOLAVIN 2"
sudo=""
if ! mkdir -p "$common" 2>/dev/null || [ ! -w "$common" ]; then
    sudo="sudo"
    $sudo mkdir -p "$common"
fi

# install_shared <built file> <name in the folder>: copied beside the old one
# and moved over it, so a running host never sees half a file.
install_shared () {
    if [ ! -f "$1" ]; then
        echo "No $2 at $1: build first" >&2
        exit 1
    fi
    $sudo cp "$1" "$common/$2.new"
    $sudo mv -f "$common/$2.new" "$common/$2"
    echo "Installed $common/$2"
}

install_shared "${SOLAVIN2_FACTORY_DATABASE:-build/release/factory-presets.db}" "factory-presets.db"
install_shared "${SOLAVIN2_MANUAL:-build/release/SOLAVIN 2 Manual.pdf}" "SOLAVIN 2 Manual.pdf"
