#!/usr/bin/env bash
# Fuzzes every reader of outside bytes with libFuzzer (clang), each target for
# SECONDS, from its seed corpus; new inputs collect in build/fuzz/corpus/.
#   scripts/fuzz.sh SECONDS [targets...]     e.g. scripts/fuzz.sh 60 el_model_fuzz
# Installs clang and its runtime libraries when missing (fuzzing only: the
# normal build and CI do not need them). A crash, hang (over 10 s per input)
# or out-of-memory (over 2 GB) stops that target; its input lands in
# build/fuzz/artifacts/. The script exits non-zero when any target failed, and
# prints each target's executions.
#   QEL_FUZZ_FORK=N      each target fuzzes in N processes (libFuzzer -fork=N)
#   QEL_FUZZ_PARALLEL=P  P targets run at once (default 1); the machine then
#                        runs P x max(N, 1) fuzzing processes
#   QEL_FUZZ_JOBS=J      build jobs (default 4)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: scripts/fuzz.sh SECONDS [targets...]}
shift
jobs=${QEL_FUZZ_JOBS:-4}
fork=${QEL_FUZZ_FORK:-0}
parallel=${QEL_FUZZ_PARALLEL:-1}

packages=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
  echo "fuzz: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq
  as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_all -- -j"$jobs"

out=build/fuzz/fuzz
export QELSTUDIO_HOME="$PWD/build/fuzz/stage"
export QT_QPA_PLATFORM=offscreen
rm -rf "$out/seeds"
"$out/fuzz_seeds" "$out/seeds"

if [ $# -eq 0 ]; then
  set -- $(cd "$out" && ls *_fuzz)
fi

mkdir -p "$out/corpus" "$out/artifacts" "$out/logs"
rm -f "$out/logs/"*.result

# Fuzzes one target; its line of the summary goes to logs/<target>.result.
fuzz_one() {
  local target=$1
  mkdir -p "$out/corpus/$target"
  local log="$out/logs/$target.log"
  local dirs=("$out/corpus/$target")
  for d in "$out/seeds/$target" "fuzz/regressions/$target"; do
    [ -d "$d" ] && dirs+=("$d")
  done
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                 -artifact_prefix="$out/artifacts/$target-")
  [ "$fork" -gt 0 ] && options+=(-fork="$fork")
  local status=ok
  "$out/$target" "${options[@]}" "${dirs[@]}" >"$log" 2>&1 || status=FAILED
  # A run in one process prints its executions at the end; with -fork the
  # parent's last progress line "#<executions>: cov: ..." counts them.
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true)
  [ -n "$runs" ] || runs=$(grep -o '^#[0-9]*: cov:' "$log" | grep -o '[0-9]*' | tail -1 || true)
  printf '%-24s %-7s %12s executions\n' "$target" "$status" "${runs:-?}" >"$out/logs/$target.result"
}

running=0
for target in "$@"; do
  if [ "$parallel" -gt 1 ]; then
    fuzz_one "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
      wait -n || true
      running=$((running - 1))
    fi
  else
    fuzz_one "$target"
    cat "$out/logs/$target.result"
  fi
done
wait
failed=0
for target in "$@"; do
  [ "$parallel" -gt 1 ] && cat "$out/logs/$target.result"
  grep -q ' FAILED ' "$out/logs/$target.result" && failed=1
done
exit $failed
