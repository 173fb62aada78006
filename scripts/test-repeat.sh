#!/usr/bin/env bash
# Runs the whole test suite, every label and the soaks too, several times in a row on one
# build, and says how often each test passed: first every test that did not pass every time,
# with its pass rate, then one line for all ("737 tests x 10 runs: 7370 passed, 0 failed"),
# then each run's time and their median. Exits 1 if any test failed in any run.
#
#   scripts/test-repeat.sh [--preset P] [--runs N] [--cores LIST] [--load N] [--jobs N]
#   make test-repeat [PRESET=dev] [RUNS=10] [CORES=0,1] [LOAD=8]       (builds first)
#
#   --preset P     the ctest preset, whose build must be up to date (dev unless given)
#   --runs N       how many runs (10)
#   --cores LIST   pins the runs to these cores (taskset -c LIST, e.g. 0,1 or 0-3)
#   --load N       keeps N processes of CPU load running beside the suite (stress-ng --cpu N),
#                  on the same cores when pinned
#   --jobs N       tests at once (as many as there are cores to run on)
#
# Each run's ctest log and JUnit record stay in a folder that the last line names.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR
. "$here/ctest-results.sh"

name=${0##*/}
die() {
    echo "$name: $*" >&2
    exit 2
}

preset=dev runs=10 cores='' load=0 jobs=''
while (($#)); do
    (($# >= 2)) || die "$1 without a value (see the top of $0)"
    case $1 in
        --preset) preset=$2 ;;
        --runs) runs=$2 ;;
        --cores) cores=$2 ;;
        --load) load=$2 ;;
        --jobs) jobs=$2 ;;
        *) die "unknown argument $1 (see the top of $0)" ;;
    esac
    shift 2
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "--runs must be a positive number, not '$runs'"
[[ $load =~ ^[0-9]+$ ]] || die "--load must be a number, not '$load'"
[[ -z $jobs || $jobs =~ ^[1-9][0-9]*$ ]] || die "--jobs must be a positive number, not '$jobs'"

pin=()
if [[ -n $cores ]]; then
    command -v taskset >/dev/null || die "taskset is not installed (util-linux)"
    taskset -c "$cores" true 2>/dev/null || die "cannot pin to cores '$cores'"
    pin=(taskset -c "$cores")
fi
# nproc counts the cores this process may run on, so pinned it counts only those.
[[ -n $jobs ]] || jobs=$("${pin[@]}" nproc)

cd "$here/.."
out=$(mktemp -d "${TMPDIR:-/tmp}/tintovo-test-repeat.XXXXXX")

load_pid=
stop_load() {
    [[ -n $load_pid ]] || return 0
    kill "$load_pid" 2>/dev/null || true
    wait "$load_pid" 2>/dev/null || true
    load_pid=
}
trap stop_load EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if ((load > 0)); then
    command -v stress-ng >/dev/null || die "stress-ng is not installed (scripts/install-deps.sh test)"
    "${pin[@]}" stress-ng --cpu "$load" --quiet >"$out/load.log" 2>&1 &
    load_pid=$!
fi

echo "$name: $runs runs of ctest --preset $preset, $jobs at once${cores:+, on cores $cores}${load_pid:+, beside $load processes of CPU load}"
times=()
failed_runs=0
for ((run = 1; run <= runs; run++)); do
    started=$(date +%s%N)
    status=0
    "${pin[@]}" ctest --preset "$preset" --parallel "$jobs" --output-junit "$out/run-$run.xml" \
        >"$out/run-$run.log" 2>&1 || status=$?
    seconds=$((($(date +%s%N) - started) / 1000000000))
    times+=("$seconds")
    if [[ -s $out/run-$run.xml ]]; then
        read -r passed failed skipped < <(ctest_counts "$out/run-$run.xml")
    else
        passed=0 failed=0 skipped=0
    fi
    line="run $run of $runs: $passed passed, $failed failed"
    ((skipped == 0)) || line+=", $skipped skipped"
    ((status == 0)) || line+=" (ctest exited with $status)"
    echo "$name: $line in $seconds s"
    if ((status != 0 || failed > 0 || passed == 0)); then
        failed_runs=$((failed_runs + 1))
        ctest_results "$out/run-$run.xml" 2>/dev/null | sed -n 's/^failed /    failed: /p'
    fi
done
stop_load

# Pass rates over the runs in which a test was not skipped, lowest first, in pass-rates.txt;
# here only those below 100 %. A test missing from a run did not pass in it.
for ((run = 1; run <= runs; run++)); do
    [[ ! -s $out/run-$run.xml ]] || ctest_results "$out/run-$run.xml"
done | awk -v runs="$runs" -v summary="$out/summary" '
    {
        outcome = $1; test = substr($0, length(outcome) + 2)
        if (!(test in seen)) { seen[test] = 1; order[++tests] = test }
        count[outcome, test]++
    }
    END {
        for (i = 1; i <= tests; i++) {
            t = order[i]
            p = count["passed", t] + 0; s = count["skipped", t] + count["disabled", t]
            ran = runs - s
            if (ran == 0) printf "skipped in every run: %s\n", t
            else printf "%5.1f %% passed (%d of %d): %s\n", 100 * p / ran, p, ran, t
            passed += p; skipped += s; failed += ran - p
        }
        line = sprintf("%d tests x %d runs: %d passed, %d failed", tests, runs, passed, failed)
        print line (skipped ? sprintf(", %d skipped", skipped) : "") >summary
    }' | sort -s -n -k1,1 >"$out/pass-rates.txt"
echo
grep -v -e '^100.0 %' -e '^skipped' "$out/pass-rates.txt" | sed "s/^/$name: /" || true
echo "$name: $(cat "$out/summary")"
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END {
    print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }')
echo "$name: suite time per run: ${times[*]} s; median $median s"
echo "$name: logs in $out"
((failed_runs == 0))
