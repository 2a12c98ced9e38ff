// @ts-check
// The pool of ready seats of one process of seats. It keeps a few seats
// ready while nobody comes, and makes one more for every pupil on the way
// (handed over, not yet admitted), so that a whole class that opens the
// page at once finds its seats made while it signs in, and an idle server
// holds only a few waiting shells.
'use strict';

const { howItEnded } = require('./exit-words');

// Seats kept ready beyond the pupils on the way: the next few pupils get
// theirs without waiting for a pty to be made.
const SPARE_SEATS = 4;
// Making a seat takes about a millisecond: a class that comes at once gets
// its seats a few at a time, while the keys of those seated wait no longer.
const MAKING_TURN_MS = 5;

/**
 * What the pool needs of a seat (node-pty's IPty has it).
 * @typedef {object} PoolSeat
 * @property {(listener: (end: { exitCode: number, signal?: number }) => void) => { dispose: () => void }} onExit
 * @property {(signal?: string) => void} kill
 */

/**
 * An admitted pupil who wants a seat.
 * @template {PoolSeat} S
 * @typedef {object} SeatRequest
 * @property {(seat: S) => void} seated the seat is the pupil's from now on
 * @property {() => void} failed no seat could be made for the pupil
 */

/** @template {PoolSeat} S */
class SeatPool {
    /**
     * @param {object} options
     * @param {() => S} options.spawnSeat makes a seat; throws where none can be made
     * @param {number} options.places how many places this process holds at most (seats ready and taken)
     * @param {() => number} options.onTheWay how many pupils are handed over and not yet admitted
     * @param {(text: string) => void} options.log a line for the server's log
     * @param {(ready: number) => void} options.onReady told once, when the seats are first ready
     * @param {number} [options.spare] seats kept ready beyond the pupils on the way
     */
    constructor({ spawnSeat, places, onTheWay, log, onReady, spare = SPARE_SEATS }) {
        this.spawnSeat = spawnSeat;
        this.places = places;
        this.onTheWay = onTheWay;
        this.spare = spare;
        this.log = log;
        this.onReady = onReady;
        /** @type {S[]} */
        this.ready = [];
        /** @type {Map<S, { dispose: () => void }>} */
        this.whileReady = new Map();
        /** @type {SeatRequest<S>[]} */
        this.waiting = [];
        this.taken = 0;
        this.making = false;
        this.announced = false;
        this.stopped = false;
        this.refill();
    }

    // How many seats should wait, beside the pupils waiting for one.
    wanted() {
        return Math.max(0, Math.min(this.places - this.taken, this.onTheWay() + this.spare));
    }

    // Seats are made for MAKING_TURN_MS a turn, then the pupils' keys and
    // screens go on; asked for whenever a pupil comes, takes a seat, goes
    // or is refused.
    refill() {
        if (this.making || this.stopped) return;
        this.making = true;
        setImmediate(() => this.makeSeats());
    }

    makeSeats() {
        this.making = false;
        const until = performance.now() + MAKING_TURN_MS;
        while (!this.stopped) {
            if (this.waiting.length === 0 && this.ready.length >= this.wanted()) {
                this.trim();
                if (!this.announced) {
                    this.announced = true;
                    this.onReady(this.ready.length);
                }
                return;
            }
            if (!this.makeOne()) return;
            if (performance.now() >= until) {
                this.refill();
                return;
            }
        }
    }

    // A seat for the pupil waiting longest, or to wait for the next one;
    // false when none could be made.
    makeOne() {
        /** @type {S} */
        let seat;
        try {
            seat = this.spawnSeat();
        } catch (error) {
            this.log(`Trainer konnte nicht starten: ${/** @type {Error} */ (error).message}`);
            // The pupil waiting longest is told; the next one tries again in
            // the next turn. A seat that cannot be made is not tried again
            // and again for nobody.
            const request = this.waiting.shift();
            if (request) {
                request.failed();
                this.refill();
            }
            return false;
        }
        const request = this.waiting.shift();
        if (request) {
            this.handOut(seat, request);
        } else {
            this.watchWhileReady(seat);
            this.ready.push(seat);
        }
        return true;
    }

    // Seats made for pupils who were refused or went before their
    // admission are not kept: the newest go, the older wait on.
    trim() {
        for (let surplus = this.ready.length - this.wanted(); surplus > 0; surplus -= 1) {
            const seat = /** @type {S} */ (this.ready.pop());
            this.whileReady.get(seat)?.dispose();
            this.whileReady.delete(seat);
            seat.kill('SIGHUP');
        }
    }

    // A seat whose shell went before a pupil came is not handed out. It is
    // made anew only when a pupil comes: a shell that cannot start would
    // otherwise be started again and again.
    /** @param {S} seat */
    watchWhileReady(seat) {
        this.whileReady.set(seat, seat.onExit(({ exitCode, signal }) => {
            this.whileReady.delete(seat);
            const at = this.ready.indexOf(seat);
            if (at >= 0) this.ready.splice(at, 1);
            if (!this.stopped) this.log(`Ein bereiter Platz ist beendet${howItEnded(exitCode, signal)}.`);
        }));
    }

    /** @param {S} seat @param {SeatRequest<S>} request */
    handOut(seat, request) {
        this.whileReady.get(seat)?.dispose();
        this.whileReady.delete(seat);
        this.taken += 1;
        request.seated(seat);
    }

    /**
     * An admitted pupil takes a ready seat at once, or the next one made.
     * Returns what withdraws the request of a pupil who went meanwhile.
     * @param {SeatRequest<S>} request
     * @returns {() => void}
     */
    take(request) {
        const seat = this.ready.shift();
        if (seat !== undefined) this.handOut(seat, request);
        else this.waiting.push(request);
        this.refill();
        return () => {
            const at = this.waiting.indexOf(request);
            if (at >= 0) this.waiting.splice(at, 1);
        };
    }

    // A place's trainer has gone: its seat counts no more.
    vacate() {
        this.taken -= 1;
        this.refill();
    }

    // The waiting shells are told to go; no seat is made any more.
    stop() {
        this.stopped = true;
        this.waiting.length = 0;
        for (const seat of this.ready.splice(0)) seat.kill('SIGHUP');
    }

    /** How many seats wait for a pupil. */
    readyCount() {
        return this.ready.length;
    }
}

module.exports = { SeatPool, SPARE_SEATS };
