#!/usr/bin/python3
"""What the real program costs on a terminal: wake-ups and CPU while it
waits, bytes per key and per screen change, key echo latency, the timing of
tones and pauses, start-up and memory. The program runs in a pseudo-terminal
of 80 x 25 owned by this script; every figure is printed next to a reference
taken in the same run (cat on the same kind of terminal, the nominal time,
a plain redraw of the changed cells), as a ratio, since machines are noisy.

Usage: bench/terminal_bench.py [PROGRAM] [--idle SECONDS] [--keys N] [--runs N] [--starts N]
Needs Debian's python3-pyte (bench/run.sh installs it).
"""

import argparse
import fcntl
import os
import pty
import select
import shutil
import signal
import statistics
import struct
import tempfile
import termios
import time

import pyte

TICK = 1 / 18.2
ROWS, COLUMNS = 25, 80

# One entry per list, so that every draw is certain.
LISTS = {
    "artikel.txt": "die,Tür",
    "konjug.txt": "\r\n".join(
        ["spiele,spielst,spielt,spielen,spielt,spielen"] * 4 + ["spielen"]),
    "plural.txt": "Haus,Häuser",
    "steigern.txt": "groß,größer,am größten",
    "gegensa.txt": "Tag,Nacht",
    "lautschr.txt": "Schbiel,Spiel",
}


def write_lists(folder):
    for name, text in LISTS.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write((text + "\r\n").encode("cp437"))


class Pty:
    """A program in a pseudo-terminal of its own, its output kept with the
    time each piece arrived."""

    def __init__(self, argv, cwd, env=None):
        self.started = time.monotonic()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.execve(argv[0], argv, env or {
                "TERM": "tmux-256color", "LANG": "C.UTF-8", "PATH": "/usr/bin:/bin",
                "HOME": cwd})
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        self.chunks = []  # (time, bytes)
        self.screen = pyte.Screen(COLUMNS, ROWS)
        self.stream = pyte.ByteStream(self.screen)

    def read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return b""
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            return b""
        self.chunks.append((time.monotonic(), data))
        self.stream.feed(data)
        return data

    def quiet(self, seconds=0.3, limit=30):
        """Reads until nothing came for `seconds`; returns what came."""
        got = b""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            data = self.read(seconds)
            if not data:
                break
            got += data
        return got

    def text(self):
        return "\n".join(self.screen.display)

    def wait_for(self, text, limit=30):
        end = time.monotonic() + limit
        while text not in self.text():
            if time.monotonic() > end:
                raise RuntimeError(f"not shown within {limit} s: {text!r}\n{self.text()}")
            self.read(0.05)
        return time.monotonic()

    def type(self, text):
        os.write(self.fd, text.encode("utf-8"))

    def line(self, text):
        self.type(text + "\r")

    def status(self, field):
        for row in open(f"/proc/{self.pid}/status"):
            if row.startswith(field):
                return int(row.split()[1])
        return 0

    def cpu_ticks(self):
        fields = open(f"/proc/{self.pid}/stat").read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    def end(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
            os.waitpid(self.pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass
        os.close(self.fd)


def look_of(cell):
    return (cell.data, cell.fg, cell.bg, cell.bold, cell.reverse, getattr(cell, "blink", False))


def cells(screen):
    return [[look_of(screen.buffer[r][c]) for c in range(COLUMNS)] for r in range(ROWS)]


def replayed_reference(p, mark):
    """The plain redraw of the cells the output changed, from output piece
    `mark` on, replayed byte by byte: every screen the pupil saw on the way
    counts (the wait message between the menu and a task too), however the
    output happened to be split into reads."""
    replay = pyte.Screen(COLUMNS, ROWS)
    stream = pyte.ByteStream(replay)
    stream.feed(b"".join(d for _, d in p.chunks[:mark]))
    state = cells(replay)
    writes = []  # (row, column) of each cell change, in order
    for byte in b"".join(d for _, d in p.chunks[mark:]):
        replay.dirty.clear()
        stream.feed(bytes([byte]))
        for r in replay.dirty:
            if r >= ROWS:
                continue
            row = [look_of(replay.buffer[r][c]) for c in range(COLUMNS)]
            for c in range(COLUMNS):
                if row[c] != state[r][c]:
                    writes.append((r, c, row[c]))
                    state[r][c] = row[c]
    # Cursor positions for runs of consecutive writes, colours where they change.
    total = 0
    previous = None
    previous_look = None
    for r, c, value in writes:
        glyph, *look = value
        if previous != (r, c - 1):
            total += 6
        if look != previous_look:
            total += 8
        total += len(glyph.encode("utf-8"))
        previous = (r, c)
        previous_look = look
    return total


def ratio(value, reference):
    return f"{value / reference:.2f}" if reference else "-"


def report(name, value, reference, unit, target=""):
    print(f"{name:<46} {value:>10.3f} {unit:<6} ref {reference:>10.3f}  ratio {ratio(value, reference):>6}  {target}")


def idle_figures(p, seconds, where):
    switches = p.status("voluntary_ctxt_switches") + p.status("nonvoluntary_ctxt_switches")
    ticks = p.cpu_ticks()
    got = b""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        got += p.read(end - time.monotonic())
    woke = p.status("voluntary_ctxt_switches") + p.status("nonvoluntary_ctxt_switches") - switches
    print(f"idle {seconds:.0f} s {where:<32} wake-ups/s {woke / seconds:6.2f}  CPU ticks {p.cpu_ticks() - ticks}"
          f"  bytes {len(got)}   (target 0 / 0 / 0)")


def reference_idle(seconds):
    c = Pty(["/bin/sh", "-c", "stty raw -echo; exec cat"], "/")
    time.sleep(0.2)
    switches = c.status("voluntary_ctxt_switches") + c.status("nonvoluntary_ctxt_switches")
    time.sleep(seconds)
    woke = c.status("voluntary_ctxt_switches") + c.status("nonvoluntary_ctxt_switches") - switches
    c.end()
    return woke / seconds


def echo_latencies(p, keys):
    """Time from writing a key to the first byte back, alternating a letter
    and Backspace so every key changes the screen."""
    p.quiet(0.2)
    times = []
    for i in range(keys):
        key = b"a" if i % 2 == 0 else b"\x7f"
        start = time.monotonic()
        os.write(p.fd, key)
        while not p.read(1.0):
            if time.monotonic() - start > 2:
                raise RuntimeError("no echo")
        times.append(time.monotonic() - start)
        p.quiet(0.002)
    return times


def cat_latencies(keys):
    c = Pty(["/bin/sh", "-c", "stty raw -echo; exec cat"], "/")
    time.sleep(0.2)
    c.quiet(0.1)
    times = []
    for i in range(keys):
        start = time.monotonic()
        os.write(c.fd, b"a")
        while not c.read(1.0):
            pass
        times.append(time.monotonic() - start)
        c.quiet(0.002)
    c.end()
    return times


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p))]


def main():
    parser = argparse.ArgumentParser()
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("program", nargs="?", default=os.path.join(here, "..", "build", "grammatikus"))
    parser.add_argument("--idle", type=float, default=10)
    parser.add_argument("--keys", type=int, default=500)
    # Echo latency is the median of this many runs' medians: one busy moment
    # of a shared machine moves a single run.
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--starts", type=int, default=15)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    folder = tempfile.mkdtemp()
    write_lists(folder)
    try:
        run(program, folder, args)
    finally:
        shutil.rmtree(folder)


def run(program, folder, args):
    print(f"program: {program}")

    # Start-up, the median of several starts each (one start is mostly
    # the machine's noise), then the title screen.
    def first_byte(argv):
        started = Pty(argv, folder)
        started.read(5)
        taken = started.chunks[0][0] - started.started if started.chunks else 5.0
        started.end()
        return taken

    starts = [(first_byte([program]), first_byte(["/bin/echo", "x"])) for _ in range(args.starts)]
    report(f"start-up: exec to the first byte, median of {args.starts}",
           statistics.median(s for s, _ in starts) * 1000, statistics.median(e for _, e in starts) * 1000,
           "ms", "(target < 10 ms; ref: /bin/echo)")
    p = Pty([program], folder)
    p.read(5)
    menu_at = p.wait_for(" Deine Wahl  ", 60)
    report("title screen to the menu", menu_at - p.chunks[0][0], 11 * 0.4 + 3.5, "s", "(target within 1 %)")
    p.quiet(0.3)

    cat_rate = reference_idle(min(args.idle, 3))
    print(f"reference: cat in a raw pty wakes {cat_rate:.2f} times a second while idle")
    idle_figures(p, args.idle, "at the menu")

    # Bytes per key in the menu's line input, steady state, each beside a
    # plain redraw of what it changed.
    def change(action, settle=0.15):
        mark = len(p.chunks)
        action()
        got = len(p.quiet(settle))
        return got, replayed_reference(p, mark)

    typed = [change(lambda key=key: p.type(key)) for key in ["1", "2", "3", "4", "5"]]
    report("bytes per typed character", statistics.median(t for t, _ in typed),
           statistics.median(r for _, r in typed), "bytes", "(target <= 2; ref: a plain redraw)")
    erased = [change(lambda: p.type("\x7f")) for _ in range(5)]
    # The menu's field is drawn in a shade (3 bytes in UTF-8) that each
    # Backspace gives back; a blank field follows with the first answer.
    report("bytes per Backspace (menu: over a shaded field)", statistics.median(t for t, _ in erased),
           statistics.median(r for _, r in erased), "bytes", "(ref: a plain redraw)")
    # Nothing to delete and a key the input ignores: the screen stays as it is.
    unchanged = [change(lambda: p.type("\x7f")), change(lambda: p.type("\x1bOD"))]
    print(f"{'bytes for an unchanged screen':<46} {sum(t for t, _ in unchanged):>10}  (target 0)")

    lat_runs = []
    ref_runs = []
    for _ in range(args.runs):
        lat_runs.append(echo_latencies(p, args.keys))
        ref_runs.append(cat_latencies(args.keys))
    lat = [t for run in lat_runs for t in run]
    ref = [t for run in ref_runs for t in run]
    report(f"key to echo, median of {args.runs} runs' medians",
           statistics.median(statistics.median(run) for run in lat_runs) * 1000,
           statistics.median(statistics.median(run) for run in ref_runs) * 1000, "ms",
           "(target ratio <= 1.1; ref: cat)")
    report("key to echo, p99 of all runs", percentile(lat, 0.99) * 1000, percentile(ref, 0.99) * 1000, "ms",
           "(target ratio <= 1.2)")
    # Clear whatever the echo test left in the line.
    for _ in range(4):
        p.type("\x7f")
    p.quiet(0.2)

    # An article run: right, then late, then the results.
    mark = len(p.chunks)
    p.line("1")
    p.wait_for("Wieviel Aufgaben: ")
    p.quiet(0.3)
    report("bytes from the menu to the task count question", sum(len(d) for _, d in p.chunks[mark:]),
           replayed_reference(p, mark), "bytes", "(target ratio <= 1.0)")
    idle_figures(p, args.idle, "in a line input (task count)")
    p.line("3")
    p.wait_for("Zeit pro Aufgabe: ")
    p.quiet(0.2)
    mark = len(p.chunks)
    p.line("5")
    p.wait_for("der - die - das")
    p.quiet(0.3)
    task_bytes = sum(len(d) for _, d in p.chunks[mark:])
    report("bytes for a new exercise screen (after the wait message)", task_bytes, replayed_reference(p, mark),
           "bytes", "(target ratio <= 1.0)")
    # The answer's field is blank (code 255, two bytes in UTF-8).
    typed = change(lambda: p.type("x"))
    erased = change(lambda: p.type("\x7f"))
    report("bytes per typed character (an answer)", typed[0], typed[1], "bytes", "(target <= 2; ref: a plain redraw)")
    report("bytes per Backspace (an answer: over its blank field)", erased[0], erased[1], "bytes",
           "(target <= 4; ref: a plain redraw)")

    mark = len(p.chunks)
    p.line("die")
    right_at = p.wait_for("RICHTIG !")
    next_at = p.wait_for("Aufgaben : 1 ")
    p.quiet(0.2)
    animation = sum(len(d) for _, d in p.chunks[mark:])
    report("bytes for the right-answer screen and the next task", animation, replayed_reference(p, mark), "bytes",
           "(target ratio <= 1.0)")
    report("right-answer screen: tones and pause(400)", next_at - right_at, 23 * 0.1 * TICK + 0.4, "s",
           "(target within 1 %)")

    # Late: the alarm, then the key wait.
    p.quiet(0.2)
    time.sleep(5.6)
    mark = len(p.chunks)
    p.line("die")
    alarm_at = p.wait_for("ZEITÜBERSCHREITUNG !")
    told_at = p.wait_for("Du hast  ")
    report("time-exceeded alarm", told_at - alarm_at, 50 * (0.3 * TICK + 0.025), "s", "(target within 1 %)")
    p.quiet(0.3)
    report("bytes for the time-exceeded screens", sum(len(d) for _, d in p.chunks[mark:]),
           replayed_reference(p, mark), "bytes", "(target ratio <= 1.0)")
    idle_figures(p, args.idle, 'at "- Taste -"')
    p.type(" ")
    p.wait_for("Aufgaben : 2 ")
    p.quiet(0.3)

    # Wrong: the banner, the sweep with nothing to draw, the answer.
    wrong_mark = len(p.chunks)
    p.line("das")
    banner_at = p.wait_for(" LEIDER     F A L S C H !")
    mark = len(p.chunks)
    answer_at = p.wait_for("Das richtige Ergebnis lautet:")
    during = sum(len(d) for t, d in p.chunks[mark:] if t < answer_at - 0.05 and t > banner_at + 0.05)
    report("sweep and pause(150)", answer_at - banner_at, 217 * 0.3 * TICK + 0.15, "s", "(target within 1 %)")
    print(f"{'bytes while the sweep plays':<46} {during:>10}  (target 0)")
    p.wait_for("- Taste -")
    p.quiet(0.2)
    report("bytes for the wrong-answer screens", sum(len(d) for _, d in p.chunks[wrong_mark:]),
           replayed_reference(p, wrong_mark), "bytes", "(target ratio <= 1.0)")
    mark = len(p.chunks)
    p.type(" ")
    p.wait_for("Drucken (J/N)")
    p.quiet(0.3)
    results = sum(len(d) for _, d in p.chunks[mark:])
    report("bytes for the results screen", results, replayed_reference(p, mark), "bytes", "(target ratio <= 1.0)")
    p.line("n")
    p.wait_for(" Deine Wahl  ")

    # Every other exercise once, for the peak memory of a whole run.
    def run_one(choice, answers, key=False):
        p.quiet(0.2)
        p.line(str(choice))
        p.wait_for("Wieviel Aufgaben: ")
        p.line("1")
        p.wait_for("Zeit pro Aufgabe: ")
        p.line("")
        for answer in answers:
            time.sleep(0.3)
            p.line(answer)
        if key:
            p.wait_for("Bitte Taste")
            p.type(" ")
        p.wait_for("Drucken (J/N)", 30)
        p.line("n")
        p.wait_for(" Deine Wahl  ")

    try:
        run_one(2, ["1", "spiele", "spielst", "spielt", "spielen", "spielt", "spielen"], key=True)
        run_one(3, ["1", "Häuser"])
        run_one(4, ["größer", "am größten"])
        run_one(5, ["Nacht"])
        run_one(6, ["Spiel"])
    except RuntimeError:
        # A program without all six exercises (an older build, for a comparison).
        print("not every exercise could be run: the memory figure covers fewer")
    report("peak resident memory over a run of every exercise", p.status("VmHWM") / 1024, 6, "MiB",
           "(target < 6 MiB; ref: the target)")
    p.line("7")
    p.end()


if __name__ == "__main__":
    main()
