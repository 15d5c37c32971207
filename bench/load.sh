#!/usr/bin/env bash
# Load: marquelle-cli stamp --jobs 2 on 500 small photos and on 20 photos of 24 megapixels, each
# with an EXIF section. Prints, per set, the photos, the failures, the wall time and the peak
# memory of the command (GNU time's maximum resident set size). Run after `make build`:
#   bench/load.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
bench=$build/bench/marquelle-bench
cli=$build/src/cli/marquelle-cli
[[ -x $bench && -x $cli ]] || { echo "load.sh: build first (make build)" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "load.sh: needs GNU time (Debian package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_set() {  # name count width height
  mkdir -p "$work/$1"
  "$bench" --write-photo "$work/$1.jpg" "$3" "$4"
  for ((i = 1; i <= $2; i++)); do cp "$work/$1.jpg" "$work/$1/IMG_$i.jpg"; done
  sync
}

run_set() {  # name count width height
  make_set "$@"
  local report=$work/$1.report
  local status=0
  /usr/bin/time -f "%e %M" -o "$work/$1.time" \
    "$cli" stamp -t "© Load Test 2026" -s 48 -c ffffff --box 000000@40 --jobs 2 "$work/$1" 2>"$report" || status=$?
  read -r seconds peak <"$work/$1.time"
  local failed
  failed=$(grep -c ': failed' "$report" || true)
  printf '%-6s %4d photos of %dx%d: exit %d, %s failed, %6.1f s, peak %6.1f MB (%s)\n' \
    "$1" "$2" "$3" "$4" "$status" "$failed" "$seconds" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$(tail -n 1 "$report")"
}

run_set small 500 1024 768
run_set large 20 6000 4000
