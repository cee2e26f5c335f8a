#!/bin/sh
# Resizing a 6000 x 4000 24-bit picture to 50% and 200% with the Lanczos and
# Triangle filters: our resampler in lumerak_bench (the call alone, on a
# picture in memory, one repetition a round) beside ImageMagick's convert
# on a picture of the same kind written as PPM, less a plain read and write
# of that file (the median of RUNS copy runs). ImageMagick runs on one
# thread, pinned to the same processor as ours, and once more on all
# threads of the machine (unpinned), to show what its threads bring.
# Wall time; RUNS interleaved rounds (default 5); rows give the medians and
# the median of the per-round ratios convert/ours (above 1: ours is faster).
#
#   bench/resample_side_by_side.sh [BUILD_DIR]   (default build-rel)
#
# Needs ImageMagick 6 (apt-get install imagemagick).
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/bench/peers_lib.sh"
BUILD=$(build_dir "${1-}")
RUNS=${RUNS:-5}
im_binary
build_targets "$BUILD" lumerak_bench

scratch
SRC="$WORK/picture.ppm"

im_resource_policy "$WORK"

# The same kind of picture as the benchmark: two gradients and a fine texture.
python3 - "$SRC" <<'PY'
import sys
w, h = 6000, 4000
with open(sys.argv[1], "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (w, h))
    xs = range(w)
    for y in range(h):
        g = (y * 255) // h
        row = bytearray(w * 3)
        for x in xs:
            row[3 * x] = ((x ^ y) & 31) * 4 + ((x + y) >> 6) & 255
            row[3 * x + 1] = g
            row[3 * x + 2] = (x * 255) // w
        f.write(row)
PY

N=$(nproc)
WALL=1
one_thread
io_ms=$(median_of wall_ms "$IM -limit thread 1 $SRC $WORK/copy.ppm")
note "6000x4000, wall ms; ImageMagick's plain read and write of the PPM ($io_ms ms) subtracted"
note "convert: $IM -limit thread T picture.ppm -filter F -resize P% out.ppm"
for filter in Lanczos Triangle; do
  bench=$filter
  [ "$filter" = Lanczos ] && bench=Lanczos3
  for pct in 50 200; do
    ratios eval "$filter $pct%" "bench_ms '^Resample/$bench/$pct/'" \
      convert-1-thread "net_ms $io_ms '$IM -limit thread 1 $SRC -filter $filter -resize $pct% $WORK/out.ppm'" \
      "convert-$N-threads" "net_ms $io_ms 'MAGICK_THREAD_LIMIT=$N taskset -c $ALLOWED_CPUS \
$IM -limit thread $N $SRC -filter $filter -resize $pct% $WORK/out.ppm'"
  done
done
note "load after: $(load)"
