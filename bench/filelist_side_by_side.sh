#!/bin/sh
# Listing a folder of 10,000 files sorted in natural order: the program's
# file list (folder scan with each entry's attributes and size, natural
# sort) beside `ls -U | sort -V` on the same folder, in the same run, one
# thread each, pinned to one processor. The two orders are checked to be the
# same first.
#
#   bench/filelist_side_by_side.sh [BUILD_DIR]   (default build-rel)
#
# Rows: the whole process (start, list, print) of each side, by the wall
# clock; then the scan and sort alone inside our process (median of 20
# rescans) against the peer's whole pipeline. Each gives the medians of RUNS
# interleaved rounds (default 5) and the median of the per-round ratios
# peer/ours (above 1: ours is faster).
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/bench/peers_lib.sh"
BUILD=$(build_dir "${1-}")
RUNS=${RUNS:-5}
COUNT=${COUNT:-10000}

build_targets "$BUILD" list_folder
OURS="$BUILD/bin/list_folder"

scratch
DIR="$WORK/folder"
mkdir "$DIR"
# Names of camera files with numbers of every length, in two series.
( cd "$DIR" && seq 1 "$COUNT" | awk '{ if ($1 % 2) print "img_" $1 ".crw"; else print "shot" $1 "b.nef" }' |
  xargs touch )

"$OURS" "$DIR" >"$WORK/ours.txt" 2>/dev/null
ls -U "$DIR" | sort -V >"$WORK/peer.txt"
if ! cmp -s "$WORK/ours.txt" "$WORK/peer.txt"; then
  echo "the two orders differ:" >&2
  diff "$WORK/ours.txt" "$WORK/peer.txt" | head >&2
  exit 1
fi

# Our scan and sort alone: the median of 20 rescans, which the tool prints
# in microseconds on standard error.
inproc_ms() { "$OURS" "$DIR" 20 2>&1 >/dev/null | tail -n 1 | awk '{ printf "%.1f\n", $1 / 1000 }'; }

WALL=1
one_thread
note "$COUNT files, wall ms"
row "whole process" "'$OURS' '$DIR'" ls-U+sort-V "ls -U '$DIR' | sort -V"
ratios eval "scan + sort in process" inproc_ms ls-U+sort-V "wall_ms \"ls -U '$DIR' | sort -V\""
note "load after: $(load)"
