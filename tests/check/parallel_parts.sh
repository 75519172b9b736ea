#!/usr/bin/env bash
# A collection checked in parts by GNU parallel, as it would be across hosts,
# gives the same verdicts, in the same order, and the same worst status as
# one check of the whole:
#   tests/check/parallel_parts.sh DISKLENS VQDGEN
set -euo pipefail
disklens=$1
vqdgen=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$vqdgen" collection "$work/disks" 120
status=0
"$disklens" --check --json "$work/disks" > "$work/whole.jsonl" || status=$?

# ":" is this host; across hosts, --sshlogin host1,host2,... instead.
find "$work/disks" -iname '*.vqd' -print0 | LC_ALL=C sort -z |
  parallel -0 --keep-order -n 17 -j 4 --sshlogin : "$disklens" --check --json > "$work/parts.jsonl" || true

diff <(jq -c 'select(.type == "verdict")' "$work/whole.jsonl") <(jq -c 'select(.type == "verdict")' "$work/parts.jsonl")
worst=$(jq -s '[.[] | select(.type == "check_summary") | .status] | max' "$work/parts.jsonl")
parts=$(jq -s '[.[] | select(.type == "check_summary")] | length' "$work/parts.jsonl")
[ "$worst" -eq "$status" ] || { echo "parts' worst status $worst, whole $status"; exit 1; }
[ "$parts" -gt 1 ] || { echo "only $parts part"; exit 1; }
echo "$(jq -s '[.[] | select(.type == "verdict")] | length' "$work/parts.jsonl") verdicts in $parts parts agree with one check of the whole (status $status)"
