#!/usr/bin/env bash
# One short fuzz run: run-short.sh <target> <run folder> <inputs> <corpus folder>...
# New inputs go to a fresh folder of the run, so the seed corpora stay as written;
# a crash, a timeout (over 1 s) or running out of memory (2 GB) fails the test, and
# the input that did it is kept in the run folder.
set -euo pipefail
target="$1" run="$2" inputs="$3"; shift 3
rm -rf "$run"
mkdir -p "$run/new"
exec "$target" -seed=1 -runs="$inputs" -max_total_time=120 -timeout=1 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$run/" "$run/new" "$@"
