#!/usr/bin/env bash
# Runs the package's R tests and the scripts beside this file under
# valgrind's memcheck, one R process per test file or script, as many at a
# time as there are cores, and fails when valgrind finds an error or a
# leak whose stack passes through the package's library.
#
#   tests/valgrind/run.sh [OUTPUT_DIR]       (default: build/valgrind)
#
# The package must be installed in a library on R_LIBS, with testthat.
# Settings from the environment:
#   JOBS             processes at a time (default: the number of cores)
#   VG_TEST_THREADS  thread counts of fits in the test files (default: 2)
#   VG_FIT_THREADS   thread counts at which fits.R runs (default: 1 2)
#   VG_OPTS          more valgrind options, e.g. --track-origins=yes
#   VG_TIMEOUT       seconds after which one run is stopped (default: 5400)
#   VG_ONLY          an extended regular expression: only the runs whose
#                    names match it (e.g. 'fits|laws')
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$(mkdir -p "${1:-$root/build/valgrind}" && cd "${1:-$root/build/valgrind}" && pwd)
R=${R:-R}
RSCRIPT=${RSCRIPT:-Rscript}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
test_threads=${VG_TEST_THREADS:-2}
fit_threads=${VG_FIT_THREADS:-1 2}
timeout_s=${VG_TIMEOUT:-5400}

if ! command -v valgrind >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  # A fresh machine may have no package lists yet.
  $sudo apt-get install -y --no-install-recommends valgrind ||
    { $sudo apt-get update && $sudo apt-get install -y --no-install-recommends valgrind; }
fi

rm -rf "$out/logs" "$out/jobs" "$out/testthat"
mkdir -p "$out/logs" "$out/jobs"
"$RSCRIPT" "$here/testthat.R" prepare "$root/tests/testthat" "$out/testthat" \
  > "$out/jobs/testthat.list"

# Each job: a name and the arguments of R after -f. The largest test file
# runs first, so that the longest runs overlap the rest.
declare -a names=() scripts=()
add() {
  if [ -z "${VG_ONLY:-}" ] || grep -Eq -- "$VG_ONLY" <<< "$1"; then
    names+=("$1"); shift; scripts+=("$*")
  fi
}
mapfile -t tests < <(cd "$out/testthat" && xargs -r ls -S -- < "$out/jobs/testthat.list")
first=1
for t in "${tests[@]}"; do
  for n in $test_threads; do
    suffix=""
    [ "$(echo $test_threads | wc -w)" -eq 1 ] || suffix="-threads-$n"
    add "${t%.R}$suffix" "$here/testthat.R --args run $out/testthat/$t $n"
  done
  if [ $first -eq 1 ]; then
    first=0
    for n in $fit_threads; do add "fits-threads-$n" "$here/fits.R --args $n"; done
    add laws "$here/laws.R"
  fi
done

vg="valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect,possible"
vg="$vg --num-callers=40 --fullpath-after= --child-silent-after-fork=yes"
vg="$vg --suppressions=$here/openmp.supp ${VG_OPTS:-}"

run_job() {
  local name=$1 script=$2 start status
  start=$(date +%s)
  set +e
  # Idle threads of a team sleep instead of spinning: valgrind runs one
  # thread at a time, and a spinning one only takes time from the others.
  OMP_WAIT_POLICY=passive timeout "$timeout_s" \
    "$R" -d "$vg --log-file=$out/logs/$name.%p.log" --vanilla --no-echo -f $script \
    > "$out/jobs/$name.out" 2>&1
  status=$?
  set -e
  echo "$status $(( $(date +%s) - start ))" > "$out/jobs/$name.status"
  printf '%s  %-26s exit %d after %d s\n' "$(date +%T)" "$name" "$status" \
    "$(( $(date +%s) - start ))"
}

echo "valgrind: ${#names[@]} runs, $jobs at a time; logs in $out/logs"
begin=$(date +%s)
running=0
for i in "${!names[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_job "${names[$i]}" "${scripts[$i]}" &
  running=$((running + 1))
done
wait
echo "valgrind: all runs done in $(( $(date +%s) - begin )) s"

"$RSCRIPT" "$here/summarize.R" "$out" "$root/src"
