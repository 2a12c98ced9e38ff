// @ts-check
'use strict';
// What a teacher's page may ask the server to do. The cookie says who the
// teacher is, but a browser sends it with requests other sites start too;
// so every action also carries the page's own token, which only a page the
// server sent knows. Actions travel as JSON messages on the teacher's
// socket (its upgrade already wants the cookie and the page's origin);
// an HTTP request that changes anything is a POST with the token in a
// header and the same-origin check. Each action is one entry in the
// registry: its fields and what it does.
//
// A token is the page's nonce with a MAC over the teacher and the nonce,
// under a key only this server process knows: a fresh one for every page
// load, checked without keeping any, and worth nothing for another teacher
// or after a restart.

const crypto = require('node:crypto');
const { sameOrigin } = require('./hosts');

const TOKEN_HEADER = 'x-grammatikus-token';
const NONCE_BYTES = 16;
// A message of the page is small; anything longer is no action of ours.
const MESSAGE_MOST = 4096;

/** @typedef {(value: unknown) => boolean} FieldCheck */

/** @type {FieldCheck} */
const isText = (value) => typeof value === 'string';
/** @type {FieldCheck} */
const isWhole = (value) => Number.isSafeInteger(value) && /** @type {number} */ (value) >= 0;
/** @type {FieldCheck} */
const isFlag = (value) => typeof value === 'boolean';
// The teacher's short message to the pupils' pages: a line, not a letter.
const NOTICE_MOST = 200;
/** @type {FieldCheck} */
const isNotice = (value) => typeof value === 'string' && value.trim() !== '' && [...value].length <= NOTICE_MOST;
/** @param {FieldCheck} check @returns {FieldCheck} */
const optional = (check) => (value) => value === undefined || check(value);

/**
 * Who asks, as the socket or request that carried the action knows it.
 * `reply` answers this page alone.
 * @typedef {object} Asker
 * @property {string} teacherId
 * @property {(message: object) => void} reply
 * @property {string} [base] the address pupils reach the server at, for actions that show it
 * @property {string} [classCode] the class the page watches, with teachers' accounts
 */

/**
 * One action: the fields its message must have (beside `action` and
 * `csrf`), and what it does with them.
 * @typedef {object} Action
 * @property {Record<string, FieldCheck>} fields
 * @property {(asker: Asker, message: Record<string, unknown>) => void} run
 */

/**
 * @param {object} [settings]
 * @param {(text: string) => void} [settings.log]
 * @param {Buffer} [settings.key] the MAC's key; tests give their own
 */
function createTeacherActions({ log = () => {}, key = crypto.randomBytes(32) } = {}) {
    /** @type {Map<string, Action>} */
    const actions = new Map();
    const reported = new Set();

    /** @param {string} teacherId @param {string} nonce */
    const mac = (teacherId, nonce) => crypto.createHmac('sha256', key).update(`${teacherId}\n${nonce}`, 'utf8').digest();

    /** @param {string} problem */
    function drop(problem) {
        if (reported.has(problem)) return;
        reported.add(problem);
        log(`Lehrerseite: Aktion verworfen (${problem})`);
    }

    /**
     * A new token for a page of this teacher, to hand to it at load.
     * @param {string} teacherId
     */
    function tokenFor(teacherId) {
        const nonce = crypto.randomBytes(NONCE_BYTES).toString('base64url');
        return `${nonce}.${mac(teacherId, nonce).toString('base64url')}`;
    }

    /**
     * Whether the token was handed to a page of this teacher. The MACs are
     * compared in constant time; a token of another shape fails first,
     * which tells nothing of any key.
     * @param {string} teacherId
     * @param {unknown} token
     */
    function tokenFits(teacherId, token) {
        if (typeof token !== 'string' || token.length > 200) return false;
        const [nonce, given, ...rest] = token.split('.');
        if (rest.length > 0 || !nonce || !given) return false;
        const expected = mac(teacherId, nonce);
        const givenBytes = Buffer.from(given, 'base64url');
        return givenBytes.length === expected.length && crypto.timingSafeEqual(givenBytes, expected);
    }

    return {
        /**
         * Adds an action; a second of the same name is a mistake in the program.
         * @param {string} name
         * @param {Action} action
         */
        add(name, action) {
            if (actions.has(name)) throw new Error(`teacher's action ${name} added twice`);
            actions.set(name, action);
        },

        tokenFor,
        tokenFits,

        /**
         * A message from a teacher's page: run when it is a known action
         * with its fields and this teacher's token; otherwise dropped, and
         * logged the first time its fault is seen. Whether it ran.
         * @param {Asker} asker
         * @param {Buffer | string} data
         * @param {boolean} [isBinary]
         */
        handle(asker, data, isBinary = false) {
            if (isBinary || data.length > MESSAGE_MOST) {
                drop('keine Textnachricht');
                return false;
            }
            /** @type {unknown} */
            let message;
            try {
                message = JSON.parse(data.toString());
            } catch {
                drop('kein JSON');
                return false;
            }
            if (message === null || typeof message !== 'object' || Array.isArray(message)) {
                drop('kein Objekt');
                return false;
            }
            const record = /** @type {Record<string, unknown>} */ (message);
            if (!tokenFits(asker.teacherId, record.csrf)) {
                drop('falscher Seitenschlüssel');
                return false;
            }
            const name = record.action;
            const action = typeof name === 'string' ? actions.get(name) : undefined;
            if (action === undefined) {
                drop(`unbekannte Aktion ${JSON.stringify(name)?.slice(0, 40)}`);
                return false;
            }
            for (const [field, check] of Object.entries(action.fields)) {
                if (!check(record[field])) {
                    drop(`${name} mit ungültigem Feld ${field}`);
                    return false;
                }
            }
            action.run(asker, record);
            return true;
        },

        /**
         * Whether an HTTP request of this teacher may change something: a
         * POST from the page's own origin that carries the page's token.
         * @param {import('node:http').IncomingMessage} request
         * @param {string} teacherId
         */
        allowsChange(request, teacherId) {
            if (request.method !== 'POST' || !sameOrigin(request)) return false;
            if (tokenFits(teacherId, request.headers[TOKEN_HEADER])) return true;
            drop('falscher Seitenschlüssel in einer Anfrage');
            return false;
        },
    };
}

/** @typedef {ReturnType<typeof createTeacherActions>} TeacherActions */

module.exports = { createTeacherActions, TOKEN_HEADER, NOTICE_MOST, isText, isWhole, isFlag, isNotice, optional };
