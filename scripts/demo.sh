#!/usr/bin/env bash
# The main job: set up what is missing, build, and run the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
if [ -x build/host/vorel-host ]; then
    exec build/host/vorel-host --plugin build/plugins/libvorel_error_detectors.so \
        --scenario examples/demo.scenario
fi
echo "The core library offers: platform layer, locks and events, typed properties,"
echo "property tables and tracked publication. Built:"
ls -1 build/*.so build/plugins 2>/dev/null || true
