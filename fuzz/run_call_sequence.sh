#!/bin/sh
# Builds the call-sequence fuzz target (clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs it for MINUTES minutes (default
# 30) on two cores, over a working copy of its seeds and of the sequences of
# faults found before. Each of the two workers fuzzes until it finds a fault,
# which it writes as crash-* into build-fuzz/call_sequence-found/, and a new
# one starts on the grown corpus. Replay one with CALL_SEQUENCE_TRACE=1 set
# to see its calls; minimise it with
#   build-fuzz/bin/call_sequence_fuzz -minimize_crash=1 -max_total_time=300 FILE
# and keep the result in fuzz/seeds/call_sequence-crashes/, which the io
# tests replay (CallSequenceFound). A seed or found sequence of a road not
# yet mended may wait in fuzz/seeds/call_sequence-awaiting/: neither a
# campaign nor the tests play it; it moves to call_sequence/ or
# call_sequence-crashes/ once its road is closed (none waits now).
# CALL_SEQUENCE_SKIP=2,8,100,101 (operation numbers of the engine's Step;
# 100 + n the n-th choice of a
# load or save) turns operations whose fault was found already into pumps
# or loads, so a run looks for the others; an input found so is kept with
# ".skip-2-8-100-101" at the end of its name, which the replay honours.
# Inputs that start with the engine's two marker bytes (0xF7 0x31) also
# play operations 16 (a component on the thumbnail view while its selection
# changes) and 17 (the selection's bitmaps held across changes of other
# entries); those that start with 0xF7 0x32 also 18 to 23 (the view's own
# changes of its picture, timed transitions, a second component, the
# processing component, the record's calls, draw handlers), and those that
# start with 0xF7 0x33 also 24 to 33 (fitting, zooming and the mouse during
# a load, a navigator, transition frames, selection writes, vector copies,
# AVI open and close, two asynchronous components on one outside bitmap,
# layered PSD reads, finish handlers that load or change layers, a progress
# handler that repaints the thumbnail view); any other input plays the
# first sixteen only.
#   usage: fuzz/run_call_sequence.sh [MINUTES]
set -e
cd "$(dirname "$0")/.."
minutes=${1:-30}
if [ ! -f build-fuzz/CMakeCache.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMERAK_SANITIZE=ON -DLUMERAK_FUZZ=ON -DLUMERAK_BENCH=OFF -DLUMERAK_TESTS=OFF
fi
nice cmake --build build-fuzz --target call_sequence_fuzz -j2
root=$(pwd)
corpus=$root/build-fuzz/call_sequence-corpus
found=$root/build-fuzz/call_sequence-found
mkdir -p "$corpus" "$found"
cp -n fuzz/seeds/call_sequence/* fuzz/seeds/call_sequence-crashes/* "$corpus"/
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$found"
status=0
timeout $((minutes * 60)) nice "$root/build-fuzz/bin/call_sequence_fuzz" -jobs=100000 -workers=2 -timeout=60 \
  -rss_limit_mb=4096 -artifact_prefix="$found/" "$corpus" > "$found/run.log" 2>&1 || status=$?
ls "$found" | grep -c '^crash-' || true
[ "$status" = 124 ] || exit "$status"
