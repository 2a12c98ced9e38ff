// @ts-check
'use strict';
// The class's record as the teacher's page reads and changes it: earlier
// lessons, one lesson's figures, one name across lessons, what the class
// cannot do yet, the CSVs, and deleting a name or a lesson. Reading is a
// GET answered with JSON (or a CSV); every change is a POST that
// allowsChange lets through, never a GET. Each request names a class; only
// the asking teacher's classes are reached (in the one-class mode the
// class the server records), so that no page reaches another teacher's.

const { localTime } = require('./answer-list');
const { securityHeaders, notFound } = require('./teacher-pages');

const ROUTES_PATH = '/lehrer/aufzeichnung/';
// A request of the page is small: a class, a name or a lesson's number.
const BODY_MOST = 4096;
// As long as a name the start page takes, and some.
const NAME_MOST = 100;

/**
 * @typedef {import('./record-thread').RecordThread | import('./record').ClassRecord} ClassRecord the record in its
 *   thread, as the server keeps it, or the record itself
 * @typedef {import('./record').Scope} Scope
 * @typedef {import('node:http').IncomingMessage} Request
 * @typedef {import('node:http').ServerResponse} Response
 */

/**
 * @param {Response} response
 * @param {number} status
 * @param {unknown} body
 */
function sendJson(response, status, body) {
    const text = Buffer.from(JSON.stringify(body), 'utf8');
    response.writeHead(status, { ...securityHeaders, 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': text.length });
    response.end(text);
}

/**
 * @param {Response} response
 * @param {number} status
 * @param {string} text German, for the teacher
 */
const refuse = (response, status, text) => sendJson(response, status, { fehler: text });

/**
 * A download's name: readable where the browser takes UTF-8, plain ASCII where not.
 * @param {string} name
 */
function attachment(name) {
    const plain = name.replace(/[^A-Za-z0-9._-]/g, '_');
    const encoded = encodeURIComponent(name).replace(/['()*]/g, (mark) => `%${mark.charCodeAt(0).toString(16).toUpperCase()}`);
    return `attachment; filename="${plain}"; filename*=UTF-8''${encoded}`;
}

/**
 * Sends the CSV's pieces as the record's thread reads them; a download
 * the browser dropped stops reading.
 * @param {Request} request
 * @param {Response} response
 * @param {AsyncIterator<string> | Iterator<string>} pieces
 * @param {string} fileName
 */
async function sendCsv(request, response, pieces, fileName) {
    response.writeHead(200, {
        ...securityHeaders, 'Content-Type': 'text/csv; charset=utf-8', 'Content-Disposition': attachment(fileName),
    });
    // Set by the response's event, which the loop awaits between pieces.
    const browser = { gone: false };
    response.on('close', () => { browser.gone = true; });
    try {
        while (!browser.gone && request.method !== 'HEAD') {
            const piece = await pieces.next();
            if (piece.done) break;
            if (!response.write(piece.value)) await new Promise((resolve) => response.once('drain', resolve));
        }
    } finally {
        await pieces.return?.();
        response.end();
    }
}

/**
 * The request's JSON body, at most BODY_MOST bytes; undefined when it is none.
 * @param {Request} request
 * @returns {Promise<Record<string, unknown> | undefined>}
 */
function jsonBody(request) {
    return new Promise((resolve) => {
        /** @type {Buffer[]} */
        const parts = [];
        let length = 0;
        request.on('data', (/** @type {Buffer} */ data) => {
            length += data.length;
            if (length <= BODY_MOST) parts.push(data);
        });
        request.on('error', () => resolve(undefined));
        request.on('end', () => {
            if (length > BODY_MOST) {
                resolve(undefined);
                return;
            }
            try {
                const value = JSON.parse(Buffer.concat(parts).toString('utf8'));
                resolve(value !== null && typeof value === 'object' && !Array.isArray(value) ? value : undefined);
            } catch {
                resolve(undefined);
            }
        });
    });
}

/** @param {unknown} value */
const isName = (value) => typeof value === 'string' && value.trim() !== '' && [...value].length <= NAME_MOST;
/** @param {unknown} value */
const lessonNumber = (value) => {
    const number = typeof value === 'string' && /^[0-9]{1,15}$/.test(value) ? Number(value) : value;
    return Number.isSafeInteger(number) && /** @type {number} */ (number) > 0 ? /** @type {number} */ (number) : undefined;
};

/**
 * @param {object} settings
 * @param {() => ClassRecord | undefined} settings.record the class's record, once it is open; none without a data folder
 * @param {import('./teacher-actions').TeacherActions} settings.actions whose allowsChange guards every change
 * @param {(teacherId: string) => string[] | Promise<string[]>} settings.classesOf the classes of the record this teacher may reach
 * @param {(teacherId: string) => string} settings.recordTeacher who the teacher is in the record ('' for the one teacher)
 * @param {(text: string) => void} [settings.log]
 */
function createRecordRoutes({ record, actions, classesOf, recordTeacher, log = () => {} }) {
    /**
     * The asked class's scope, when it is this teacher's.
     * @param {string} teacherId
     * @param {unknown} className
     * @returns {Promise<Scope | undefined>}
     */
    async function scopeOf(teacherId, className) {
        if (typeof className !== 'string' || !(await classesOf(teacherId)).includes(className)) return undefined;
        return { teacher: recordTeacher(teacherId), className };
    }

    /**
     * @param {Request} request
     * @param {Response} response
     * @param {ClassRecord} open
     * @param {string} route
     * @param {URLSearchParams} query
     * @param {string} teacherId
     */
    async function read(request, response, open, route, query, teacherId) {
        if (route === 'klassen') {
            sendJson(response, 200, { classes: await classesOf(teacherId), keepDays: open.keepDays });
            return;
        }
        const scope = await scopeOf(teacherId, query.get('klasse'));
        if (!scope) {
            refuse(response, 404, 'Diese Klasse gibt es in der Aufzeichnung nicht.');
            return;
        }
        const lesson = lessonNumber(query.get('stunde'));
        const name = query.get('name');
        if (route === 'stunden') sendJson(response, 200, { lessons: await open.lessons(scope) });
        else if (route === 'luecken') sendJson(response, 200, { items: await open.classGaps(scope) });
        else if (route === 'stunde' || route === 'stunde.csv') {
            const entry = lesson === undefined ? undefined : (await open.lessons(scope)).find((each) => each.id === lesson);
            if (!entry || lesson === undefined) refuse(response, 404, 'Diese Stunde gibt es nicht (mehr).');
            else if (route === 'stunde') sendJson(response, 200, { lesson: entry, ...await open.lessonFigures(scope, lesson) });
            else {
                const pieces = await open.lessonCsv(scope, lesson);
                const stamp = localTime(entry.startedAt).replace(/[-: ]/g, '').slice(0, 12);
                if (pieces) await sendCsv(request, response, pieces, `grammatikus-${scope.className}-${stamp}.csv`);
                else refuse(response, 404, 'Diese Stunde gibt es nicht (mehr).');
            }
        } else if (route === 'name' || route === 'name.csv') {
            if (!isName(name)) refuse(response, 400, 'Bitte einen Namen angeben.');
            else if (route === 'name') sendJson(response, 200, { name, ...await open.pupilHistory(scope, /** @type {string} */ (name)) });
            else {
                await sendCsv(request, response, await open.nameCsv(scope, /** @type {string} */ (name)),
                    `grammatikus-${scope.className}-${name}.csv`);
            }
        } else notFound(response);
    }

    /**
     * @param {Response} response
     * @param {ClassRecord} open
     * @param {string} route
     * @param {Record<string, unknown>} body
     * @param {string} teacherId
     */
    async function change(response, open, route, body, teacherId) {
        const scope = await scopeOf(teacherId, body.klasse);
        if (!scope) {
            refuse(response, 404, 'Diese Klasse gibt es in der Aufzeichnung nicht.');
            return;
        }
        if (route === 'name-loeschen') {
            if (!isName(body.name)) {
                refuse(response, 400, 'Bitte einen Namen angeben.');
                return;
            }
            const rows = await open.deleteName(scope, /** @type {string} */ (body.name));
            // Not the name: the log keeps no pupil's.
            log(`Aufzeichnung: alle Einträge eines Namens der Klasse „${scope.className}“ gelöscht (${rows} Zeilen).`);
            sendJson(response, 200, { rows });
            return;
        }
        const lesson = lessonNumber(body.stunde);
        if (lesson === undefined || !await open.deleteLesson(scope, lesson)) {
            refuse(response, 404, 'Diese Stunde gibt es nicht (mehr).');
            return;
        }
        log(`Aufzeichnung: eine Stunde der Klasse „${scope.className}“ gelöscht.`);
        sendJson(response, 200, { deleted: lesson });
    }

    /**
     * The record could not answer (its thread gone, the disk refusing): said
     * on the page, unless a download had begun already.
     * @param {Response} response
     * @param {unknown} error
     */
    function failed(response, error) {
        if (response.headersSent) response.destroy();
        else refuse(response, 503, `Die Aufzeichnung antwortet nicht: ${/** @type {Error} */ (error).message}`);
    }

    const READS = new Set(['klassen', 'stunden', 'stunde', 'stunde.csv', 'name', 'name.csv', 'luecken']);
    const CHANGES = new Set(['name-loeschen', 'stunde-loeschen']);

    return {
        /** @param {string} pathname */
        owns: (pathname) => pathname.startsWith(ROUTES_PATH),

        /**
         * A request of a teacher the caller knows by their cookie.
         * @param {Request} request
         * @param {Response} response
         * @param {string} pathname
         * @param {URLSearchParams} query
         * @param {string} teacherId
         */
        handle(request, response, pathname, query, teacherId) {
            const route = pathname.slice(ROUTES_PATH.length);
            const open = record();
            const reading = request.method === 'GET' || request.method === 'HEAD';
            if (!open || !(READS.has(route) || CHANGES.has(route))) {
                request.resume();
                notFound(response);
            } else if (READS.has(route)) {
                request.resume();
                if (reading) read(request, response, open, route, query, teacherId).catch((error) => failed(response, error));
                else refuse(response, 405, 'Nur zum Lesen.');
            } else if (!actions.allowsChange(request, teacherId)) {
                request.resume();
                refuse(response, request.method === 'POST' ? 403 : 405, 'Nicht erlaubt: bitte die Seite neu laden.');
            } else {
                jsonBody(request).then((body) => {
                    if (!body) refuse(response, 400, 'Die Anfrage ist kein JSON-Objekt.');
                    else return change(response, open, route, body, teacherId);
                    return undefined;
                }).catch((error) => failed(response, error));
            }
        },
    };
}

/**
 * "Neue Stunde" on the teacher's socket: the lesson of the class the page
 * watches ends, and the next one begins now.
 * @param {import('./teacher-actions').TeacherActions} actions
 * @param {(asker: import('./teacher-actions').Asker) => import('./lesson-record').LessonRecord | undefined} lessonOf
 * @param {() => number} [now]
 */
function addNewLessonAction(actions, lessonOf, now = Date.now) {
    actions.add('newLesson', {
        fields: {},
        run: (asker) => asker.reply({ type: 'newLesson', started: lessonOf(asker)?.renew() ?? false, at: now() }),
    });
}

module.exports = { createRecordRoutes, addNewLessonAction, ROUTES_PATH };
