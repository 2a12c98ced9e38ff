// @ts-check
// Every message between the main process and its processes of seats, built
// and checked here on both sides, so that neither can send a kind or field
// the other does not know. protocol.md lists them.
'use strict';

/** @typedef {(value: unknown) => boolean} FieldCheck */

/** @type {FieldCheck} */
const isWhole = (value) => Number.isSafeInteger(value) && /** @type {number} */ (value) >= 0;
/** @type {FieldCheck} */
const isText = (value) => typeof value === 'string';
/** @type {FieldCheck} */
const isFlag = (value) => typeof value === 'boolean';
/** @type {FieldCheck} */
const isObject = (value) => typeof value === 'object' && value !== null && !Array.isArray(value);
/** @type {FieldCheck} */
const isList = (value) => Array.isArray(value);
/** @param {FieldCheck} check @returns {FieldCheck} */
const optional = (check) => (value) => value === undefined || value === null || check(value);

// The fields of each kind, by direction; `type` is the kind itself.
/** @type {Record<string, Record<string, FieldCheck>>} */
const TO_SEATS = {
    start: { settings: isObject },
    pupil: { id: isWhole, request: isObject, head: isText },
    admit: { id: isWhole, lang: isText, folder: optional(isText), meanings: optional(isFlag), group: optional(isText), set: optional(isText) },
    endPlace: { id: isWhole, code: isWhole, reason: isText },
    refuse: { id: isWhole, code: isWhole, reason: isText },
    teacherWatching: { watched: isFlag, groups: optional(isList) },
    meanings: { shown: isFlag, ids: optional(isList) },
    pupilNotice: { ids: isList, text: isText },
    setName: { ids: isList, name: isText },
    stop: {},
    ping: { number: isWhole },
};

/** @type {Record<string, Record<string, FieldCheck>>} */
const FROM_SEATS = {
    hello: { id: isWhole, data: isText, isBinary: isFlag },
    left: { id: isWhole },
    returned: { id: isWhole, place: isWhole },
    away: { id: isWhole, wait: isWhole },
    back: { id: isWhole },
    waitOver: { id: isWhole },
    started: { id: isWhole, pid: isWhole },
    forTeacher: { items: isList },
    ended: {
        id: isWhole, pid: isWhole, exitCode: optional(isWhole), signal: optional(isWhole), message: optional(isText),
    },
    ready: { seats: isWhole },
    log: { text: isText },
    pong: { number: isWhole },
};

// Built by the main process for a process of seats.
const toSeats = {
    /**
     * @param {{ programm: string, ordner: string, drucken: string, druckabstand: number, seats: number, watched: boolean,
     *     meanings: boolean, warten: number, wartenGeschlossen: number }} settings
     */
    start: (settings) => ({ type: 'start', settings }),
    /**
     * A pupil's connection, sent with its socket, before the handshake.
     * @param {number} id
     * @param {{ method?: string, url?: string, headers: object }} request
     * @param {Buffer} head what came after the request's headers
     */
    pupil: (id, { method, url, headers }, head) => ({ type: 'pupil', id, request: { method, url, headers }, head: head.toString('base64') }),
    /**
     * @param {number} id
     * @param {string} lang the language of the meanings beside the screen, '' for none
     * @param {string} [folder] the class's word lists, where its trainer runs; the process's own without
     * @param {boolean} [meanings] the class's own switch for the meanings, with many classes; the process's without
     * @param {string} [group] the class's code, for whether a teacher's page looks at it; none in the one class
     * @param {string} [set] the name of the word set in that folder, for the page
     */
    admit: (id, lang, folder, meanings, group, set) => ({ type: 'admit', id, lang, folder, meanings, group, set }),
    /** @param {number} id @param {number} code @param {string} reason */
    endPlace: (id, code, reason) => ({ type: 'endPlace', id, code, reason }),
    /** @param {number} id @param {number} code @param {string} reason */
    refuse: (id, code, reason) => ({ type: 'refuse', id, code, reason }),
    /**
     * @param {boolean} watched
     * @param {string[]} [groups] the classes the teachers' pages look at; without, every place
     */
    teacherWatching: (watched, groups) => ({ type: 'teacherWatching', watched, groups }),
    /**
     * @param {boolean} shown whether the pages may show the task's meaning
     * @param {number[]} [ids] only these places, one class's, as their own switch; all without
     */
    meanings: (shown, ids) => ({ type: 'meanings', shown, ids }),
    /**
     * The teacher's short message, for the pages of these places.
     * @param {number[]} ids @param {string} text
     */
    pupilNotice: (ids, text) => ({ type: 'pupilNotice', ids, text }),
    /**
     * The word set these places' class runs on now, for their pages.
     * @param {number[]} ids @param {string} name
     */
    setName: (ids, name) => ({ type: 'setName', ids, name }),
    stop: () => ({ type: 'stop' }),
    /** @param {number} number */
    ping: (number) => ({ type: 'ping', number }),
};

// Built by a process of seats for the main process.
const fromSeats = {
    /** @param {number} id @param {Buffer} data the page's first message @param {boolean} isBinary */
    hello: (id, data, isBinary) => ({ type: 'hello', id, data: data.toString('base64'), isBinary }),
    /** @param {number} id */
    left: (id) => ({ type: 'left', id }),
    /** @param {number} id the returning page's number @param {number} place the place it came back to */
    returned: (id, place) => ({ type: 'returned', id, place }),
    /** @param {number} id @param {number} wait the seconds its trainer waits for a page */
    away: (id, wait) => ({ type: 'away', id, wait }),
    /** @param {number} id */
    back: (id) => ({ type: 'back', id }),
    /** @param {number} id */
    waitOver: (id) => ({ type: 'waitOver', id }),
    /** @param {number} id @param {number} pid */
    started: (id, pid) => ({ type: 'started', id, pid }),
    /** @param {Array<[number, string, unknown]>} items */
    forTeacher: (items) => ({ type: 'forTeacher', items }),
    /**
     * @param {number} id @param {number} pid
     * @param {{ exitCode?: number, signal?: number, message?: string }} end
     */
    ended: (id, pid, { exitCode, signal, message }) => ({ type: 'ended', id, pid, exitCode, signal, message }),
    /** @param {number} seats */
    ready: (seats) => ({ type: 'ready', seats }),
    /** @param {string} text */
    log: (text) => ({ type: 'log', text }),
    /** @param {number} number */
    pong: (number) => ({ type: 'pong', number }),
};

/**
 * What is wrong with a message of the given direction, or undefined.
 * @param {Record<string, Record<string, FieldCheck>>} kinds
 * @param {unknown} message
 * @returns {string | undefined}
 */
function problemOf(kinds, message) {
    if (!isObject(message)) return 'keine Nachricht';
    const { type } = /** @type {{ type?: unknown }} */ (message);
    if (typeof type !== 'string' || !Object.hasOwn(kinds, type)) return `unbekannte Art ${JSON.stringify(type)?.slice(0, 40)}`;
    const record = /** @type {Record<string, unknown>} */ (message);
    for (const [field, check] of Object.entries(kinds[type])) {
        if (!check(record[field])) return `${type} mit ungültigem Feld ${field}`;
    }
    return undefined;
}

/**
 * A check for the messages one side receives: true for a sound one; an
 * unknown or malformed one is logged the first time its fault is seen, and
 * dropped each time.
 * @param {'toSeats' | 'fromSeats'} direction
 * @param {(text: string) => void} log
 * @returns {(message: unknown) => boolean}
 */
function createMessageCheck(direction, log) {
    const kinds = direction === 'toSeats' ? TO_SEATS : FROM_SEATS;
    const from = direction === 'toSeats' ? 'vom Hauptprozess' : 'eines Prozesses für die Plätze';
    const reported = new Set();
    return (message) => {
        const problem = problemOf(kinds, message);
        if (problem === undefined) return true;
        if (!reported.has(problem)) {
            reported.add(problem);
            log(`Nachricht ${from} verworfen: ${problem}`);
        }
        return false;
    };
}

module.exports = { toSeats, fromSeats, createMessageCheck };
