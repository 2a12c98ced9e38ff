// @ts-check
// A place's screen as the teacher sees it: the trainer's output drawn on a
// headless terminal, without the classroom stream's sequences, and taken
// off it as rows of coloured runs, only the rows that changed. It lives in
// the process of seats that holds the place, beside the trainer's output.
'use strict';

const { Terminal } = require('@xterm/headless');
const { SerializeAddon } = require('@xterm/addon-serialize');
const { createPacing } = require('./pacing');
const { createParser } = require('./page/klassenstrom');

const COLUMNS = 80;
const ROWS = 25;

// Output not yet on the headless screen. Past the first the trainer is not
// read, until it is down to the second: a trainer that writes faster than
// its screen follows waits, instead of filling the server's memory.
const SCREEN_HOLD_BYTES = 64 * 1024;
const SCREEN_RELEASE_BYTES = 16 * 1024;
// The screen takes at most this much output per slice of time. A trainer
// draws a whole screen in a few KiB; only a runaway one is slowed, and so it
// cannot make the server churn through memory and time on its screen.
const SCREEN_SLICE_BYTES = 16 * 1024;
const SCREEN_SLICE_MS = 20;
// The output is gathered this long before the screen takes it: a headless
// screen costs about as much per write as per byte, and a typing pupil's
// trainer writes a few dozen small pieces a second.
const SCREEN_GATHER_MS = 200;

/** @typedef {import('@xterm/headless').IBufferCell} Cell */
/** @typedef {import('@xterm/headless').IBufferLine} Line */
/** A colour: a palette number 0 to 15 or an RGB colour '#rrggbb'. @typedef {number | string} Colour */
/** A run of text: [text, fg, bg], or [text, fg, bg, 1] when it blinks. @typedef {[string, Colour, Colour] | [string, Colour, Colour, 1]} Run */
/** @typedef {{ rows: Record<number, Run[]>, cursor: number[] }} Changes */

// The 256-colour palette past the PC's 16, as terminals define it.
/** @param {number} index @returns {string} */
function colourOf256(index) {
    if (index >= 232) {
        const level = 8 + (index - 232) * 10;
        return `#${level.toString(16).padStart(2, '0').repeat(3)}`;
    }
    const cube = index - 16;
    const level = (/** @type {number} */ n) => (n === 0 ? 0 : 55 + n * 40).toString(16).padStart(2, '0');
    return `#${level(Math.floor(cube / 36))}${level(Math.floor(cube / 6) % 6)}${level(cube % 6)}`;
}

// A cell's colours as the PC shows them: a palette number 0 to 15 or an
// RGB colour; bold makes the first eight bright, as the pupil's page does.
/** @param {Cell} cell @returns {{ fg: Colour, bg: Colour }} */
function cellColours(cell) {
    /** @type {(isDefault: boolean, isPalette: boolean, value: number, fallback: number) => Colour} */
    const colour = (isDefault, isPalette, value, fallback) => {
        if (isDefault) return fallback;
        if (isPalette) return value < 16 ? value : colourOf256(value);
        return `#${value.toString(16).padStart(6, '0')}`;
    };
    let fg = colour(cell.isFgDefault(), cell.isFgPalette(), cell.getFgColor(), 7);
    let bg = colour(cell.isBgDefault(), cell.isBgPalette(), cell.getBgColor(), 0);
    if (cell.isBold() !== 0 && typeof fg === 'number' && fg < 8) fg += 8;
    if (cell.isInverse() !== 0) [fg, bg] = [bg, fg];
    if (cell.isInvisible() !== 0) fg = bg;
    return { fg, bg };
}

// One row as runs of text with the same colours and blink:
// [text, fg, bg] or [text, fg, bg, 1] when it blinks.
/** @param {Line} line @param {Cell} cell @returns {Run[]} */
function rowRuns(line, cell) {
    /** @type {Run[]} */
    const runs = [];
    /** @type {Run | undefined} */
    let current;
    for (let x = 0; x < COLUMNS; x += 1) {
        if (!line.getCell(x, cell)) break;
        // The second half of a wide character has nothing of its own.
        if (cell.getWidth() === 0) continue;
        const { fg, bg } = cellColours(cell);
        const blink = cell.isBlink() !== 0 ? 1 : 0;
        const text = cell.getChars() || ' ';
        if (current && current[1] === fg && current[2] === bg && (current[3] ?? 0) === blink) {
            current[0] += text;
        } else {
            current = blink ? [text, fg, bg, 1] : [text, fg, bg];
            runs.push(current);
        }
    }
    return runs;
}

// The rows the terminal has drawn on since the changes were last taken, as
// it tells its own renderer (no range: all of them). The rows themselves
// are read through the public buffer; which of them were drawn on only this
// private event says (the public ones say that something was written or
// the cursor moved, not where). Where it is missing, every row is compared
// with its last state: the same changes, at some 25 rows' cost instead of a
// few per screen taken.
/** @typedef {(listener: (range?: { start: number, end: number }) => void) => unknown} RowEvent */
/**
 * @param {Terminal} terminal
 * @param {(range?: { start: number, end: number }) => void} drawnOn
 * @returns {boolean} whether the terminal tells which rows it drew on
 */
function trackRowsDrawn(terminal, drawnOn) {
    // eslint-disable-next-line no-restricted-syntax -- the one place, said above
    const handler = /** @type {{ _core?: { _inputHandler?: { onRequestRefreshRows?: RowEvent } } }} */ (/** @type {unknown} */ (terminal))._core?._inputHandler;
    const event = handler?.onRequestRefreshRows;
    if (!event) return false;
    event.call(handler, drawnOn);
    return true;
}

class PlaceScreen {
    /**
     * hold() and release() stop and resume reading the place's trainer;
     * trackRows false looks at every row each time, as where the terminal no
     * longer says which rows it drew on.
     * @param {{ hold?: () => void, release?: () => void, trackRows?: boolean }} [options]
     */
    constructor({ hold = () => {}, release = () => {}, trackRows = true } = {}) {
        this.terminal = new Terminal({ cols: COLUMNS, rows: ROWS, scrollback: 0, allowProposedApi: true });
        this.behind = createPacing({ pause: hold, resume: release }).level('screen', { high: SCREEN_HOLD_BYTES, low: SCREEN_RELEASE_BYTES });
        // Tones and reports are not the teacher's: the screen never plays or prints.
        this.stream = createParser(() => false);
        this.changed = true;
        // Output waiting for the next slice, and output given to the terminal
        // but not yet parsed.
        this.waiting = '';
        this.unparsed = 0;
        /** @type {NodeJS.Timeout | undefined} */
        this.feeding = undefined;
        this.sliceStart = -Infinity;
        this.sliceUsed = 0;
        this.disposed = false;
        /** @type {SerializeAddon | undefined} */
        this.serializer = undefined;
        // The rows and cursor as last taken, to send only what differs.
        /** @type {string[]} */
        this.lastRows = [];
        /** @type {number[]} */
        this.lastCursor = [];
        this.dirtyFrom = 0;
        this.dirtyTo = ROWS - 1;
        this.tracked = trackRows && trackRowsDrawn(this.terminal, (range) => {
            this.dirtyFrom = Math.max(0, Math.min(this.dirtyFrom, range ? range.start : 0));
            this.dirtyTo = Math.min(ROWS - 1, Math.max(this.dirtyTo, range ? range.end : ROWS - 1));
        });
    }

    /** @param {string} text the trainer's output, the stream's sequences still in it */
    feed(text) {
        if (this.disposed || !text) return;
        this.waiting += text;
        if (this.feeding === undefined) this.feedLater(SCREEN_GATHER_MS);
        this.behind(this.waiting.length + this.unparsed);
    }

    // The waiting output to the screen, as much as this slice of time has
    // room for; the rest when the next slice begins.
    feedScreen() {
        const at = performance.now();
        if (at - this.sliceStart >= SCREEN_SLICE_MS) {
            this.sliceStart = at;
            this.sliceUsed = 0;
        }
        const slice = this.waiting.slice(0, SCREEN_SLICE_BYTES - this.sliceUsed);
        this.waiting = this.waiting.slice(slice.length);
        this.sliceUsed += slice.length;
        const screenText = this.stream.feed(slice);
        if (screenText !== '') {
            this.unparsed += slice.length;
            this.terminal.write(screenText, () => {
                this.changed = true;
                this.unparsed -= slice.length;
                this.behind(this.waiting.length + this.unparsed);
            });
        }
        if (this.waiting === '') {
            this.behind(this.unparsed);
            return;
        }
        this.feedLater(this.sliceStart + SCREEN_SLICE_MS - at);
    }

    /** @param {number} ms */
    feedLater(ms) {
        this.feeding = setTimeout(() => {
            this.feeding = undefined;
            if (!this.disposed) this.feedScreen();
        }, ms);
    }

    /**
     * The rows (by number) that differ from the last time and the cursor,
     * or undefined when nothing has.
     * @returns {Changes | undefined}
     */
    takeChanges() {
        if (!this.changed || this.disposed) return undefined;
        this.changed = false;
        const buffer = this.terminal.buffer.active;
        const cell = buffer.getNullCell();
        /** @type {Record<number, Run[]>} */
        const rows = {};
        let any = false;
        const [from, to] = this.tracked ? [this.dirtyFrom, this.dirtyTo] : [0, ROWS - 1];
        this.dirtyFrom = ROWS;
        this.dirtyTo = -1;
        for (let y = from; y <= to; y += 1) {
            const line = buffer.getLine(buffer.viewportY + y);
            const row = line ? rowRuns(line, cell) : [];
            const text = JSON.stringify(row);
            if (this.lastRows[y] === text) continue;
            this.lastRows[y] = text;
            rows[y] = row;
            any = true;
        }
        const cursor = [buffer.cursorX, buffer.cursorY];
        if (!any && cursor.join() === this.lastCursor.join()) return undefined;
        this.lastCursor = cursor;
        return { rows, cursor };
    }

    // The next changes are the whole screen, for a view that had none of it.
    resend() {
        this.lastRows.length = 0;
        this.lastCursor = [];
        this.dirtyFrom = 0;
        this.dirtyTo = ROWS - 1;
        this.changed = true;
    }

    /**
     * The screen as it is now, with all the output fed to it so far, as
     * the text that draws it on a cleared terminal: for a page that comes
     * back to its place. `done` is not called once the screen is disposed.
     * @param {(text: string) => void} done
     */
    current(done) {
        if (this.disposed) return;
        clearTimeout(this.feeding);
        this.feeding = undefined;
        const waiting = this.waiting;
        this.waiting = '';
        this.unparsed += waiting.length;
        this.terminal.write(this.stream.feed(waiting), () => {
            this.changed = true;
            this.unparsed -= waiting.length;
            this.behind(this.waiting.length + this.unparsed);
            if (this.disposed) return;
            // Made on the first return only: most places never need one.
            this.serializer ??= this.loadSerializer();
            done(`\x1b[0m\x1b[2J\x1b[H${this.serializer.serialize({ scrollback: 0 })}`);
        });
    }

    loadSerializer() {
        const serializer = new SerializeAddon();
        this.terminal.loadAddon(/** @type {any} */ (serializer));
        return serializer;
    }

    dispose() {
        if (this.disposed) return;
        this.disposed = true;
        clearTimeout(this.feeding);
        this.terminal.dispose();
    }
}

/** @param {ConstructorParameters<typeof PlaceScreen>[0]} [options] */
const createPlaceScreen = (options) => new PlaceScreen(options);

module.exports = { createPlaceScreen, PlaceScreen, COLUMNS, ROWS };
