#!/usr/bin/env bash
# The published schema under a second, strict validator (Ajv, JSON Schema
# 2020-12, strict mode): it must compile, refuse the cases of refused.json,
# and take the JSON listings and track tables (--tracks --json) of the
# examples and of the hostile images, the --check --digest --json report of a
# generated collection, of a check against it, of a part of it and of one by a profile, the example profiles under
# schema/profile.schema.json, and the --diff --json comparisons of the examples and
# hostile images with each other:
#   tests/json/strict_schema.sh DISKLENS VQDGEN
# Needs node and npm; `npm ci` installs the pinned Ajv into tests/json.
set -euo pipefail
disklens=$(realpath "$1")
vqdgen=$(realpath "$2")
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
"$vqdgen" hostile "$work"
cp examples/*.vqd "$work/"
for image in "$work"/*.vqd; do
  for options in "" "-d -i" "-d -i -n"; do
    # shellcheck disable=SC2086 # the options are words
    "$disklens" --json $options "$image" > "${image%.vqd}.${options//[ -]/}.jsonl"
  done
  "$disklens" --tracks --json "$image" > "${image%.vqd}.tracks.jsonl"
done
"$vqdgen" collection "$work/disks" 120
status=0
"$disklens" --check --digest --json "$work/disks" > "$work/check.jsonl" || status=$?
[ "$status" -eq 4 ] || { echo "strict_schema: the collection check ended with $status, not 4"; exit 1; }
# against that report, after one image is gone, one moved and one added
rm "$work/disks/image-00000.vqd"
mv "$work/disks/image-00001.vqd" "$work/disks/moved.vqd"
cp "$work/disks/image-00002.vqd" "$work/disks/added.vqd"
status=0
"$disklens" --check --against "$work/check.jsonl" --json "$work/disks" > "$work/against.jsonl" || status=$?
[ "$status" -eq 4 ] || { echo "strict_schema: the check against the last ended with $status, not 4"; exit 1; }
grep -q '"type":"gone"' "$work/against.jsonl" && grep -q '"change":"moved"' "$work/against.jsonl"
# a part of it alone: the images of the rest carried unseen
"$disklens" --check --against "$work/check.jsonl" --json "$work/disks/more" > "$work/part.jsonl" || true
grep -q '"type":"unseen"' "$work/part.jsonl"
for first in "$work"/*.vqd; do
  for second in examples/hvl-floppy.vqd examples/damaged-floppy.vqd "$work"/*.vqd; do
    status=0
    "$disklens" --diff --json "$first" "$second" >> "$work/diff.jsonl" 2>/dev/null || status=$?
    [ "$status" -le 2 ] || { echo "strict_schema: --diff ended with $status"; exit 1; }
  done
done
# the example profiles, one line each, under the profile's schema; a check judged by one under the report's
for profile in examples/profiles/*.json; do
  tr -d '\n' < "$profile" > "$work/$(basename "$profile").line"
  echo >> "$work/$(basename "$profile").line"
done
node "$here/validate_json_lines.mjs" schema/profile.schema.json "$work"/*.json.line
status=0
"$disklens" --check --json --profile examples/profiles/hvl-amiga.json examples/*.vqd "$work/disks" \
  > "$work/profiled.jsonl" || status=$?
[ "$status" -eq 4 ] || { echo "strict_schema: the check by a profile ended with $status, not 4"; exit 1; }
grep -q '"passed":false' "$work/profiled.jsonl"
node "$here/validate_json_lines.mjs" schema/listing.schema.json --refused "$here/refused.json" \
  examples/*.jsonl "$work"/*.jsonl
