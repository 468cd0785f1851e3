#!/usr/bin/env bash
# Fuzzes every reader of outside bytes with libFuzzer (clang), each target for
# SECONDS, from its seed corpus; new inputs collect in build/fuzz/corpus/.
#   scripts/fuzz.sh SECONDS [targets...]     e.g. scripts/fuzz.sh 60 el_model_fuzz
# Installs clang and its runtime libraries when missing (fuzzing only: the
# normal build and CI do not need them). A crash, hang (over 10 s per input)
# or out-of-memory (over 2 GB) stops that target; its input lands in
# build/fuzz/artifacts/. The script exits non-zero when any target failed, and
# prints each target's executions.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: scripts/fuzz.sh SECONDS [targets...]}
shift
jobs=${QEL_FUZZ_JOBS:-4}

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
failed=0
for target in "$@"; do
  mkdir -p "$out/corpus/$target"
  log="$out/logs/$target.log"
  dirs=("$out/corpus/$target")
  for d in "$out/seeds/$target" "fuzz/regressions/$target"; do
    [ -d "$d" ] && dirs+=("$d")
  done
  if "$out/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$out/artifacts/$target-" "${dirs[@]}" >"$log" 2>&1; then
    status=ok
  else
    status=FAILED
    failed=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  printf '%-24s %-7s %12s executions\n' "$target" "$status" "${runs:-?}"
done
exit $failed
