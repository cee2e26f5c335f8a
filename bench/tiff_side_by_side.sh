#!/bin/sh
# TIFF copies side by side, one thread each, pinned to one processor: a
# 24 MP photo-like RGB picture copied uncompressed and with LZW (horizontal
# predictor), and a 24 MP bilevel page of text-like marks copied as G4.
#
# First table, start-up left out: our copy is timed inside the process
# (load and save through the I/O component, as the program does:
# `tiff_tool time-copy`), tiffcp's as its whole run less the median of its
# run on a 1 x 1 picture. Both as processor time (user plus system) in
# RUNS rounds (default 7) that alternate which goes first; each row gives
# the medians in ms and the median of the rounds' ratios tiffcp/ours
# (above 1: ours is faster), by processor time and by wall clock.
#
# Second table, whole processes (start-up included) beside tiffcp, vips copy
# and ImageMagick (its own binary, by name): medians of RUNS paired rounds
# of processor time with the ratio peer/ours, then the peak memory (MB) of
# one run of each.
#
#   bench/tiff_side_by_side.sh [BUILD_DIR]   (default build-rel)
#
# BUILD_DIR may be empty or missing: it is configured as a Release build
# without sanitizers or tests. Needs tiffcp (libtiff-tools), imagemagick
# and GNU time; vips (libvips-tools) is skipped when missing. The inputs are
# made in the run: ImageMagick's plasma for the photo, a page drawn by
# tiff_tool for the G4 row, both brought to the layout tiffcp writes.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/bench/peers_lib.sh"
BUILD=$(build_dir "${1-}")
TIME=/usr/bin/time
[ -x "$TIME" ] || { echo "missing GNU time: apt-get install time" >&2; exit 1; }
command -v tiffcp >/dev/null || { echo "missing tiffcp: apt-get install libtiff-tools" >&2; exit 1; }

build_tools "$BUILD" tiff_tool
TOOL="$BUILD/bin/tiff_tool"

scratch
cd "$WORK"
export OMP_NUM_THREADS=1 VIPS_CONCURRENCY=1 MAGICK_THREAD_LIMIT=1
RUNS=${RUNS:-7}
im_binary
im_resource_policy "$WORK"
has() { command -v "$1" >/dev/null 2>&1; }

"$IM" -size 6000x4000 plasma:fractal -seed 7 -depth 8 -type TrueColor -compress None plasma.tif
tiffcp -c none plasma.tif rgb.tif
tiffcp -c lzw:2 rgb.tif rgb-lzw.tif
"$TOOL" make-g4 6000 4000 drawn.tif
tiffcp -c g4 drawn.tif page.tif
"$IM" -size 1x1 xc:white -depth 8 -compress None tiny.tif
rm -f plasma.tif drawn.tif

pin() { if [ -n "$PIN" ] && has taskset; then echo "taskset -c $PIN"; fi; }
echo "load average before: $(load)"

# tiffcp's start-up: the median of RUNS runs on the 1 x 1 picture, processor
# time and wall clock in microseconds.
i=0
while [ "$i" -lt "$RUNS" ]; do
  $(pin) "$TOOL" cpu-of tiffcp -c none tiny.tif tiny-out.tif
  i=$((i + 1))
done >empty.txt
EMPTY_CPU=$(awk '{ print $1 }' empty.txt | median)
EMPTY_WALL=$(awk '{ print $2 }' empty.txt | median)
echo "tiffcp start-up: ${EMPTY_CPU} us processor, ${EMPTY_WALL} us wall"
echo "start-up left out (ms, medians of $RUNS rounds):"

for c in none lzw g4; do
  case $c in
    none) in=rgb.tif; tc=none ;;
    lzw) in=rgb-lzw.tif; tc=lzw:2 ;;
    g4) in=page.tif; tc=g4 ;;
  esac
  : >rounds.txt
  i=0
  while [ "$i" -lt "$RUNS" ]; do
    if [ $((i % 2)) = 0 ]; then
      ours=$($(pin) "$TOOL" time-copy "$in" out-ours.tif "$c")
      peer=$($(pin) "$TOOL" cpu-of tiffcp -c "$tc" "$in" out-tiffcp.tif)
    else
      peer=$($(pin) "$TOOL" cpu-of tiffcp -c "$tc" "$in" out-tiffcp.tif)
      ours=$($(pin) "$TOOL" time-copy "$in" out-ours.tif "$c")
    fi
    echo "$ours $peer" >>rounds.txt
    i=$((i + 1))
  done
  # Columns: our processor and wall time, tiffcp's.
  ms() { awk -v k="$1" -v e="$2" '{ print ($k - e) / 1000 }' rounds.txt | median; }
  ratio() { awk -v a="$1" -v b="$2" -v e="$3" '{ print ($b - e) / $a }' rounds.txt | median; }
  printf '  %-5s %-12s ours %7.1f  tiffcp %7.1f  tiffcp/ours %.2f  (wall: ours %7.1f  tiffcp %7.1f  tiffcp/ours %.2f)\n' \
    "$c" "$in" "$(ms 1 0)" "$(ms 3 "$EMPTY_CPU")" "$(ratio 1 3 "$EMPTY_CPU")" \
    "$(ms 2 0)" "$(ms 4 "$EMPTY_WALL")" "$(ratio 2 4 "$EMPTY_WALL")"
done
echo "load average after: $(load)"

# peak NAME CMD: one run's peak resident memory in MB.
peak() {
  "$TIME" -f "%M" -o mem.txt sh -c "$2" >/dev/null 2>&1 || { echo "  peak $1 failed"; return; }
  echo "  peak $1 $(($(cat mem.txt) / 1024)) MB"
}

echo "whole processes, start-up included:"
for c in none lzw g4; do
  case $c in
    none) in=rgb.tif; tc="-c none"; vc=""; ic="-compress None" ;;
    lzw) in=rgb-lzw.tif; tc="-c lzw:2"; vc="[compression=lzw,predictor=horizontal]"; ic="-compress LZW -define tiff:predictor=2" ;;
    g4) in=page.tif; tc="-c g4"; vc="[compression=ccittfax4,bitdepth=1]"; ic="-compress Group4" ;;
  esac
  OURS="'$TOOL' copy $in out-ours.tif $c"
  set --
  set -- "$@" tiffcp "tiffcp $tc $in out-tiffcp.tif"
  has vips && set -- "$@" vips "vips copy $in 'out-vips.tif$vc'"
  set -- "$@" imagemagick "$IM $in $ic out-im.tif"
  row "$c ($in)" "$OURS" "$@"
  peak ours "$OURS"
  while [ $# -ge 2 ]; do peak "$1" "$2"; shift 2; done
done
echo "load average after: $(load)"
