# Shared by tests/fuzz/smoke and scripts/fuzz (sourced, not run): builds the fuzz targets once in
# their own CMake folder and runs one target.
#   PELLUX_FUZZ_DIR   the build folder (default build/fuzz)
#   PELLUX_JOBS       parallel jobs for the build (default: every core)
FUZZ_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
FUZZ_BUILD="${PELLUX_FUZZ_DIR:-$FUZZ_ROOT/build/fuzz}"
FUZZ_SEEDS="$FUZZ_ROOT/tests/fuzz/corpus"
FUZZ_LOGS="${FUZZ_LOGS:-$FUZZ_BUILD/logs}"

# The targets, one per tests/fuzz/<name>_fuzz.cpp.
fuzz_targets() {
  local src
  for src in "$FUZZ_ROOT"/tests/fuzz/*_fuzz.cpp; do
    src="$(basename "$src")"
    echo "${src%.cpp}"
  done
}

# Configures (clang, libFuzzer + ASan + UBSan on every library) and builds every target. The
# objects are compiled once and shared by all targets; ccache keeps them across clean folders, in
# the clone's build folder unless CCACHE_DIR says otherwise.
fuzz_build() {
  if ! command -v clang++ >/dev/null 2>&1; then
    echo "clang++ not found: install clang (scripts/setup)"
    return 2
  fi
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_DIR="${CCACHE_DIR:-$FUZZ_ROOT/build/ccache}"
  fi
  mkdir -p "$FUZZ_BUILD"
  if ! CC=clang CXX=clang++ cmake -S "$FUZZ_ROOT" -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DPELLUX_WERROR=ON -DPELLUX_FUZZ=ON -DPELLUX_BUILD_TESTS=OFF "${launcher[@]}" >"$FUZZ_BUILD/configure.log" 2>&1; then
    tail -n 30 "$FUZZ_BUILD/configure.log"
    return 1
  fi
  if ! cmake --build "$FUZZ_BUILD" -j "${PELLUX_JOBS:-$(nproc)}" --target fuzz_targets >"$FUZZ_BUILD/build.log" 2>&1; then
    grep -E "error|warning|FAILED" "$FUZZ_BUILD/build.log" | head -n 40
    return 1
  fi
}

# fuzz_run TARGET WORK_CORPUS [libFuzzer options...]: runs from the seeds and the work corpus (new
# inputs go to the work corpus; the seeds in the tree stay as they are). A crash, a leak, a
# failed property or a time-out leaves the input in $FUZZ_BUILD/artifacts/. The log is
# $FUZZ_LOGS/TARGET.log; the exit code is libFuzzer's.
fuzz_run() {
  local target="$1" work="$2"
  shift 2
  local name="${target%_fuzz}"
  mkdir -p "$work" "$FUZZ_BUILD/artifacts" "$FUZZ_LOGS" "$FUZZ_SEEDS/$name"
  (cd "$FUZZ_BUILD" && "$FUZZ_BUILD/tests/fuzz/$target" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$FUZZ_BUILD/artifacts/$target-" "$@" "$work" "$FUZZ_SEEDS/$name" \
      >"$FUZZ_LOGS/$target.log" 2>&1)
}

# "TARGET: N runs, N exec/s" from a finished run's log.
fuzz_stats() {
  local log="$FUZZ_LOGS/$1.log"
  local runs rate
  runs=$(grep -oE 'stat::number_of_executed_units:[[:space:]]+[0-9]+' "$log" | grep -oE '[0-9]+$' | tail -n 1)
  rate=$(grep -oE 'stat::average_exec_per_sec:[[:space:]]+[0-9]+' "$log" | grep -oE '[0-9]+$' | tail -n 1)
  echo "$1: ${runs:-?} runs, ${rate:-?} exec/s"
}
