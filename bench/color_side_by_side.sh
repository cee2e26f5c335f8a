#!/bin/sh
# Colour and tone operations on a 24-megapixel photograph-like picture, ours
# against ImageMagick's convert and libvips' vips, one thread each
# (MAGICK_THREAD_LIMIT=1, VIPS_CONCURRENCY=1), pinned to one processor, in
# RUNS interleaved rounds of one run each.
#
# Each figure is the wall time of the operation alone:
#  - ours: the routine on a picture already in memory (bench/tools/color_ppm
#    times the call itself);
#  - ImageMagick: "convert in.mpc OP null:" less "convert in.mpc null:"
#    run just before (the pixel-cache format is a raw dump, read by mapping
#    it);
#  - vips: "vips OP in.v out.v" less "vips copy in.v out.v" run just before.
# Rows give the medians and the median of the per-round ratios peer/ours
# (above 1: we are faster). Channel pictures and grey are 3-byte pixels
# here and one band in vips, whose smaller output the copy run does not
# account for.
#
#   bench/color_side_by_side.sh [BUILD_DIR]   (default build-rel)
#
# RUNS (default 5), WIDTH (6000) and HEIGHT (4000) may be set in the
# environment. Needs imagemagick and libvips-tools.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/bench/peers_lib.sh"
BUILD=$(build_dir "${1-}")
RUNS=${RUNS:-5}
WIDTH=${WIDTH:-6000}
HEIGHT=${HEIGHT:-4000}

im_binary
need vips
build_tools "$BUILD" color_ppm
OURS=$BUILD/bin/color_ppm

# Files in memory where the system offers it, so that the copy runs measure
# little more than the tools' own reading and writing.
scratch memory
im_resource_policy "$WORK"

"$OURS" make "$WIDTH" "$HEIGHT" "$WORK/in.ppm"
"$IM" "$WORK/in.ppm" "$WORK/in.mpc"
vips copy "$WORK/in.ppm" "$WORK/in.v"

WALL=1
one_thread
note "picture ${WIDTH}x${HEIGHT}, wall ms of the operation alone"

# op_row NAME IM_ARGS VIPS_ARGS: ImageMagick's arguments and the vips
# operation with its arguments, each "-" for none.
op_row() {
  name=$1 im_args=$2 vop=${3%% *}
  vargs=${3#"$vop"}
  set -- "printed_ms '$OURS $name $WORK/in.ppm 1'"
  [ "$im_args" = - ] ||
    set -- "$@" convert "net_ms \$(wall_ms '$IM $WORK/in.mpc null:') '$IM $WORK/in.mpc $im_args null:'"
  [ "$vop" = - ] ||
    set -- "$@" vips "net_ms \$(wall_ms 'vips copy $WORK/in.v $WORK/out.v') 'vips $vop $WORK/in.v $WORK/out.v$vargs'"
  ratios eval "$name" "$@"
}

op_row brightness-contrast "-brightness-contrast 10x20" "linear --uchar -- 1.2 -10"
op_row modulate "-modulate 110,130,100" -
op_row gamma "-gamma 2.2" "gamma --exponent 2.2"
op_row level "-level 10%,90%" "linear --uchar -- 1.25 -32"
op_row linear "-brightness-contrast 0x20" "linear --uchar -- 1.5 -64"
op_row equalize "-equalize" "hist_equal"
op_row negate "-negate" "invert"
op_row gray "-colorspace gray" "colourspace b-w"
op_row colors256 "+dither -colors 256" -
op_row separate "-channel R -separate" "extract_band 0"
note "load after: $(load)"
