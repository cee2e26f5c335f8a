#!/bin/sh
# The magic wand beside ImageMagick's -floodfill, one thread each, pinned to
# one processor, on the same 6000 x 4000 picture (background
# rgb(200,180,160) with a 150 x 150 black block at 200..349 of every
# 500 x 500 cell), seed (10, 10), tolerance 15 of 255 (ImageMagick: -fuzz 15
# in quantum units of 255).
#
# ImageMagick reads and writes its memory-mapped cache format, so that
# reading and writing cost little beside the fill; its fill is the
# processor time of the fill run less that of a plain read and write run
# just before. Ours is the processor time per call of the wand's benchmarks
# in lumerak_bench (each mode, and a plain flood fill written there as a
# baseline), one repetition a round. RUNS interleaved rounds (default 3);
# rows give the medians and the median of the per-round ratios
# convert/ours (above 1: ours is faster).
#
#   bench/wand_side_by_side.sh [BUILD_DIR]   (default build-rel)
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/bench/peers_lib.sh"
BUILD=$(build_dir "${1-}")
RUNS=${RUNS:-3}
im_binary
build_targets "$BUILD" lumerak_bench

scratch
draw=""
for y in $(seq 200 500 3999); do
  for x in $(seq 200 500 5999); do draw="$draw rectangle $x,$y $((x + 149)),$((y + 149))"; done
done
"$IM" -size 6000x4000 'xc:rgb(200,180,160)' -fill black -draw "$draw" "$WORK/pic.mpc"

one_thread
FILL="$IM $WORK/pic.mpc -fuzz 15 -fill red -floodfill +10+10 'rgb(200,180,160)' $WORK/out.mpc"
COPY="$IM $WORK/pic.mpc $WORK/out.mpc"
note "processor ms; ImageMagick's fill less its plain read and write of the MPC file"
for b in "BM_WandMode/0 inclusive (outline)" "BM_WandMode/1 exclusive (mask)" "BM_WandMode/2 global" \
  "BM_PlainFloodFill plain flood fill"; do
  ratios eval "${b#* }" "bench_ms '^${b%% *}\$' cpu" convert "net_ms \$(cpu_ms \"$COPY\") \"$FILL\""
done
note "load after: $(load)"
