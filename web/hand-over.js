// @ts-check
'use strict';
// A pupil's connection, from its upgrade request to a process of seats:
// the checks before the handshake, the refusal told at once when there is
// no room, the pupil's number, and the wait for a process that answers.
// Once handed over, the socket is the process of seats' own: this side
// keeps only who is signing in where, until the sign-in comes back.

const { WebSocketServer } = require('ws');
const { deviceAddress } = require('./admission');
const { sameOrigin } = require('./hosts');
const { toSeats } = require('./seat-messages');

const SOCKET_PATH = '/terminal';
// A pupil who comes while no process of seats answers waits this long for
// one, at most as many as the class may have.
const HAND_OVER_WAIT_MS = 60000;

/** @typedef {import('./seat-process').SeatProcess} SeatProcess */
/** @typedef {import('./admission').Refusal} Refusal */
/** @typedef {import('node:events').EventEmitter & { close: (code: number, reason: string) => void }} RefusedPage */
/**
 * @typedef {object} Upgrade
 * @property {import('node:http').IncomingMessage} request
 * @property {import('node:net').Socket} socket
 * @property {Buffer} head what came after the request's headers
 * @property {string} who the device's address
 */

class HandOver {
    /**
     * @param {object} settings
     * @param {number} settings.most the most pupils who may wait for a process of seats
     * @param {(now: number) => SeatProcess | undefined} settings.pick the process that gets the next pupil
     * @param {(now: number) => boolean} settings.anyAnswering
     * @param {{ refusalFor: (who: string) => Refusal | undefined, countRefusal: (who: string, refusal: Refusal) => void,
     *   place: (id: number) => { holder: SeatProcess } | undefined }} settings.admission
     * @param {() => number} [settings.now]
     * @param {number} [settings.waitMs]
     */
    constructor({ most, pick, anyAnswering, admission, now = Date.now, waitMs = HAND_OVER_WAIT_MS }) {
        this.#most = most;
        this.#pick = pick;
        this.#anyAnswering = anyAnswering;
        this.#admission = admission;
        this.#now = now;
        this.#waitMs = waitMs;
    }

    #most;
    #pick;
    #anyAnswering;
    #admission;
    #now;
    #waitMs;
    // Pupils handed to a process of seats who have not signed in yet.
    /** @type {Map<number, { who: string, holder: SeatProcess }>} */
    #signingIn = new Map();
    #nextPupil = 1;
    // Held until a process of seats answers again, or a fresh one has
    // started in place of a silent one.
    /** @type {Array<Upgrade & { since: number }>} */
    #waiting = [];
    // Only for pages told at once that they get no place.
    #refusals = new WebSocketServer({ noServer: true, maxPayload: 1024 });
    #stopping = false;

    /**
     * A pupil's page asks for its socket. `unread`: nothing of the socket
     * has been read beyond its head, so it may be handed over.
     * @param {import('node:http').IncomingMessage} request
     * @param {import('node:net').Socket} socket
     * @param {Buffer} head
     * @param {boolean} unread
     */
    upgrade(request, socket, head, unread) {
        // A page coming back names its place (not its secret, which only its
        // first message holds): it goes to the process that holds the place,
        // and is never refused for room, the place being its own. The process
        // of seats checks the secret; an ended place is told there as well.
        const returning = /^\/terminal\?platz=([0-9]{1,15})$/.exec(request.url ?? '');
        if ((request.url !== SOCKET_PATH && !returning) || !sameOrigin(request) || !unread) {
            socket.destroy();
            return;
        }
        const who = deviceAddress(socket);
        if (returning) {
            const holder = this.#admission.place(Number(returning[1]))?.holder;
            this.#handOver({ request, socket, head, who }, holder?.child.connected ? holder : undefined);
            return;
        }
        // Told at once, before the page's message: it would be refused then as well.
        const early = this.#admission.refusalFor(who);
        if (early) {
            this.#refusals.handleUpgrade(request, socket, head, (/** @type {RefusedPage} */ ws) => {
                ws.on('error', () => {});
                this.#admission.countRefusal(who, early);
                ws.close(early.code, early.reason);
            });
            return;
        }
        this.#handOver({ request, socket, head, who });
    }

    /**
     * The connection goes, before its handshake, to the process of seats
     * that pick names; it answers the page from then on.
     * @param {Upgrade} pupil
     * @param {SeatProcess} [holding] the process that holds the place a page comes back to
     */
    #handOver({ request, socket, head, who }, holding) {
        const at = this.#now();
        const holder = holding ?? this.#pick(at);
        if (holder === undefined) {
            if (this.#stopping || this.#waiting.length >= this.#most) socket.destroy();
            else this.#waiting.push({ request, socket, head, who, since: at });
            return;
        }
        const id = this.#nextPupil;
        this.#nextPupil += 1;
        this.#signingIn.set(id, { who, holder });
        holder.signingIn += 1;
        holder.child.send(toSeats.pupil(id, request, head), socket, (error) => {
            if (!error) return;
            socket.destroy();
            this.signedIn(id);
        });
    }

    /**
     * Those waiting, in turn, while a process answers; those that waited
     * too long, or whose page went, are let go.
     */
    tryWaiting() {
        const at = this.#now();
        while (this.#waiting.length > 0) {
            const first = this.#waiting[0];
            if (first.socket.destroyed || at - first.since > this.#waitMs) {
                this.#waiting.shift();
                first.socket.destroy();
                continue;
            }
            if (!this.#anyAnswering(at)) return;
            this.#waiting.shift();
            this.#handOver(first);
        }
    }

    /**
     * The pupil has signed in, or gone before: who it was and where it
     * was handed, or undefined when it is no longer signing in.
     * @param {number} id
     */
    signedIn(id) {
        const pupil = this.#signingIn.get(id);
        if (!pupil) return undefined;
        this.#signingIn.delete(id);
        pupil.holder.signingIn -= 1;
        return pupil;
    }

    /**
     * A process of seats has gone, and the pupils signing in there with it.
     * @param {SeatProcess} holder
     */
    forgetHeldBy(holder) {
        for (const [id, pupil] of this.#signingIn) if (pupil.holder === holder) this.signedIn(id);
    }

    // Pages told at once that they get no place and not closed yet.
    refusalsOpen() {
        return this.#refusals.clients.size;
    }

    stop() {
        this.#stopping = true;
        for (const one of this.#waiting.splice(0)) one.socket.destroy();
    }
}

/** @param {ConstructorParameters<typeof HandOver>[0]} settings */
function createHandOver(settings) {
    return new HandOver(settings);
}

module.exports = { createHandOver, SOCKET_PATH, HAND_OVER_WAIT_MS };
