#!/usr/bin/env bash
# Checks that every folder includes only the folders below it:
#
#   platform < base < sync < properties, json < picl < host < errors < detectors < plugin < session
#       < scenario < app, panel
#
# with fleet/, journal/, metrics/ and snmp/ beside detectors/ and plugin/ (above errors/, below
# session/),
#
# where app/ and panel/ are siblings, neither including the other, and that the simulator
# stands on what lies below host/. Reads the `#include "folder/..."`
# lines of every source under the layer folders and names each file and line that runs against
# that order. Checks structure only. Exit 0 when all is in order, 1 otherwise.
#
#   scripts/check_layers.sh [source-dir]
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"

# What each folder may include besides itself.
declare -A allowed=(
    [platform]=""
    [base]="platform"
    [sync]="platform base"
    [properties]="platform base sync"
    [json]="platform base sync"
    [picl]="platform base sync properties json"
    [host]="platform base sync properties json picl"
    [errors]="platform base sync properties json picl host"
    [detectors]="platform base sync properties json picl host errors"
    [plugin]="platform base sync properties json picl host errors detectors"
    [fleet]="platform base sync properties json picl host errors"
    [journal]="platform base sync properties json picl host errors"
    [metrics]="platform base sync properties json picl host errors"
    [snmp]="platform base sync properties json picl host errors"
    [session]="platform base sync properties json picl host errors detectors plugin fleet journal metrics snmp"
    [scenario]="platform base sync properties json picl host errors detectors plugin fleet journal metrics snmp session"
    [app]="platform base sync properties json picl host errors detectors plugin fleet journal metrics snmp session scenario"
    [panel]="platform base sync properties json picl host errors detectors plugin fleet journal metrics snmp session scenario"
    [simulator]="platform base sync properties json picl"
)

status=0
for folder in "${!allowed[@]}"; do
    [ -d "$folder" ] || { echo "check_layers: missing folder $folder/" >&2; status=1; continue; }
    while IFS= read -r hit; do
        file=${hit%%:*}
        rest=${hit#*:}
        line=${rest%%:*}
        target=$(sed -E 's/^[^"]*"([^/"]+)\/.*/\1/' <<<"${rest#*:}")
        [ "$target" = "$folder" ] && continue
        # Only folders of this tree are layers; anything else is a system or Qt header.
        [ -n "${allowed[$target]+set}" ] || continue
        case " ${allowed[$folder]} " in
            *" $target "*) ;;
            *)
                echo "$file:$line: $folder/ includes $target/, which is not below it"
                status=1
                ;;
        esac
    done < <(grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' \
                 $(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.l' \
                       -o -name '*.y' \) | sort) /dev/null || true)
done
if [ $status -eq 0 ]; then
    echo "check_layers: every include runs down the layers"
fi
exit $status
