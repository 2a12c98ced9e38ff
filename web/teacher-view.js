// @ts-check
'use strict';
// The teacher's open pages: each gets the whole picture when it comes, then
// batches of what changed, a ping to find a lost one, and the notices the
// server has for the teacher. What a page sends goes to the teacher's
// actions (teacher-actions.js), which drop all but their own.

const { WebSocketServer } = require('ws');

const SOCKET_PATH = '/lehrer/strom';

// Updates go out in batches: often enough to look live, rarely enough that
// thirty typing pupils cost the server little.
const UPDATE_INTERVAL_MS = 250;
// A lost teacher's connection sends no close frame; an unanswered ping finds it.
const PING_INTERVAL_MS = 10000;
// A teacher's page that does not take its updates gets no more until it has
// caught up, and then the whole picture at once.
const BEHIND_BYTES = 4 * 1024 * 1024;

/** @typedef {{ ws: import('ws').WebSocket, alive: boolean, behind: boolean }} Page */

/**
 * @param {Page} page
 * @param {unknown} message
 */
function send(page, message) {
    if (page.ws.readyState !== page.ws.OPEN) return;
    page.ws.send(JSON.stringify(message));
}

/**
 * One batch to every page that keeps up; a page that has caught up again
 * gets the whole picture instead.
 * @param {Set<Page>} pages
 * @param {object | undefined} update what changed, or undefined
 * @param {() => unknown} wholePicture
 */
function sendBatch(pages, update, wholePicture) {
    const text = update === undefined ? undefined : JSON.stringify(update);
    for (const page of pages) {
        if (page.ws.bufferedAmount > BEHIND_BYTES) {
            page.behind = true;
            continue;
        }
        if (page.behind) {
            page.behind = false;
            send(page, wholePicture());
        } else if (text) {
            page.ws.send(text);
        }
    }
}

/**
 * A page that did not answer the last ping is gone.
 * @param {Set<Page>} pages
 */
function pingPages(pages) {
    for (const page of pages) {
        if (!page.alive) {
            page.ws.terminate();
            continue;
        }
        page.alive = false;
        page.ws.ping();
    }
}

/**
 * What the pages are shown besides the places.
 * @typedef {{ notice: string, listNotice: string, listNoticeChanged: boolean }} Notices
 * @typedef {object} Sources
 * @property {import('./teacher-places').TeacherPlaces} places
 * @property {import('./answer-list').AnswerList} answers
 * @property {import('./teacher-places').StuckRules} rules
 * @property {import('./teacher-meanings').TeacherMeanings} meanings
 */

/**
 * For a page that has just come, or one that has caught up.
 * @param {Sources} sources
 * @param {Notices} notices
 */
function wholePicture({ places, answers, rules, meanings }, notices) {
    return {
        type: 'all',
        rules: { silenceMinutes: rules.silenceMs / 60000, minTasks: rules.minTasks, belowPercent: rules.belowPercent },
        seats: places.whole(),
        missed: answers.missedList(),
        rows: answers.rowCount(),
        notice: notices.notice,
        listNotice: notices.listNotice,
        meanings: meanings.picture(),
    };
}

/**
 * What changed since the last batch, or undefined when nothing did. The
 * page's own script reads the places as `seats`.
 * @param {Sources} sources
 * @param {Notices} notices
 * @param {number[]} gone places closed since the last batch; taken
 */
function changesSince({ places, answers, meanings }, notices, gone) {
    /**
     * @type {{ type: string, seats: unknown[], gone: number[], rows: number, missed?: unknown[], listNotice?: string,
     *     meanings?: unknown }}
     */
    const update = { type: 'update', seats: places.changes(), gone: gone.splice(0), rows: answers.rowCount() };
    if (answers.takeMissedChange()) update.missed = answers.missedList();
    if (notices.listNoticeChanged) {
        notices.listNoticeChanged = false;
        update.listNotice = notices.listNotice;
    }
    if (meanings.takeChange()) update.meanings = meanings.picture();
    return update.seats.length > 0 || update.gone.length > 0 || update.missed || update.listNotice !== undefined
        || update.meanings ? update : undefined;
}

/**
 * What a page sent, with the way to answer that page alone.
 * @typedef {(data: Buffer | string, isBinary: boolean, reply: (message: object) => void) => void} PageMessage
 */

/**
 * A page's socket, let in: it counts as open until it closes or fails.
 * @param {Set<Page>} pages
 * @param {import('ws').WebSocket} ws
 * @param {(yes: boolean) => void} watched
 * @param {PageMessage} received
 */
function joinPages(pages, ws, watched, received) {
    /** @type {Page} */
    const page = { ws, alive: true, behind: false };
    pages.add(page);
    if (pages.size === 1) watched(true);
    const leave = () => {
        if (pages.delete(page) && pages.size === 0) watched(false);
    };
    ws.on('message', (/** @type {Buffer} */ data, /** @type {boolean} */ isBinary) => received(data, isBinary, (message) => send(page, message)));
    ws.on('pong', () => { page.alive = true; });
    ws.on('close', leave);
    ws.on('error', leave);
    return page;
}

/**
 * @param {Sources & { watched: (yes: boolean) => void }} settings watched(true) when the first page
 *     opens, watched(false) when the last has gone
 */
function createLiveView({ places, answers, rules, meanings, watched }) {
    const sources = { places, answers, rules, meanings };
    /** @type {Set<Page>} */
    const pages = new Set();
    const sockets = new WebSocketServer({ noServer: true, maxPayload: 1024 });
    /** @type {number[]} */
    const gone = [];
    // notice: what the teacher should know about the server, such as
    // someone guessing the class code; listNotice: a broken word list, or ''.
    /** @type {Notices} */
    const notices = { notice: '', listNotice: '', listNoticeChanged: false };

    const ticker = setInterval(() => {
        if (pages.size > 0) sendBatch(pages, changesSince(sources, notices, gone), () => wholePicture(sources, notices));
    }, UPDATE_INTERVAL_MS);
    ticker.unref();

    const pinger = setInterval(() => pingPages(pages), PING_INTERVAL_MS);
    pinger.unref();

    return {
        /**
         * A page's socket, already let in.
         * @param {import('node:http').IncomingMessage} request
         * @param {import('node:stream').Duplex} socket
         * @param {Buffer} head
         * @param {PageMessage} [received] what the page sends; dropped without
         */
        addPage(request, socket, head, received = () => {}) {
            sockets.handleUpgrade(request, socket, head, (ws) => send(joinPages(pages, ws, watched, received), wholePicture(sources, notices)));
        },
        /**
         * Only open pages need telling: a page opened later gets the places there are.
         * @param {number} id
         */
        placeGone(id) {
            if (pages.size > 0) gone.push(id);
        },
        /**
         * Shown on every open page until it is taken back with ''.
         * @param {string} text
         */
        notice(text) {
            notices.notice = text;
            for (const page of pages) {
                if (!page.behind) send(page, { type: 'update', seats: [], gone: [], rows: answers.rowCount(), notice: text });
            }
        },
        /**
         * Goes out with the next batch.
         * @param {string} text
         */
        serverNotice(text) {
            notices.listNotice = text;
            notices.listNoticeChanged = true;
        },
        close() {
            clearInterval(ticker);
            clearInterval(pinger);
            for (const page of pages) page.ws.terminate();
        },
        /**
         * The view ends, and each page hears why after what was sent to it before.
         * @param {number} code
         * @param {string} reason
         */
        closeWith(code, reason) {
            clearInterval(ticker);
            clearInterval(pinger);
            for (const page of pages) page.ws.close(code, reason);
        },
        /**
         * Each page open now is closed and hears why; the view goes on for the pages that come later.
         * @param {number} code
         * @param {string} reason
         */
        closePages(code, reason) {
            for (const page of pages) page.ws.close(code, reason);
        },
    };
}

module.exports = { createLiveView, SOCKET_PATH };
