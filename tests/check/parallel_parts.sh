#!/usr/bin/env bash
# A collection checked in parts by GNU parallel, as it would be across hosts,
# gives the same verdicts, in the same order, and the same worst status as
# one check of the whole; and the README's nightly form of it, in three
# parts, reports a rename across parts and a change made while a folder
# could not be read, each once:
#   tests/check/parallel_parts.sh DISKLENS VQDGEN
set -euo pipefail
disklens=$1
vqdgen=$2
work=$(mktemp -d)
trap "chmod -R u+rwX \"$work\"; rm -rf \"$work\"" EXIT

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

# The README's nightly recipe across hosts, as it stands: three parts of six
# folders, a rename across parts, an image changed in a folder while that
# folder could not be read, then read again.
mkdir -p "$work/archive/disks" "$work/archive/reports" "$work/bin"
i=0
find "$work/disks" -type f -iname '*.vqd' | LC_ALL=C sort | while read -r image; do
  mkdir -p "$work/archive/disks/f$((i % 6))"
  cp "$image" "$work/archive/disks/f$((i % 6))/$(basename "$image")"
  i=$((i + 1))
done
# As root every folder can be read: the tool runs as nobody, for whom a folder of mode 000 cannot.
real=$(cd "$(dirname "$disklens")" && pwd)/$(basename "$disklens")
if [ "$(id -u)" -eq 0 ]; then
  printf '#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups "%s" "$@"\n' "$real" > "$work/bin/disklens"
  chmod 755 "$work" "$work/archive" "$work/archive/reports"
  chmod -R a+rX "$work/archive/disks"
else
  printf '#!/bin/sh\nexec "%s" "$@"\n' "$real" > "$work/bin/disklens"
fi
chmod 755 "$work/bin/disklens"
awk '/<!-- parallel nightly recipe:/ { found = 1 } found && /^[a-z]/ { print } found && /^```$/ { exit }' README.md |
  sed -e "s#/archive/#$work/archive/#g" -e 's#--sshlogin host1,host2,host3#--sshlogin :#' > "$work/recipe.sh"
[ "$(wc -l < "$work/recipe.sh")" -eq 3 ] || { echo "the recipe is not three lines"; exit 1; }
night() { (cd "$work" && PATH="$work/bin:$PATH" bash -c "$1"); }
night "$(sed -n 1p "$work/recipe.sh")"
night "$(sed -n 2p "$work/recipe.sh")" || true  # status 4: the collection holds unreadable images
[ "$(ls "$work/archive/reports/"part*.list | wc -l)" -eq 3 ] || { echo "not three parts"; exit 1; }
last=$work/archive/reports/last.jsonl
changes() { jq -r 'select(.type == "gone" or .type == "verdict" and .change != null and .change != "unchanged") | "\(.change // "gone") \(.path | sub(".*/archive/disks/"; ""))"' "$last" | LC_ALL=C sort; }

# night 2: one image renamed from f0 (part 0) into f1 (part 1); f2 cannot be read
moved=$(ls "$work/archive/disks/f0" | head -n 1)
mv "$work/archive/disks/f0/$moved" "$work/archive/disks/f1/renamed.vqd"
unread=$(ls "$work/archive/disks/f2" | head -n 1)
chmod 000 "$work/archive/disks/f2"
night "$(sed -n 3p "$work/recipe.sh")"
[ "$(jq -s '[.[] | select(.type == "check_summary")] | length' "$last")" -eq 3 ] || { echo "not three parts joined"; exit 1; }
expected=$(printf 'gone f0/%s\nnew f1/renamed.vqd\n' "$moved" | LC_ALL=C sort)
[ "$(changes)" = "$expected" ] || { echo "night 2: $(changes)"; exit 1; }
jq -es --arg f "$work/archive/disks/f2" 'any(.[]; .type == "verdict" and .path == $f and .folder and (has("change") | not))' "$last" > /dev/null ||
  { echo "the unreadable folder is not marked as one"; exit 1; }
jq -es --arg p "$work/archive/disks/f2/$unread" 'any(.[]; .type == "unseen" and .path == $p and .sha256 != null)' "$last" > /dev/null ||
  { echo "an image of the unreadable folder is not carried unseen"; exit 1; }

# night 3: f2 readable again, and one of its images changed while it was not
chmod 755 "$work/archive/disks/f2"
"$vqdgen" collection "$work/other" 1 >/dev/null
cp "$(find "$work/other" -type f -iname '*.vqd' | head -n 1)" "$work/archive/disks/f2/$unread"
chmod -R a+rX "$work/archive/disks/f2"
night "$(sed -n 3p "$work/recipe.sh")"
[ "$(changes)" = "content_changed f2/$unread" ] || { echo "night 3: $(changes)"; exit 1; }
echo "the nightly recipe in three parts: a rename across parts, and a change made while a folder was unreadable, each reported once"
