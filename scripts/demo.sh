#!/usr/bin/env bash
# The main job: set up what is missing, build, and run the demo. The host program starts the
# printer simulator, loads the plugin and plays examples/demo.scenario; extra arguments go to
# it (for example --json or --verbose). Only the programs the demo runs are built, on every
# core, and all set-up and build output goes to standard error, so that standard output is
# the demo's own (scripts/demo.sh --json | jq works).
# VOREL_BUILD_DIR picks another build directory (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${VOREL_BUILD_DIR:-build}
VOREL_BUILD_TARGETS="vorel-host printer-simulator vorel_error_detectors" \
    scripts/setup.sh "$build_dir" >&2
exec "$build_dir/app/vorel-host" --plugin "$build_dir/plugins/libvorel_error_detectors.so" \
    --scenario examples/demo.scenario "$@"
