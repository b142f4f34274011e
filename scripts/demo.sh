#!/usr/bin/env bash
# Builds the plug-in, installs Wavelorn.vst3 into ~/.vst3 and renders the built-in demo
# phrase through the installed bundle with the host harness: demo-out.wav.
set -euo pipefail
source "$(dirname "$0")/common.sh"

bash "$root/scripts/install-deps.sh"

build="$root/build"
mkdir -p "$build"
configure "$build"
cmake --build "$build" --target Wavelorn_VST3 wavelorn_host -j "$jobs"

destination="$HOME/.vst3"
mkdir -p "$destination"
rm -rf "$destination/Wavelorn.vst3"
cp -r "$build/Wavelorn_artefacts/Release/VST3/Wavelorn.vst3" "$destination/"
echo "Installed $destination/Wavelorn.vst3"

# A setting that lets the echo, the chorus and the reverb be heard.
"$build/bin/wavelorn_host" process "$destination/Wavelorn.vst3" --demo --out "$root/demo-out.wav" \
    --rate 48000 --block 256 --tempo 100 \
    --set EMODE=0.8 --set EINT=0.55 --set ERATE=0.45 --set EVOL=0.6 \
    --set CHPOWER=1 --set CHRATE=0.4 --set REVAMT=0.6 --set REVLVL=0.7 --set MIX=0.9
echo "Wrote $root/demo-out.wav"
