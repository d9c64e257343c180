#!/usr/bin/env bash
# The install and the .deb, from a finished build.
# Usage: package_test.sh CASE BUILD_DIR SOURCE_DIR ARCHITECTURE [EMULATOR...]
#   installed  cmake --install into a staging folder (DESTDIR): the layout; the installed host
#              and panel run an example scenario against the installed simulator and find the
#              plugin and the model by themselves; the compressed man pages name every option
#              of --help; the unit starts the installed program
#   deb        cpack -G DEB: the file list (programs, libraries, plugin, share files, man pages,
#              unit, the copyright file, the board's page and its broker set-up; no tests),
#              its architecture, the dependencies dpkg-shlibdeps found and the panel's QML
#              modules, no build paths inside; the copyright file in Debian's machine-readable
#              format
# EMULATOR runs the installed programs of a cross build (qemu-arm).
set -euo pipefail
case_name=$1 build=$2 source=$3 architecture=$4
shift 4
emulator=("$@")
work=$(mktemp -d /tmp/vorel-package-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

case $case_name in
installed)
    DESTDIR=$work/root cmake --install "$build" --prefix /usr > "$work/install.log"
    root=$work/root/usr
    for file in bin/vorel-host bin/vorel-panel bin/printer-simulator \
        share/vorel/models/printer.json share/vorel/examples/supplies.scenario \
        share/vorel/vorel-host.default share/man/man1/vorel-host.1.gz share/doc/vorel/copyright \
        share/vorel/prometheus/vorel-rules.yml share/vorel/prometheus/vorel-rules.test.yml \
        share/vorel/prometheus/alertmanager-inhibit.yml share/man/man1/vorel-panel.1.gz share/man/man1/printer-simulator.1.gz \
        lib/systemd/system/vorel-host.service share/vorel/board/index.html \
        share/vorel/board/board.js share/vorel/board/board.css \
        share/vorel/mosquitto/vorel-board.conf share/vorel/mosquitto/vorel-board.acl; do
        [ -f "$root/$file" ] || fail "no $file in the install: $(cat "$work/install.log")"
    done
    plugin=$(find "$root/lib" -path '*/vorel/plugins/libvorel_error_detectors.so')
    [ -n "$plugin" ] || fail "no plugin under lib/*/vorel/plugins: $(cat "$work/install.log")"

    host=("${emulator[@]}" "$root/bin/vorel-host")
    simulator=()
    if [ ${#emulator[@]} -gt 0 ]; then
        # The build machine cannot exec the target's simulator: the host starts this script.
        printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${emulator[*]}" "$root/bin/printer-simulator" \
            > "$work/printer-simulator"
        chmod +x "$work/printer-simulator"
        simulator=(--simulator "$work/printer-simulator")
    fi
    # From a folder of its own, so that nothing is found relative to the working directory.
    (cd "$work" && "${host[@]}" "${simulator[@]}" \
        --scenario "$root/share/vorel/examples/supplies.scenario") > "$work/host.out" 2>&1 ||
        fail "the installed host failed: $(cat "$work/host.out")"
    grep -q "plugin $root/bin/\.\./.*vorel/plugins/libvorel_error_detectors.so" "$work/host.out" ||
        fail "the installed host did not load the installed plugin: $(cat "$work/host.out")"
    grep -q 'finished: passed (exit 0)' "$work/host.out" || fail "$(cat "$work/host.out")"
    # The panel finds the same plugin and simulator, and draws off screen.
    (cd "$work" && QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
        "${emulator[@]}" "$root/bin/vorel-panel" "${simulator[@]}" \
        --scenario "$root/share/vorel/examples/supplies.scenario" --screenshot "$work/panel.png") \
        > "$work/panel.out" 2>&1 || fail "the installed panel failed: $(cat "$work/panel.out")"
    [ -s "$work/panel.png" ] || fail "the installed panel saved no window: $(cat "$work/panel.out")"

    # Every option of --help is in the man page (troff writes - as \-).
    for program in vorel-host vorel-panel printer-simulator; do
        "${emulator[@]}" "$root/bin/$program" --help > "$work/help.txt"
        gzip -dc "$root/share/man/man1/$program.1.gz" > "$work/page.1"
        for option in $(grep -o -- '--[a-z][a-z-]*' "$work/help.txt" | sort -u); do
            grep -qF -- "${option//-/\\-}" "$work/page.1" || fail "$program.1 does not describe $option"
        done
    done
    grep -qx 'ExecStart=/usr/bin/vorel-host --watch .*' "$root/lib/systemd/system/vorel-host.service" ||
        fail "the unit does not start /usr/bin/vorel-host: $(cat "$root/lib/systemd/system/vorel-host.service")"
    for line in Type=notify NotifyAccess=main 'WatchdogSec=[0-9]+s'; do
        grep -qEx "$line" "$root/lib/systemd/system/vorel-host.service" ||
            fail "the unit lacks $line: $(cat "$root/lib/systemd/system/vorel-host.service")"
    done
    ;;
deb)
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 ||
        fail "cpack failed: $(cat "$work/cpack.log")"
    deb=$(find "$work/out" -maxdepth 1 -name 'vorel_*.deb')
    [ -n "$deb" ] || fail "no vorel_*.deb: $(cat "$work/cpack.log")"
    dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' > "$work/files"
    for file in /usr/bin/vorel-host /usr/bin/vorel-panel /usr/bin/printer-simulator \
        /usr/share/vorel/models/printer.json /usr/share/vorel/examples/supplies.scenario \
        /usr/share/man/man1/vorel-host.1.gz /usr/share/man/man1/vorel-panel.1.gz \
        /usr/share/man/man1/printer-simulator.1.gz /usr/lib/systemd/system/vorel-host.service \
        /usr/share/vorel/prometheus/vorel-rules.yml /usr/share/doc/vorel/copyright \
        /usr/share/vorel/board/index.html /usr/share/vorel/board/board.js \
        /usr/share/vorel/board/board.css /usr/share/vorel/mosquitto/vorel-board.conf \
        /usr/share/vorel/mosquitto/vorel-board.acl; do
        grep -qx -- "$file" "$work/files" || fail "$file is not in the package: $(cat "$work/files")"
    done
    for pattern in '/vorel/libvorel_core\.so$' '/vorel/libvorel_host\.so$' \
        '/vorel/plugins/libvorel_error_detectors\.so$'; do
        grep -q -- "$pattern" "$work/files" || fail "nothing like $pattern in the package"
    done
    # Only what runs: no test programs, benchmarks, static libraries or headers.
    if grep -E '_tests|bench|fault-server|\.a$|\.h$|include/' "$work/files"; then
        fail "the package holds files that are not part of the install"
    fi
    depends=$(dpkg-deb -f "$deb" Depends)
    for package in libqt5core5a libqt5quick5 libstdc++6 libc6 libmosquitto1 libmicrohttpd12 \
        libsystemd0 qml-module-qtquick-controls2; do
        grep -q "\b$package\b" <<<"$depends" || fail "Depends lacks $package: $depends"
    done
    # The private libraries travel inside the package.
    if grep -q vorel <<<"$depends"; then fail "Depends names the package's own libraries: $depends"; fi
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$architecture" ] ||
        fail "the package is for $(dpkg-deb -f "$deb" Architecture), not $architecture"
    dpkg-deb -x "$deb" "$work/contents"
    if grep -rlF -e "$(realpath "$build")" -e "$(realpath "$source")" "$work/contents"; then
        fail "files of the package name the build or source folder"
    fi
    # Machine-readable: the format's header first, then a Files paragraph for everything with
    # its Copyright and License; every line is a field or a continuation of one.
    copyright=$work/contents/usr/share/doc/vorel/copyright
    [ "$(head -n 1 "$copyright")" = \
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
        fail "the copyright file does not start with its format: $(cat "$copyright")"
    for field in 'Files: \*' 'Copyright: .+' 'License: .+'; do
        grep -qEx "$field" "$copyright" || fail "the copyright file lacks $field: $(cat "$copyright")"
    done
    if grep -vEn '^([A-Z][A-Za-z-]*: .*| .+|)$' "$copyright"; then
        fail "the copyright file has lines that are neither fields nor continuations"
    fi
    echo "Depends: $depends"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
echo "package_test $case_name: passed"
