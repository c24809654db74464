#!/usr/bin/env bash
# Kills a bulk writer with SIGKILL at random moments (before, during and just after its commit)
# and checks, with the program's own open code, that the next opening shows no stale figure,
# no half-written transaction and an intact file. Never run by CI.
#
#   scripts/kill_harness.sh COMPANY_FILE [KILLS] [ROWS]
#
# COMPANY_FILE is copied for every run and never written. KILLS defaults to 100, ROWS (IIF
# transactions the writer imports into the file's first fiscal year) to 20000. Needs the
# build in ./build (bench_crash_check).
set -euo pipefail
cd "$(dirname "$0")/.."
source_file=$1
kills=${2:-100}
rows=${3:-20000}
tool=./build/bench/bench_crash_check
[ -x "$tool" ] || tool=./build/bench_crash_check
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

count_rows() { sqlite3 "$1" 'SELECT COUNT(*) FROM Transactions'; }
now_ms() { date +%s%3N; }

# One uninterrupted run: when the commit comes, when the writer ends, how many rows it adds.
cp "$source_file" "$work/base.qmkd"
before=$(count_rows "$work/base.qmkd")
cp "$work/base.qmkd" "$work/run.qmkd"
start=$(now_ms)
commit_ms=0
while IFS= read -r line; do
    [ "$line" = committed ] && commit_ms=$(( $(now_ms) - start ))
done < <("$tool" write "$work/run.qmkd" "$rows")
end_ms=$(( $(now_ms) - start ))
added=$(( $(count_rows "$work/run.qmkd") - before ))
echo "writer: commit after ${commit_ms} ms, ends after ${end_ms} ms, adds ${added} rows"

stale_ys=0; stale_cur=0; half=0; bad=0; after_commit=0; messages=0; unverified=0
for ((k = 1; k <= kills; k++)); do
    cp "$work/base.qmkd" "$work/run.qmkd"
    rm -f "$work/run.qmkd-journal"
    # A third of the kills anywhere in the run, two thirds in the 400 ms around the commit.
    if (( RANDOM % 3 == 0 )); then
        delay=$(( RANDOM * (end_ms + 100) / 32768 ))
    else
        delay=$(( commit_ms - 100 + RANDOM * 400 / 32768 ))
    fi
    (( delay < 1 )) && delay=1
    "$tool" write "$work/run.qmkd" "$rows" > "$work/out.txt" 2>/dev/null &
    pid=$!
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    grep -q committed "$work/out.txt" && after_commit=$((after_commit + 1))
    result=$("$tool" verify "$work/run.qmkd" "$before" "$added" 2>"$work/verify.err" || true)
    value() { awk -v n="$1" '$1 == n { print $2 }' <<<"$result"; }
    s=$(value stale_year_start); c=$(value stale_current); h=$(value half_written); i=$(value integrity_ok)
    m=$(value messages)
    if [ -z "$s" ]; then
        echo "kill $k: verify failed: $(head -3 "$work/verify.err")"; unverified=$((unverified + 1)); continue
    fi
    (( s > 0 )) && echo "kill $k (${delay} ms): $s stale year-start figures"
    stale_ys=$((stale_ys + s)); stale_cur=$((stale_cur + c)); half=$((half + h)); messages=$((messages + m))
    (( i == 1 )) || bad=$((bad + 1))
done
echo "kills $kills"
echo "kills_after_commit $after_commit"
echo "stale_year_start_figures $stale_ys"
echo "stale_current_figures $stale_cur"
echo "half_written_files $half"
echo "integrity_failures $bad"
echo "verify_failures $unverified"
echo "messages_at_open $messages"
