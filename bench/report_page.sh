#!/usr/bin/env bash
# The HTML report at scale: checks `vqdgen collection DIR 300` with
# --digest --json, makes of its verdicts a check report of N images
# (tests/browser/synthetic_check.mjs; N = 1000000 by default), writes its
# page with --report, and prints the page's bytes an image and the peak
# memory of --report an image, then in headless Chromium the time to read
# and draw it, its heap and the longest task while sorting by every column
# and filtering. With `profile` after N, the collection is checked by a
# profile of its first image, so that the page has its profile view too:
#   bench/report_page.sh DISKLENS VQDGEN [N] [profile]
# Needs `npm ci` in tests/browser (playwright-core) and Debian's chromium;
# about 0.9 KB of scratch an image for the report.
set -euo pipefail
disklens=$(realpath "$1")
vqdgen=$(realpath "$2")
count=${3:-1000000}
by_profile=${4:-}
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$vqdgen" collection "$work/disks" 300 > /dev/null
profile=()
if [ "$by_profile" = profile ]; then
  "$disklens" --profile-of "$work/disks/image-00000.vqd" delivery > "$work/profile.json"
  profile=(--profile profile.json)
fi
(cd "$work" && "$disklens" --check --digest --json "${profile[@]}" disks > check.jsonl) || true
rm -rf "$work/disks"
node "$here/../tests/browser/synthetic_check.mjs" "$work/check.jsonl" "$count" "$work/many.jsonl" > /dev/null
/usr/bin/time -f '%M' -o "$work/rss" "$disklens" --report "$work/report.html" "$work/many.jsonl"
# What --report holds beyond the program itself: the peak of a report of one image.
head -n 1 "$work/check.jsonl" > "$work/one.jsonl"
/usr/bin/time -f '%M' -o "$work/rss-one" "$disklens" --report "$work/one.html" "$work/one.jsonl"
bytes=$(wc -c < "$work/report.html")
echo "report: $bytes bytes for $count images, $((bytes / count)) bytes an image"
echo "--report peak memory: $(cat "$work/rss") KiB, $((($(cat "$work/rss") - $(cat "$work/rss-one")) * 1024 / count)) bytes an image"
rm "$work/many.jsonl"
NODE_PATH="$here/../tests/browser/node_modules" node "$here/report_page.mjs" "$work/report.html"
