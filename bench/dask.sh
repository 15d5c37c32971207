#!/usr/bin/env bash
# The Dask recipe's overhead: tools/stamp-on-dask on a local cluster of 2 workers against
# marquelle-cli stamp --jobs 2 alone, on the same 200 photos (320x240 by default), in one run.
# Prints both wall times and their ratio, and the recipe's time without its cluster's start.
# Needs python3-distributed (tools/install-deps.sh). Run after `make build`:
#   bench/dask.sh [BUILD_DIR [WIDTH HEIGHT]]
set -euo pipefail
build=${1:-build}
width=${2:-320}
height=${3:-240}
here=$(cd "$(dirname "$0")" && pwd)
bench=$build/bench/marquelle-bench
cli=$(realpath "$build/src/cli/marquelle-cli")
[[ -x $bench && -x $cli ]] || { echo "dask.sh: build first (make build)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-photo "$work/photo.jpg" "$width" "$height"
for ((i = 0; i < 200; i++)); do
  mkdir -p "$work/photos/$((i % 4))"
  cp "$work/photo.jpg" "$work/photos/$((i % 4))/IMG_$i.jpg"
done
sync
stamp=(-t "© Bench 2026" -s 12% -c ffffff --box 000000@40)

now() { date +%s.%N; }

start=$(now)
"$cli" stamp "${stamp[@]}" --jobs 2 --out "$work/alone" "$work/photos" 2>/dev/null
alone=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')

start=$(now)
"$here/../tools/stamp-on-dask" --cli "$cli" --workers 2 --json "${stamp[@]}" --out "$work/dask" "$work/photos" \
  >"$work/dask.jsonl" 2>"$work/dask.log"
recipe=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
stamping=$(tail -n 1 "$work/dask.jsonl" | grep -o '"milliseconds": [0-9]*' | grep -o '[0-9]*$')

written=$(find "$work/dask" -type f | wc -l)
[[ $written == 200 ]] || { echo "dask.sh: the recipe wrote $written photos, not 200" >&2; cat "$work/dask.log" >&2; exit 1; }
awk -v alone="$alone" -v recipe="$recipe" -v stamping="$stamping" -v w="$width" -v h="$height" 'BEGIN {
  printf "200 photos of %dx%d: marquelle-cli --jobs 2 %.2f s; stamp-on-dask, 2 workers %.2f s (%.2f x)\n", w, h, alone, recipe, recipe / alone
  printf "  of which stamping, after the cluster started: %.2f s (%.2f x); start and close of the cluster: %.2f s\n", stamping / 1000, stamping / 1000 / alone, recipe - stamping / 1000
}'
