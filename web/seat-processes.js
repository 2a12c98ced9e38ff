// @ts-check
'use strict';
// The processes of seats as the main process sees them: how many, each
// one's share of the class, their start and restart, the heartbeat that
// finds one late or silent, the replacement of a silent one and of one
// idle after a class, and which one gets a new pupil.

const { fork } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { howItEnded } = require('./exit-words');
const { createHeartbeat, heartbeatTiming } = require('./heartbeat');
const { createMessageCheck, toSeats } = require('./seat-messages');

// What a process of seats runs.
const SEAT_PROCESS_MAIN = path.join(__dirname, 'plaetze.js');
// One process of seats for so many pupils of the most the class may have:
// a process's one thread serves about that many typing pupils as fast as
// it serves a few.
const PUPILS_PER_PROCESS = 250;
// A process of seats that went unasked is started anew after this, so
// that one that cannot start is not started again and again at once.
const RESTART_AFTER_MS = 1000;
// A process of seats that has had pupils and then none for this long is
// replaced by a fresh one: after a class it keeps much of the memory its
// allocator was given, which only a process's end gives back.
const RENEW_AFTER_IDLE_MS = 20000;

/**
 * One process of seats. `signingIn` is counted by the hand-over, `pupils`
 * by the places the server keeps.
 * @typedef {object} SeatProcess
 * @property {import('node:child_process').ChildProcess} child
 * @property {number} signingIn pupils handed to it who have not signed in yet
 * @property {number} pupils places it holds
 * @property {number | undefined} readySeats how many seats it said it has ready
 * @property {boolean} served whether it has ever had a place
 * @property {number} idleSince
 * @property {boolean} renewed stopped because it was idle, a fresh one in its slot
 * @property {boolean} replaced killed because it was silent, a fresh one in its slot
 * @property {boolean} late
 * @property {ReturnType<typeof createHeartbeat>} heartbeat
 */

/**
 * How many processes of seats: as many as --prozesse says, or one per
 * PUPILS_PER_PROCESS of the class, at most one fewer than the cores.
 * @param {{ prozesse?: number, hoechstens: number }} options
 * @param {number} cores
 */
function processCountFor({ prozesse, hoechstens }, cores) {
    return prozesse ?? Math.max(1, Math.min(cores - 1, Math.ceil(hoechstens / PUPILS_PER_PROCESS)));
}

/**
 * The seats process `index` of `count` keeps ready: the shares add up to
 * the most the class may have.
 * @param {number} index
 * @param {number} count
 * @param {number} most
 */
function shareOf(index, count, most) {
    return Math.floor(most / count) + (index < most % count ? 1 : 0);
}

/** @param {SeatProcess} one */
function load(one) {
    return one.signingIn + one.pupils;
}

/**
 * Whether a process may be given a pupil now.
 * @param {SeatProcess} one
 * @param {number} now
 */
function isAnswering(one, now) {
    return one.child.connected && !one.replaced && one.heartbeat.state(now) === 'answering';
}

/**
 * The process that gets a new pupil: of those that answer, the one with
 * the fewest pupils, signing in or in their places; the first of equals.
 * @param {SeatProcess[]} processes
 * @param {number} now
 * @returns {SeatProcess | undefined}
 */
function leastLoaded(processes, now) {
    /** @type {SeatProcess | undefined} */
    let best;
    for (const one of processes) {
        if (one && isAnswering(one, now) && (best === undefined || load(one) < load(best))) best = one;
    }
    return best;
}

/**
 * @typedef {object} SeatProcessEvents
 * @property {(seatProcess: SeatProcess, message: any) => void} pupilMessage a checked message about a pupil
 *   (hello, left, started, forTeacher, ended)
 * @property {(seatProcess: SeatProcess) => number} exited it has gone: its pupils are to be let go; says how many there were
 * @property {() => void} tryWaiting a process answered, or a heartbeat passed: pupils waiting for a process may find one
 */

/**
 * @param {object} settings
 * @param {{ hoechstens: number, prozesse?: number, herzschlagMs: number, programm: string, ordner: string,
 *   drucken: string, druckabstand: number }} settings.options
 * @param {(text: string) => void} settings.log
 * @param {SeatProcessEvents} settings.events
 * @param {() => import('node:child_process').ChildProcess} [settings.spawn] starts one; a fake one in tests
 * @param {() => number} [settings.now]
 */
function createSeatProcesses({ options, log, events, spawn = spawnSeatProcess, now = Date.now }) {
    const count = processCountFor(options, os.availableParallelism());
    const timing = heartbeatTiming(options.herzschlagMs);
    /** @type {SeatProcess[]} */
    const slots = [];
    let watched = false;
    let announcedReady = false;
    let stopping = false;
    /** @type {NodeJS.Timeout | undefined} */
    let heartbeats;
    const tickMs = Math.max(10, Math.floor(options.herzschlagMs / 4));
    let lastTickAt = now();

    /** @param {number} index */
    function startOne(index) {
        const child = spawn();
        if (child.stderr) {
            readline.createInterface({ input: child.stderr, crlfDelay: Infinity })
                .on('line', (line) => log(`Prozess für die Plätze: ${line.slice(0, 1000)}`));
        }
        /** @type {SeatProcess} */
        const seatProcess = {
            child, signingIn: 0, pupils: 0, readySeats: undefined, served: false, idleSince: now(), renewed: false, replaced: false, late: false,
            heartbeat: createHeartbeat({ ...timing, startedAt: now() }),
        };
        slots[index] = seatProcess;
        child.send(toSeats.start({
            programm: options.programm, ordner: options.ordner, drucken: options.drucken, druckabstand: options.druckabstand,
            seats: shareOf(index, count, options.hoechstens), watched,
        }));
        const sound = createMessageCheck('fromSeats', log);
        child.on('message', (message) => {
            if (sound(message)) received(seatProcess, message);
        });
        // Only a message to a process that has just gone can fail; its
        // exit says the rest.
        child.on('error', (error) => log(`Ein Prozess für die Plätze ist nicht erreichbar: ${error.message}`));
        child.on('exit', (exitCode, signal) => exited(index, seatProcess, exitCode, signal));
    }

    /**
     * @param {SeatProcess} seatProcess
     * @param {any} message checked already
     */
    function received(seatProcess, message) {
        switch (message.type) {
            case 'hello':
            case 'left':
            case 'started':
            case 'forTeacher':
            case 'ended':
                events.pupilMessage(seatProcess, message);
                break;
            case 'ready': readySeats(seatProcess, message.seats); break;
            case 'log': log(message.text); break;
            case 'pong':
                seatProcess.heartbeat.answered(message.number);
                events.tryWaiting();
                break;
            default: throw new Error(`a checked message of kind ${message.type} has no handler`);
        }
    }

    /**
     * @param {SeatProcess} seatProcess
     * @param {number} seats
     */
    function readySeats(seatProcess, seats) {
        seatProcess.readySeats = seats;
        if (announcedReady || stopping || !slots.every((one) => one.readySeats !== undefined)) return;
        announcedReady = true;
        log(`${slots.reduce((sum, one) => sum + (one.readySeats ?? 0), 0)} Plätze bereit.`);
    }

    /**
     * @param {number} index
     * @param {SeatProcess} seatProcess
     * @param {number | null} exitCode
     * @param {NodeJS.Signals | null} signal
     */
    function exited(index, seatProcess, exitCode, signal) {
        const lost = events.exited(seatProcess);
        if (stopping || seatProcess.renewed) return;
        if (seatProcess.replaced) {
            log(`Der Prozess für die Plätze, der nicht mehr antwortete, ist beendet; ${lost} Schüler getrennt.`);
            return;
        }
        log(`Ein Prozess für die Plätze ist beendet${howItEnded(exitCode, signal)}; ${lost} Schüler getrennt, er wird neu gestartet.`);
        setTimeout(() => {
            if (!stopping) startOne(index);
        }, RESTART_AFTER_MS);
    }

    // A process of seats that stays silent is killed, and with it the ptys
    // it holds, so its trainers end; a fresh one takes its place at once.
    /**
     * @param {number} index
     * @param {SeatProcess} seatProcess
     */
    function replaceSilent(index, seatProcess) {
        seatProcess.replaced = true;
        log(`Ein Prozess für die Plätze antwortet seit ${timing.silentAfterMs / 1000} s nicht; er wird beendet und ersetzt.`);
        seatProcess.child.kill('SIGKILL');
        startOne(index);
    }

    /**
     * Pings each process that is due, and sees which are late or silent.
     * @param {number} at
     */
    function heartbeat(at) {
        // A main process that was held up itself (a stopped terminal, say)
        // has the answers still unread: they are no sign of a silent process.
        const heldUp = at - lastTickAt - tickMs;
        lastTickAt = at;
        if (heldUp > timing.intervalMs) {
            for (const one of slots) one?.heartbeat.heldUp(heldUp);
            return;
        }
        for (const [index, one] of slots.entries()) {
            if (!one || one.replaced || one.renewed || !one.child.connected) continue;
            const number = one.heartbeat.pingDue(at);
            if (number !== undefined) one.child.send(toSeats.ping(number));
            const state = one.heartbeat.state(at);
            if (state === 'silent') {
                replaceSilent(index, one);
            } else if ((state === 'late') !== one.late) {
                one.late = state === 'late';
                log(one.late ? 'Ein Prozess für die Plätze antwortet nicht; er bekommt keine neuen Schüler.'
                    : 'Der Prozess für die Plätze antwortet wieder.');
            }
        }
        events.tryWaiting();
    }

    /**
     * The fresh process takes the pupils who come from now on; the old one
     * has none and ends its ready seats. Asked every second.
     * @param {number} at
     */
    function renewIdle(at) {
        if (stopping) return;
        for (const [index, one] of slots.entries()) {
            if (load(one) > 0 || !one.child.connected) one.idleSince = at;
            if (!one.served || at - one.idleSince < RENEW_AFTER_IDLE_MS) continue;
            one.renewed = true;
            one.child.send(toSeats.stop());
            startOne(index);
        }
    }

    return {
        // Started once the server listens: as root, the trainers must not
        // start before root is given up.
        start() {
            for (let index = 0; index < count; index += 1) startOne(index);
            lastTickAt = now();
            heartbeats = setInterval(() => heartbeat(now()), tickMs);
        },
        /** @param {number} at */
        pick: (at) => leastLoaded(slots, at),
        /** @param {number} at */
        anyAnswering: (at) => slots.some((one) => one && isAnswering(one, at)),
        renewIdle,
        // Called by the interval start() sets; by tests with their own clock.
        heartbeat,
        /**
         * A teacher's page opened, or the last one closed.
         * @param {boolean} yes
         */
        teacherWatching(yes) {
            watched = yes;
            for (const one of slots) if (one.child.connected) one.child.send(toSeats.teacherWatching(yes));
        },
        // The server stops: each process hangs up its trainers, and the
        // pages learn that the server has gone, not that their trainer ended.
        stop() {
            stopping = true;
            clearInterval(heartbeats);
            for (const one of slots) if (one.child.connected) one.child.send(toSeats.stop());
        },
        allGone: () => slots.every((one) => one.child.exitCode !== null || one.child.signalCode !== null),
        // One that hangs would stay stopped with its pupils' ptys.
        killRemaining() {
            for (const one of slots) if (one.child.exitCode === null && one.child.signalCode === null) one.child.kill('SIGKILL');
        },
    };
}

// Not our standard output and error themselves: a child started on them
// makes them blocking, for us as well where they are a socket. What it
// says on its stderr comes into the log.
function spawnSeatProcess() {
    return fork(SEAT_PROCESS_MAIN, [], { stdio: ['ignore', 'ignore', 'pipe', 'ipc'], execArgv: process.execArgv });
}

module.exports = { createSeatProcesses, leastLoaded, processCountFor, shareOf, PUPILS_PER_PROCESS };
