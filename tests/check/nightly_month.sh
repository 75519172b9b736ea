#!/usr/bin/env bash
# Nights of a collection's life, checked by the README's nightly recipes
# exactly as they stand: renames, deletions, new images, an interrupted
# night, a night killed outright, a folder unreadable for a night, bit rot
# and repairs, and nights split across three parts. Each night, what the
# recipe reports changed must be exactly what changed since the change was
# last seen: every change once, on the first night it could be seen, no
# present image gone and no unchanged one new.
#   tests/check/nightly_month.sh DISKLENS VQDGEN   (from the source folder)
set -euo pipefail
disklens=$1
vqdgen=$2
work=$(mktemp -d)
trap 'chmod -R u+rwX "$work"; rm -rf "$work"' EXIT
disks=$work/archive/disks
mkdir -p "$disks" "$work/archive/reports" "$work/bin" "$work/spare"

# Sixty images of their own contents in six folders, and spare images to add or substitute.
"$vqdgen" collection "$work/generated" 120 >/dev/null
mapfile -t images < <("$disklens" --check --digest --json "$work/generated" |
  jq -r 'select(.type == "verdict" and (.verdict == "ok" or .verdict == "notes")) | "\(.sha256) \(.path)"' |
  sort -u -k1,1 | cut -d' ' -f2- | LC_ALL=C sort | head -n 64)
[ "${#images[@]}" -eq 64 ] || { echo "the generated collection has too few whole images"; exit 1; }
for index in "${!images[@]}"; do
  if [ "$index" -lt 60 ]; then
    mkdir -p "$disks/f$((index % 6))"
    cp "${images[$index]}" "$disks/f$((index % 6))/d$index.vqd"
  else
    cp "${images[$index]}" "$work/spare/s$index.vqd"
  fi
done
mapfile -t spares < <(ls "$work/spare" | LC_ALL=C sort)

# The tool as the recipes call it: as nobody when run as root (for whom no folder is unreadable), and on the
# nights that are interrupted or killed, with a FIFO first among its paths, where its only job waits.
real=$(cd "$(dirname "$disklens")" && pwd)/$(basename "$disklens")
mkfifo "$work/gate.vqd"
as=""
if [ "$(id -u)" -eq 0 ]; then
  as="setpriv --reuid=65534 --regid=65534 --clear-groups"
  chmod 755 "$work" "$work/archive" "$work/archive/reports"
  chmod 666 "$work/gate.vqd"
fi
cat > "$work/bin/disklens" <<EOF
#!/bin/sh
echo \$\$ > "$work/pid"
if [ -n "\${GATE:-}" ]; then mode=\$1; shift; exec $as "$real" "\$mode" --jobs 1 "$work/gate.vqd" "\$@"; fi
exec $as "$real" "\$@"
EOF
chmod 755 "$work/bin/disklens"
readable() { if [ "$(id -u)" -eq 0 ]; then chmod -R a+rX "$disks"; fi; }
readable

recipe() {
  awk -v marker="$1" '$0 ~ marker { found = 1 } found && /^[a-z]/ { print } found && /^```$/ { exit }' README.md |
    sed -e "s#/archive/#$work/archive/#g" -e 's#--sshlogin host1,host2,host3#--sshlogin :#'
}
recipe '<!-- nightly recipe:' > "$work/nightly.sh"
recipe '<!-- parallel nightly recipe:' > "$work/parts.sh"
[ "$(wc -l < "$work/nightly.sh")" -eq 5 ] && [ "$(wc -l < "$work/parts.sh")" -eq 3 ] ||
  { echo "the recipes are not as this test knows them"; exit 1; }
run() { (cd "$work" && PATH="$work/bin:$PATH" bash -c "$1"); }

night=1
failed=0
# The night's report of changes (the README's own jq line) against what happened.
expect() {
  local said
  said=$({ grep -v '^unseen' "$work/said" || true; } | sed "s#$disks/##" | LC_ALL=C sort)
  local wanted
  wanted=$(printf '%s' "$1" | LC_ALL=C sort)
  if [ "$said" != "$wanted" ]; then
    printf 'night %d: the recipe said\n%s\nwhere this changed:\n%s\n' "$night" "$said" "$wanted"
    failed=1
  fi
  local unseen
  unseen=$(grep -c '^unseen' "$work/said" || true)
  if [ "$unseen" -ne "${2:-0}" ]; then
    printf 'night %d: %s lines of unseen images, not %s\n' "$night" "$unseen" "${2:-0}"
    failed=1
  fi
  night=$((night + 1))
}
nightly() { run "$(tail -n +2 "$work/nightly.sh")" > "$work/said"; }
rot() { printf '\x55' | dd of="$1" bs=1 seek=$(($(stat -c %s "$1") / 2)) conv=notrunc status=none; }

# 1: the first night
run "$(head -n 1 "$work/nightly.sh")" || true  # the generated collection holds damage
night=2

# 2: a rename, a deletion, a new image, a substitution, a copy
mv "$disks/f0/d0.vqd" "$disks/f0/renamed.vqd"
rm "$disks/f1/d1.vqd"
cp "$work/spare/${spares[0]}" "$disks/f2/new.vqd"
cp "$work/spare/${spares[1]}" "$disks/f3/d3.vqd"
cp "$disks/f4/d4.vqd" "$disks/f5/copy.vqd"
readable
nightly
expect "moved	f0/renamed.vqd
gone	f1/d1.vqd
new	f2/new.vqd
content_changed	f3/d3.vqd
new	f5/copy.vqd"

# 3: nothing changed
nightly
expect ""

# 4: interrupted before any image, and an image changed that night: all carried unseen, none gone, none new
rot "$disks/f4/d10.vqd"
(cd "$work" && PATH="$work/bin:$PATH" GATE=1 bash -c "$(tail -n +2 "$work/nightly.sh")" > "$work/said") &
recipePid=$!
exec 3> "$work/gate.vqd"  # once the check's only job opens the FIFO
kill -INT "$(cat "$work/pid")"
exec 3>&-
wait "$recipePid"
grep -q '"interrupted":true' "$work/last.jsonl" || { echo "night 4 was not kept as the baseline"; failed=1; }
expect "" 1

# 5: the change made on the interrupted night, seen now
nightly
expect "content_changed	f4/d10.vqd"

# 6: killed outright while it waits, after a repair: the report is cut, and the last baseline stays
cp "${images[11]}" "$work/kept.vqd"
rot "$disks/f5/d11.vqd"
nightly
expect "content_changed	f5/d11.vqd"
cp "$work/kept.vqd" "$disks/f5/d11.vqd"  # repaired from the copy kept
readable
(cd "$work" && PATH="$work/bin:$PATH" GATE=1 bash -c "$(tail -n +2 "$work/nightly.sh")" > "$work/said") &
recipePid=$!
exec 3> "$work/gate.vqd"
kill -KILL "$(cat "$work/pid")"
exec 3>&-
wait "$recipePid" || true
[ -e "$work/today.jsonl" ] || { echo "night 7 moved the report of a killed check"; failed=1; }
night=$((night + 1))

# 8: the repair, seen the night after the killed one
nightly
expect "content_changed	f5/d11.vqd"

# 9: a folder that cannot be read, an image in it changed meanwhile: its images unseen, neither gone nor new
rot "$disks/f3/d9.vqd"
chmod 000 "$disks/f3"
nightly
jq -es --arg f "$disks/f3" 'any(.[]; .type == "verdict" and .path == $f and .folder)' "$work/last.jsonl" >/dev/null ||
  { echo "night 9: the folder is not marked as one"; failed=1; }
expect "" 1

# 10: readable again: the change made while it was not is reported now
chmod 755 "$disks/f3"
readable
nightly
expect "content_changed	f3/d9.vqd"

# 11-12: split across three parts, from the same history: a rename across parts shows as gone and new
cp "$work/last.jsonl" "$work/archive/reports/last.jsonl"
run "$(head -n 1 "$work/parts.sh")"
mv "$disks/f0/d6.vqd" "$disks/f1/from-f0.vqd"
rot "$disks/f2/d8.vqd"
run "$(tail -n 1 "$work/parts.sh")"
jq -r "$(sed -n "s/^jq -r '\([^']*\)' today.jsonl$/\1/p" "$work/nightly.sh" | head -n 1)" "$work/archive/reports/last.jsonl" > "$work/said"
expect "gone	f0/d6.vqd
new	f1/from-f0.vqd
content_changed	f2/d8.vqd"
run "$(tail -n 1 "$work/parts.sh")"
jq -r "$(sed -n "s/^jq -r '\([^']*\)' today.jsonl$/\1/p" "$work/nightly.sh" | head -n 1)" "$work/archive/reports/last.jsonl" > "$work/said"
expect ""

# 13: back on one host, against the parts joined
cp "$work/archive/reports/last.jsonl" "$work/last.jsonl"
nightly
expect ""

[ "$failed" -eq 0 ] || exit 1
echo "$((night - 1)) nights: every change reported once, on the first night it could be seen"
