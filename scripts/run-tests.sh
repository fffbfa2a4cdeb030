#!/usr/bin/env bash
# Builds and runs the whole test suite: the Release tree (every test, GUI ones under
# Xvfb when there is no display), then the address/undefined-behaviour sanitizer tree
# and the thread sanitizer tree on the tests labelled for them.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

run_ctest() {
    local dir="$1"; shift
    ctest --test-dir "$dir" --output-on-failure -j "$JOBS" "$@"
}

with_display() {
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
        xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
    else
        "$@"
    fi
}

echo "== Release build and tests"
configure_and_build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release
status=0
with_display ctest --test-dir "$ROOT/build/release" --output-on-failure -j "$JOBS" || status=$?

# The GUI suites keep what they drew and captured, one folder per suite.
artefacts=$(find "$ROOT/build/release" -type d -path '*/artefacts/*' 2>/dev/null | sort)
if [ -n "$artefacts" ]; then
    echo "== Pictures drawn and captured by the GUI suites (PNG):"
    printf '   %s\n' $artefacts
fi
[ "$status" -eq 0 ] || exit "$status"

echo "== Address and undefined-behaviour sanitizers"
configure_and_build "$ROOT/build/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONVO_SANITIZE=address \
    -DTONVO_BUILD_PLUGINS=OFF -DTONVO_BUILD_BENCHMARKS=OFF
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_ctest "$ROOT/build/asan" -L "unit|threads|fuzz"

echo "== Thread sanitizer"
configure_and_build "$ROOT/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONVO_SANITIZE=thread \
    -DTONVO_BUILD_PLUGINS=OFF -DTONVO_BUILD_GUI_LIBS=OFF -DTONVO_BUILD_BENCHMARKS=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest "$ROOT/build/tsan" -L threads --no-tests=ignore
