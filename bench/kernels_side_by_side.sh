#!/bin/sh
# Kernel resampling and Gaussian blur side by side with libvips on the
# benchmarks' 6000 x 4000 photograph-like picture (binary PPM), one thread
# each, both pinned to the same processor (PIN, default 0) and run in
# interleaved rounds. Our time is the call alone (processor time, as
# bench/tools/resample_ppm and filter_ppm print it), and so is the peer's
# (bench/tools/vips_op: the operation through libvips's C API on a picture
# held in memory, its result made in memory), so file I/O counts on neither
# side. Each row prints the median of our times, of the peer's, and of the
# per-round ratios peer / ours (above 1: we are faster), with the load
# average before and after. Enlargements meet `vips resize` (vips reduce
# only reduces).
#
#   bench/kernels_side_by_side.sh [BUILD_DIR]   (default build-release)
#
# RUNS (default 5) and PIN may be set in the environment. Needs libvips-dev.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/bench/peers_lib.sh"
BUILD=${1:-$ROOT/build-release}
RUNS=${RUNS:-5}
PIN=${PIN:-0}
pkg-config --exists vips || { echo "missing libvips: apt-get install libvips-dev" >&2; exit 1; }

build_tools "$BUILD" filter_ppm resample_ppm
${CC:-cc} -O2 "$ROOT/bench/tools/vips_op.c" $(pkg-config --cflags --libs vips) -o "$BUILD/bin/vips_op"

export VIPS_CONCURRENCY=1 OMP_NUM_THREADS=1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT INT TERM
BIG=$WORK/big.ppm SMALL=$WORK/small.ppm
"$BUILD/bin/resample_ppm" make 6000 4000 "$BIG"
"$BUILD/bin/resample_ppm" make 1500 1000 "$SMALL"

# rounds CAPTION OURS_CMD PEER_CMD: RUNS rounds of ours and the peer, both
# on processor PIN; each prints the processor milliseconds of its call.
rounds() {
  _r=$WORK/rounds.txt
  : >"$_r"
  _i=0
  while [ "$_i" -lt "$RUNS" ]; do
    _ours=$(taskset -c "$PIN" sh -c "$2" | tail -1)
    _peer=$(taskset -c "$PIN" sh -c "$3" | tail -1)
    echo "$_ours $_peer" | awk '{ printf "%.1f %.1f %.3f\n", $1, $2, $2 / $1 }' >>"$_r"
    _i=$((_i + 1))
  done
  col() { awk -v c="$1" '{ print $c }' "$_r" | median; }
  printf '%-30s %9s %9s %9s\n' "$1" "$(col 1)" "$(col 2)" "$(col 3)"
}

echo "one thread, processor $PIN, $RUNS interleaved rounds, load before: $(load)"
printf '%-30s %9s %9s %9s\n' row ours_ms vips_ms vips/ours
for k in lanczos3:lanczos3 triangle:linear mitchell:mitchell; do
  ours=${k%%:*} kernel=${k#*:}
  rounds "$ours 6000x4000>1500x1000" "$BUILD/bin/resample_ppm $ours $BIG $WORK/o.ppm 1500 1000" \
    "$BUILD/bin/vips_op reduce $BIG $WORK/v.ppm $kernel 4"
done
for k in lanczos3:lanczos3 triangle:linear mitchell:mitchell; do
  ours=${k%%:*} kernel=${k#*:}
  rounds "$ours 1500x1000>3000x2000" "$BUILD/bin/resample_ppm $ours $SMALL $WORK/o.ppm 3000 2000" \
    "$BUILD/bin/vips_op resize $SMALL $WORK/v.ppm $kernel 2"
done
rounds "gaussian sigma 2" "$BUILD/bin/filter_ppm gauss2 $BIG $WORK/o.ppm" \
  "$BUILD/bin/vips_op gaussblur $BIG $WORK/v.ppm 2"
rounds "gaussian sigma 10" "$BUILD/bin/filter_ppm gauss10 $BIG $WORK/o.ppm" \
  "$BUILD/bin/vips_op gaussblur $BIG $WORK/v.ppm 10"
echo "load after: $(load)"
