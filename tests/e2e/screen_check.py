#!/usr/bin/env python3
"""Compares what a tmux pane shows with the screen models screen_probe dumps.

For each model in turn: waits for its dump, polls the pane until it shows the
model cell for cell (glyph, foreground, background, bold, reverse, blink as
the terminal type can show them) or the time-out passes, then presses a key
for the next one. Prints how many screens and cells were compared; on a
mismatch, the cells that differ and exit status 1.

usage: screen_check.py SOCKET OUT_DIR MODE STATUS_FILE [TIMEOUT_S]
MODE: colours16, colours8 or mono.
"""

import os
import re
import subprocess
import sys
import time

ROWS, COLUMNS = 25, 80


def tmux(socket, *args):
    return subprocess.run(["tmux", "-L", socket, *args], check=True, capture_output=True).stdout.decode("utf-8")


class Look:
    """What tmux holds for one cell; colours as tmux numbers them (0-15), None for the default."""

    __slots__ = ("glyph", "fg", "bg", "bold", "reverse", "blink")

    def __init__(self, glyph, fg, bg, bold, reverse, blink):
        self.glyph, self.fg, self.bg, self.bold, self.reverse, self.blink = glyph, fg, bg, bold, reverse, blink

    def key(self):
        # A blank shows its background only: the writer may erase a run of them
        # instead of writing them, which leaves the foreground at the default.
        if self.glyph == " ":
            return (self.glyph, self.bg, self.reverse)
        return (self.glyph, self.fg, self.bg, self.bold, self.reverse, self.blink)

    def __repr__(self):
        return "%r fg=%s bg=%s%s%s%s" % (self.glyph, self.fg, self.bg, " bold" if self.bold else "",
                                         " reverse" if self.reverse else "", " blink" if self.blink else "")


ERASED = "erased"
SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def parse_capture(text):
    """capture-pane -p -e -N output as rows of Looks. The SGR state runs on
    across line ends, as tmux writes it."""
    state = {"fg": None, "bg": None, "bold": False, "reverse": False, "blink": False}
    rows = []
    for line in text.split("\n")[:ROWS]:
        cells = []
        at = 0
        while at < len(line):
            match = SGR.match(line, at)
            if match:
                apply_sgr(state, match.group(1))
                at = match.end()
                continue
            if line[at] == "\x1b":
                raise ValueError("unexpected escape in capture: %r" % line[at:at + 12])
            cells.append(Look(line[at], state["fg"], state["bg"], state["bold"], state["reverse"], state["blink"]))
            at += 1
        # tmux leaves out what was erased and never written since, even
        # with -N and even when it was erased in a colour: such cells are
        # blanks whose background the capture cannot tell.
        cells += [Look(" ", None, ERASED, False, False, False) for _ in range(COLUMNS - len(cells))]
        rows.append(cells)
    return rows


def apply_sgr(state, params):
    codes = [int(p) if p else 0 for p in params.replace(":", ";").split(";")] if params else [0]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            state.update(fg=None, bg=None, bold=False, reverse=False, blink=False)
        elif c == 1:
            state["bold"] = True
        elif c == 5:
            state["blink"] = True
        elif c == 7:
            state["reverse"] = True
        elif c == 22:
            state["bold"] = False
        elif c == 25:
            state["blink"] = False
        elif c == 27:
            state["reverse"] = False
        elif 30 <= c <= 37:
            state["fg"] = c - 30
        elif 40 <= c <= 47:
            state["bg"] = c - 40
        elif 90 <= c <= 97:
            state["fg"] = c - 90 + 8
        elif 100 <= c <= 107:
            state["bg"] = c - 100 + 8
        elif c == 39:
            state["fg"] = None
        elif c == 49:
            state["bg"] = None
        elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
            state["fg" if c == 38 else "bg"] = codes[i + 2]
            i += 2
        else:
            # Anything else (dim, underline, italics, true colour) is no look
            # of ours: it is a fault to be shown, not skipped.
            raise ValueError("unexpected SGR code %d in %r" % (c, params))
        i += 1


# The PC numbers its colours blue first, the terminal red first.
ANSI_OF_PC = [0, 4, 2, 6, 1, 5, 3, 7]


def expected_looks(glyph, attribute, mode):
    """The looks a cell of the model may have on a terminal of the mode."""
    pc_fg, pc_bg, blink = attribute & 15, (attribute >> 4) & 7, bool(attribute & 0x80)
    fg, bg = ANSI_OF_PC[pc_fg & 7] + (pc_fg & 8), ANSI_OF_PC[pc_bg]
    if mode == "colours16":
        return [Look(glyph, fg, bg, False, False, blink)]
    if mode == "colours8":
        looks = [Look(glyph, fg & 7, bg, fg >= 8, False, blink)]
        if fg == 0 and bg == 0:
            # Black on black shows nothing: where no colour pair is left for
            # it, a blank on black is the same to the eye.
            looks += [Look(" ", other, 0, False, False, False) for other in range(8)]
        return looks
    if mode == "mono":
        return [Look(glyph, None, None, fg >= 8, bg != 0, blink)]
    raise ValueError("unknown mode " + mode)


def read_model(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    _, row, column, visible = lines[0].split()
    glyphs = lines[1:1 + ROWS]
    attributes = [[int(line[i:i + 2], 16) for i in range(0, 2 * COLUMNS, 2)] for line in lines[1 + ROWS:1 + 2 * ROWS]]
    for r in range(ROWS):
        if len(glyphs[r]) != COLUMNS or len(attributes[r]) != COLUMNS:
            raise ValueError("%s: row %d is not %d cells long" % (path, r + 1, COLUMNS))
    return glyphs, attributes, (int(row), min(int(column), COLUMNS), visible == "1")


def differences(model, shown, mode, erased):
    glyphs, attributes, _ = model
    found = []
    for r in range(ROWS):
        row = shown[r] if r < len(shown) else []
        if len(row) > COLUMNS:
            found.append("row %d: %d cells shown, not %d" % (r + 1, len(row), COLUMNS))
            continue
        for c in range(COLUMNS):
            allowed = expected_looks(glyphs[r][c], attributes[r][c], mode)
            if row[c].bg == ERASED:
                if mode == "mono":
                    # Without colours an erased cell is a plain blank, which can be checked.
                    row[c] = Look(" ", None, None, False, False, False)
                elif any(look.glyph == " " for look in allowed):
                    erased[0] += 1
                    continue
            if row[c].key() not in [look.key() for look in allowed]:
                found.append("row %d column %d: model %r attribute %02x (expected %r), shown %r" %
                             (r + 1, c + 1, glyphs[r][c], attributes[r][c], allowed[0], row[c]))
    return found


def cursor_difference(socket, model):
    row, column, visible = model[2]
    if not visible:
        return []
    shown = tmux(socket, "display", "-p", "#{cursor_flag} #{cursor_y} #{cursor_x}").split()
    want = ["1", str(row - 1), str(column - 1)]
    return [] if shown == want else ["cursor: model %s, shown %s (flag row column, from 0)" % (want, shown)]


def main():
    socket, out_dir, mode, status_file = sys.argv[1:5]
    timeout = float(sys.argv[5]) if len(sys.argv) > 5 else 20.0

    def wait_for(path, what):
        deadline = time.monotonic() + timeout
        while not os.path.exists(path):
            if os.path.exists(status_file):
                sys.exit("FAIL: the probe ended while %s" % what)
            if time.monotonic() > deadline:
                sys.exit("FAIL: %s not there within %g s" % (what, timeout))
            time.sleep(0.01)

    wait_for(os.path.join(out_dir, "count"), "the screen count")
    with open(os.path.join(out_dir, "count")) as f:
        count = int(f.read())
    cells = 0
    unchecked = 0
    for n in range(count):
        path = os.path.join(out_dir, "model-%d.txt" % n)
        wait_for(path, "model %d" % n)
        model = read_model(path)
        # The probe wrote the dump after its refresh, but tmux may not have
        # taken in all of it yet: poll until the pane agrees or time is up.
        deadline = time.monotonic() + timeout
        while True:
            shown = parse_capture(tmux(socket, "capture-pane", "-p", "-e", "-N"))
            erased = [0]
            found = differences(model, shown, mode, erased) or cursor_difference(socket, model)
            if not found or time.monotonic() > deadline:
                break
            time.sleep(0.02)
        if found:
            print("FAIL: screen %d of %d (%s) differs from its model in %d places:" % (n, count, mode, len(found)))
            for line in found[:20]:
                print("  " + line)
            print("--- model ---")
            print("\n".join(model[0]))
            sys.exit(1)
        cells += ROWS * COLUMNS
        unchecked += erased[0]
        tmux(socket, "send-keys", "-l", "n")
    print("compared %d screens, %d cells (%s); %d of them erased blanks, background not told by tmux" %
          (count, cells, mode, unchecked))


if __name__ == "__main__":
    main()
