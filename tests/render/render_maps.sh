#!/usr/bin/env bash
# Draws the map of every example, every hostile image and an 84-cylinder disk,
# renders each with rsvg-convert and with headless Chromium, and checks the
# SVG and both pictures with check_map.py:
#   tests/render/render_maps.sh DISKLENS VQDGEN
# Needs rsvg-convert (Debian: librsvg2-bin), chromium and python3.
set -euo pipefail

if [ "${1:-}" = "--one" ]; then
  # One image: --one DISKLENS IMAGE [RINGS]
  disklens=$2 image=$3 rings=${4:-}
  base=${image%.vqd}
  "$disklens" --map "$base.svg" "$image"
  "$disklens" --tracks "$image" "$base.tracks.txt"
  rsvg-convert "$base.svg" -o "$base.rsvg.png"
  profile=$(mktemp -d)
  sandbox=()
  [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
  # Without the background-networking flags it waits on a closed network.
  timeout 120 chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync "${sandbox[@]}" --user-data-dir="$profile" --hide-scrollbars \
    --window-size=1640,1160 --screenshot="$base.chromium.png" "file://$base.svg" >"$base.chromium.log" 2>&1 ||
    { cat "$base.chromium.log"; rm -rf "$profile"; exit 1; }
  rm -rf "$profile"
  python3 "$(dirname "$0")/check_map.py" "$base.svg" "$base.tracks.txt" $rings \
    --png "$base.rsvg.png" --png "$base.chromium.png"
  echo "ok $(basename "$base")${rings:+ ($rings rings)}"
  exit 0
fi

disklens=$(realpath "$1")
vqdgen=$(realpath "$2")
for tool in rsvg-convert chromium python3; do
  command -v "$tool" >/dev/null || { echo "render_maps: $tool is not installed" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$vqdgen" hostile "$work"
"$vqdgen" benchmark-disk 84 "$work/disk-84-cylinders.vqd"
cp examples/*.vqd "$work/"

# The rings each picture must have where the count is known beforehand; the
# others are held to the count of their track tables.
declare -A rings=([hvl-floppy]=4 [zolt-floppy]=3 [damaged-floppy]=164 [disk-84-cylinders]=168)
for image in "$work"/*.vqd; do
  name=$(basename "$image" .vqd)
  printf '%s\0%s\0%s\0%s\0' --one "$disklens" "$image" "${rings[$name]:-}"
done | xargs -0 -n 4 -P "$(nproc)" "$0"

echo "$(ls "$work"/*.svg | wc -l) maps parsed, rendered twice and checked"
