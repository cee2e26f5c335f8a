#!/bin/sh
# Filters and rotations side by side on the benchmarks' 6000 x 4000
# photograph-like picture (24 MP, binary PPM), one thread each: our routines
# (bench/tools/filter_ppm, which times the call alone), libvips and
# ImageMagick. A peer's operation cost is its whole run minus a plain copy
# run of the same tool (read and write only; the median of RUNS copy runs),
# so file I/O counts on neither side. Times are processor milliseconds
# (user + system; our call's process time), which a machine busy with other
# work disturbs far less than wall time. All sides are pinned to one
# processor and run in RUNS interleaved rounds; rows give the medians and
# the median of the per-round ratios peer / ours (above 1: we are faster).
#
#   bench/filters_side_by_side.sh [BUILD_DIR]   (default build-rel)
#
# RUNS (default 3) may be set in the environment. Needs imagemagick and
# libvips-tools.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/bench/peers_lib.sh"
BUILD=$(build_dir "${1-}")
RUNS=${RUNS:-3}

im_binary
need vips

build_tools "$BUILD" filter_ppm resample_ppm
OURS=$BUILD/bin/filter_ppm

scratch
SRC=$WORK/picture.ppm
"$BUILD/bin/resample_ppm" make 6000 4000 "$SRC"

im_resource_policy "$WORK"
printf '3 3 16 0\n1 2 1\n2 4 2\n1 2 1\n' > "$WORK/mask.mat"

one_thread
# The copy runs' medians, subtracted from every run of the same tool.
vips_copy=$(median_of clock_ms "vips copy $SRC $WORK/v.ppm")
im_copy=$(median_of clock_ms "$IM $SRC $WORK/m.ppm")
note "picture: 6000x4000 PPM, processor ms; copy runs subtracted: vips $vips_copy, ImageMagick $im_copy"

op_row() {  # name our-op vips-args... -- im-args...
  name=$1 op=$2
  shift 2
  vargs=""
  while [ "$1" != "--" ]; do vargs="$vargs $1"; shift; done
  shift
  ratios eval "$name" "printed_ms '$OURS $op $SRC $WORK/ours.ppm'" \
    vips "net_ms $vips_copy 'vips$vargs'" convert "net_ms $im_copy '$IM $SRC $* $WORK/m.ppm'"
}

op_row conv3x3 conv3 conv "$SRC" "$WORK/v.ppm" "$WORK/mask.mat" --precision integer -- -define convolve:scale=1/16 -convolve 1,2,1,2,4,2,1,2,1
op_row gauss_r2 gauss2 gaussblur "$SRC" "$WORK/v.ppm" 2 -- -blur 0x2
op_row gauss_r10 gauss10 gaussblur "$SRC" "$WORK/v.ppm" 10 -- -blur 0x10
op_row unsharp sharpen sharpen "$SRC" "$WORK/v.ppm" -- -unsharp 0x1
op_row median3x3 median3 rank "$SRC" "$WORK/v.ppm" 3 3 4 -- -statistic Median 3x3
op_row median7x7 median7 rank "$SRC" "$WORK/v.ppm" 7 7 24 -- -statistic Median 7x7
op_row rotate7_aa rotate7 rotate "$SRC" "$WORK/v.ppm" 7 -- -rotate 7
op_row rotate7_shear rotate7shear rotate "$SRC" "$WORK/v.ppm" 7 -- -rotate 7
op_row rotate90 rot90 rot "$SRC" "$WORK/v.ppm" d90 -- -rotate 90
note "load after: $(load)"
