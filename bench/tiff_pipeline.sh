#!/bin/sh
# The pipeline peers compare themselves with: load an RGB TIFF, crop 100
# pixels from every edge, shrink to 90 % with a bilinear filter, sharpen
# with a 3x3 kernel, save as TIFF. Ours through the library's own calls
# (bench/tools/tiff_tool.cpp; the 3x3 sharpening is written there, the
# library's own has not landed); vips through its C API in one process
# (bench/tools/vips_pipeline.c, built when libvips-dev is present), as its
# own benchmark runs it, and as three commands; GraphicsMagick; ImageMagick
# (its own binary, by name), when installed. One thread each, pinned to one
# processor: processor time in RUNS interleaved rounds (default 5), rows
# with the medians and the median of the per-round ratios peer/ours (above
# 1: ours is faster), then the peak memory of one run of each (MB, and ours
# over the source picture's size).
#
#   bench/tiff_pipeline.sh [BUILD_DIR]   (default build-rel)
#   SIZES="1000 2450 5000 9800" bench/tiff_pipeline.sh   (square sources)
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/bench/peers_lib.sh"
BUILD=$(build_dir "${1-}")
RUNS=${RUNS:-5}
SIZES=${SIZES:-5000}
need /usr/bin/time vips

build_targets "$BUILD" lumerak
build_tool "$BUILD" tiff_tool -O3 -pthread
VIPSC=""
if build_vips_tool "$BUILD" vips_pipeline; then
  VIPSC="$BUILD/bin/vips_pipeline"
else
  echo "vips runs as three commands only" >&2
fi

scratch
cd "$WORK"
im_binary
im_resource_policy "$WORK"
has() { command -v "$1" >/dev/null 2>&1; }
printf '3 3 1 0\n0 -1 0\n-1 5 -1\n0 -1 0\n' >sharpen.mat

one_thread
for size in $SIZES; do
  "$BUILD/bin/tiff_tool" make-rgb "$size" "$size" in.tif
  c=$((size - 200))
  OURS="'$BUILD/bin/tiff_tool' pipeline in.tif out-ours.tif"
  VIPS3="vips crop in.tif t1.v 100 100 $c $c && vips resize t1.v t2.v 0.9 --kernel linear && \
vips conv t2.v out-vips3.tif sharpen.mat --precision integer"
  GM="gm convert in.tif -crop ${c}x$c+100+100 +repage -filter Triangle -resize 90% \
-convolve 0,-1,0,-1,5,-1,0,-1,0 out-gm.tif"
  IMC="$IM in.tif -crop ${c}x$c+100+100 +repage -filter Triangle -resize 90% \
-morphology Convolve '3x3: 0,-1,0 -1,5,-1 0,-1,0' out-im.tif"
  set -- "vips-C-API" "$VIPSC in.tif out-vipsc.tif" "vips-3-commands" "$VIPS3"
  [ -n "$VIPSC" ] || shift 2
  has gm && set -- "$@" gm "$GM"
  set -- "$@" imagemagick "$IMC"
  note "== $size x $size ($(awk -v n="$size" 'BEGIN { printf "%.1f", n * n / 1e6 }') MP, source $((size * size * 3 / 1048576)) MB)"
  row "pipeline" "$OURS" "$@"
  note "peak memory of one run:"
  {
    echo "ours $(peak_mb "$OURS")"
    while [ $# -ge 2 ]; do echo "$1 $(peak_mb "$2")"; shift 2; done
  } | awk -v src="$((size * size * 3))" '{ printf "  %-16s %6s MB", $1, $2; if ($1 == "ours" && $2 + 0 == $2) printf "  (%.2f x the source)", $2 * 1048576 / src; print "" }'
done
note "load average after: $(load)"
