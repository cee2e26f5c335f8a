#!/bin/sh
# Start-up of a codec-only tool beside tiffcp's: an empty program linked
# to the image library the way such a tool links (every library on the link
# line loaded, whether used or not), and tiffcp with no arguments, run
# alternately ROUNDS times each. Prints the median wall time and the largest
# resident set of each, the ratios both ways, the shared libraries the
# empty program loads, and the load average before and after. The processor
# time (user plus system) is printed beside the wall time: on a busy machine
# the wall time includes waiting for a processor.
#
#   bench/startup_side_by_side.sh BUILD_DIR
#
# BUILD_DIR is configured as Release without sanitizers when it holds no
# build yet, and the libraries are built in it. ROUNDS (default 40) may be
# set in the environment; LIBS (default "-llumerak_core", the library that
# reads, writes and processes pictures) is the link line of the empty
# program ("-llumerak -llumerak_core -lplatform -lplatform_gui -lplatform_core": a program with windows;
# "-lplatform_core": a tool over the platform's core alone).
#
# Then the peak memory of a codec tool beside tiffcp's, on the smallest
# work: bench/tools/tiff_tool copying a 1 x 1 TIFF uncompressed (loaded and
# saved through the TIFF codec, over lumerak_core) and tiffcp copying the
# same file, run alternately ROUNDS times each. Prints the median and the
# largest peak resident set of each and the ratio of the medians, and fails
# when ours is MAX_RSS_RATIO (default 1.5) times tiffcp's or more.
#
# Needs tiffcp (apt-get install libtiff-tools) and GNU time (apt-get install
# time).
set -eu

[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
ROOT=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
BUILD=$(cd "$1" && pwd)
ROUNDS=${ROUNDS:-40}
LIBS=${LIBS:--llumerak_core}
MAX_RSS_RATIO=${MAX_RSS_RATIO:-1.5}
TIFFCP=$(command -v tiffcp) || { echo "missing tiffcp: apt-get install libtiff-tools" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "missing GNU time: apt-get install time" >&2; exit 1; }

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMERAK_SANITIZE=OFF \
    -DLUMERAK_TESTS=OFF -DLUMERAK_BENCH=OFF >/dev/null
fi
cmake --build "$BUILD" --target lumerak_core lumerak platform platform_gui platform_core >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT INT TERM
echo 'int main(void) { return 0; }' >"$WORK/empty.c"
# shellcheck disable=SC2086
${CC:-cc} -O2 "$WORK/empty.c" -L"$BUILD/bin" -Wl,-rpath,"$BUILD/bin" -Wl,-rpath-link,"$BUILD/bin" \
  -Wl,--no-as-needed $LIBS -o "$WORK/empty_tool"
${CC:-cc} -O2 "$ROOT/bench/tools/startup_runner.c" -o "$WORK/startup_runner"

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "load before: $(load)"
"$WORK/startup_runner" "$ROUNDS" tiffcp "$TIFFCP" ours "$WORK/empty_tool" >"$WORK/result"
echo "load after:  $(load)"
awk -v rounds="$ROUNDS" '
  { name[NR] = $1; wall[NR] = $2; cpu[NR] = $3; kb[NR] = $4 }
  END {
    printf "%-8s %14s %14s %11s   (%d rounds, interleaved)\n", "", "median wall ms", "median CPU ms", "max RSS MB", rounds
    for (i = 1; i <= NR; ++i) printf "%-8s %14.2f %14.2f %11.1f\n", name[i], wall[i] / 1000, cpu[i] / 1000, kb[i] / 1024
    printf "ratio ours/tiffcp: wall %.2f, CPU %.2f, RSS %.2f\n", wall[2] / wall[1], cpu[2] / cpu[1], kb[2] / kb[1]
    printf "ratio tiffcp/ours: wall %.2f, CPU %.2f, RSS %.2f\n", wall[1] / wall[2], cpu[1] / cpu[2], kb[1] / kb[2]
  }' "$WORK/result"
# The shared libraries the empty program maps (the loader's own list).
echo "shared libraries loaded: tiffcp $(LD_TRACE_LOADED_OBJECTS=1 "$TIFFCP" | grep -c '=>')," \
  "ours $(LD_TRACE_LOADED_OBJECTS=1 "$WORK/empty_tool" | grep -c '=>')"

# The codec tool's peak memory beside tiffcp's on a 1 x 1 TIFF.
c++ -std=c++20 -O2 -I"$ROOT" "$ROOT/bench/tools/tiff_tool.cpp" -L"$BUILD/bin" -Wl,-rpath,"$BUILD/bin" \
  -Wl,-rpath-link,"$BUILD/bin" -llumerak_core -lplatform_gui -lplatform_core -o "$WORK/tiff_tool"
"$WORK/tiff_tool" make-rgb 1 1 "$WORK/tiny.tif"
# peak_kb COMMAND...: the command's peak resident set in kilobytes.
peak_kb() {
  /usr/bin/time -f %M -o "$WORK/peak" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  cat "$WORK/peak"
}
: >"$WORK/ours.kb"
: >"$WORK/tiffcp.kb"
i=0
while [ "$i" -lt "$ROUNDS" ]; do
  # Alternate which goes first, as the start-up rounds do.
  if [ $((i % 2)) = 0 ]; then
    peak_kb "$WORK/tiff_tool" copy "$WORK/tiny.tif" "$WORK/ours.tif" none >>"$WORK/ours.kb"
    peak_kb "$TIFFCP" -c none "$WORK/tiny.tif" "$WORK/tiffcp.tif" >>"$WORK/tiffcp.kb"
  else
    peak_kb "$TIFFCP" -c none "$WORK/tiny.tif" "$WORK/tiffcp.tif" >>"$WORK/tiffcp.kb"
    peak_kb "$WORK/tiff_tool" copy "$WORK/tiny.tif" "$WORK/ours.tif" none >>"$WORK/ours.kb"
  fi
  i=$((i + 1))
done
# median_max FILE: the median and the largest of the numbers in FILE.
median_max() { sort -n "$1" | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)], a[NR] }'; }
set -- $(median_max "$WORK/ours.kb") $(median_max "$WORK/tiffcp.kb")
awk -v om="$1" -v ox="$2" -v tm="$3" -v tx="$4" -v rounds="$ROUNDS" -v limit="$MAX_RSS_RATIO" 'BEGIN {
  printf "peak memory copying a 1 x 1 TIFF (%d rounds, interleaved; MB, median and largest)\n", rounds
  printf "  ours (tiff_tool copy) %6.2f %6.2f\n  tiffcp -c none        %6.2f %6.2f\n", om / 1024, ox / 1024, tm / 1024, tx / 1024
  ratio = om / tm
  printf "ratio ours/tiffcp (medians): %.2f, at most %.2f: %s\n", ratio, limit, ratio < limit ? "ok" : "FAILED"
  exit ratio < limit ? 0 : 1
}'
