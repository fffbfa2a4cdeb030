#!/usr/bin/env bash
# Builds and runs the whole test suite: the Release tree (every test, GUI ones under
# Xvfb when there is no display, and a short run of every benchmark), then the
# address/undefined-behaviour sanitizer tree, the clang fuzz tree (a short run of every
# fuzz target) and the thread sanitizer tree on the tests labelled for them. Installs whatever the build and the tests need first (apt is asked
# only for packages that are missing), and the de_DE.UTF-8 locale of the number-text tests.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages "$ROOT/scripts/packages-build.txt" "$ROOT/scripts/packages-test.txt"
ensure_locale de_DE.UTF-8
# The locale and the test tools are there now, so the comma-decimal tests and the
# rendered-music tests must run rather than skip.
export TONVO_REQUIRE_TEST_LOCALES=1 TONVO_REQUIRE_TEST_TOOLS=1

# Every stage fails when it finds no test: a tree configured without tests must not pass.
ctest_options=(--output-on-failure --no-tests=error -j "$JOBS")

with_display() {
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
        xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
    else
        "$@"
    fi
}

# require_labels <build dir> <label>...: each label must name at least one test there.
require_labels() {
    local dir="$1" label count; shift
    for label in "$@"; do
        count=$(ctest --test-dir "$dir" -N -L "^${label}\$" | sed -n -e 's/^Total Tests: *//p')
        if [ "${count:-0}" -eq 0 ]; then
            echo "The tree $dir has no test labelled '$label'." >&2
            exit 1
        fi
    done
}

echo "== Release build and tests"
# Warnings are errors in the Release tree, which builds every library and test of ours.
# The sanitizer trees keep them as warnings: under instrumentation GCC 12 reports
# -Wmaybe-uninitialized inside libstdc++'s std::regex, which is not ours to mend.
configure_and_build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DTONVO_SANITIZE= -DTONVO_WERROR=ON \
    -DTONVO_BUILD_PLUGINS=ON -DTONVO_BUILD_GUI_LIBS=ON -DTONVO_BUILD_TESTS=ON -DTONVO_BUILD_BENCHMARKS=ON
require_labels "$ROOT/build/release" unit threads process gui benchmark
status=0
with_display ctest --test-dir "$ROOT/build/release" "${ctest_options[@]}" || status=$?

# The GUI suites keep what they drew and captured, one folder per suite.
artefacts=$(find "$ROOT/build/release" -type d -path '*/artefacts/*' 2>/dev/null | sort)
if [ -n "$artefacts" ]; then
    echo "== Pictures drawn and captured by the GUI suites (PNG):"
    printf '   %s\n' $artefacts
fi
[ "$status" -eq 0 ] || exit "$status"

echo "== Address and undefined-behaviour sanitizers"
configure_and_build "$ROOT/build/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONVO_SANITIZE=address -DTONVO_WERROR=OFF \
    -DTONVO_BUILD_PLUGINS=OFF -DTONVO_BUILD_GUI_LIBS=ON -DTONVO_BUILD_TESTS=ON -DTONVO_BUILD_BENCHMARKS=OFF
# Leak detection is on: a leak fails its test. JUCE leaks nothing here (the suites never
# shut it down, and keep their initialiser where the checker finds it).
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$ROOT/build/asan" "${ctest_options[@]}" -L "unit|threads|fuzz"

echo "== Fuzz targets (clang's libFuzzer, address and undefined-behaviour sanitizers): a short run of each"
# Only the fuzz targets and their seed writer are built in this tree.
cmake -S "$ROOT" -B "$ROOT/build/fuzz" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONVO_FUZZ=ON -DTONVO_SANITIZE= \
    -DTONVO_BUILD_PLUGINS=OFF -DTONVO_BUILD_GUI_LIBS=ON -DTONVO_BUILD_TESTS=OFF -DTONVO_BUILD_BENCHMARKS=OFF
cmake --build "$ROOT/build/fuzz" -j "$JOBS" --target tonvo_fuzz_targets
require_labels "$ROOT/build/fuzz" fuzz
ctest --test-dir "$ROOT/build/fuzz" "${ctest_options[@]}" -L fuzz

echo "== Thread sanitizer"
configure_and_build "$ROOT/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONVO_SANITIZE=thread -DTONVO_WERROR=OFF \
    -DTONVO_BUILD_PLUGINS=OFF -DTONVO_BUILD_GUI_LIBS=OFF -DTONVO_BUILD_TESTS=ON -DTONVO_BUILD_BENCHMARKS=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir "$ROOT/build/tsan" "${ctest_options[@]}" -L threads
