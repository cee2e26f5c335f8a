#!/bin/sh
# The whole-picture roads beside the streaming peers, in three settings one
# after the other: a quiet machine; a busy one, where this script keeps
# every other processor it may use spinning and touching fresh memory
# (niced, so that other work goes first); and one without huge pages,
# where every fresh page costs a fault of its own (SMALL_PAGES=1: the
# commands, ours and the peers', run with transparent huge pages off).
#
# Roads: PPM 24 MP load (pnmtopnm), GIF loads of 2000 x 2000 and 24 MP
# (giftopnm), GIF save of 2000 x 2000 (pamtogif), TIFF copies of a 24 MP
# RGB picture uncompressed and LZW and of a 24 MP bilevel page as G4
# through the I/O component (tiffcp), progressive 24 MP JPEG decode
# (djpeg, to PPM on /dev/null) and a 24 MP PostScript page, run-length
# (ImageMagick, its own binary). One thread each, every program pinned to
# the same processor; whole processes (start included), timed by processor
# time in RUNS interleaved rounds (default 5); rows give the medians and
# the median of the per-round ratios peer/ours (above 1: ours is faster).
#
#   bench/busy_side_by_side.sh [BUILD_DIR]   (default build-rel)
#
# SETTINGS="quiet busy small-pages" (the default) picks the settings run.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/bench/peers_lib.sh"
BUILD=$(build_dir "${1-}")
RUNS=${RUNS:-5}
SETTINGS=${SETTINGS:-quiet busy small-pages}

need pnmtopnm giftopnm pamtogif tiffcp djpeg
im_binary
CONVERT=$IM
build_tools "$BUILD" codec_io tiff_tool docs_tool jpeg_fixture
OURS="$BUILD/bin/codec_io"

scratch memory
cd "$WORK"
# The wrapper that may write PostScript first: it copies the policy
# ImageMagick finds, which must be the distribution's, not ours.
mkdir ps
im_may_write_documents "$WORK/ps" "the PostScript row"
PS_PEER="$CONVERT -limit thread 1"
im_resource_policy "$WORK"
"$IM" -size 6000x4000 plasma:fractal -seed 7 -depth 8 big.ppm
"$IM" -size 2000x2000 plasma:fractal -seed 9 -colors 256 -depth 8 small.ppm
pamtogif small.ppm >small.gif 2>/dev/null
"$IM" big.ppm +dither -colors 256 big.gif
"$IM" big.ppm -type TrueColor -compress None plasma.tif
tiffcp -c none plasma.tif rgb.tif
tiffcp -c lzw:2 rgb.tif rgb-lzw.tif
"$BUILD/bin/tiff_tool" make-g4 6000 4000 drawn.tif
tiffcp -c g4 drawn.tif page.tif
rm -f plasma.tif drawn.tif
"$BUILD/bin/jpeg_fixture" "$WORK"

# The burners of the busy setting: one per processor this shell may use
# other than PIN, each allocating, touching and freeing 64 MB in a loop.
BURNERS=""
start_burners() {
  for c in $(echo "$ALLOWED_CPUS" | tr ',' ' '); do
    case $c in *-*) c=$(seq -s ' ' "${c%-*}" "${c#*-}") ;; esac
    for p in $c; do
      [ "$p" = "$PIN" ] && continue
      nice -n 19 taskset -c "$p" /usr/bin/python3 -c '
while True:
    b = bytearray(64 << 20)
    for i in range(0, len(b), 4096):
        b[i] = 1
    del b' >/dev/null 2>&1 &
      BURNERS="$BURNERS $!"
    done
  done
  sleep 2
}
stop_burners() {
  for b in $BURNERS; do kill "$b" 2>/dev/null || true; done
  for b in $BURNERS; do wait "$b" 2>/dev/null || true; done
  BURNERS=""
}
trap 'stop_burners; rm -rf "$WORK"' EXIT

one_thread
for setting in $SETTINGS; do
  SMALL_PAGES=0
  case $setting in
    busy) start_burners ;;
    small-pages) SMALL_PAGES=1 ;;
  esac
  export SMALL_PAGES
  note "setting: $setting; load $(load)"
  row "load PPM 24MP" "$OURS load big.ppm" pnmtopnm "pnmtopnm big.ppm"
  row "load GIF 2000x2000" "$OURS load small.gif" giftopnm "giftopnm small.gif"
  row "load GIF 24MP" "$OURS load big.gif" giftopnm "giftopnm big.gif"
  row "save GIF 2000x2000" "$OURS save small.gif o.gif" pamtogif "pamtogif small.ppm"
  row "TIFF copy none 24MP" "$OURS tiff rgb.tif o.tif none" tiffcp "tiffcp -c none rgb.tif p.tif"
  row "TIFF copy LZW 24MP" "$OURS tiff rgb-lzw.tif o.tif lzw" tiffcp "tiffcp -c lzw:2 rgb-lzw.tif p.tif"
  row "TIFF copy G4 24MP" "$OURS tiff page.tif o.tif g4" tiffcp "tiffcp -c g4 page.tif p.tif"
  row "load progressive JPEG 24MP" "$OURS load photo24p.jpg" djpeg "djpeg -dct int -outfile /dev/null photo24p.jpg"
  row "PostScript RLE 24MP" "$BUILD/bin/docs_tool ps big.ppm o.ps rle" convert "$PS_PEER big.ppm -compress RLE ps2:im.ps"
  stop_burners
done
note "load after: $(load)"
