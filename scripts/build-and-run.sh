#!/usr/bin/env bash
# Installs the build dependencies that are missing, builds every deliverable in
# Release, installs the VST3 bundles into ~/.vst3 and starts the standalone app (when
# there is a display).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages "$ROOT/scripts/packages-build.txt"
# Every option this build depends on is stated: the test command configures the same
# tree with the tests on, and this one must not inherit a sanitizer or lose the plug-ins.
configure_and_build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DTONVO_SANITIZE= \
    -DTONVO_BUILD_PLUGINS=ON -DTONVO_BUILD_GUI_LIBS=ON -DTONVO_BUILD_TESTS=OFF -DTONVO_BUILD_BENCHMARKS=OFF

artefacts="$ROOT/build/release/plugins"
shopt -s nullglob
# Each deliverable builds in its own folder under plugins/.
bundles=("$artefacts"/*/*_artefacts/Release/VST3/*.vst3)
if [ ${#bundles[@]} -eq 0 ]; then
    echo "No VST3 bundles are built yet: nothing to install."
else
    mkdir -p "$HOME/.vst3"
    for bundle in "${bundles[@]}"; do
        rm -rf "$HOME/.vst3/$(basename "$bundle")"
        cp -R "$bundle" "$HOME/.vst3/"
        echo "Installed $(basename "$bundle") into ~/.vst3"
    done
fi

app=("$artefacts"/tonvo/Tonvo_artefacts/Release/Standalone/*)
if [ ${#app[@]} -eq 0 ]; then
    echo "The standalone app is not built yet."
elif [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display is available: the standalone app was built (${app[0]}) but not started."
else
    exec "${app[0]}"
fi
