#!/usr/bin/env bash
# Builds the whole project under AddressSanitizer with UndefinedBehaviorSanitizer (build-asan)
# and under ThreadSanitizer (build-tsan), and runs the whole test suite in each; any sanitizer
# report fails its test, and so the script.
#
#   scripts/sanitizers.sh [asan|tsan]...   (both when none is named)
#
# Packages, configuring and building come from scripts/setup.sh. Both suites run even when the
# first fails; the exit status says whether both passed.
set -euo pipefail
cd "$(dirname "$0")/.."

kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(asan tsan)

# Stop at the first report, with the whole story in the test's output.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

failed=()
for kind in "${kinds[@]}"; do
    case "$kind" in
        asan) option=VOREL_ASAN ;;
        tsan) option=VOREL_TSAN ;;
        *) echo "sanitizers: unknown kind $kind (asan or tsan)" >&2; exit 2 ;;
    esac
    build_dir="build-$kind"
    # A tree configured earlier without the sanitizer is switched over rather than reused as is.
    if [ -f "$build_dir/CMakeCache.txt" ] && ! grep -q "^$option:BOOL=ON$" "$build_dir/CMakeCache.txt"; then
        cmake -S . -B "$build_dir" "-D$option=ON" </dev/null
    fi
    start=$SECONDS
    echo "sanitizers: $kind: building $build_dir"
    scripts/setup.sh "$build_dir" "-D$option=ON"
    built=$SECONDS
    echo "sanitizers: $kind: running the tests"
    if ctest --test-dir "$build_dir" --output-on-failure </dev/null; then
        result=passed
    else
        result=FAILED
        failed+=("$kind")
    fi
    echo "sanitizers: $kind: build $((built - start)) s, tests $((SECONDS - built)) s, $result"
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "sanitizers: failed under ${failed[*]}" >&2
    exit 1
fi
