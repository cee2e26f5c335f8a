#!/bin/sh
# Load and save of a 24 MP picture as PNG, BMP, TGA and PPM, and of a
# 2000 x 2000 8-bit GIF, through the I/O component beside the peers on the
# same files: netpbm (pngtopnm/pnmtopng, bmptopnm/ppmtobmp, giftopnm/
# pamtogif, ppmtotga), vips (a PNG decoded whole, written nowhere, and saved
# at the same compression level),
# and ImageMagick (its own binary, by name). One thread each, pinned to one
# processor; every command is a whole process (start, read, write), timed by
# its processor time (user plus system; WALL=1 for the wall clock) in RUNS
# interleaved rounds (default 3). A 24 MP GIF (the big picture reduced to
# 256 colours) is loaded too.
#
#   bench/codecs_side_by_side.sh [BUILD_DIR]   (default build-rel)
#
# Rows: case, peer, our median time, the peer's, and the median of the
# per-round ratios peer/ours (above 1: ours is faster), with the load
# average before and after.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/bench/peers_lib.sh"
BUILD=$(build_dir "${1-}")
RUNS=${RUNS:-3}

need pngtopnm pnmtopng bmptopnm ppmtobmp giftopnm pamtogif ppmtotga pnmtopnm vips
build_tools "$BUILD" codec_io
OURS="$BUILD/bin/codec_io"

scratch
cd "$WORK"
im_binary
# A photo-like 24 MP picture (6000 x 4000) and a 2000 x 2000 one reduced to
# 256 colours.
"$IM" -size 6000x4000 plasma:fractal -seed 7 -depth 8 big.ppm
"$IM" -size 2000x2000 plasma:fractal -seed 9 -colors 256 -depth 8 small.ppm
pnmtopng -compression 6 big.ppm >big.png
ppmtobmp big.ppm >big.bmp 2>/dev/null
ppmtotga -rgb -norle big.ppm >big.tga
pamtogif small.ppm >small.gif 2>/dev/null
"$IM" big.ppm +dither -colors 256 big.gif

one_thread

# vips decodes every pixel and writes nothing, as ours does: avg reads the
# whole picture for one number (copy to a .v file wrote 72 MB besides).
row "load PNG 24MP" "$OURS load big.png" \
  pngtopnm "pngtopnm big.png" vips "vips avg big.png" convert "$IM big.png ppm:-"
row "save PNG 24MP level 6" "$OURS save big.ppm o.png 6" \
  pnmtopng "pnmtopng -compression 6 big.ppm" vips "vips pngsave big.ppm out.png --compression 6 --filter 0" \
  convert "$IM big.ppm -quality 60 o2.png"
row "load BMP 24MP" "$OURS load big.bmp" bmptopnm "bmptopnm big.bmp" convert "$IM big.bmp ppm:-"
row "save BMP 24MP" "$OURS save big.ppm o.bmp" ppmtobmp "ppmtobmp big.ppm" convert "$IM big.ppm o2.bmp"
row "load TGA 24MP" "$OURS load big.tga" convert "$IM big.tga ppm:-"
row "save TGA 24MP" "$OURS save big.ppm o.tga" ppmtotga "ppmtotga -rgb -norle big.ppm" convert "$IM big.ppm o2.tga"
row "load PPM 24MP" "$OURS load big.ppm" pnmtopnm "pnmtopnm big.ppm" convert "$IM big.ppm ppm:-"
row "save PPM 24MP" "$OURS save big.ppm o.ppm" convert "$IM big.ppm o2.ppm"
row "load GIF 2000x2000" "$OURS load small.gif" giftopnm "giftopnm small.gif" convert "$IM small.gif ppm:-"
row "load GIF 24MP" "$OURS load big.gif" giftopnm "giftopnm big.gif" convert "$IM big.gif ppm:-"
row "save GIF 2000x2000" "$OURS save small.gif o.gif" pamtogif "pamtogif small.ppm" convert "$IM small.ppm o2.gif"

note "load after: $(load)"
