#!/bin/sh
# Printing a picture fitted on an A4 page at 600 dpi to PDF through the
# printer object (bench/tools/print_tool.cpp), beside ImageMagick's
# "convert picture -page A4 out.pdf", one thread each, pinned to one
# processor, for two pictures: a 64 x 64 PNG (enlarged about 77 times on
# the page) and a 24 MP JPEG (6000 x 4000, shrunk). Prints per picture the
# median processor time (user + system) of RUNS interleaved rounds (default
# 3) with the median of the per-round ratios convert/ours (above 1: ours is
# faster), the processor time of our print call alone (without the
# program's start and the picture's read), the peak memory and minor page
# faults of one run of each, the PDF sizes, and checks that our PDF has one
# A4 page. The page's raster at 600 dpi is 4961 x 7016 x 3 bytes (about
# 100 MB).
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
"$CONVERT" -size 64x64 plasma:fractal -seed 7 small.png

im_may_write_documents "$WORK" "its rows"

# faults CMD: the minor page faults of one run of the shell command.
faults() {
  _f="${TMPDIR:-/tmp}/peers_faults.$$"
  if /usr/bin/time -f "%R" -o "$_f" sh -c "$1" >/dev/null 2>&1; then tail -n 1 "$_f"; else echo failed; fi
  rm -f "$_f"
}

export QT_QPA_PLATFORM=offscreen
one_thread
for PIC in small.png pic.jpg; do
  case $PIC in
    small.png) what="64 x 64 PNG" ;;
    *) what="24 MP JPEG" ;;
  esac
  OURS="$BUILD/bin/print_tool $PIC ours.pdf 600"
  PEER="$CONVERT -limit thread 1 $PIC -page A4 im.pdf"
  note "$what fitted on A4 at 600 dpi, to PDF"
  row "print to PDF" "$OURS" convert "$PEER"
  note "  ours in the print call alone (the picture read, Qt started): $(median_of printed_ms "$OURS") ms"
  om=$(peak_mb "$OURS") imb=$(peak_mb "$PEER")
  note "  peak MB: ours $om, convert $imb; minor page faults: ours $(faults "$OURS"), convert $(faults "$PEER")"
  echo "  ours: $(qpdf --show-npages ours.pdf) page(s), $(pdfinfo ours.pdf | awk '/Page size/ { $1 = $2 = ""; print }')"
  ls -l ours.pdf im.pdf 2>/dev/null | awk '{ printf "  %-8s %10d bytes\n", $9, $5 }'
done
echo "  our page raster: $((4961 * 7016 * 3 / 1048576)) MB"
note "load after: $(load)"
