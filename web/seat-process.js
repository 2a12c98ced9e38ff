// @ts-check
'use strict';
// A process of seats as the main process counts it: its record, its load,
// whether it may take a pupil now and which one gets the next; how many
// processes there are and each one's share of the seats.

// One process of seats for so many pupils of the most the class may have:
// a process's one thread serves about that many typing pupils as fast as
// it serves a few.
const PUPILS_PER_PROCESS = 250;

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
 * @property {ReturnType<typeof import('./heartbeat').createHeartbeat>} heartbeat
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

module.exports = { isAnswering, leastLoaded, load, processCountFor, shareOf, PUPILS_PER_PROCESS };
