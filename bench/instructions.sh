#!/bin/sh
# Instructions per keep-alive call, ours against a reused raw libcurl handle, counted by
# callgrind around the 200 measured calls only (their set-up and connection are not
# counted), on the calling thread only (the local server runs on threads of the same
# process). Instruction counts do not move with the load of a shared machine as times do.
# Usage: bench/instructions.sh BUILD_DIR
set -eu
build=${1:-build-bench}
exe="$build/bench/bench_exchange"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
count() {
    valgrind --tool=callgrind --instr-atstart=no --separate-threads=yes \
        --callgrind-out-file="$out/$1" "$exe" --instructions "$1" >/dev/null 2>&1
    awk '/^totals:/ { print $2; exit }' "$out/$1-01"
}
ours=$(count ours)
raw=$(count raw)
awk -v o="$ours" -v r="$raw" 'BEGIN {
    printf "keep-alive call, instructions (callgrind): ours %.1f k, reused raw handle %.1f k, ratio %.3fx (goal <= 1.1)\n",
           o / 200 / 1000, r / 200 / 1000, o / r }'
