#!/usr/bin/env python3
"""The LV2 bundle in Debian's LV2 tools and in jalv on a private JACK server.

Checks that every Turtle file of the bundle parses, that lilv lists and describes the plug-in,
then runs it in jalv on a JACK server with the dummy driver while a recorder client rolls the
JACK transport at a known tempo, and judges what the plug-in sent: audible audio, and the
pattern's notes on MIDI channel 10 repeating with the loop length at the host's tempo.

Every process started here is ended before the script returns, whatever happens.
"""

import argparse
import ctypes
import json
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TEMPO = 150.0
LOOP_BEATS = 8  # the default pattern is two bars of four beats
RECORD_SECONDS = 10.5  # a little over three loops at TEMPO
SAMPLE_RATE = 48000
PERIOD = 512
MAX_NOTE_MS = 100.0  # a drum hit's MIDI note is short; one still sounding after this is stuck
PR_SET_PDEATHSIG = 1
NO_DISPLAY = ":65535"
RECORDER_TIMEOUT_SECONDS = 75  # jalv's start-up, which the recorder waits for, and the recording
GROUP_OUTPUTS = 7  # Kick, Snare & Clap, Hats, Toms, Percussion, Cymbals, Log Drum

started = []  # processes to end on the way out
scratch_dirs = []  # folders to remove on the way out
process_logs = []  # what the started processes printed, shown when the test fails
LOG_LINES_ON_FAILURE = 40


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    for log_path in process_logs:
        try:
            lines = log_path.read_text(errors="replace").splitlines()
        except OSError:
            continue
        print(f"--- the last lines of {log_path.name}:", file=sys.stderr)
        print("\n".join(lines[-LOG_LINES_ON_FAILURE:]), file=sys.stderr)
    sys.exit(1)


def die_with_parent():
    # Runs in the child before exec: if this script is killed outright (a test timeout), the
    # kernel ends the child too instead of leaving a JACK server or jalv behind.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_PDEATHSIG, int(signal.SIGKILL))


def remove_leftovers_of_killed_runs():
    """A run killed outright leaves its JACK server's shared memory and its scratch folder behind;
    both carry the process id of that run, so they are removed once that process is gone."""
    def gone(pid):
        try:
            os.kill(int(pid), 0)
            return False
        except ProcessLookupError:
            return True
        except PermissionError:
            return False

    for folder, pattern in ((pathlib.Path("/dev/shm"), r"garvo-lv2-test-(\d+)"),
                            (pathlib.Path(tempfile.gettempdir()), r"^garvo-lv2-(\d+)-")):
        if not folder.is_dir():
            continue
        for entry in folder.iterdir():
            match = re.search(pattern, entry.name)
            if match and int(match.group(1)) != os.getpid() and gone(match.group(1)):
                if entry.is_dir():
                    shutil.rmtree(entry, ignore_errors=True)
                else:
                    entry.unlink(missing_ok=True)


def start(args, env, log_path):
    log = open(log_path, "wb")
    process_logs.append(log_path)
    process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                               start_new_session=True, preexec_fn=die_with_parent)
    started.append(process)
    return process


def stop_all():
    for process in reversed(started):
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait(timeout=5)
    started.clear()


def run(args, env, timeout=30):
    try:
        return subprocess.run(args, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        fail("timed out: " + " ".join(args))


def wait_until(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.1)
    fail("timed out waiting for " + what)


def check_turtle(bundle):
    ttl_files = sorted(bundle.glob("*.ttl"))
    if not any(f.name == "manifest.ttl" for f in ttl_files):
        fail(f"no manifest.ttl in {bundle}")
    for ttl in ttl_files:
        result = run(["serdi", "-q", "-i", "turtle", "-o", "ntriples", str(ttl)], os.environ)
        if result.returncode != 0 or not result.stdout.strip():
            fail(f"{ttl.name} does not parse: {result.stderr.strip()}")
    print(f"ok: {len(ttl_files)} Turtle files parse")


def check_lilv(uri, env):
    listed = run(["lv2ls"], env)
    if uri not in listed.stdout.split():
        fail(f"lv2ls does not list {uri}:\n{listed.stdout}{listed.stderr}")
    info = run(["lv2info", uri], env)
    if info.returncode != 0:
        fail(f"lv2info failed: {info.stderr}")
    # lv2info prints one block per port; collect each port's classes.
    # A field's further values sit on the following lines without a label.
    ports, current, label = [], None, None
    for line in info.stdout.splitlines():
        stripped = line.strip()
        if stripped.startswith("Port ") and stripped.endswith(":"):
            current, label = set(), None
            ports.append(current)
            continue
        if current is None or not stripped:
            continue
        if ":" in stripped.split()[0] and not stripped.startswith("http"):
            label, _, stripped = stripped.partition(":")
            stripped = stripped.strip()
        if label in ("Type", "Properties") and stripped:
            current.add(stripped.rsplit("#", 1)[-1])
    audio_out = [p for p in ports if {"AudioPort", "OutputPort"} <= p]
    main_out = [p for p in audio_out if "connectionOptional" not in p]
    group_out = [p for p in audio_out if "connectionOptional" in p]
    atom_in = [p for p in ports if {"AtomPort", "InputPort"} <= p]
    atom_out = [p for p in ports if {"AtomPort", "OutputPort"} <= p]
    if len(main_out) != 2 or len(group_out) != 2 * GROUP_OUTPUTS or not atom_in or not atom_out:
        fail(f"lv2info describes {len(main_out)} main and {len(group_out)} optional audio outputs, "
             f"{len(atom_in)} atom inputs and {len(atom_out)} atom outputs; expected a stereo output, "
             f"{GROUP_OUTPUTS} optional stereo group outputs and MIDI in and out:\n{info.stdout}")
    if "GARVO RHYTHM" not in info.stdout:
        fail("lv2info does not name the plug-in")
    print(f"ok: lv2ls lists the plug-in, lv2info describes {len(ports)} ports")


def parse_report(text):
    report, midi = {}, []
    for line in text.splitlines():
        fields = line.split()
        if not fields:
            continue
        if fields[0] == "midi":
            midi.append(tuple(int(v) for v in fields[1:5]))
        else:
            report[fields[0]] = float(fields[1])
    return report, midi


def check_recording(report, midi, expected_notes):
    if report.get("audio_nonfinite", 1) != 0:
        fail(f"{int(report['audio_nonfinite'])} NaN or infinite samples left the plug-in")
    if report.get("audio_peak", 0.0) < 1e-3:
        fail(f"the plug-in's audio is silent while the transport rolls (peak {report.get('audio_peak')})")
    if "midi_overflow" in report:
        fail("more MIDI than the recorder can hold")

    channel_messages = [m for m in midi if 0x80 <= m[1] < 0xF0]
    wrong_channel = [m for m in channel_messages if m[1] & 0x0F not in (DRUM_CHANNEL, LOG_DRUM_CHANNEL)]
    if wrong_channel:
        fail(f"MIDI outside channels 10 and 11: {wrong_channel[:5]}")
    note_ons = [(frame, key_of(status, note), velocity) for frame, status, note, velocity in midi
                if is_note_on(status, velocity)]
    if not note_ons:
        fail("no note-on reached the MIDI output while the transport rolled")

    rate = int(report["rate"])
    check_note_lengths(midi, rate, int(report["frames"]))
    loop = round(LOOP_BEATS * 60.0 / TEMPO * rate)
    if report["frames"] < 3 * loop:
        fail(f"recorded {report['frames']} frames, less than three loops of {loop}")
    first, second, third = (sorted((f - k * loop, n, v) for f, n, v in note_ons if k * loop <= f < (k + 1) * loop)
                            for k in range(3))
    if not first:
        fail("no note-on in the first loop")
    # The pattern is aligned to the host's beat 0, and its loop lasts LOOP_BEATS at the host's tempo:
    # a later pass repeats the one before note for note, within a sample of rounding. The first pass
    # is left out of this comparison: while the plug-in starts, the host's initial control values
    # regenerate the pattern, and a block that meets that hand-over legitimately plays nothing.
    mismatch = len(second) != len(third) or any(
        a[1:] != b[1:] or abs(a[0] - b[0]) > 1 for a, b in zip(second, third))
    if mismatch:
        differing = [(a, b) for a, b in zip(second, third) if a[1:] != b[1:] or abs(a[0] - b[0]) > 1]
        fail(f"the notes do not repeat every {LOOP_BEATS} beats at {TEMPO} BPM ({loop} frames): "
             f"{len(second)} and {len(third)} notes, first differences {differing[:4]}, "
             f"last notes {second[-3:]} and {third[-3:]}")
    if expected_notes is not None:
        check_pattern_notes(second, expected_notes(rate, loop))
    # The first step of the pattern sits on the host's beat 0, give or take the humanised timing.
    earliest_ms = first[0][0] * 1000.0 / rate
    if earliest_ms > 60.0 * 1000.0 / TEMPO / 4 + 50.0:
        fail(f"the first note plays {earliest_ms:.1f} ms after the transport started")
    print(f"ok: audio peak {report['audio_peak']:.3f}, {len(note_ons)} note-ons on channels 10 and 11, "
          f"{len(second)} per loop of {loop} frames at {TEMPO} BPM")


def check_note_lengths(midi, rate, frames):
    """Every note-on ends with a note-off of its key, later and within MAX_NOTE_MS; no note-off ends a
    key that is not sounding, and no key starts again while it sounds. Only the notes that start in
    the last MAX_NOTE_MS may still sound when the recording ends, wherever the recorder stopped."""
    limit = round(MAX_NOTE_MS / 1000.0 * rate)
    sounding = {}
    for frame, status, note, velocity in midi:
        if status & 0xF0 not in (0x80, 0x90):
            continue
        note = key_of(status, note)
        if is_note_on(status, velocity):
            if note in sounding:
                fail(f"note {note} starts again at frame {frame} while it sounds since frame {sounding[note]}")
            sounding[note] = frame
        else:
            start = sounding.pop(note, None)
            if start is None:
                fail(f"a note-off of note {note} at frame {frame} while that note does not sound")
            if not start < frame <= start + limit:
                fail(f"note {note} starts at frame {start} and ends at frame {frame}")
    stuck = sorted((start, note) for note, start in sounding.items() if start < frames - limit)
    if stuck:
        fail(f"notes (frame, note) that never end: {stuck[:5]}")


DRUM_CHANNEL = 9       # MIDI channel 10, counted from zero
LOG_DRUM_CHANNEL = 10  # Log Drum shares the kick's note, so it travels on channel 11


def is_note_on(status, velocity):
    return status & 0xF0 == 0x90 and velocity > 0


def key_of(status, note):
    """A note told apart by its channel as well: (channel, note) folded into one number."""
    return (status & 0x0F) * 128 + note


def pattern_notes(cli):
    """The note-ons of one loop of the plug-in's default pattern at TEMPO, as (frame, note, velocity)
    from the loop start, computed from the pattern that the command-line tool builds for the same
    default settings: a hit sits (bar * 16 + step) / 4 beats into the loop, moved by its humanised
    offset, and wraps into the loop."""
    result = run([cli, "pattern"], os.environ)
    if result.returncode != 0:
        fail("garvo-rhythm pattern failed: " + result.stderr)
    pattern = json.loads(result.stdout)
    loop_beats = pattern["bars"] * 4
    if loop_beats != LOOP_BEATS:
        fail(f"the default pattern has {pattern['bars']} bars; the test expects {LOOP_BEATS // 4}")

    def notes(rate, loop_frames):
        expected = []
        for lane in pattern["lanes"]:
            channel = LOG_DRUM_CHANNEL if lane["element"] == "Log_Drum" else DRUM_CHANNEL
            for hit in lane["hits"]:
                beat = (hit["bar"] * 16 + hit["step"]) * 0.25 + hit["offsetMs"] / 1000.0 * TEMPO / 60.0
                beat %= loop_beats
                expected.append((int(beat * 60.0 / TEMPO * rate), channel * 128 + (hit["note"] & 0x7F),
                                 min(hit["velocity"], 127)))
        return sorted(expected)

    return notes


def check_pattern_notes(played, expected):
    """Every note of the pattern is played once, at its frame (within one frame of rounding)."""
    remaining = list(played)
    for frame, note, velocity in expected:
        match = next((p for p in remaining if p[1:] == (note, velocity) and abs(p[0] - frame) <= 1), None)
        if match is None:
            fail(f"note {note} (velocity {velocity}) due at frame {frame} was not played; "
                 f"played near it: {[p for p in played if abs(p[0] - frame) < 2000]}")
        remaining.remove(match)
    if remaining:
        fail(f"{len(remaining)} notes played that are not in the pattern: {remaining[:5]}")
    print(f"ok: the {len(expected)} notes of the pattern play at their frames at {TEMPO} BPM")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True, type=pathlib.Path)
    parser.add_argument("--uri", required=True)
    parser.add_argument("--recorder", required=True)
    parser.add_argument("--keep-home", action="store_true",
                        help="run with the caller's HOME, to test a per-user install")
    parser.add_argument("--cli", help="garvo-rhythm, to compare the notes with the pattern it builds")
    parser.add_argument("--load-only", action="store_true",
                        help="check that jalv runs the plug-in through a rolling transport, not what it plays")
    args = parser.parse_args()
    missing = [tool for tool in ("serdi", "lv2ls", "lv2info", "jackd", "jack_lsp", "jalv")
               if shutil.which(tool) is None]
    if missing:
        fail("missing programs: " + " ".join(missing) + " (Debian: lilv-utils serdi jackd2 jalv)")

    bundle = args.bundle.resolve()
    if not bundle.is_dir():
        fail(f"no LV2 bundle at {bundle}")
    check_turtle(bundle)

    remove_leftovers_of_killed_runs()
    scratch = pathlib.Path(tempfile.mkdtemp(prefix=f"garvo-lv2-{os.getpid()}-"))
    scratch_dirs.append(scratch)
    env = dict(os.environ)
    env["LV2_PATH"] = str(bundle.parent)
    server = f"garvo-lv2-test-{os.getpid()}"
    env["JACK_DEFAULT_SERVER"] = server
    env["JACK_NO_START_SERVER"] = "1"
    env["JACK_NO_AUDIO_RESERVATION"] = "1"
    # jalv shows no window, but JUCE inside the plug-in connects to an X display, and to ":0" when
    # DISPLAY is unset; if another program's X server there goes away, Xlib ends jalv. A display
    # that cannot exist keeps the plug-in off every X server.
    env["DISPLAY"] = NO_DISPLAY
    if not args.keep_home:
        # Keeps the plug-in's settings and any user library of this machine out of the test.
        env["HOME"] = str(scratch)
    check_lilv(args.uri, env)

    # Synchronous mode: each cycle waits until every client has processed it. A JACK server runs
    # asynchronously by default, and then a client that is late on a busy machine hands its output
    # to the next cycle, so the recorder would see some of the plug-in's notes one period late.
    jackd = start(["jackd", "--sync", "--no-realtime", "--timeout", "5000", "--name", server, "-d", "dummy",
                   "-r", str(SAMPLE_RATE), "-p", str(PERIOD)], env, scratch / "jackd.log")

    def server_up():
        if jackd.poll() is not None:
            fail("jackd exited: " + (scratch / "jackd.log").read_text(errors="replace"))
        return run(["jack_lsp"], env).returncode == 0

    wait_until(server_up, 15, "the JACK server")

    client = "garvo_lv2"
    jalv = start(["jalv", "-i", "-x", "-n", client, args.uri], env, scratch / "jalv.log")

    # The recorder waits for jalv's ports itself, as one client that stays open. Polling with
    # jack_lsp here instead would open and close a client while jalv registers its ports, and
    # JACK 1.9.21 can then hang: its server notifies the closing client of jalv's port properties
    # and waits for an answer that never comes, and jalv's next port waits behind it.
    try:
        recorded = subprocess.run([args.recorder, "--from", client, "--tempo", str(TEMPO),
                                   "--seconds", str(RECORD_SECONDS)], env=env, stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, timeout=RECORDER_TIMEOUT_SECONDS,
                                  preexec_fn=die_with_parent)
    except subprocess.TimeoutExpired:
        fail("the recorder timed out")
    if recorded.returncode != 0:
        if jalv.poll() is not None:
            fail("jalv exited: " + (scratch / "jalv.log").read_text(errors="replace"))
        fail("the recorder failed: " + recorded.stderr)
    report, midi = parse_report(recorded.stdout)

    if jalv.poll() is not None:
        fail("jalv died while the transport rolled:\n" + (scratch / "jalv.log").read_text(errors="replace"))
    if args.load_only:
        if report.get("audio_nonfinite", 1) != 0:
            fail("NaN or infinite samples left the plug-in")
        print(f"ok: jalv ran the plug-in for {int(report['frames'])} frames of rolling transport")
    else:
        check_recording(report, midi, pattern_notes(args.cli) if args.cli else None)
    if jalv.poll() is not None:
        fail("jalv died after the transport stopped")
    print("ok: jalv is still running at the end")


def on_signal(signum, _frame):
    stop_all()
    sys.exit(128 + signum)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    try:
        main()
    finally:
        stop_all()
        for scratch_dir in scratch_dirs:
            shutil.rmtree(scratch_dir, ignore_errors=True)
