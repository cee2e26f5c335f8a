# Shared by the side-by-side scripts (sourced after ROOT is set): the build
# folder and the tools built in it, one thread and one processor for every
# program, timing of whole commands, ratio rows, and ImageMagick's resource
# policy for 24 MP pictures.
#
# The rows follow one rule: ours and every peer run in interleaved rounds
# (each round runs ours, then each peer), all on one thread and on the same
# processor; a row gives the median of our times, of the peer's, and of the
# per-round ratios peer/ours (above 1: ours is faster). RUNS sets the number
# of rounds, PIN the processor (empty for none; by default the idlest one
# this shell may run on other than processor 0, where a timed build or CI
# run may be going on: see free_core).

# The load average, printed before and after a run.
load() { cut -d' ' -f1-3 /proc/loadavg; }

# free_core: the processor this shell may run on that was idlest over half
# a second, other than processor 0 when there is another (a timed CI run
# or build is pinned from 0 up); of equally idle ones the highest.
free_core() {
  /usr/bin/python3 -c '
import os, time
def idle():
    d = {}
    for line in open("/proc/stat"):
        f = line.split()
        if f[0].startswith("cpu") and f[0] != "cpu":
            v = [int(x) for x in f[1:]]
            d[int(f[0][3:])] = (v[3] + v[4], sum(v))
    return d
a = idle()
time.sleep(0.5)
b = idle()
def idle_share(c):
    t = b[c][1] - a[c][1]
    return (b[c][0] - a[c][0]) / t if t else 1.0
cpus = sorted(os.sched_getaffinity(0))
print(max([c for c in cpus if c != 0] or cpus, key=lambda c: (round(idle_share(c), 2), c)))'
}
# The processors this shell may run on (for a run on all of them), and the
# one every program is pinned to.
ALLOWED_CPUS=$(/usr/bin/python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0)))))' 2>/dev/null ||
  echo "0-$(($(nproc) - 1))")
if [ -z "${PIN+set}" ]; then PIN=$(free_core 2>/dev/null || echo 0); fi

# The median of the numbers on standard input, one per line ("-" for none).
median() { sort -n | awk '{a[NR]=$1} END {print NR ? a[int((NR+1)/2)] : "-"}'; }

# build_dir [DIR]: the build folder as an absolute path (the scripts run in
# scratch folders), by default ROOT/build-rel, the Release build's folder.
build_dir() { realpath -m "${1:-$ROOT/build-rel}"; }

# build_targets BUILD TARGET...: BUILD configured as Release without
# sanitizers or tests when it is not yet, and the targets built in it.
build_targets() {
  _build=$1
  shift
  if [ ! -f "$_build/build.ninja" ]; then
    cmake -S "$ROOT" -B "$_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMERAK_SANITIZE=OFF \
      -DLUMERAK_TESTS=OFF >/dev/null
  fi
  cmake --build "$_build" --target "$@" >/dev/null
}

# build_tool BUILD TOOL [FLAGS...]: bench/tools/TOOL.cpp compiled against
# the library built in BUILD into BUILD/bin/TOOL, with the extra compiler
# and linker flags given. A tool links the part of the library that reads,
# writes and processes pictures, as a codec tool would; TOOL_LIBS, when
# set, is the link line instead (a tool that prints needs the part with
# windows: "-llumerak -llumerak_core -lplatform -lplatform_gui -lplatform_core").
build_tool() {
  _build=$1 _tool=$2
  shift 2
  # shellcheck disable=SC2086
  ${CXX:-c++} -std=c++20 -O2 -I"$ROOT" "$ROOT/bench/tools/$_tool.cpp" -L"$_build/bin" \
    -Wl,-rpath,"$_build/bin" -Wl,-rpath-link,"$_build/bin" ${TOOL_LIBS:--llumerak_core -lplatform_gui -lplatform_core} \
    "$@" -o "$_build/bin/$_tool"
}

# build_tools BUILD TOOL...: the library built in BUILD and each tool
# compiled against it.
build_tools() {
  _tools_build=$1
  shift
  build_targets "$_tools_build" lumerak
  for _t in "$@"; do build_tool "$_tools_build" "$_t"; done
}

# build_vips_tool BUILD TOOL: bench/tools/TOOL.c, a program over libvips's C
# API, compiled into BUILD/bin/TOOL. Fails when libvips-dev is missing.
build_vips_tool() {
  pkg-config --exists vips || { echo "missing libvips-dev (scripts/setup installs it)" >&2; return 1; }
  # shellcheck disable=SC2046
  ${CC:-cc} -O2 "$ROOT/bench/tools/$2.c" $(pkg-config --cflags --libs vips) -o "$1/bin/$2"
}

# scratch [memory]: WORK, a scratch folder removed when the script ends;
# with "memory", in memory where the system offers it, so that reading and
# writing its files cost little beside the work timed. An interrupt ends
# the script (and so removes the folder) instead of letting it run on.
scratch() {
  if [ "${1-}" = memory ]; then WORK=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d); else WORK=$(mktemp -d); fi
  trap 'rm -rf "$WORK"' EXIT
  trap 'exit 130' INT TERM
}

# need TOOL...: exits naming the first program missing from PATH.
need() {
  for _need in "$@"; do
    command -v "$_need" >/dev/null 2>&1 || { echo "missing $_need (scripts/setup installs the peers)" >&2; exit 1; }
  done
}

# one_thread: every peer library on one thread, and this shell, with every
# program it starts from now on, on processor PIN (see free_core), so that ours
# and the peers meet the same core and cache. Called once the tools are
# built (a build on one processor would take long). Prints the conditions.
one_thread() {
  need /usr/bin/python3  # cpu_ms
  export OMP_NUM_THREADS=1 VIPS_CONCURRENCY=1 MAGICK_THREAD_LIMIT=1 OPJ_NUM_THREADS=1
  _where="not pinned"
  if [ -n "${PIN}" ] && command -v taskset >/dev/null 2>&1 && taskset -p -c "${PIN}" $$ >/dev/null 2>&1; then
    _PINNED=1
    _where="pinned to processor ${PIN}"
  fi
  echo "one thread each, $_where; $RUNS interleaved rounds; load average $(load)"
}

# The prefix that pins one command to processor PIN, for a shell that
# one_thread has not pinned as a whole.
_pin() {
  if [ -z "${_PINNED-}" ] && [ -n "${PIN}" ] && command -v taskset >/dev/null 2>&1; then
    echo "taskset -c ${PIN}"
  fi
}

# Measures: each runs one shell command and prints its time in
# milliseconds, or "-" when the command fails.
# cpu_ms CMD: processor time (user plus system) of the command and its
# children, to the microsecond (GNU time gives hundredths of a second); a
# busy machine disturbs it far less than the wall clock. With SMALL_PAGES=1
# the command runs without transparent huge pages (PR_SET_THP_DISABLE, which
# its children inherit), as on a machine that has none to give: every fresh
# page then costs a fault of its own.
cpu_ms() {
  $(_pin) /usr/bin/python3 -c '
import os, sys
pid = os.fork()
if pid == 0:
    if os.environ.get("SMALL_PAGES") == "1":
        import ctypes
        ctypes.CDLL(None).prctl(41, 1, 0, 0, 0)
    null = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(null, fd)
    os.execv("/bin/sh", ["sh", "-c", sys.argv[1]])
_, status, use = os.wait4(pid, 0)
print("%.1f" % ((use.ru_utime + use.ru_stime) * 1000) if os.waitstatus_to_exitcode(status) == 0 else "-")' "$1"
}
# wall_ms CMD: the wall clock.
wall_ms() {
  _t0=$(date +%s%N)
  if $(_pin) sh -c "$1" </dev/null >/dev/null 2>&1; then
    _t1=$(date +%s%N)
    awk -v a="$_t0" -v b="$_t1" 'BEGIN { printf "%.1f\n", (b - a) / 1e6 }'
  else
    echo -
  fi
}
# printed_ms CMD: the command times itself (a tool timing its call alone)
# and prints milliseconds on its last line of output.
printed_ms() {
  if _out=$($(_pin) sh -c "$1" </dev/null 2>/dev/null); then
    echo "$_out" | tail -n 1 | awk '$1 + 0 == $1 { print; next } { print "-" }'
  else
    echo -
  fi
}
# bench_ms FILTER [real|cpu]: one repetition of the benchmarks of
# BUILD/bin/lumerak_bench that FILTER matches, and the real (default) or
# processor time per iteration of the first.
bench_ms() {
  "$BUILD/bin/lumerak_bench" --benchmark_filter="$1" --benchmark_repetitions=1 --benchmark_format=csv \
    </dev/null 2>/dev/null |
    awk -F, -v col="${2:-real}" '
      NR > 1 && $1 ~ /^"/ {
        t = (col == "cpu") ? $4 : $3
        f = ($5 == "ns") ? 1e-6 : ($5 == "us") ? 1e-3 : ($5 == "s") ? 1e3 : 1
        printf "%.1f\n", t * f; done = 1; exit
      }
      END { if (!done) print "-" }'
}
# clock_ms CMD: cpu_ms, or wall_ms when WALL=1.
clock_ms() { if [ "${WALL:-0}" = 1 ]; then wall_ms "$1"; else cpu_ms "$1"; fi; }

# median_of MEASURE CMD: the median of RUNS measures of the command, as a
# base that net_ms subtracts (a plain read and write) or a figure of our
# own beside a row.
median_of() {
  _b=0
  while [ "$_b" -lt "$RUNS" ]; do
    $1 "$2"
    _b=$((_b + 1))
  done | grep -v '^-$' | median
}

# net_ms BASE CMD: clock_ms of the command less BASE milliseconds (what a
# plain read and write with the same tool costs), at least 0.1; "-" when
# either is.
net_ms() {
  _net=$(clock_ms "$2")
  if [ "$_net" = - ] || [ "$1" = - ]; then
    echo -
  else
    awk -v a="$_net" -v b="$1" 'BEGIN { v = a - b; if (v < 0.1) v = 0.1; printf "%.1f\n", v }'
  fi
}

# table_head: the header of a ratio table; row prints it before its first
# line and after note.
table_head() {
  echo "| case | peer | ours ms | peer ms | peer/ours |"
  echo "|---|---|---:|---:|---:|"
  _TABLE=1
}
# note TEXT...: a line of text between ratio rows; the next row starts a
# new table.
note() {
  [ -z "${_TABLE-}" ] || echo
  _TABLE=
  echo "$*"
}

# ratios MEASURE CAPTION OURS PEER1_NAME PEER1_CMD [PEER2_NAME PEER2_CMD ...]:
# RUNS rounds, each measuring ours and then every peer with MEASURE (a
# command or shell function that prints milliseconds or "-", given one
# argument; with eval, each side is itself a measure and its command, as
# "printed_ms 'tool ...'"), and one table row per peer (a name is one
# word): the medians of our times, of the peer's and of the per-round
# ratios peer/ours. A side that failed in every round shows "failed". Its
# own variables begin with an underscore, so a script's are left alone.
ratios() {
  _measure=$1 _caption=$2 _ours_cmd=$3
  shift 3
  _rows="${TMPDIR:-/tmp}/peers_rows.$$"
  : >"$_rows"
  _i=0
  while [ "$_i" -lt "$RUNS" ]; do
    _o=$($_measure "$_ours_cmd")
    _k=1
    for _arg in "$@"; do
      # Odd arguments are names, even ones commands.
      if [ $((_k % 2)) = 0 ]; then echo "$_name $_o $($_measure "$_arg")" >>"$_rows"; else _name=$_arg; fi
      _k=$((_k + 1))
    done
    _i=$((_i + 1))
  done
  [ -n "${_TABLE-}" ] || table_head
  while [ $# -ge 2 ]; do
    awk -v k="$1" -v c="$_caption" '
      function med(v, n,   i, j, t) {
        for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
        return v[int((n + 1) / 2)]
      }
      function ms(x) { return x >= 100 ? sprintf("%.0f", x) : sprintf("%.1f", x) }
      $1 == k {
        if ($2 != "-") o[++no] = $2
        if ($3 != "-") p[++np] = $3
        if ($2 != "-" && $3 != "-" && $2 > 0) r[++nr] = $3 / $2
      }
      END {
        printf "| %s | %s | %s | %s | %s |\n", c, k, no ? ms(med(o, no)) : "failed", np ? ms(med(p, np)) : "failed",
          nr ? sprintf("%.2f", med(r, nr)) : "-"
      }' "$_rows"
    shift 2
  done
  rm -f "$_rows"
}

# row CAPTION OURS PEER1_NAME PEER1_CMD [...]: ratios of whole commands,
# timed by processor time (the wall clock with WALL=1).
row() { ratios clock_ms "$@"; }

# ImageMagick's own binary in IM, never a bare `convert`: that name on PATH
# may be another program or a wrapper that changes some calls. `magick`
# when installed, else the distribution's convert by its full path, its
# version line checked. Exits when none is found.
im_binary() {
  for c in "$(command -v magick || true)" /usr/bin/convert-im6.q16 /usr/bin/convert; do
    if [ -n "$c" ] && [ -x "$c" ] && "$c" -version 2>/dev/null | head -1 | grep -q ImageMagick; then
      IM=$c
      echo "ImageMagick: $IM ($("$IM" -version | head -1 | sed 's/^Version: //'))"
      return 0
    fi
  done
  echo "ImageMagick not found (scripts/setup installs imagemagick)" >&2
  exit 1
}

# im_resource_policy DIR: the distribution's resource policy caps pixel
# memory at 256 MiB and the area at 128 MP, which sends a 24 MP picture to a
# disk cache and refuses large enlargements; a policy of our own in DIR lifts
# the caps for the runs that follow.
im_resource_policy() {
  cat >"$1/policy.xml" <<'XML'
<policymap>
  <policy domain="resource" name="memory" value="4GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="width" value="64KP"/>
  <policy domain="resource" name="height" value="64KP"/>
  <policy domain="resource" name="area" value="1GP"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
XML
  export MAGICK_CONFIGURE_PATH="$1"
}

# peak_mb CMD: the peak resident memory of one run of the shell command, in
# MB, or "failed".
peak_mb() {
  _mem="${TMPDIR:-/tmp}/peers_mem.$$"
  if /usr/bin/time -f "%M" -o "$_mem" sh -c "$1" >/dev/null 2>&1; then
    tail -n 1 "$_mem" | awk '{ printf "%d\n", $1 / 1024 }'
  else
    echo failed
  fi
  rm -f "$_mem"
}

# im_may_write_documents DIR WHAT: distributions ship ImageMagick with a
# security policy that forbids writing PostScript and PDF. For this run
# only, CONVERT becomes a wrapper in DIR that binds a copy of the policy
# without those lines over the original in a private mount namespace. When
# that cannot be done, it says so, naming WHAT stays empty.
im_may_write_documents() {
  if "$CONVERT" -size 8x8 xc:red pdf:- >/dev/null 2>&1; then return 0; fi
  _policy=$("$CONVERT" -list policy 2>/dev/null | awk '/Path:/ { print $2; exit }')
  if [ "$(id -u)" = 0 ] && command -v unshare >/dev/null 2>&1 && [ -f "$_policy" ]; then
    sed '/rights="none" pattern="\(PS\|PS2\|PS3\|EPS\|PDF\)"/d' "$_policy" >"$1/policy.xml"
    cat >"$1/im" <<EOS
#!/bin/sh
exec unshare -m sh -c 'mount --bind "$1/policy.xml" "$_policy" && exec $CONVERT "\$@"' sh "\$@"
EOS
    chmod +x "$1/im"
    CONVERT="$1/im"
  else
    echo "convert may not write PostScript or PDF here (its security policy); $2 stays empty" >&2
  fi
}
