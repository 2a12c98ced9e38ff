// @ts-check
'use strict';
// The processes of seats as the main process runs them: their start and
// restart, their messages, the heartbeat that finds one late or silent,
// the replacement of a silent one and of one idle after a class.

const { fork } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { howItEnded } = require('./exit-words');
const { createHeartbeat, heartbeatTiming } = require('./heartbeat');
const { isAnswering, leastLoaded, load, processCountFor, shareOf } = require('./seat-process');
const { createMessageCheck, toSeats } = require('./seat-messages');

// What a process of seats runs.
const SEAT_PROCESS_MAIN = path.join(__dirname, 'process-of-seats.js');
// A process of seats that went unasked is started anew after this, so
// that one that cannot start is not started again and again at once.
const RESTART_AFTER_MS = 1000;
// A process of seats that has had pupils and then none for this long is
// replaced by a fresh one: after a class it keeps much of the memory its
// allocator was given, which only a process's end gives back.
const RENEW_AFTER_IDLE_MS = 20000;

/** @typedef {import('./seat-process').SeatProcess} SeatProcess */

/**
 * @typedef {object} SeatProcessEvents
 * @property {(seatProcess: SeatProcess, message: any) => void} pupilMessage a checked message about a pupil
 *   (hello, left, started, forTeacher, ended)
 * @property {(seatProcess: SeatProcess) => number} exited it has gone: its pupils are to be let go; says how many there were
 * @property {() => void} tryWaiting a process answered, or a heartbeat passed: pupils waiting for a process may find one
 * @property {() => void} [ready] every process has its first seats ready; once
 */

/**
 * @typedef {{ hoechstens: number, prozesse?: number, herzschlagMs: number, programm: string, ordner: string,
 *   drucken: string, druckabstand: number, warten: number, wartenGeschlossen: number }} SeatProcessOptions
 */

class SeatProcesses {
    /**
     * @param {object} settings
     * @param {SeatProcessOptions} settings.options
     * @param {(text: string) => void} settings.log
     * @param {SeatProcessEvents} settings.events
     * @param {() => import('node:child_process').ChildProcess} [settings.spawn] starts one; a stand-in in tests
     * @param {() => number} [settings.now]
     */
    constructor({ options, log, events, spawn = spawnSeatProcess, now = Date.now }) {
        this.#options = options;
        this.#log = log;
        this.#events = events;
        this.#spawn = spawn;
        this.#now = now;
        this.#count = processCountFor(options, os.availableParallelism());
        this.#timing = heartbeatTiming(options.herzschlagMs);
        this.#tickMs = Math.max(10, Math.floor(options.herzschlagMs / 4));
        this.#lastTickAt = now();
    }

    #options;
    #log;
    #events;
    #spawn;
    #now;
    #count;
    #timing;
    #tickMs;
    #lastTickAt;
    /** @type {SeatProcess[]} */
    #slots = [];
    #watched = false;
    /** @type {string[] | undefined} */
    #watchedGroups = undefined;
    #meanings = true;
    #announcedReady = false;
    #stopping = false;
    /** @type {NodeJS.Timeout | undefined} */
    #heartbeats;

    // Started once the server listens: as root, the trainers must not
    // start before root is given up.
    start() {
        for (let index = 0; index < this.#count; index += 1) this.#startOne(index);
        this.#lastTickAt = this.#now();
        this.#heartbeats = setInterval(() => this.heartbeat(this.#now()), this.#tickMs);
    }

    /** @param {number} index */
    #startOne(index) {
        const child = this.#spawn();
        if (child.stderr) {
            readline.createInterface({ input: child.stderr, crlfDelay: Infinity })
                .on('line', (line) => this.#log(`Prozess für die Plätze: ${line.slice(0, 1000)}`));
        }
        const at = this.#now();
        /** @type {SeatProcess} */
        const seatProcess = {
            child, signingIn: 0, pupils: 0, readySeats: undefined, served: false, idleSince: at, renewed: false, replaced: false, late: false,
            heartbeat: createHeartbeat({ ...this.#timing, startedAt: at }),
        };
        this.#slots[index] = seatProcess;
        const { programm, ordner, drucken, druckabstand, hoechstens, warten, wartenGeschlossen } = this.#options;
        child.send(toSeats.start({
            programm, ordner, drucken, druckabstand, warten, wartenGeschlossen, seats: shareOf(index, this.#count, hoechstens), watched: this.#watched,
            meanings: this.#meanings, ...(this.#watchedGroups ? { watchedGroups: this.#watchedGroups } : {}),
        }));
        const sound = createMessageCheck('fromSeats', this.#log);
        child.on('message', (message) => {
            if (sound(message)) this.#received(seatProcess, message);
        });
        // Only a message to a process that has just gone can fail; its
        // exit says the rest.
        child.on('error', (error) => this.#log(`Ein Prozess für die Plätze ist nicht erreichbar: ${error.message}`));
        child.on('exit', (exitCode, signal) => this.#exited(index, seatProcess, exitCode, signal));
    }

    /**
     * @param {SeatProcess} seatProcess
     * @param {any} message checked already
     */
    #received(seatProcess, message) {
        switch (message.type) {
            case 'hello':
            case 'left':
            case 'returned':
            case 'away':
            case 'back':
            case 'waitOver':
            case 'started':
            case 'forTeacher':
            case 'ended':
                this.#events.pupilMessage(seatProcess, message);
                break;
            case 'ready': this.#readySeats(seatProcess, message.seats); break;
            case 'log': this.#log(message.text); break;
            case 'pong':
                seatProcess.heartbeat.answered(message.number);
                this.#events.tryWaiting();
                break;
            default: throw new Error(`a checked message of kind ${message.type} has no handler`);
        }
    }

    /**
     * @param {SeatProcess} seatProcess
     * @param {number} seats
     */
    #readySeats(seatProcess, seats) {
        seatProcess.readySeats = seats;
        if (this.#announcedReady || this.#stopping || !this.#slots.every((one) => one.readySeats !== undefined)) return;
        this.#announcedReady = true;
        this.#log(`${this.#slots.reduce((sum, one) => sum + (one.readySeats ?? 0), 0)} Plätze bereit.`);
        this.#events.ready?.();
    }

    /**
     * @param {number} index
     * @param {SeatProcess} seatProcess
     * @param {number | null} exitCode
     * @param {NodeJS.Signals | null} signal
     */
    #exited(index, seatProcess, exitCode, signal) {
        const lost = this.#events.exited(seatProcess);
        if (this.#stopping || seatProcess.renewed) return;
        if (seatProcess.replaced) {
            this.#log(`Der Prozess für die Plätze, der nicht mehr antwortete, ist beendet; ${lost} Schüler getrennt.`);
            return;
        }
        this.#log(`Ein Prozess für die Plätze ist beendet${howItEnded(exitCode, signal)}; ${lost} Schüler getrennt, er wird neu gestartet.`);
        setTimeout(() => {
            if (!this.#stopping) this.#startOne(index);
        }, RESTART_AFTER_MS);
    }

    /**
     * A process of seats that stays silent is killed, and with it the ptys
     * it holds, so its trainers end; a fresh one takes its place at once.
     * @param {number} index
     * @param {SeatProcess} seatProcess
     */
    #replaceSilent(index, seatProcess) {
        seatProcess.replaced = true;
        this.#log(`Ein Prozess für die Plätze antwortet seit ${this.#timing.silentAfterMs / 1000} s nicht; er wird beendet und ersetzt.`);
        seatProcess.child.kill('SIGKILL');
        this.#startOne(index);
    }

    /**
     * Pings each process that is due, and sees which are late or silent.
     * Called by the interval start() sets; by tests with their own clock.
     * @param {number} at
     */
    heartbeat(at) {
        // A main process that was held up itself (a stopped terminal, say)
        // has the answers still unread: they are no sign of a silent process.
        const heldUp = at - this.#lastTickAt - this.#tickMs;
        this.#lastTickAt = at;
        if (heldUp > this.#timing.intervalMs) {
            for (const one of this.#slots) one?.heartbeat.heldUp(heldUp);
            return;
        }
        for (const [index, one] of this.#slots.entries()) {
            if (!one || one.replaced || one.renewed || !one.child.connected) continue;
            const number = one.heartbeat.pingDue(at);
            if (number !== undefined) one.child.send(toSeats.ping(number));
            const state = one.heartbeat.state(at);
            if (state === 'silent') {
                this.#replaceSilent(index, one);
            } else if ((state === 'late') !== one.late) {
                one.late = state === 'late';
                this.#log(one.late ? 'Ein Prozess für die Plätze antwortet nicht; er bekommt keine neuen Schüler.'
                    : 'Der Prozess für die Plätze antwortet wieder.');
            }
        }
        this.#events.tryWaiting();
    }

    /**
     * The fresh process takes the pupils who come from now on; the old one
     * has none and ends its ready seats. Asked every second.
     * @param {number} at
     */
    renewIdle(at) {
        if (this.#stopping) return;
        for (const [index, one] of this.#slots.entries()) {
            if (load(one) > 0 || !one.child.connected) one.idleSince = at;
            if (!one.served || at - one.idleSince < RENEW_AFTER_IDLE_MS) continue;
            one.renewed = true;
            one.child.send(toSeats.stop());
            this.#startOne(index);
        }
    }

    /**
     * The process that gets the next pupil, if one answers.
     * @param {number} at
     */
    pick(at) {
        return leastLoaded(this.#slots, at);
    }

    /** @param {number} at */
    anyAnswering(at) {
        return this.#slots.some((one) => one && isAnswering(one, at));
    }

    /**
     * A teacher's page opened, or the last one closed; with classes, the
     * classes the teachers' pages look at.
     * @param {boolean} yes
     * @param {string[]} [groups] the classes' codes; without, every place is looked at
     */
    teacherWatching(yes, groups) {
        this.#watched = yes;
        this.#watchedGroups = groups;
        for (const one of this.#slots) if (one.child.connected) one.child.send(toSeats.teacherWatching(yes, groups));
    }

    /**
     * The teacher lets the pages show the task's meaning, or no longer.
     * @param {boolean} yes
     */
    showMeanings(yes) {
        this.#meanings = yes;
        for (const one of this.#slots) if (one.child.connected) one.child.send(toSeats.meanings(yes));
    }

    // The server stops: each process hangs up its trainers, and the pages
    // learn that the server has gone, not that their trainer ended.
    stop() {
        this.#stopping = true;
        clearInterval(this.#heartbeats);
        for (const one of this.#slots) if (one.child.connected) one.child.send(toSeats.stop());
    }

    allGone() {
        return this.#slots.every((one) => one.child.exitCode !== null || one.child.signalCode !== null);
    }

    // One that hangs would stay stopped with its pupils' ptys.
    killRemaining() {
        for (const one of this.#slots) if (one.child.exitCode === null && one.child.signalCode === null) one.child.kill('SIGKILL');
    }
}

/** @param {ConstructorParameters<typeof SeatProcesses>[0]} settings */
function createSeatProcesses(settings) {
    return new SeatProcesses(settings);
}

// Not our standard output and error themselves: a child started on them
// makes them blocking, for us as well where they are a socket. What it
// says on its stderr comes into the log.
function spawnSeatProcess() {
    return fork(SEAT_PROCESS_MAIN, [], { stdio: ['ignore', 'ignore', 'pipe', 'ipc'], execArgv: process.execArgv });
}

module.exports = { createSeatProcesses };
