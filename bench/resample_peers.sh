#!/bin/sh
# Shrinks the benchmarks' 6000 x 4000 photograph-like picture, written as a
# binary PPM, to 1500 x 1000 with each of our ten resampling filters
# (bench/tools/resample_ppm) and with the nearest kernel of two peer tools:
# ImageMagick's convert (-filter F -resize 1500x1000!) and libvips (vips
# resize, which box-shrinks first while the factor allows, and vips reduce,
# the kernel alone). Every program runs whole, PPM file to PPM file, on one
# thread, all pinned to one processor, in RUNS interleaved rounds. Prints
# the median wall times, the median of the per-round ratios of each peer's
# time to ours (above 1: we are faster), and our resampling call alone (in
# the case's caption).
#
#   bench/resample_peers.sh [BUILD_DIR]   (default build-rel)
#
# The build directory is configured as Release without sanitizers when it
# does not exist yet. RUNS (default 3) may be set in the environment.
# Needs imagemagick and libvips-tools.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/bench/peers_lib.sh"
BUILD=$(build_dir "${1-}")
RUNS=${RUNS:-3}

im_binary
need vips
build_tools "$BUILD" resample_ppm
RPPM=$BUILD/bin/resample_ppm

scratch
SRC=$WORK/picture.ppm
"$RPPM" make 6000 4000 "$SRC"

im_resource_policy "$WORK"

WALL=1
one_thread
note "picture: 6000x4000 PPM -> 1500x1000, wall ms, whole programs; the call alone in the caption"
note "ours:   $RPPM FILTER picture.ppm out.ppm 1500 1000"
note "convert: $IM -limit thread 1 picture.ppm -filter F -resize 1500x1000! out.ppm"
note "resize: vips resize picture.ppm out.ppm 0.25 --kernel K"
note "reduce: vips reduce picture.ppm out.ppm 4 4 --kernel K"
note "plain read+write, no resize: convert $(median_of wall_ms "$IM -limit thread 1 $SRC $WORK/im.ppm"), \
vips $(median_of wall_ms "vips copy $SRC $WORK/vips.ppm")"

# our name, ImageMagick's filter, libvips' kernel (- when it has none)
for row in triangle:Triangle:linear hermite:Hermite:- bell:Quadratic:- bspline:Spline:- \
  lanczos3:Lanczos:lanczos3 mitchell:Mitchell:mitchell linear:Triangle:linear fastlinear:Triangle:linear \
  bilinear:Triangle:linear bicubic:Catrom:cubic; do
  ours=${row%%:*}; rest=${row#*:}; imf=${rest%%:*}; kernel=${rest#*:}
  call=$(median_of printed_ms "$RPPM $ours $SRC $WORK/ours.ppm 1500 1000")
  set -- "convert-$imf" "$IM -limit thread 1 $SRC -filter $imf -resize 1500x1000! $WORK/im.ppm"
  [ "$kernel" = - ] || set -- "$@" "resize-$kernel" "vips resize $SRC $WORK/vips.ppm 0.25 --kernel $kernel" \
    "reduce-$kernel" "vips reduce $SRC $WORK/vips.ppm 4 4 --kernel $kernel"
  row "$ours (call $call ms)" "$RPPM $ours $SRC $WORK/ours.ppm 1500 1000" "$@"
done
note "load after: $(load)"
