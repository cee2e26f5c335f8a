#!/bin/sh
# Printing a 24 MP picture (6000 x 4000 JPEG) fitted on an A4 page at
# 600 dpi to PDF through the printer object (bench/tools/print_tool.cpp),
# beside ImageMagick's "convert picture.jpg -page A4 out.pdf", one thread
# each, pinned to one processor. Prints the median processor time (user +
# system) of RUNS interleaved rounds (default 3) with the median of the
# per-round ratios convert/ours (above 1: ours is faster), the peak memory
# of one run of each, and checks that our PDF has one A4 page. The page's
# raster at 600 dpi is 4961 x 7016 x 3 bytes (about 100 MB).
#
#   bench/print_side_by_side.sh [BUILD_DIR]   (default build-rel)
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/bench/peers_lib.sh"
BUILD=$(build_dir "${1-}")
RUNS=${RUNS:-3}
need /usr/bin/time qpdf pdfinfo
im_binary
CONVERT=$IM

build_targets "$BUILD" lumerak platform
# The print tool prints: it links the library's part with windows.
TOOL_LIBS="-llumerak -llumerak_core -lplatform -lplatform_gui -lplatform_core"
# shellcheck disable=SC2046
build_tool "$BUILD" print_tool $(pkg-config --cflags --libs Qt6Widgets)

scratch
cd "$WORK"
"$CONVERT" -size 6000x4000 plasma:fractal -seed 7 -quality 90 pic.jpg

im_may_write_documents "$WORK" "its row"

export QT_QPA_PLATFORM=offscreen
one_thread
OURS="$BUILD/bin/print_tool pic.jpg ours.pdf 600"
PEER="$CONVERT -limit thread 1 pic.jpg -page A4 im.pdf"
note "24 MP JPEG fitted on A4 at 600 dpi, to PDF"
row "print to PDF" "$OURS" convert "$PEER"
om=$(peak_mb "$OURS") imb=$(peak_mb "$PEER")
note "  peak MB: ours $om, convert $imb"
awk -v c="$om" -v d="$imb" 'BEGIN {
  if (c + 0 == c && d + 0 == d && c > 0) printf "  memory: convert/ours %.2f (above 1: ours uses less)\n", d / c }'
echo "  our page raster: $((4961 * 7016 * 3 / 1048576)) MB; our peak over it: $(awk -v m="$om" 'BEGIN { printf "%.2f", m / (4961 * 7016 * 3 / 1048576) }')"
echo "  ours: $(qpdf --show-npages ours.pdf) page(s), $(pdfinfo ours.pdf | awk '/Page size/ { $1 = $2 = ""; print }')"
ls -l ours.pdf im.pdf 2>/dev/null | awk '{ printf "  %-8s %10d bytes\n", $9, $5 }'
note "load after: $(load)"
