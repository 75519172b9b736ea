#!/usr/bin/env bash
# Two builds of the tool give the same bytes, statuses and messages: the
# listing in every form, the track table and the map of the examples, of the
# hostile images and of truncations and single-byte changes of the examples,
# each compared with an example and with itself, and a check of them all and
# of a generated collection with every option. When a check ran and how
# long it took are left out. For a change that
# must change nothing a user sees:
#   tools/compare/same_outputs.sh OLD_DISKLENS NEW_DISKLENS VQDGEN [STRIDE]
# STRIDE (default 3) is the step between truncations of the small examples;
# the large one is cut 61 times as sparsely.
set -euo pipefail
old=$(realpath "$1")
new=$(realpath "$2")
vqdgen=$(realpath "$3")
stride=${4:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/images" "$work/hostile" "$work/old" "$work/new"

"$vqdgen" hostile "$work/hostile"
cp examples/*.vqd "$work/images/"
cp "$work"/hostile/*.vqd "$work/images/"
# Truncations and byte changes of the examples: the small ones at every byte.
for example in examples/*.vqd; do
  name=$(basename "$example" .vqd)
  size=$(stat -c %s "$example")
  step=$([ "$size" -gt 4096 ] && echo $((stride * 61)) || echo "$stride")
  for ((length = 0; length < size; length += step)); do
    head -c "$length" "$example" > "$work/images/$name-cut-$length.vqd"
  done
  for ((position = 0; position < size; position += step * 3)); do
    cp "$example" "$work/images/$name-x-$position.vqd"
    printf '\xff' | dd of="$work/images/$name-x-$position.vqd" bs=1 seek="$position" conv=notrunc status=none
  done
done

compared=0
differences=0
run() {  # run BUILD LABEL ARGS...
  local tool=$1 side=$2 label=$3
  shift 3
  local status=0
  (cd "$work" && "$tool" "$@" > "$side/$label.out" 2> "$side/$label.err") || status=$?
  echo "$status" > "$work/$side/$label.status"
  # What a mode writes into a file of its own, by name.
  for produced in "$work"/produced.*; do
    if [ -e "$produced" ]; then mv "$produced" "$work/$side/$label.file"; fi
  done
  # When a check ran and how long it took differ from run to run: they are left out.
  for part in out file; do
    if [ -e "$work/$side/$label.$part" ]; then
      sed -i -E 's/,"started":"[^"]*"//g; s/,"duration_ms":[0-9]+//g; s/ checked [0-9T:Z-]+ by Disklens [^<]* in [0-9.]+ s//g' \
        "$work/$side/$label.$part"
    fi
  done
}
compare() {  # compare LABEL ARGS...
  local label=$1
  shift
  run "$old" old "$label" "$@"
  run "$new" new "$label" "$@"
  compared=$((compared + 1))
  for part in out err status file; do
    if [ -e "$work/old/$label.$part" ] || [ -e "$work/new/$label.$part" ]; then
      if ! cmp -s "$work/old/$label.$part" "$work/new/$label.$part"; then
        differences=$((differences + 1))
        echo "differs: $* ($part)"
      fi
    fi
  done
  rm -f "$work/old/$label".* "$work/new/$label".*
}

index=0
for image in "$work"/images/*.vqd; do
  relative=images/$(basename "$image")
  for options in "" -i -dn -din; do
    index=$((index + 1))
    compare "l$index" $options "$relative"
    compare "j$index" --json $options "$relative"
  done
  compare "t$index" --tracks "$relative"
  compare "tj$index" --tracks --json "$relative"
  compare "m$index" --map produced.svg "$relative"
  compare "f$index" -di "$relative" produced.txt
  # Each image against the first example, and against itself.
  compare "d$index" --diff "$relative" images/hvl-floppy.vqd
  compare "dj$index" --diff --json --exact images/hvl-floppy.vqd "$relative"
  compare "di$index" --diff "$relative" "$relative"
done
for options in "" --quiet --strict --digest "--json --digest" "--json --strict --quiet"; do
  index=$((index + 1))
  compare "check$index" --check --jobs 3 $options images
done
"$vqdgen" collection "$work/collection" 90 >/dev/null
compare collection --check collection
compare collectionjson --check --json --digest collection
compare collectionstrict --check --strict --quiet collection
compare collectionhtml --check --digest --html produced.html collection
echo "$compared runs compared, $differences differences"
[ "$differences" -eq 0 ]
