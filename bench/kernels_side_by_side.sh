#!/bin/sh
# Kernel resampling and Gaussian blur side by side with libvips on the
# benchmarks' 6000 x 4000 photograph-like picture (binary PPM), one thread
# each, both pinned to the same processor (PIN, by default a free one) and run in
# interleaved rounds. Our time is the call alone (processor time, as
# bench/tools/resample_ppm and filter_ppm print it), and so is the peer's
# (bench/tools/vips_op: the operation through libvips's C API on a picture
# held in memory, its result made in memory), so file I/O counts on neither
# side. Each row prints the median of our times, of the peer's, and of the
# per-round ratios peer / ours (above 1: we are faster), with the load
# average before and after. Enlargements meet `vips resize` (vips reduce
# only reduces).
#
#   bench/kernels_side_by_side.sh [BUILD_DIR]   (default build-rel)
#
# RUNS (default 5) and PIN may be set in the environment. Needs libvips-dev.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/bench/peers_lib.sh"
BUILD=$(build_dir "${1-}")
RUNS=${RUNS:-5}

build_tools "$BUILD" filter_ppm resample_ppm
build_vips_tool "$BUILD" vips_op

scratch
BIG=$WORK/big.ppm SMALL=$WORK/small.ppm
"$BUILD/bin/resample_ppm" make 6000 4000 "$BIG"
"$BUILD/bin/resample_ppm" make 1500 1000 "$SMALL"

# rounds CAPTION OURS_CMD PEER_CMD: each command prints the processor
# milliseconds of its call.
rounds() { ratios printed_ms "$1" "$2" vips "$3"; }

one_thread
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
note "load after: $(load)"
