// @ts-check
'use strict';
// The word sets over HTTP, under the teacher's page: reading is a GET,
// every change a POST from the page's own origin with the page's token
// (`allowsChange`), a body of at most 64 KB, every refusal `{ fehler }` in
// German with its status. The teacher is known before a request gets
// here (their cookie); with teachers' accounts each one's own sets are a
// folder of their own inside --sammlungen, made with their first set, and
// nobody reaches another's. The shipped sets are everyone's, to read.

const fs = require('node:fs');
const path = require('node:path');
const { CheckerError } = require('./list-checker');
const { securityHeaders } = require('./teacher-pages');
const { createWordSets, requestJson, SetError, MAX_REQUEST_BYTES, REQUEST_TOO_LARGE } = require('./word-sets');
const { createSetMeanings } = require('./set-meanings');

const SETS_PATH = '/lehrer/sammlungen';
// A teacher's id as the store makes it (base64url); anything else could
// name a folder outside --sammlungen.
const TEACHER_ID = /^[A-Za-z0-9_-]{1,64}$/;
// What an over-long body is still read (and dropped) for, so that the
// browser hears the refusal instead of a reset connection.
const DRAIN_MOST = 1024 * 1024;

/** @typedef {ReturnType<typeof createWordSets>} WordSets */
/** @typedef {{ source: 'shipped' | 'own', name: string }} SetRef */

/** @param {string} pathname */
const isSetsPath = (pathname) => pathname === SETS_PATH || pathname.startsWith(`${SETS_PATH}/`);

/**
 * @param {import('node:http').ServerResponse} response
 * @param {number} status
 * @param {unknown} body
 */
function sendJson(response, status, body) {
    const bytes = Buffer.from(JSON.stringify(body), 'utf8');
    response.writeHead(status, { ...securityHeaders, 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': bytes.length });
    response.end(bytes);
}

/**
 * The request's body, refused with 413 when it is longer than a request
 * may be: by its length when it gives one, else as it comes.
 * @param {import('node:http').IncomingMessage} request
 * @returns {Promise<Buffer>}
 */
function readBody(request) {
    return new Promise((resolve, reject) => {
        /** @param {Error} error */
        const refuse = (error) => {
            // Read on and dropped up to a bound, then the connection goes.
            let drained = 0;
            request.removeAllListeners('data');
            request.on('data', (chunk) => {
                drained += chunk.length;
                if (drained > DRAIN_MOST) request.socket.destroy();
            });
            reject(error);
        };
        if (Number(request.headers['content-length']) > MAX_REQUEST_BYTES) {
            refuse(new SetError(REQUEST_TOO_LARGE, 413));
            return;
        }
        /** @type {Buffer[]} */
        const chunks = [];
        let size = 0;
        request.on('data', (chunk) => {
            size += chunk.length;
            if (size > MAX_REQUEST_BYTES) refuse(new SetError(REQUEST_TOO_LARGE, 413));
            else chunks.push(chunk);
        });
        request.on('end', () => resolve(Buffer.concat(chunks)));
        request.on('error', reject);
    });
}

/**
 * A JSON body that must be an object.
 * @param {import('node:http').IncomingMessage} request
 * @returns {Promise<Record<string, unknown>>}
 */
async function jsonBody(request) {
    const value = requestJson(await readBody(request));
    if (value === null || typeof value !== 'object' || Array.isArray(value)) {
        throw new SetError('Die Anfrage ist ein JSON-Objekt mit den Feldern der Anfrage.', 400);
    }
    return /** @type {Record<string, unknown>} */ (value);
}

/**
 * @param {object} settings
 * @param {string} settings.shipped the folder of the shipped lists (--ordner)
 * @param {string} [settings.own] --sammlungen; without it no set can be written
 * @param {boolean} settings.perTeacher each teacher's own sets in their own folder inside `own`
 * @param {string} settings.checker grammatikus-pruefen
 * @param {Pick<import('./teacher-actions').TeacherActions, 'allowsChange'>} settings.actions
 * @param {(line: string) => void} [settings.log]
 * @param {(teacherId: string, query: URLSearchParams) => SetRef | undefined} [settings.chosen]
 *   the set of the class the asking page looks at
 * @param {(teacherId: string, set: SetRef) => void} [settings.saved] a list of that set was written
 */
function createSetRoutes({ shipped, own, perTeacher, checker, actions, log = () => {}, chosen = () => undefined, saved = () => {} }) {
    /** @type {Map<string, WordSets>} */
    const byTeacher = new Map();

    /**
     * The folder of this teacher's own sets, whether made yet or not.
     * @param {string} teacherId
     */
    function ownFolderOf(teacherId) {
        if (own === undefined || !perTeacher) return own;
        if (!TEACHER_ID.test(teacherId)) throw new SetError('Diese Lehrkraft hat keinen Ordner für Sammlungen.', 403);
        return path.join(own, teacherId);
    }

    /**
     * The word sets as this teacher sees them.
     * @param {string} teacherId
     * @returns {WordSets}
     */
    function setsOf(teacherId) {
        const known = byTeacher.get(teacherId);
        if (known) return known;
        if (!TEACHER_ID.test(teacherId)) throw new SetError('Diese Lehrkraft hat keinen Ordner für Sammlungen.', 403);
        const folder = ownFolderOf(teacherId);
        if (folder !== undefined && perTeacher) {
            // Made by the server, never a link someone laid there.
            const info = fs.lstatSync(folder, { throwIfNoEntry: false });
            if (info && !info.isDirectory()) throw new SetError('Der Ordner der eigenen Sammlungen ist kein Ordner.', 409);
        }
        const sets = createWordSets({ shipped, own: folder, checker });
        byTeacher.set(teacherId, sets);
        return sets;
    }

    /** @type {Map<string, ReturnType<typeof createSetMeanings>>} */
    const meaningsByTeacher = new Map();

    /**
     * The meanings' table of a set: read (GET), checked and saved (POST,
     * past `allowsChange` like every change). Whether the route was one of them.
     * @param {string} teacherId
     * @param {string} route
     * @param {URLSearchParams} query
     * @param {import('node:http').IncomingMessage | undefined} request undefined for a GET
     * @param {import('node:http').ServerResponse} response
     */
    async function answerMeanings(teacherId, route, query, request, response) {
        if (route !== '/bedeutungen' && !route.startsWith('/bedeutungen/')) return false;
        const sets = setsOf(teacherId);
        let meanings = meaningsByTeacher.get(teacherId);
        if (meanings === undefined) {
            meanings = createSetMeanings({ folderOf: sets.folderOfSet, checker });
            meaningsByTeacher.set(teacherId, meanings);
        }
        if (request === undefined && route === '/bedeutungen') {
            sendJson(response, 200, await meanings.readMeanings(query.get('quelle'), query.get('name')));
        } else if (request !== undefined && route === '/bedeutungen/pruefen') {
            const body = await jsonBody(request);
            sendJson(response, 200, await meanings.checkMeaningRows(body.name, body.languages, body.rows));
        } else if (request !== undefined && route === '/bedeutungen/speichern') {
            const body = await jsonBody(request);
            const result = await meanings.writeMeanings(body.name, body.languages, body.rows, body.version);
            if (result.saved) {
                saved(teacherId, { source: 'own', name: /** @type {string} */ (body.name) });
                sendJson(response, 200, {
                    version: result.version, usable: true, messages: result.messages, withoutRow: result.withoutRow, notAsked: result.notAsked,
                });
            } else if (result.conflict) {
                sendJson(response, 409, { fehler: 'Die Bedeutungen wurden inzwischen anders gespeichert; hier ist die neuere Fassung.', newer: result.conflict });
            } else {
                sendJson(response, 422, { fehler: 'So nicht gespeichert: die Bedeutungen haben Fehler.', messages: result.messages });
            }
        } else throw new SetError('Das gibt es hier nicht.', 404);
        return true;
    }

    /**
     * @param {string} teacherId
     * @param {string} route
     * @param {URLSearchParams} query
     * @param {import('node:http').ServerResponse} response
     */
    async function read(teacherId, route, query, response) {
        if (await answerMeanings(teacherId, route, query, undefined, response)) return;
        const sets = setsOf(teacherId);
        if (route === '') {
            sendJson(response, 200, { sets: await sets.listSets(), writable: own !== undefined, chosen: chosen(teacherId, query) });
        } else if (route === '/liste') {
            sendJson(response, 200, await sets.readList(query.get('quelle'), query.get('name'), query.get('datei')));
        } else if (route === '/archiv') {
            const { fileName, bytes } = sets.downloadSet(query.get('quelle'), query.get('name'));
            response.writeHead(200, {
                ...securityHeaders, 'Content-Type': 'application/zip', 'Content-Length': bytes.length,
                'Content-Disposition': `attachment; filename="${fileName}"`,
            });
            response.end(bytes);
        } else throw new SetError('Das gibt es hier nicht.', 404);
    }

    /**
     * @param {string} teacherId
     * @param {string} route
     * @param {URLSearchParams} query
     * @param {import('node:http').IncomingMessage} request
     * @param {import('node:http').ServerResponse} response
     */
    async function change(teacherId, route, query, request, response) {
        if (await answerMeanings(teacherId, route, query, request, response)) return;
        const sets = setsOf(teacherId);
        if (route === '/pruefen') {
            const body = await jsonBody(request);
            sendJson(response, 200, await sets.checkRows(body.name, body.datei, body.rows));
        } else if (route === '/speichern') {
            const body = await jsonBody(request);
            const result = await sets.writeList(body.name, body.datei, body.rows, body.version);
            if (result.saved) {
                saved(teacherId, { source: 'own', name: /** @type {string} */ (body.name) });
                sendJson(response, 200, { version: result.version, usable: true, messages: result.messages });
            } else if (result.conflict) {
                sendJson(response, 409, { fehler: 'Diese Liste wurde inzwischen anders gespeichert; hier ist die neuere Fassung.', newer: result.conflict });
            } else {
                sendJson(response, 422, { fehler: 'So nicht gespeichert: die Liste hat Fehler, die der Trainer nicht nimmt.', messages: result.messages });
            }
        } else if (route === '/neu') {
            const body = await jsonBody(request);
            sendJson(response, 201, await sets.copySet(body.vonQuelle, body.vonName, body.name, body.beschreibung));
        } else if (route === '/hochladen') {
            const bytes = await readBody(request);
            sendJson(response, 201, await sets.uploadSet(query.get('name'), bytes));
        } else throw new SetError('Das gibt es hier nicht.', 404);
    }

    /**
     * A request under SETS_PATH of a teacher already known by their cookie.
     * @param {import('node:http').IncomingMessage} request
     * @param {import('node:http').ServerResponse} response
     * @param {string} teacherId
     * @param {string} pathname
     * @param {URLSearchParams} query
     */
    function handle(request, response, teacherId, pathname, query) {
        const route = pathname.slice(SETS_PATH.length);
        /** @type {Promise<void>} */
        let answered;
        if (request.method === 'GET') answered = read(teacherId, route, query, response);
        else if (request.method !== 'POST') answered = Promise.reject(new SetError('Lesen geht mit GET, ändern mit POST.', 405));
        else if (!actions.allowsChange(request, teacherId)) {
            answered = Promise.reject(new SetError('Geändert wird nur von der Lehrerseite selbst aus (Seitenschlüssel fehlt oder passt nicht).', 403));
        } else answered = change(teacherId, route, query, request, response);
        answered.catch((error) => {
            if (response.headersSent) {
                response.destroy();
                return;
            }
            if (error instanceof SetError) sendJson(response, error.status, { fehler: error.message });
            else if (error instanceof CheckerError) sendJson(response, 503, { fehler: error.message });
            else {
                log(`Sammlungen: ${/** @type {Error} */ (error).message}`);
                sendJson(response, 500, { fehler: 'Das ging nicht; im Protokoll des Servers steht, warum.' });
            }
            // A refused body is not read on: nothing of it is kept.
            if (request.readableEnded === false && request.listenerCount('data') === 0) request.resume();
        });
    }

    return { handle, setsOf, ownFolderOf };
}

module.exports = { createSetRoutes, isSetsPath, SETS_PATH, TEACHER_ID };
