#!/bin/sh
# PostScript, PDF and JPEG 2000 side by side, one thread each, pinned to
# one processor: a 24 MP picture saved as PDF (JPEG and LZW) and as
# PostScript (JPEG and run-length) by our writers against ImageMagick
# convert (and img2pdf for the JPEG PDF when installed); the picture encoded
# losslessly to a JPEG 2000 code stream and decoded again by our bridge
# against opj_compress and opj_decompress. Rows give the median processor
# time (user + system) of RUNS interleaved rounds (default 3) and the median
# of the per-round ratios peer/ours (above 1: ours is faster); then the
# peak memory (MB) of one run of each.
#
#   bench/docs_side_by_side.sh [BUILD_DIR]   (default build-rel)
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/bench/peers_lib.sh"
BUILD=$(build_dir "${1-}")
RUNS=${RUNS:-3}
need /usr/bin/time opj_compress opj_decompress
im_binary
CONVERT=$IM

build_targets "$BUILD" lumerak
build_tool "$BUILD" docs_tool -pthread
OURS=$BUILD/bin/docs_tool

scratch
cd "$WORK"
"$OURS" make 6000 4000 pic.ppm
# The peers' JPEG input for img2pdf (it embeds JPEG data as it is).
$CONVERT pic.ppm -quality 75 pic.jpg

has() { command -v "$1" >/dev/null 2>&1; }
im_may_write_documents "$WORK" "its rows"
IM="$CONVERT -limit thread 1"
THREADS=""
opj_compress -h 2>&1 | grep -q -- "-threads" && THREADS="-threads 1"
one_thread

# case_rows CAPTION OURS [PEER CMD]...: the ratio rows; the peak memory of
# one run of each side goes to peaks.txt, printed after the table.
case_rows() {
  row "$@"
  _peaks="  $1: ours $(peak_mb "$2")"
  shift 2
  while [ $# -ge 2 ]; do _peaks="$_peaks, $1 $(peak_mb "$2")"; shift 2; done
  echo "$_peaks" >>peaks.txt
}

if has img2pdf; then
  case_rows "PDF, JPEG" "$OURS pdf pic.ppm o.pdf jpeg" \
    convert "$IM pic.ppm -compress JPEG -quality 75 im.pdf" img2pdf "img2pdf pic.jpg -o i2p.pdf"
else
  case_rows "PDF, JPEG" "$OURS pdf pic.ppm o.pdf jpeg" convert "$IM pic.ppm -compress JPEG -quality 75 im.pdf"
fi
case_rows "PDF, LZW" "$OURS pdf pic.ppm o2.pdf lzw" convert "$IM pic.ppm -compress LZW im2.pdf"
case_rows "PostScript, JPEG" "$OURS ps pic.ppm o.ps jpeg" convert "$IM pic.ppm -compress JPEG -quality 75 ps2:im.ps"
case_rows "PostScript, run-length" "$OURS ps pic.ppm o2.ps rle" convert "$IM pic.ppm -compress RLE ps2:im2.ps"
case_rows "JPEG 2000 encode (lossless)" "$OURS j2k pic.ppm o.j2k" \
  opj_compress "opj_compress -i pic.ppm -o p.j2k $THREADS"
case_rows "JPEG 2000 decode" "$OURS unj2k p.j2k o.ppm" opj_decompress "opj_decompress -i p.j2k -o p.ppm $THREADS"
note "peak memory of one run, MB:"
cat peaks.txt
echo "file sizes:"
ls -l o.pdf im.pdf o2.pdf im2.pdf o.ps im.ps o2.ps im2.ps o.j2k p.j2k 2>/dev/null | awk '{ printf "  %-8s %10d bytes\n", $9, $5 }'
note "load after: $(load)"
