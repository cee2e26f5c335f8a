#!/bin/sh
# Runs every side-by-side script of bench/ (the *_side_by_side.sh scripts,
# tiff_pipeline.sh and resample_peers.sh) against one build folder, one
# after the other, and gathers what they print into one markdown report:
# a section per script with the machine's load (uptime) before it, its
# ratio tables as they are and its other lines as text; a script that fails
# gets its exit status and the end of its error output. A summary table of
# the scripts closes the report.
#
#   bench/side_by_side_all.sh [BUILD_DIR] [REPORT]
#
# BUILD_DIR defaults to build-rel (configured and built as the scripts need
# when it is not yet); REPORT to BUILD_DIR/side_by_side.md. RUNS (the
# rounds of every script; each has its own default) and PIN (the processor
# every script pins its programs to; by default one free processor, other
# than 0, chosen once for all of them) are passed on;
# ONLY="codecs jpeg" runs only the scripts whose names start with one of the
# words given.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build-rel}")
REPORT=$(realpath -m "${2:-$BUILD/side_by_side.md}")
mkdir -p "$(dirname "$REPORT")"

# One processor for every script, chosen before the first starts.
if [ -z "${PIN+set}" ]; then
  PIN=$(sh -c '. "$1/bench/peers_lib.sh"; echo "$PIN"' sh "$ROOT")
  export PIN
fi

LOGS=$(mktemp -d)
trap 'rm -rf "$LOGS"' EXIT
trap 'exit 130' INT TERM

# The scripts, in name order; ONLY keeps those whose names start with one
# of its words.
scripts=""
for s in "$ROOT"/bench/*_side_by_side.sh "$ROOT/bench/tiff_pipeline.sh" "$ROOT/bench/resample_peers.sh"; do
  [ -f "$s" ] || continue
  name=$(basename "$s" .sh)
  if [ -n "${ONLY-}" ]; then
    keep=""
    for w in $ONLY; do
      case $name in "$w"*) keep=1 ;; esac
    done
    [ -n "$keep" ] || continue
  fi
  scripts="$scripts $name"
done
scripts=$(echo "$scripts" | tr ' ' '\n' | grep . | sort | tr '\n' ' ')
[ -n "$scripts" ] || { echo "no side-by-side script matches ONLY=${ONLY-}" >&2; exit 1; }

# as_markdown: a script's output with its table lines kept (a table that
# starts without its header gets the ratio rows' header) and every run of
# other lines put in a text block.
as_markdown() {
  awk '
    /^\|/ {
      if (text) { print "```"; text = 0 }
      if (!table) {
        print ""
        table = 1
        if ($0 !~ /^\| case \|/) { print "| case | peer | ours ms | peer ms | peer/ours |"; print "|---|---|---:|---:|---:|" }
      }
      print
      next
    }
    /^[[:space:]]*$/ { next }
    { if (table) { print ""; table = 0 } if (!text) { print "```text"; text = 1 } print }
    END { if (text) print "```" }'
}

{
  echo "# Side by side with the peers"
  echo
  echo "Build: \`$BUILD\`; $(nproc) processors, the programs pinned to ${PIN:-none}; rounds: ${RUNS:-the default of each script}; started $(date -u '+%Y-%m-%d %H:%M UTC')."
  echo "Ratios are peer/ours, the median of the per-round ratios: above 1, ours is faster."
} >"$REPORT"
: >"$LOGS/summary"

for name in $scripts; do
  up=$(uptime | sed 's/^ *//')
  echo "== $name (load: ${up#*load average: })" >&2
  t0=$(date +%s)
  rc=0
  sh "$ROOT/bench/$name.sh" "$BUILD" </dev/null >"$LOGS/$name.out" 2>"$LOGS/$name.err" || rc=$?
  secs=$(($(date +%s) - t0))
  {
    echo
    echo "## $name"
    echo
    echo "Load before: \`$up\`"
    as_markdown <"$LOGS/$name.out"
    if [ "$rc" != 0 ]; then
      echo
      echo "**Failed** (exit $rc); the end of its error output:"
      echo '```text'
      tail -n 15 "$LOGS/$name.err"
      echo '```'
    fi
  } >>"$REPORT"
  echo "| $name | $([ "$rc" = 0 ] && echo ok || echo "failed ($rc)") | $secs | ${up#*load average: } |" >>"$LOGS/summary"
  echo "   $([ "$rc" = 0 ] && echo ok || echo "FAILED ($rc)") in ${secs}s" >&2
done

{
  echo
  echo "## Summary"
  echo
  echo "| script | result | seconds | load before (1, 5, 15 min) |"
  echo "|---|---|---:|---|"
  cat "$LOGS/summary"
} >>"$REPORT"
echo "report: $REPORT" >&2
# A script that failed fails the run.
! grep -q '| failed' "$LOGS/summary"
