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

/** @typedef {import('./seat-processes').SeatProcess} SeatProcess */
/** @typedef {import('./admission').Refusal} Refusal */
/**
 * @typedef {object} Upgrade
 * @property {import('node:http').IncomingMessage} request
 * @property {import('node:net').Socket} socket
 * @property {Buffer} head what came after the request's headers
 * @property {string} who the device's address
 */

/**
 * @param {object} settings
 * @param {number} settings.most the most pupils who may wait for a process of seats
 * @param {(now: number) => SeatProcess | undefined} settings.pick the process that gets the next pupil
 * @param {(now: number) => boolean} settings.anyAnswering
 * @param {{ refusalFor: (who: string) => Refusal | undefined, countRefusal: (who: string, refusal: Refusal) => void }} settings.admission
 * @param {() => number} [settings.now]
 * @param {number} [settings.waitMs]
 */
function createHandOver({ most, pick, anyAnswering, admission, now = Date.now, waitMs = HAND_OVER_WAIT_MS }) {
    // Pupils handed to a process of seats who have not signed in yet.
    /** @type {Map<number, { who: string, holder: SeatProcess }>} */
    const signingIn = new Map();
    let nextPupil = 1;
    // Held until a process of seats answers again, or a fresh one has
    // started in place of a silent one.
    /** @type {Array<Upgrade & { since: number }>} */
    const waiting = [];
    // Only for pages told at once that they get no place.
    const refusals = new WebSocketServer({ noServer: true, maxPayload: 1024 });
    let stopping = false;

    /**
     * A pupil's page asks for its socket. `unread`: nothing of the socket
     * has been read beyond its head, so it may be handed over.
     * @param {import('node:http').IncomingMessage} request
     * @param {import('node:net').Socket} socket
     * @param {Buffer} head
     * @param {boolean} unread
     */
    function upgrade(request, socket, head, unread) {
        if (request.url !== SOCKET_PATH || !sameOrigin(request) || !unread) {
            socket.destroy();
            return;
        }
        const who = deviceAddress(socket);
        // Told at once, before the page's message: it would be refused then as well.
        const early = admission.refusalFor(who);
        if (early) {
            refusals.handleUpgrade(request, socket, head, (/** @type {import('node:events').EventEmitter & { close: (code: number, reason: string) => void }} */ ws) => {
                ws.on('error', () => {});
                admission.countRefusal(who, early);
                ws.close(early.code, early.reason);
            });
            return;
        }
        handOver({ request, socket, head, who });
    }

    /**
     * The connection goes, before its handshake, to the process of seats
     * that pick names; it answers the page from then on.
     * @param {Upgrade} pupil
     */
    function handOver({ request, socket, head, who }) {
        const at = now();
        const holder = pick(at);
        if (holder === undefined) {
            if (stopping || waiting.length >= most) socket.destroy();
            else waiting.push({ request, socket, head, who, since: at });
            return;
        }
        const id = nextPupil;
        nextPupil += 1;
        signingIn.set(id, { who, holder });
        holder.signingIn += 1;
        holder.child.send(toSeats.pupil(id, request, head), socket, (error) => {
            if (!error) return;
            socket.destroy();
            signedIn(id);
        });
    }

    /**
     * Those waiting, in turn, while a process answers; those that waited
     * too long, or whose page went, are let go.
     */
    function tryWaiting() {
        const at = now();
        while (waiting.length > 0) {
            const first = waiting[0];
            if (first.socket.destroyed || at - first.since > waitMs) {
                waiting.shift();
                first.socket.destroy();
                continue;
            }
            if (!anyAnswering(at)) return;
            waiting.shift();
            handOver(first);
        }
    }

    /**
     * The pupil has signed in, or gone before: who it was and where it
     * was handed, or undefined when it is no longer signing in.
     * @param {number} id
     */
    function signedIn(id) {
        const pupil = signingIn.get(id);
        if (!pupil) return undefined;
        signingIn.delete(id);
        pupil.holder.signingIn -= 1;
        return pupil;
    }

    /**
     * A process of seats has gone, and the pupils signing in there with it.
     * @param {SeatProcess} holder
     */
    function forgetHeldBy(holder) {
        for (const [id, pupil] of signingIn) if (pupil.holder === holder) signedIn(id);
    }

    return {
        upgrade,
        tryWaiting,
        signedIn,
        forgetHeldBy,
        // Pages told at once that they get no place and not closed yet.
        refusalsOpen: () => refusals.clients.size,
        stop() {
            stopping = true;
            for (const one of waiting.splice(0)) one.socket.destroy();
        },
    };
}

module.exports = { createHandOver, SOCKET_PATH, HAND_OVER_WAIT_MS };
