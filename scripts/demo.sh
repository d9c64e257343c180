#!/usr/bin/env bash
# The main job: set up what is missing, build, and run the demo. The host program starts the
# printer simulator, loads the plugin and plays examples/demo.scenario; extra arguments go to
# it (for example --json or --verbose).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
exec build/app/vorel-host --plugin build/plugins/libvorel_error_detectors.so \
    --scenario examples/demo.scenario "$@"
