#!/usr/bin/env bash
# The HTML report at scale: checks `vqdgen collection DIR N` (N = 20000 by
# default; about 1.5 MiB an image, so 30 GB of scratch for 20,000), writes
# its report, and prints the page's bytes an image, then in headless
# Chromium the time to paint it and the longest task while sorting by every
# column and filtering:
#   bench/report_page.sh DISKLENS VQDGEN [N]
# Needs `npm ci` in tests/browser (playwright-core) and Debian's chromium.
set -euo pipefail
disklens=$(realpath "$1")
vqdgen=$(realpath "$2")
count=${3:-20000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$vqdgen" collection "$work/disks" "$count"
(cd "$work" && "$disklens" --check --digest --json disks > check.jsonl) || true
rm -rf "$work/disks"
"$disklens" --report "$work/report.html" "$work/check.jsonl"
bytes=$(wc -c < "$work/report.html")
images=$(grep -c '"type":"verdict"' "$work/check.jsonl")
echo "report: $bytes bytes for $images images, $((bytes / images)) bytes an image"
NODE_PATH="$(dirname "$0")/../tests/browser/node_modules" node "$(dirname "$0")/report_page.mjs" "$work/report.html"
