#!/usr/bin/env bash
# The panel's pictures in docs/images that show where examples/demo.scenario ends, each taken by
# vorel-panel --screenshot off screen: the crowded screen, its first card shown whole, and the
# history view of the run's journal. Build the panel first (it runs the plugin and the
# simulator of the same build). VOREL_BUILD_DIR picks the build directory (default build); the
# first argument another folder for the pictures (default docs/images).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${VOREL_BUILD_DIR:-build}
pictures=${1:-docs/images}
journal=$(mktemp -d)
trap 'rm -rf "$journal"' EXIT
# A private runtime folder where none is set, which Qt would complain of.
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$journal}
demo() {
    "$build_dir/panel/vorel-panel" --scenario examples/demo.scenario "$@"
}
demo --screenshot "$pictures/panel-crowded.png"
demo --show card:1 --screenshot "$pictures/panel-card.png"
demo --journal "$journal/journal.db" --show history --screenshot "$pictures/panel-history.png"
