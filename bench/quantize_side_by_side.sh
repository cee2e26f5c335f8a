#!/bin/sh
# Reduces the benchmark's 12-megapixel photograph-like picture to 256
# colours with netpbm's pnmquant, ImageMagick's convert (-colors 256
# +dither) and our median cut (and our network quantiser), each run as a
# whole program from PPM file to PPM file, one thread each, pinned to one
# processor. Reports the median wall time of RUNS interleaved rounds, the
# median of the per-round ratios of each tool's time to our median cut's
# (above 1: ours is faster), and the mean colour error (sum of absolute
# channel differences per pixel) of each result.
#
#   bench/quantize_side_by_side.sh [BUILD_DIR]   (default build-rel)
#
# The build directory is configured as Release without sanitizers when it
# does not exist yet. RUNS (default 5), WIDTH and HEIGHT may be set in the
# environment. Needs netpbm and imagemagick.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/bench/peers_lib.sh"
BUILD=$(build_dir "${1-}")
RUNS=${RUNS:-5}
WIDTH=${WIDTH:-4000}
HEIGHT=${HEIGHT:-3000}

need pnmquant ppmhist
im_binary
CONVERT=$IM
build_tools "$BUILD" quantize_ppm
QPPM=$BUILD/bin/quantize_ppm

scratch
"$QPPM" make "$WIDTH" "$HEIGHT" "$WORK/photo.ppm"

WALL=1
one_thread
note "Picture: ${WIDTH}x${HEIGHT}, $(ppmhist -noheader "$WORK/photo.ppm" | wc -l) colours; PPM file to PPM file, wall ms"
row "256 colours" "$QPPM mediancut $WORK/photo.ppm $WORK/mediancut.ppm 256" \
  ours-NeuQuant "$QPPM neuquant $WORK/photo.ppm $WORK/neuquant.ppm 256" \
  pnmquant "pnmquant 256 $WORK/photo.ppm >$WORK/pnmquant.ppm" \
  convert "$CONVERT $WORK/photo.ppm +dither -colors 256 $WORK/convert.ppm"

note "what each made:"
printf '%-34s %8s %8s\n' "tool" "colours" "error"
for name in mediancut neuquant pnmquant convert; do
  case $name in
    mediancut) label="ours: median cut" ;;
    neuquant) label="ours: NeuQuant" ;;
    pnmquant) label="pnmquant 256" ;;
    convert) label="convert -colors 256 +dither" ;;
  esac
  colours=$(ppmhist -noheader "$WORK/$name.ppm" | wc -l)
  err=$("$QPPM" error "$WORK/photo.ppm" "$WORK/$name.ppm")
  printf '%-34s %8s %8s\n' "$label" "$colours" "$err"
done
note "load after: $(load)"
