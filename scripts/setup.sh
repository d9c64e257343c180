#!/usr/bin/env bash
# Installs what the project needs on Debian 12 when it is missing, then configures and builds.
# Usage: scripts/setup.sh [--armhf] [build-dir] [extra cmake arguments...]
#   --armhf   cross build for the printer's 32-bit ARMv7 processor (default dir build-armhf):
#             adds Debian's armhf architecture, the cross compilers, armhf libraries and
#             qemu-arm, whose CTest runs every test under emulation.
# Runs as root with no standard input; quick when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

armhf=false
if [ "${1:-}" = --armhf ]; then
    armhf=true
    shift
fi

if $armhf; then
    # Tools run on the build machine (flex, bison, moc); libraries are the printer's.
    # libsnmp-dev:armhf cannot be installed beside the build machine's libsnmp-dev: its headers
    # are unpacked below, and its libraries come with libsnmp40:armhf.
    packages=(cmake ninja-build flex bison qtbase5-dev-tools crossbuild-essential-armhf qemu-user
              qtbase5-dev:armhf qtdeclarative5-dev:armhf libboost-thread-dev:armhf
              libboost-chrono-dev:armhf libgtest-dev:armhf libgmock-dev:armhf
              libbenchmark-dev:armhf libmosquitto-dev:armhf libsqlite3-dev:armhf sqlite3 mosquitto mosquitto-clients openssl
              libmicrohttpd-dev:armhf libsystemd-dev:armhf prometheus prometheus-alertmanager
              qtquickcontrols2-5-dev:armhf qml-module-qtquick2:armhf
              qml-module-qtquick-controls2:armhf qml-module-qtquick-layouts:armhf
              qml-module-qtquick-window2:armhf locales nlohmann-json3-dev rapidjson-dev dpkg-dev
              ccache libssl-dev:armhf rabbitmq-server libsnmp40:armhf snmpd snmp snmptrapd)
    default_build_dir=build-armhf
else
    packages=(cmake ninja-build g++ pkg-config qtbase5-dev qtbase5-dev-tools qttools5-dev-tools
              qtdeclarative5-dev libboost-thread-dev libboost-chrono-dev flex bison libgtest-dev
              libgmock-dev libbenchmark-dev libmosquitto-dev libsqlite3-dev sqlite3 mosquitto mosquitto-clients openssl
              libmicrohttpd-dev libsystemd-dev prometheus prometheus-alertmanager
              qtquickcontrols2-5-dev qml-module-qtquick2 qml-module-qtquick-controls2
              qml-module-qtquick-layouts qml-module-qtquick-window2 clang-format locales
              nlohmann-json3-dev rapidjson-dev dpkg-dev ccache libssl-dev rabbitmq-server
              libsnmp-dev snmpd snmp snmptrapd
              chromium chromium-driver python3-selenium python3-paho-mqtt)
    default_build_dir=build
fi
# Both builds make the board with npm on this machine; a Node.js from elsewhere brings its own.
command -v npm >/dev/null || packages+=(nodejs npm)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    if $armhf && ! dpkg --print-foreign-architectures | grep -qx armhf; then
        echo "setup: adding the armhf architecture"
        "${sudo_cmd[@]}" dpkg --add-architecture armhf
    fi
    echo "setup: installing ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq </dev/null
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

# A locale with a decimal comma, for the test that reads JSON reals under one.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
    echo "setup: generating the de_DE.UTF-8 locale"
    "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

build_dir=${1:-$default_build_dir}
shift || true
cmake_args=("$@")
if $armhf; then
    tools_dir=$build_dir/armhf-tools
    # Unpacks an armhf package that cannot be installed beside the build machine's into
    # $tools_dir/NAME, once.
    unpack_armhf() {
        local package=$1 name=$2
        [ -d "$tools_dir/$name" ] && return 0
        echo "setup: unpacking $package:armhf"
        mkdir -p "$tools_dir"
        local download
        download=$(mktemp -d)
        fetch() {
            (cd "$download" &&
                apt-get download -qq -o APT::Sandbox::User="$(id -un)" "$package:armhf")
        }
        # Package lists may have been cleaned since the packages were installed.
        fetch </dev/null 2>/dev/null ||
            { "${sudo_cmd[@]}" apt-get update -qq </dev/null && fetch </dev/null; }
        dpkg-deb -x "$download"/"$package"_*_armhf.deb "$tools_dir/$name.part"
        mv "$tools_dir/$name.part" "$tools_dir/$name"
        rm -rf "$download"
    }
    # Qt reads plugins of its own architecture only, so the plugin's metadata test needs the
    # armhf qtplugininfo.
    unpack_armhf qttools5-dev-tools qttools
    # net-snmp's headers hold one architecture's configuration; its armhf libraries are
    # installed (libsnmp40:armhf).
    unpack_armhf libsnmp-dev netsnmp
    armhf_libs=/usr/lib/arm-linux-gnueabihf
    cmake_args=("-DVOREL_NETSNMP_INCLUDE_DIR=$(realpath "$tools_dir/netsnmp/usr/include")"
                "-DVOREL_NETSNMP_LIBRARY=$armhf_libs/libnetsnmp.so.40"
                "-DVOREL_NETSNMPAGENT_LIBRARY=$armhf_libs/libnetsnmpagent.so.40" "${cmake_args[@]}")
    # Warnings fail this build: narrowing that is harmless with 64-bit size_t and long shows
    # only here.
    cmake_args=("-DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/armhf-toolchain.cmake" -DVOREL_WERROR=ON
                "-DVOREL_QTPLUGININFO=$(realpath "$tools_dir/qttools/usr/lib/qt5/bin/qtplugininfo")"
                "${cmake_args[@]}")
fi
# Compilations go through ccache, so that a tree built again (CI builds four on a fresh clone)
# compiles only what changed; a clone in another folder hits what an earlier one compiled, as
# paths below the source folder are hashed as relative ones.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-30G}
if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        "${cmake_args[@]}" </dev/null
fi
# VOREL_BUILD_TARGETS (space-separated) builds only those targets instead of everything.
targets=()
for t in ${VOREL_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build_dir" --parallel "$(nproc)" "${targets[@]}" </dev/null
