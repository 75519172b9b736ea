#!/usr/bin/env bash
# Draws the map of every example, every hostile image, an 84-cylinder disk and
# two examples under long names, renders each with rsvg-convert at its own size
# and 700 pixels wide, as a page shows it, and with headless Chromium in a
# window of its size and in a smaller one of another shape, and checks the SVG
# and the four pictures with check_map.py:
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
  rsvg-convert --width 700 --keep-aspect-ratio "$base.svg" -o "$base.rsvg-700.png"
  sandbox=()
  [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
  # Its own size: the viewBox's, which grows with the lines of its heading.
  own=$(sed -n 's/.*viewBox="0 0 \([0-9]*\) \([0-9]*\)".*/\1,\2/p' "$base.svg" | head -n 1)
  for window in "$own" 1400,900; do
    profile=$(mktemp -d)
    # Without the background-networking flags it waits on a closed network.
    timeout 120 chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
      --disable-component-update --disable-sync "${sandbox[@]}" --user-data-dir="$profile" --hide-scrollbars \
      --window-size="$window" --screenshot="$base.chromium-$window.png" "file://$base.svg" >"$base.chromium.log" 2>&1 ||
      { cat "$base.chromium.log"; rm -rf "$profile"; exit 1; }
    rm -rf "$profile"
  done
  python3 "$(dirname "$0")/check_map.py" "$base.svg" "$base.tracks.txt" $rings --png "$base.rsvg.png" \
    --png "$base.rsvg-700.png" --png "$base.chromium-$own.png" --png "$base.chromium-1400,900.png"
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
# Names long enough to take two lines of the heading, and more than three.
long=$(printf 'with-a-name-long-enough-to-wrap-%.0s' 1 2 3)
cp examples/hvl-floppy.vqd "$work/hvl-floppy-$long.vqd"
cp examples/damaged-floppy.vqd "$work/damaged-floppy-$long$long.vqd"

# The rings each picture must have where the count is known beforehand; the
# others are held to the count of their track tables.
declare -A rings=([hvl-floppy]=4 [zolt-floppy]=3 [damaged-floppy]=164 [disk-84-cylinders]=168)
for image in "$work"/*.vqd; do
  name=$(basename "$image" .vqd)
  printf '%s\0%s\0%s\0%s\0' --one "$disklens" "$image" "${rings[$name]:-}"
done | xargs -0 -n 4 -P "$(nproc)" "$0"

echo "$(ls "$work"/*.svg | wc -l) maps parsed, rendered four times and checked"
