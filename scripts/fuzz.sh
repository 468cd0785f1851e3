#!/usr/bin/env bash
# Fuzzes every reader of outside bytes with libFuzzer (clang), each target for
# SECONDS, from its seed corpus; new inputs collect in build/fuzz/corpus/.
#   scripts/fuzz.sh SECONDS [targets...]     e.g. scripts/fuzz.sh 60 el_model_fuzz
# Installs clang and its runtime libraries when missing (fuzzing only: the
# normal build and CI do not need them). A crash, hang (over 10 s per input)
# or out-of-memory (over 2 GB) stops that target; its input lands in
# build/fuzz/artifacts/. The script exits non-zero when any target failed, and
# prints each target's executions and executions per second.
#   QEL_FUZZ_FORK=N      each target fuzzes in N processes: libFuzzer's -fork=N,
#                        except the slow targets below, which run N processes
#                        of their own (-jobs=N -workers=N) sharing the corpus
#   QEL_FUZZ_PARALLEL=P  P targets run at once (default 1); the machine then
#                        runs P x max(N, 1) fuzzing processes
#   QEL_FUZZ_JOBS=J      build jobs (default 4)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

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

# Targets below about 500 executions a second in one process, whose start
# (the whole program, the page fonts) or whose inputs (a design's window, a
# transient run for one input in 256) take up to seconds. -fork starts a new
# process for each of its jobs and gives the first ones 1 s, 2 s, ... to run:
# such a target spends them starting and loading its share of the corpus, and
# mutates little or nothing. Processes of their own (-jobs) start once, load
# the corpus once and then fuzz.
slow_targets=(qel_file_fuzz drop_fuzz task_page_fuzz tutorial_page_fuzz notes_file_fuzz rtf_reader_fuzz
              specan_library_fuzz design_settings_fuzz chip_config_fuzz design_records_fuzz design_part_fuzz)
is_slow() {
  local t
  for t in "${slow_targets[@]}"; do [ "$t" = "$1" ] && return 0; done
  return 1
}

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
                 -artifact_prefix="$root/$out/artifacts/$target-")
  # Each process of -jobs writes fuzz-<job>.log in the working folder.
  local jobs_dir="$root/$out/logs/$target.jobs"
  rm -rf "$jobs_dir"
  local mode=one
  if [ "$fork" -gt 0 ]; then
    if is_slow "$target"; then
      mode=jobs
      mkdir -p "$jobs_dir"
      options+=(-jobs="$fork" -workers="$fork")
    else
      mode=fork
      options+=(-fork="$fork")
    fi
  fi
  local absolute=() workdir=$root
  for d in "${dirs[@]}"; do absolute+=("$root/$d"); done
  [ "$mode" = jobs ] && workdir=$jobs_dir
  local status=ok
  (cd "$workdir" && "$root/$out/$target" "${options[@]}" "${absolute[@]}") >"$log" 2>&1 || status=FAILED
  # A run in one process prints its executions at the end; with -fork the
  # parent's last progress line "#<executions>: cov: ..." counts them; with
  # -jobs each process's log has its own count.
  local runs
  case $mode in
    one) runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true) ;;
    fork) runs=$(grep -o '^#[0-9]*: cov:' "$log" | grep -o '[0-9]*' | tail -1 || true) ;;
    jobs) runs=$(cat "$jobs_dir"/fuzz-*.log 2>/dev/null | grep -o 'stat::number_of_executed_units: *[0-9]*' |
                 grep -o '[0-9]*$' | awk '{ s += $1 } END { if (NR) print s }' || true) ;;
  esac
  local rate=?
  [ -n "$runs" ] && rate=$(awk -v r="$runs" -v s="$seconds" 'BEGIN { printf "%.1f", r / s }')
  printf '%-24s %-7s %-5s %12s executions %10s exec/s\n' "$target" "$status" "$mode" "${runs:-?}" "$rate" \
    >"$out/logs/$target.result"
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
