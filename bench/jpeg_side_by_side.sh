#!/bin/sh
# JPEG decode and encode of a photograph-like 24 MP picture (and a 12 MP
# one) through the I/O component, beside the command-line decoder and
# encoder on the same files with the same options (DCT method, quality 80,
# 4:2:0 sampling, optimised tables, progressive, 1/8 scale), all in one run.
#
# Rows, one per case and peer: the I/O component (LoadFromFile /
# SaveToFile, in the benchmark program, wall time per call) beside the tool
# (wall time of the whole process: start and, for the encoder, reading the
# PPM included) and beside the library called directly in the benchmark
# program (the component's own cost). One thread, pinned to one processor;
# RUNS interleaved rounds (default 7; one benchmark repetition a round);
# rows give the medians and the median of the per-round ratios peer/ours
# (above 1: ours is faster). The machine's load average is printed before
# and after.
#
#   bench/jpeg_side_by_side.sh [BUILD_DIR]   (default build-rel)
#
# The build directory is configured as Release without sanitizers when it
# does not exist yet. Needs djpeg and cjpeg (apt-get install
# libjpeg-turbo-progs).
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/bench/peers_lib.sh"
BUILD=$(build_dir "${1-}")
RUNS=${RUNS:-7}

need djpeg cjpeg
build_targets "$BUILD" lumerak lumerak_bench
build_tool "$BUILD" jpeg_fixture

scratch
"$BUILD/bin/jpeg_fixture" "$WORK"
export LK_JPEG_BENCH_DIR="$WORK"

# The cases, in the order of the benchmark's arguments: decode 0..5, encode 0..4.
# Each line: kind index caption tool-command (files relative to $WORK).
cat >"$WORK/cases" <<'CASES'
D 0 24MP_baseline_islow djpeg -dct int -outfile /dev/null photo24.jpg
D 1 24MP_baseline_ifast djpeg -dct fast -outfile /dev/null photo24.jpg
D 2 24MP_baseline_float djpeg -dct float -outfile /dev/null photo24.jpg
D 3 24MP_progressive_islow djpeg -dct int -outfile /dev/null photo24p.jpg
D 4 24MP_scale_1/8_islow djpeg -dct int -scale 1/8 -outfile /dev/null photo24.jpg
D 5 12MP_baseline_islow djpeg -dct int -outfile /dev/null photo12.jpg
E 0 24MP_q80_islow cjpeg -quality 80 -sample 2x2 -dct int -outfile tool.jpg photo24.ppm
E 1 24MP_q80_islow_optimize cjpeg -quality 80 -sample 2x2 -dct int -optimize -outfile tool.jpg photo24.ppm
E 2 24MP_q80_islow_progressive cjpeg -quality 80 -sample 2x2 -dct int -progressive -outfile tool.jpg photo24.ppm
E 3 24MP_q80_ifast cjpeg -quality 80 -sample 2x2 -dct fast -outfile tool.jpg photo24.ppm
E 4 12MP_q80_islow cjpeg -quality 80 -sample 2x2 -dct int -outfile tool.jpg photo12.ppm
CASES

cd "$WORK"
WALL=1
one_thread
note "$(cjpeg -version 2>&1 | head -1); wall ms"
while read -r kind idx caption cmd; do
  name=BM_JpegDecode tool=djpeg
  [ "$kind" = E ] && name=BM_JpegEncode tool=cjpeg
  ratios eval "$kind:$caption" "bench_ms '^${name}_IO/$idx/'" "$tool" "wall_ms '$cmd'" \
    library "bench_ms '^${name}_Library/$idx/'"
done <"$WORK/cases"
note "load after: $(load)"

# The encoders' outputs decode to the same pixels (baseline 24 MP case).
cjpeg -quality 80 -sample 2x2 -dct int -outfile tool.jpg photo24.ppm
djpeg -outfile tool.ppm tool.jpg
djpeg -outfile ours.ppm photo24.jpg
if cmp -s tool.ppm ours.ppm; then
  echo "check: our baseline encode and the tool's decode to identical pixels"
else
  echo "check: our baseline encode and the tool's decode to DIFFERENT pixels"
fi
