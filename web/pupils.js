// @ts-check
// The pupils of one process of seats, by the main process's number, from
// the hand-over until their place ends: the WebSocket handshake, the first
// message (the sign-in, which the main process checks), the keys typed
// before the admission, the place on admission, and the stop.
'use strict';

const { WebSocketServer } = require('ws');
const { CLOSE_SERVER_GONE, CLOSE_RUN_OVER } = require('./close-codes');
const { createMeaningFiles, meaningFor, NO_MEANINGS } = require('./meanings');
const { pageControl, returnOf, sameSecret, toPage } = require('./page-control');
const { Place, KILL_AFTER_MS } = require('./place');
const { spawnSeat } = require('./seat');
const { SeatPool } = require('./seat-pool');
const { fromSeats } = require('./seat-messages');
const { createTeacherNews } = require('./teacher-news');

// Keys and pasted words are short; anything larger is not a pupil typing.
const MAX_INPUT_BYTES = 4096;
// The start page sends its first message as soon as the socket is open.
const HELLO_TIMEOUT_MS = 10000;
// How often the places are looked at for a ping that is due.
const PING_TICK_MS = 100;

/** @typedef {import('ws').WebSocket} WebSocket */
/**
 * A pupil handed over: its socket, what it typed before its admission,
 * and its place once admitted; `meanings` is its class's own switch for
 * the help, with many classes, else the process's holds; `group` its
 * class's code, with teachers' accounts.
 * @typedef {{ id: number, ws: WebSocket, early: Buffer[], place: Place | undefined, meanings?: boolean, group?: string }} Pupil
 */

/**
 * The settings the main process starts a process of seats with; `warten`
 * and `wartenGeschlossen` are the seconds a trainer waits for its page.
 * @typedef {import('./seat').TrainerSettings & { seats: number, watched: boolean, watchedGroups?: string[], meanings: boolean,
 *   warten?: number, wartenGeschlossen?: number }} SeatSettings
 */

/** @param {Buffer | ArrayBuffer | Buffer[]} data @returns {Buffer} */
function asBuffer(data) {
    if (Buffer.isBuffer(data)) return data;
    return Array.isArray(data) ? Buffer.concat(data) : Buffer.from(data);
}

class Pupils {
    /**
     * @param {(message: object) => void} tell sends a message to the main process
     * @param {SeatSettings} settings the trainer, its folder, where J prints,
     *   how many places this process holds at most, whether a teacher looks,
     *   whether the teacher lets the pages show the task's meaning
     */
    constructor(tell, settings) {
        this.tell = tell;
        this.folder = settings.ordner;
        this.meaningsShown = settings.meanings;
        this.meaningFiles = createMeaningFiles((text) => this.log(text));
        this.grace = { dropped: (settings.warten ?? 120) * 1000, closed: (settings.wartenGeschlossen ?? 30) * 1000 };
        /** @type {Map<number, Pupil>} */
        this.pupils = new Map();
        this.stopping = false;
        this.sockets = new WebSocketServer({ noServer: true, maxPayload: MAX_INPUT_BYTES });
        this.news = createTeacherNews({ tell, places: () => this.screens(), watched: settings.watched });
        if (settings.watchedGroups) this.news.watching(settings.watched, settings.watchedGroups);
        this.pool = new SeatPool({
            spawnSeat: () => spawnSeat(settings),
            places: settings.seats,
            onTheWay: () => this.onTheWay(),
            log: (text) => this.log(text),
            onReady: (count) => this.send(fromSeats.ready(count)),
        });
        this.pinger = setInterval(() => {
            const now = Date.now();
            for (const { place } of this.pupils.values()) place?.ping(now);
        }, PING_TICK_MS);
    }

    /** @param {string} text */
    log(text) {
        this.tell(fromSeats.log(text));
    }

    // Every other message waits for what the teacher's view has not had
    // yet, so that the main process sees a place's output before its end.
    /** @param {object} message */
    send(message) {
        this.news.flush();
        this.tell(message);
    }

    // Handed over and not yet admitted: each will want a seat soon.
    onTheWay() {
        let count = 0;
        for (const pupil of this.pupils.values()) if (!pupil.place) count += 1;
        return count;
    }

    /** The screens of the places whose trainer runs. */
    screens() {
        return [...this.pupils.values()].flatMap(({ place, group }) => (place?.screen ? [{ id: place.id, screen: place.screen, group }] : []));
    }

    /**
     * A pupil's connection, handed over before the WebSocket handshake.
     * @param {{ id: number, request: object, head: string }} message
     * @param {import('node:net').Socket} socket
     */
    takeOver({ id, request, head }, socket) {
        if (this.stopping) {
            socket.destroy();
            this.send(fromSeats.left(id));
            return;
        }
        // A handshake that fails closes the socket without a WebSocket.
        let upgraded = false;
        socket.once('close', () => {
            if (!upgraded) this.send(fromSeats.left(id));
        });
        const upgrade = /** @type {import('node:http').IncomingMessage} */ (request);
        this.sockets.handleUpgrade(upgrade, socket, Buffer.from(head, 'base64'), (ws) => {
            upgraded = true;
            this.welcome(id, ws);
        });
    }

    /** @param {number} id @param {WebSocket} ws */
    welcome(id, ws) {
        /** @type {Pupil} */
        const pupil = { id, ws, early: [], place: undefined };
        this.pupils.set(id, pupil);
        this.pool.refill();
        ws.on('error', () => {});
        const helloTimer = setTimeout(() => ws.terminate(), HELLO_TIMEOUT_MS);
        ws.once('message', (data, isBinary) => {
            clearTimeout(helloTimer);
            // Keys typed before the trainer runs wait for it; the socket is
            // not read meanwhile, but what it had read already comes here.
            ws.pause();
            ws.on('message', (message, binary) => this.received(pupil, asBuffer(message), binary));
            const back = returnOf(asBuffer(data), isBinary);
            if (back) this.returned(pupil, back);
            else this.send(fromSeats.hello(id, asBuffer(data), isBinary));
        });
        ws.on('close', (code) => {
            clearTimeout(helloTimer);
            if (pupil.place) pupil.place.pageGone(ws, code);
            else this.forget(id);
        });
    }

    /**
     * A page that comes back with its place's secret, before any
     * admission: it gets its place again, or, when the place has ended
     * (or was never this server's), only the word that its run is over.
     * Neither counts as a sign-in.
     * @param {Pupil} pupil
     * @param {{ place: number, secret: string }} back
     */
    returned(pupil, { place: placeId, secret }) {
        const place = this.pupils.get(placeId)?.place;
        // The comparison is made whether or not the place is there.
        const matches = sameSecret(place?.secret ?? '', secret) && place !== undefined;
        if (place && matches && place.rejoin(pupil.ws)) {
            this.pupils.delete(pupil.id);
            pupil.place = place;
            this.pool.refill();
            this.send(fromSeats.returned(pupil.id, placeId));
            return;
        }
        this.pupils.delete(pupil.id);
        this.pool.refill();
        pupil.ws.close(CLOSE_RUN_OVER, 'Übung beendet');
        pupil.ws.resume();
        this.send(fromSeats.left(pupil.id));
    }

    // Gone before its trainer started: the main process frees the place.
    /** @param {number} id */
    forget(id) {
        if (!this.pupils.delete(id)) return;
        this.pool.refill();
        this.send(fromSeats.left(id));
    }

    /** @param {Pupil} pupil @param {Buffer} bytes @param {boolean} isBinary */
    received(pupil, bytes, isBinary) {
        if (pupil.place) {
            pupil.place.fromPage(pupil.ws, bytes, isBinary);
            return;
        }
        // Refused or gone: what comes until the close is dropped.
        if (this.pupils.get(pupil.id) !== pupil) return;
        const control = pageControl(bytes, isBinary);
        if (control === 'ping') pupil.ws.send(toPage({ type: 'pong' }));
        else if (control === undefined) pupil.early.push(bytes);
    }

    /** @param {{ id: number, code: number, reason: string }} refusal */
    refused({ id, code, reason }) {
        const pupil = this.pupils.get(id);
        if (!pupil) return;
        this.pupils.delete(id);
        this.pool.refill();
        pupil.ws.close(code, reason);
        pupil.ws.resume();
    }

    /**
     * The meaning beside the screen of a pupil who chose a language.
     * @param {string} lang '' for none
     * @param {string} [folder] the class's word lists, whose meanings they are; the process's own without
     * @param {() => boolean} [shown] whether the teacher lets this page show them
     * @returns {import('./place').Explain}
     */
    explainer(lang, folder, shown = () => this.meaningsShown) {
        if (lang === '') return () => undefined;
        return (task) => {
            if (!shown()) return { lang: '', dir: 'ltr', text: '' };
            // Between runs the panel is empty.
            if (!task) return meaningFor(NO_MEANINGS, { word: '', lang });
            return meaningFor(this.meaningFiles.of(folder ?? this.folder), { ...task, lang });
        };
    }

    /**
     * @param {boolean} yes whether the teacher lets the pages show meanings
     * @param {unknown[]} [ids] only these places, as their class's own switch
     */
    showMeanings(yes, ids) {
        if (ids) {
            for (const id of ids) {
                const pupil = typeof id === 'number' ? this.pupils.get(id) : undefined;
                if (!pupil || pupil.meanings === yes) continue;
                pupil.meanings = yes;
                if (pupil.place) pupil.place.helpSwitched = true;
            }
            return;
        }
        if (yes === this.meaningsShown) return;
        this.meaningsShown = yes;
        for (const { place, meanings } of this.pupils.values()) if (place && meanings === undefined) place.helpSwitched = true;
    }

    /** @param {{ id: number, lang: string, folder?: string | null, meanings?: boolean | null, group?: string | null, set?: string | null }} admission */
    admitted({ id, lang, folder, meanings, group, set }) {
        const pupil = this.pupils.get(id);
        if (!pupil || pupil.place) return;
        if (typeof meanings === 'boolean') pupil.meanings = meanings;
        pupil.group = group ?? undefined;
        const place = new Place({
            id, ws: pupil.ws, early: pupil.early, grace: this.grace, folder: folder ?? undefined, setName: set ?? undefined,
            explain: this.explainer(lang, folder ?? undefined, () => pupil.meanings ?? this.meaningsShown),
            events: {
                started: (pid) => this.send(fromSeats.started(id, pid)),
                forTeacher: (sequence) => this.news.sequence(id, sequence),
                ended: ({ pid, exitCode, signal, message }) => {
                    this.pupils.delete(id);
                    this.pool.vacate();
                    this.send(fromSeats.ended(id, pid, { exitCode, signal, message }));
                },
                left: () => this.forget(id),
                away: (wait) => this.send(fromSeats.away(id, wait)),
                back: () => this.send(fromSeats.back(id)),
                waitOver: () => this.send(fromSeats.waitOver(id)),
                log: (text) => this.log(text),
            },
        });
        pupil.place = place;
        pupil.early = [];
        place.withdraw = this.pool.take({ seated: (seat) => place.seated(seat), failed: () => place.failed() });
    }

    /**
     * The main process ends a place (its class was closed): the page is
     * told why, then its trainer goes.
     * @param {{ id: number, code: number, reason: string }} end
     */
    endPlace({ id, code, reason }) {
        this.pupils.get(id)?.place?.end(code, reason);
    }

    /** @param {{ ids: unknown[], text: string }} message */
    notice({ ids, text }) {
        for (const id of ids) {
            if (typeof id === 'number') this.pupils.get(id)?.place?.notice(text);
        }
    }

    /** @param {{ ids: unknown[], name: string }} message */
    setName({ ids, name }) {
        for (const id of ids) {
            if (typeof id === 'number') this.pupils.get(id)?.place?.showSet(name);
        }
    }

    /** @param {boolean} yes whether a teacher's page looks @param {string[]} [groups] at which classes; every place without */
    teacherWatches(yes, groups) {
        this.news.watching(yes, groups);
    }

    // The pages learn that the server has gone, not that their trainer
    // ended; `done` is called once the trainers have gone and the pages
    // have had their notice, or after the kill has been sent.
    /** @param {() => void} done */
    stop(done) {
        if (this.stopping) return;
        this.stopping = true;
        clearInterval(this.pinger);
        this.news.stop();
        for (const pupil of [...this.pupils.values()]) {
            if (pupil.place) {
                pupil.place.end(CLOSE_SERVER_GONE, 'Server beendet');
            } else {
                this.pupils.delete(pupil.id);
                if (pupil.ws.readyState === pupil.ws.OPEN) pupil.ws.close(CLOSE_SERVER_GONE, 'Server beendet');
                pupil.ws.resume();
            }
        }
        this.pool.stop();
        const waitStart = Date.now();
        const check = setInterval(() => {
            const trainersGone = [...this.pupils.values()].every(({ place }) => !place?.running());
            if ((trainersGone && this.sockets.clients.size === 0) || Date.now() - waitStart > KILL_AFTER_MS + 500) {
                clearInterval(check);
                this.news.flush();
                done();
            }
        }, 50);
    }
}

module.exports = { Pupils };
