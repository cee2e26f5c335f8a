#!/bin/sh
# Load and save of a 24 MP picture as PSD (the merged picture, run-length
# channels) and as PCX (24 bits, run-length) through the I/O component
# beside ImageMagick's convert (one thread: -limit thread 1) and netpbm
# (pcxtoppm/ppmtopcx) on the same files, one thread each and pinned to one
# processor. Every command is a whole process (start, read, write), timed
# by its processor time (user plus system; WALL=1 for the wall clock) in
# RUNS interleaved rounds (default 3).
#
#   bench/psd_pcx_side_by_side.sh [BUILD_DIR]   (default build-rel)
#
# Rows: case, peer, our median time, the peer's, and the median of the
# per-round ratios peer/ours (above 1: ours is faster), with the load
# average before and after.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/bench/peers_lib.sh"
BUILD=$(build_dir "${1-}")
RUNS=${RUNS:-3}

need pcxtoppm ppmtopcx /usr/bin/time
build_tools "$BUILD" codec_io
OURS="$BUILD/bin/codec_io"
im_binary

scratch
cd "$WORK"
# A photo-like 24 MP picture (6000 x 4000).
$IM -limit thread 1 -size 6000x4000 plasma:fractal -seed 7 -depth 8 big.ppm
$IM -limit thread 1 big.ppm big.psd
ppmtopcx -24bit big.ppm >big.pcx 2>/dev/null
one_thread

IMT="$IM -limit thread 1"
row "load PSD 24MP" "$OURS load big.psd" convert "$IMT 'big.psd[0]' ppm:-"
row "save PSD 24MP" "$OURS save big.ppm o.psd" convert "$IMT big.ppm o2.psd"
row "load PCX 24MP" "$OURS load big.pcx" pcxtoppm "pcxtoppm big.pcx" convert "$IMT big.pcx ppm:-"
row "save PCX 24MP" "$OURS save big.ppm o.pcx" ppmtopcx "ppmtopcx -24bit big.ppm" convert "$IMT big.ppm o2.pcx"

note "load after: $(load)"
