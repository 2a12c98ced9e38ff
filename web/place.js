// @ts-check
// A place: one pupil's trainer in its pty, with the pupil's socket, from
// the admission until the trainer has gone. It writes the pupil's keys to
// the trainer as fast as the trainer takes them, sends the trainer's output
// to the page in frames as fast as the page takes it, pings the page to
// find a lost network, and waits for its page when it goes: the trainer
// runs on for a grace time, and a page that comes back with the place's
// secret gets its screen and goes on where it was.
'use strict';

const {
    CLOSE_TRAINER_ENDED, CLOSE_TRAINER_FAILED, CLOSE_START_FAILED, CLOSE_TAKEN_OVER,
} = require('./close-codes');
const { newSecret, pageControl, toPage } = require('./page-control');
const { createPacing } = require('./pacing');
const { createParser, encode } = require('./page/klassenstrom');
const { createPlaceScreen } = require('./place-screen');
const { ptyInputFor } = require('./pty-input');
const { takeSeat } = require('./seat');
const { closeReason, createLastWords } = require('./trainer-message');

// Input a trainer has not taken yet. Past this the socket is not read until
// the trainer has taken it all, so a client cannot send faster than its
// trainer reads; typing never comes near it.
const INPUT_PAUSE_BYTES = 64 * 1024;
// Screen output not yet sent to a page. Past the first the trainer's pty is
// not read, so the trainer waits on its own writes; it is read again once
// the page has taken all but the second. Both hold a few full screens.
const OUTPUT_PAUSE_BYTES = 64 * 1024;
const OUTPUT_RESUME_BYTES = 16 * 1024;
// After each message to a page the trainer's pty rests this long, and what
// the trainer wrote meanwhile goes in the next one: a right answer alone
// draws 23 screens in an eighth of a second, and every message costs the
// server about the same however small. A key from the page ends the rest,
// so that its echo is never held.
const OUTPUT_FRAME_MS = 16;
// A lost network sends no close frame; an unanswered ping finds it.
const PING_INTERVAL_MS = 5000;
// The WebSocket close code for a message over the size the socket takes.
const CLOSE_TOO_LARGE = 1009;
// A trainer that ignores the hang-up is not left running.
const KILL_AFTER_MS = 3000;

// A tone, report, verdict or meaning the server passes on to the page, whole:
// what the teacher's view sees is the screen without them.
const KEPT_SEQUENCE = /\x1b\]7437;[a-z]+;[A-Za-z0-9+/=]*\x07/g;
const KEPT_KINDS = new Set(['tone', 'report', 'verdict']);

/** @typedef {import('ws').WebSocket} WebSocket */
/** @typedef {import('node-pty').IPty} Seat */

/**
 * The help beside the pupil's screen: the meaning of a task's word in the
 * pupil's language, or undefined when the pupil chose none; with the help
 * switched off, `{ lang: '' }`, which takes the panel away.
 * @typedef {(task: { word: string, answers: string[] } | undefined) =>
 *     { lang: string, dir: 'ltr' | 'rtl', text: string } | undefined} Explain
 */

/**
 * What a place tells the process of seats.
 * @typedef {object} PlaceEvents
 * @property {(pid: number) => void} started its trainer has taken the seat
 * @property {(sequence: unknown) => void} forTeacher an outcome or result for the teacher's view
 * @property {(end: { pid: number, exitCode?: number, signal?: number, message?: string }) => void} ended
 *   its trainer has gone
 * @property {() => void} left its page went, or its trainer could not start, before a trainer ran
 * @property {(wait: number) => void} away its page went while its trainer runs: the trainer waits
 *   for it so many seconds
 * @property {() => void} back a page has come back to it
 * @property {() => void} waitOver no page came back in time: its trainer is ended
 * @property {(text: string) => void} log a line for the server's log
 */

// One pupil's place, from the admission: first waiting for its seat, then
// with its trainer running, until the trainer has gone.
class Place {
    /**
     * @param {object} options
     * @param {number} options.id the main process's number for the pupil
     * @param {WebSocket} options.ws the pupil's socket, paused until the trainer runs
     * @param {Buffer[]} options.early what the pupil typed before the admission
     * @param {PlaceEvents} options.events
     * @param {Explain} [options.explain]
     * @param {{ dropped: number, closed: number }} options.grace how long, in ms, the trainer
     *   waits for a page that went without a word (a lost network, a reload) and for one
     *   that said it was being closed
     * @param {string} [options.folder] the class's word lists; the seat's own folder without
     * @param {string} [options.setName] the name of the word set in it, for the page
     */
    constructor({ id, ws, early, events, grace, folder, setName, explain = () => undefined }) {
        this.id = id;
        this.folder = folder;
        this.setName = setName;
        this.explain = explain;
        // The teacher switched the help on or off: the page hears it at the
        // next of the trainer's sequences, where its output is between two
        // of its writes and nothing can be cut in two.
        this.helpSwitched = false;
        /** @type {WebSocket | undefined} the page's socket; none while the trainer waits for it */
        this.ws = ws;
        this.events = events;
        this.grace = grace;
        this.secret = newSecret();
        // The page said it is being closed: it waits the shorter time.
        this.closing = false;
        /** @type {NodeJS.Timeout | undefined} */
        this.graceTimer = undefined;
        // While a returning page is sent its screen, the trainer's output waits.
        /** @type {string[] | undefined} */
        this.restoring = undefined;
        /** @type {((amount: number) => void) | undefined} */
        this.pageLevel = undefined;
        /** @type {import('./pacing').Pacing | undefined} */
        this.socket = undefined;
        /** @type {Seat | undefined} */
        this.seat = undefined;
        /** @type {import('./pty-input').PtyInput | undefined} */
        this.input = undefined;
        /** @type {import('./place-screen').PlaceScreen | undefined} */
        this.screen = undefined;
        /** @type {import('./pacing').Pacing | undefined} */
        this.output = undefined;
        this.waitingKeys = early;
        this.alive = true;
        this.ended = false;
        this.hungUp = false;
        this.pingAt = Infinity;
        /** @type {NodeJS.Timeout | undefined} */
        this.frameTimer = undefined;
        /** @type {NodeJS.Timeout | undefined} */
        this.killTimer = undefined;
        /** Withdraws the place's request for a seat. */
        this.withdraw = () => {};
        this.lastWords = createLastWords();
        ws.on('pong', () => { if (this.ws === ws) this.alive = true; });
    }

    /**
     * A message from a page: its keys, or one of its own. From a page that
     * is no longer the place's it is dropped.
     * @param {WebSocket} ws
     * @param {Buffer} bytes
     * @param {boolean} isBinary
     */
    fromPage(ws, bytes, isBinary) {
        if (ws !== this.ws) return;
        const control = pageControl(bytes, isBinary);
        if (control === 'ping') {
            if (ws.readyState === ws.OPEN) ws.send(toPage({ type: 'pong' }));
        } else if (control === 'closing') {
            this.closing = true;
        } else {
            this.write(bytes);
        }
    }

    /** @param {Buffer} bytes a message of the page */
    write(bytes) {
        if (this.ended || this.hungUp) return;
        if (!this.input || !this.output) {
            this.waitingKeys.push(bytes);
            return;
        }
        this.input.write(bytes);
        // What answers the key goes at once, not a frame later.
        clearTimeout(this.frameTimer);
        this.output.release('frame');
    }

    // The pupil takes a seat made ready: its shell is told to go on and
    // becomes the trainer.
    /** @param {Seat} trainer */
    seated(trainer) {
        this.seat = trainer;
        this.pingAt = Date.now() + PING_INTERVAL_MS;
        this.events.started(trainer.pid);
        const output = createPacing({ pause: () => trainer.pause(), resume: () => trainer.resume() });
        const screen = createPlaceScreen({ hold: () => output.hold('teacher'), release: () => output.release('teacher') });
        const socket = createPacing({ pause: () => this.ws?.pause(), resume: () => this.ws?.resume() });
        this.socket = socket;
        const input = ptyInputFor(trainer, {
            queued: socket.level('trainer', { high: INPUT_PAUSE_BYTES, low: 0 }),
            failed: (error) => {
                this.events.log(`Trainer ${trainer.pid} nimmt keine Eingabe mehr an (${error.code}); Verbindung beendet`);
                this.end(CLOSE_TRAINER_ENDED, 'Trainer beendet');
            },
        });
        Object.assign(this, { output, screen, input });
        input.write(takeSeat(this.folder));
        for (const bytes of this.waitingKeys) input.write(bytes);
        this.waitingKeys = [];
        // The page's socket went while the seat was being taken: the trainer waits for it.
        const { ws } = this;
        if (ws && ws.readyState === ws.OPEN) {
            this.tellPlace(ws);
            if (!socket.held()) ws.resume();
        }
        trainer.onData(this.outputTo(output, screen));
        trainer.onExit((end) => this.exited(end));
        if (!ws || ws.readyState !== ws.OPEN) this.pageGone(ws);
    }

    // The page learns its place and the secret that brings it back, and how
    // long the place waits for it.
    /** @param {WebSocket} ws */
    tellPlace(ws) {
        ws.send(toPage({ type: 'place', place: this.id, secret: this.secret, wait: Math.ceil(this.grace.dropped / 1000) }));
        if (this.setName !== undefined) ws.send(toPage({ type: 'set', name: this.setName }));
    }

    /**
     * The page's socket has closed. Before the trainer runs the place is
     * given up; after, the trainer waits for a page to come back, as long
     * as the grace time for how the page went.
     * @param {WebSocket | undefined} ws
     * @param {number} [code] the close code: a page that sent more than it may
     *   (1009) is not waited for
     */
    pageGone(ws, code) {
        if (ws !== this.ws || this.ended || this.hungUp) return;
        if (!this.seat || code === CLOSE_TOO_LARGE) {
            this.hangUp();
            return;
        }
        this.ws = undefined;
        this.restoring = undefined;
        this.pageLevel?.(0);
        clearTimeout(this.frameTimer);
        this.output?.release('frame');
        clearTimeout(this.graceTimer);
        const wait = this.closing ? this.grace.closed : this.grace.dropped;
        this.graceTimer = setTimeout(() => {
            this.events.waitOver();
            this.hangUp();
        }, wait);
        this.events.away(Math.ceil(wait / 1000));
    }

    /**
     * A page that showed the place's secret: it is the place's page from
     * now on, and gets the screen as it is, then what the trainer writes.
     * A page the place had until now is told another has taken it over.
     * Whether the place could take it.
     * @param {WebSocket} ws the new page's socket, paused
     */
    rejoin(ws) {
        const { screen, socket } = this;
        if (this.ended || this.hungUp || !screen || !socket) return false;
        clearTimeout(this.graceTimer);
        const before = this.ws;
        this.ws = ws;
        this.closing = false;
        this.alive = true;
        this.pingAt = Date.now() + PING_INTERVAL_MS;
        ws.on('pong', () => { if (this.ws === ws) this.alive = true; });
        if (before) {
            if (before.readyState === before.OPEN) before.close(CLOSE_TAKEN_OVER, 'Anderes Fenster');
            before.resume();
        }
        this.pageLevel?.(0);
        this.tellPlace(ws);
        /** @type {string[]} */
        const waiting = [];
        this.restoring = waiting;
        screen.current((text) => {
            if (this.restoring !== waiting || ws.readyState !== ws.OPEN) return;
            this.restoring = undefined;
            this.toPage(ws, text);
            for (const later of waiting) this.toPage(ws, later);
        });
        if (!socket.held()) ws.resume();
        this.events.back();
        return true;
    }

    // Tones, the report and verdicts go on to the page; outcomes and results are the
    // teacher's and never reach the pupil's screen.
    /**
     * @param {import('./pacing').Pacing} output
     * @param {import('./place-screen').PlaceScreen} screen
     * @returns {(data: string) => void}
     */
    outputTo(output, screen) {
        let kept = false;
        /** @param {{ word: string, answers: string[] } | undefined} task */
        const meaning = (task) => {
            const told = this.explain(task);
            if (!told) return '';
            kept = true;
            return encode('meaning', told);
        };
        const parser = createParser((/** @type {{ kind: string, data: any }} */ sequence, whole) => {
            const switched = this.helpSwitched ? meaning(undefined) : '';
            this.helpSwitched = false;
            if (KEPT_KINDS.has(sequence.kind)) {
                kept = true;
                // After a run the panel is empty again, as at the menu.
                const after = sequence.kind === 'verdict' && sequence.data.verdict === 'results' ? meaning(undefined) : switched;
                return after === '' ? true : whole + after;
            }
            // A task's word can be its answer: it goes to no page, only its meaning does.
            if (sequence.kind === 'lookup') {
                return meaning({ word: sequence.data.word, answers: sequence.data.answers ?? [] }) || switched || false;
            }
            // Only the server writes meanings.
            if (sequence.kind !== 'meaning') this.events.forTeacher(sequence);
            return switched || false;
        });
        this.pageLevel = output.level('page', { high: OUTPUT_PAUSE_BYTES, low: OUTPUT_RESUME_BYTES });
        return (data) => {
            kept = false;
            const text = parser.feed(data);
            if (text === '') return;
            this.lastWords.feed(text);
            const screenText = kept ? text.replace(KEPT_SEQUENCE, '') : text;
            screen.feed(screenText);
            // Tones and reports while no page is there are not played later.
            if (this.restoring) this.restoring.push(screenText);
            const { ws } = this;
            if (!ws || this.restoring || ws.readyState !== ws.OPEN) return;
            this.toPage(ws, text);
        };
    }

    // Screen output to the page, paced by what the page has not taken yet.
    /** @param {WebSocket} ws @param {string} text */
    toPage(ws, text) {
        const page = this.pageLevel;
        const output = this.output;
        if (!page || !output) return;
        ws.send(text, () => { if (this.ws === ws) page(ws.bufferedAmount); });
        page(ws.bufferedAmount);
        output.hold('frame');
        clearTimeout(this.frameTimer);
        this.frameTimer = setTimeout(() => output.release('frame'), OUTPUT_FRAME_MS);
    }

    /** @param {{ exitCode: number, signal?: number }} end */
    exited({ exitCode, signal }) {
        const { ws } = this;
        this.ended = true;
        this.input?.stop();
        clearTimeout(this.killTimer);
        clearTimeout(this.graceTimer);
        clearTimeout(this.frameTimer);
        this.screen?.dispose();
        // Only an error end leaves a message; what the pupil typed could look like one.
        const message = exitCode === 1 && !signal ? this.lastWords.message() : undefined;
        this.events.ended({ pid: this.seat?.pid ?? 0, exitCode, signal, message });
        if (!ws || ws.readyState !== ws.OPEN) return;
        if (message) ws.close(CLOSE_TRAINER_FAILED, closeReason(message));
        else ws.close(CLOSE_TRAINER_ENDED, 'Trainer beendet');
    }

    // The teacher's short message; the page shows it as text.
    /** @param {string} text */
    notice(text) {
        const { ws } = this;
        // A page away misses it: the teacher's message is for now, not for later.
        if (ws && ws.readyState === ws.OPEN) ws.send(toPage({ type: 'notice', text }));
    }

    // The class runs on another word set from the next exercise run on; a
    // page away hears it when it comes back.
    /** @param {string} name */
    showSet(name) {
        this.setName = name;
        const { ws } = this;
        if (ws && ws.readyState === ws.OPEN) ws.send(toPage({ type: 'set', name }));
    }

    // Says why to the page, and reads the socket again so that the page's
    // answer to the close arrives; what else comes is dropped.
    /** @param {number} code @param {string} reason */
    end(code, reason) {
        const { ws } = this;
        if (ws) {
            if (ws.readyState === ws.OPEN) ws.close(code, reason);
            ws.resume();
        }
        this.hangUp();
    }

    hangUp() {
        if (this.ended || this.hungUp) return;
        this.hungUp = true;
        clearTimeout(this.graceTimer);
        const trainer = this.seat;
        if (!trainer) {
            // Gone while waiting for its trainer: the place is free at once.
            this.ended = true;
            this.withdraw();
            this.events.left();
            return;
        }
        this.input?.stop();
        try {
            trainer.kill('SIGHUP');
        } catch {
            return;
        }
        this.killTimer = setTimeout(() => {
            if (!this.ended) trainer.kill('SIGKILL');
        }, KILL_AFTER_MS);
    }

    // No seat could be made for the pupil.
    failed() {
        this.ended = true;
        this.end(CLOSE_START_FAILED, 'Start fehlgeschlagen');
        this.events.left();
    }

    // Pinged every PING_INTERVAL_MS from when its trainer started, so that
    // a class that came at once is not pinged in one burst that holds up
    // everybody's keys. Not while it waits for its trainer: its socket is
    // not read, so no pong could come.
    /** @param {number} now */
    ping(now) {
        const { ws } = this;
        if (!this.seat || !ws || this.pingAt > now) return;
        this.pingAt = now + PING_INTERVAL_MS;
        if (!this.alive) {
            ws.terminate();
            return;
        }
        this.alive = false;
        ws.ping();
    }

    /** Whether its trainer has started and not yet gone. */
    running() {
        return this.seat !== undefined && !this.ended;
    }
}

module.exports = { Place, PING_INTERVAL_MS, KILL_AFTER_MS };
