#!/bin/bash
# What the standalone app costs with its window open: CPU time of the whole process (every thread,
# the audio callback included) over a stopped and a playing stretch, read from /proc/<pid>/stat.
# Runs under a private X display (tests/hosts/with_xvfb.sh starts it) and a private JACK server
# with the dummy driver, so it needs no sound card and never touches anyone's running session.
#
#   bench/editor_cpu.sh APP [SECONDS]
#
# A benchmark, not a test: it prints the figures and fails only when the app cannot be run.
set -u

app=${1:?usage: editor_cpu.sh APP [SECONDS]}
seconds=${2:-20}
[ -x "$app" ] || { echo "editor_cpu: no app at $app (build it first)" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "editor_cpu: no DISPLAY; run it through tests/hosts/with_xvfb.sh" >&2; exit 1; }
for tool in jackd jack_lsp xdotool import compare; do
    command -v "$tool" >/dev/null || { echo "editor_cpu: $tool is missing" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/garvo-editor-cpu.XXXXXX")
jackd_pid=
app_pid=
cleanup() {
    for pid in $app_pid $jackd_pid; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# Waits up to $1 tenths of a second for the command that follows to succeed.
wait_for() {
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

export JACK_DEFAULT_SERVER="garvo-editor-cpu-$$"
jackd --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 512 >"$scratch/jackd.log" 2>&1 &
jackd_pid=$!
if ! wait_for 100 jack_lsp >/dev/null 2>&1; then
    echo "editor_cpu: jackd did not start:" >&2
    cat "$scratch/jackd.log" >&2
    exit 1
fi

# A home of its own whose settings pick the JACK device, so the app's audio runs as it would on a
# producer's machine and no one's saved settings are read or changed.
home="$scratch/home"
mkdir -p "$home/.config"
cat >"$home/.config/GARVO RHYTHM.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioDeviceRate="44100.0"
                 audioDeviceBufferSize="512"/>
  </VALUE>
</PROPERTIES>
XML

HOME="$home" XDG_CONFIG_HOME="$home/.config" "$app" >"$scratch/app.log" 2>&1 &
app_pid=$!
window=
find_window() { window=$(xdotool search --onlyvisible --pid "$app_pid" --name '^GARVO RHYTHM$' 2>/dev/null | head -n 1); [ -n "$window" ]; }
if ! wait_for 300 find_window; then
    echo "editor_cpu: no window appeared" >&2
    cat "$scratch/app.log" >&2
    exit 1
fi
# The app is the only client besides the server's own "system" ports.
if ! wait_for 100 sh -c "jack_lsp | grep -qv '^system:'"; then
    echo "editor_cpu: the app did not open the JACK device; these figures are without audio" >&2
fi

ticks_per_second=$(getconf CLK_TCK)
# User plus system time of every thread of the app so far, in clock ticks.
cpu_ticks() {
    local stat
    stat=$(<"/proc/$app_pid/stat")
    # Fields after the command name, which is in parentheses and may hold spaces.
    set -- ${stat##*) }
    echo $((${12} + ${13}))
}
# Context switches of every thread of the app so far: how often it wakes, a steadier figure than
# CPU time on a virtual machine whose speed changes with the load on its host.
switches() {
    cat /proc/"$app_pid"/task/*/status 2>/dev/null | awk '/ctxt_switches/ { n += $2 } END { print n + 0 }'
}
# Percent of one core and context switches per second over the next $seconds seconds.
measure() {
    local start_ticks end_ticks start_ns end_ns start_switches end_switches
    start_ticks=$(cpu_ticks)
    start_switches=$(switches)
    start_ns=$(date +%s%N)
    sleep "$seconds"
    end_ticks=$(cpu_ticks)
    end_switches=$(switches)
    end_ns=$(date +%s%N)
    awk -v ticks=$((end_ticks - start_ticks)) -v hz="$ticks_per_second" -v ns=$((end_ns - start_ns)) \
        -v switches=$((end_switches - start_switches)) \
        'BEGIN { printf "%.2f %% of a core, %.0f context switches/s", 100 * ticks / hz / (ns / 1e9), switches / (ns / 1e9) }'
}

# Both stretches are measured with the pointer outside the window, as while the user works
# elsewhere: over the window, JUCE's tooltip and desktop pointer polls run whatever the app does.
xdotool mousemove 0 0
# Let the start-up work (library load, first frames) finish before measuring.
sleep 3
stopped=$(measure)

# The space bar starts the standalone's transport, as a user would. The window must show the
# change (the Play button turns into Stop, the playhead moves), or the figure would be a second
# stopped one.
# A click on the header, where no control is, gives the window the keyboard as a user's first click
# does (a bare X server has no window manager to do it).
eval "$(xdotool getwindowgeometry --shell "$window")"
border=$(((WIDTH - 1220) / 2))
xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT - border - 760 + 8)) click 1
# The pointer leaves the window again, as while the user works elsewhere.
xdotool mousemove 0 0
sleep 0.5
import -window root "$scratch/stopped.png"
xdotool key space
window_changed() {
    import -window root "$scratch/playing.png"
    local changed
    changed=$(compare -metric AE "$scratch/stopped.png" "$scratch/playing.png" null: 2>&1)
    [ "${changed%% *}" != 0 ]
}
if ! wait_for 50 window_changed; then
    echo "editor_cpu: the space bar did not start playback" >&2
    exit 1
fi
playing=$(measure)
xdotool key space

echo "Standalone app, editor open, JACK dummy driver at 44.1 kHz / 512, ${seconds} s each:"
echo "  stopped: ${stopped}"
echo "  playing: ${playing}"
