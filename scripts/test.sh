#!/usr/bin/env bash
# Builds everything and runs every test: unit, GUI (under an Xvfb started here), the host
# harness against the built bundle, the dialog tests again under a window manager, then the
# engine, state and DSP tests again under AddressSanitizer + UndefinedBehaviorSanitizer (with
# the editor's open-and-close leak check in the harness) and the threaded tests under
# ThreadSanitizer.
set -euo pipefail
source "$(dirname "$0")/common.sh"

bash "$root/scripts/install-deps.sh"

# Servers and programs started here, stopped on the way out.
started=()
trap 'kill "${started[@]}" 2>/dev/null || true' EXIT
stop() { # stop <pid>...: ends programs started here, and forgets them
    kill "$@" 2>/dev/null || true
    wait "$@" 2>/dev/null || true
    local pid kept=()
    for pid in "${started[@]}"; do
        [[ " $* " == *" $pid "* ]] || kept+=("$pid")
    done
    started=("${kept[@]}")
}

# Larger than the largest editor (2490 x 882): the host harness reads the editor's pixels off the screen.
# Xvfb takes a display number no other server holds (":0" when that is free) and writes it
# through the pipe once it accepts clients; it closes the pipe without a word when it cannot start.
start_xvfb() { # start_xvfb: starts an Xvfb and sets xvfb_pid and xvfb_display
    local pipe number=""
    pipe="$(mktemp -u)"
    mkfifo "$pipe"
    Xvfb -displayfd 3 -screen 0 2560x1440x24 -nolisten tcp 3> "$pipe" > /dev/null 2>&1 &
    xvfb_pid=$!
    started+=("$xvfb_pid")
    read -r -t 60 number < "$pipe" || true
    rm -f "$pipe"
    if [[ ! "$number" =~ ^[0-9]+$ ]]; then
        echo "scripts/test.sh: Xvfb did not start on any display (no free one, or Xvfb is missing: scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
    xvfb_display=":$number"
}

start_xvfb
export DISPLAY="$xvfb_display"
echo "== Xvfb on $DISPLAY"

run_tests() { # run_tests <build-folder> [ctest options...]
    local folder="$1"; shift
    ctest --test-dir "$folder" --output-on-failure --timeout 600 -j "$jobs" "$@"
}

echo "== Release build and all tests"
build="$root/build"
mkdir -p "$build"
configure "$build"
cmake --build "$build" -j "$jobs"
# A slot more than the cores for the strict-host cases, which mostly wait, one at a time.
run_tests "$build" -j "$((jobs + 1))"

echo "== The dialogs again under a reparenting window manager (openbox)"
# A window manager frames each window and places dialogs itself: a box or chooser over the
# plug-in's window must still name the host's own window as its owner, follow it and go with
# it. On a display of its own, so no other test meets a window manager.
start_xvfb
wm_display="$xvfb_display"
DISPLAY="$wm_display" openbox --sm-disable > /dev/null 2>&1 &
openbox_pid=$!
started+=("$openbox_pid")
# Ready once it has taken the root window and names its check window there.
wm_ready() { DISPLAY="$wm_display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
for _ in $(seq 100); do
    wm_ready && break
    sleep 0.1
done
wm_ready || { echo "scripts/test.sh: openbox did not start on $wm_display" >&2; exit 1; }
DISPLAY="$wm_display" run_tests "$build" -R '^framework\.PlatformServicesTest\.' -j 1
stop "$openbox_pid" "$xvfb_pid"

echo "== Benchmarks (a short pass: they must run; the figures come from full runs)"
# One case of each paced run: each lasts seconds whatever the minimum time.
"$build/bench/wavelorn_bench" --benchmark_min_time=0.01 \
    --benchmark_filter='BM_ProcessBlock/rate:48000/block:256|BM_LongestCallbackDuringHqToggle|BM_LongestCallbackDuringSwitch/POWER/block:64/hq:0|BM_(BBD|Compressor|Ducker|Saturation|PrepareAndSwap|ConvolverPathSynchronousTail|TapeEcho|Preset)'

# The sanitizer builds compile only the test programs they run, and embed the resources the
# release build generated (the generators are deterministic) instead of generating them again.
echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
asan="$root/build-asan"
mkdir -p "$asan"
# The bundle too, for one host test: the editor opened and closed twenty times in a host
# process with leak detection on (the test sets that for the harness alone). The host is the
# release build's harness, with the sanitizers' runtime loaded into it.
configure "$asan" -DWAVELORN_SANITIZE="address;undefined" -DWAVELORN_BUILD_PLUGIN=ON -DWAVELORN_RESOURCES_FROM="$build" \
    -DWAVELORN_HOST_PROGRAM="$build/bin/wavelorn_host"
cmake --build "$asan" --target wavelorn_engine_tests wavelorn_dsp_tests wavelorn_framework_tests wavelorn_host_tests -j "$jobs"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    run_tests "$asan" -L 'engine|dsp|framework'
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    run_tests "$asan" -R '^host\.EditorView\.Reopening'

echo "== ThreadSanitizer (threaded convolution, players and the news feed)"
tsan="$root/build-tsan"
mkdir -p "$tsan"
configure "$tsan" -DWAVELORN_SANITIZE=thread -DWAVELORN_BUILD_PLUGIN=OFF -DWAVELORN_RESOURCES_FROM="$build"
cmake --build "$tsan" --target wavelorn_threaded_tests -j "$jobs"
# The suppressions name framework functions only (each with its reason): a race in our code still fails.
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions='$root/tests/tsan-suppressions.txt'" \
    run_tests "$tsan" -L threaded
