// @ts-check
'use strict';
// The class's record as the main process holds it: in a thread of its
// own (record-worker.js), so that a deletion or the daily look for old
// records, which take a second or more on a class's year, never hold the
// pupils' screens. Answers and runs are posted as they come, in order,
// and written there in batches as before; the teacher's questions are
// answered as promises. A lesson gets its handle at once, before the
// database has given it an id.

const path = require('node:path');
const { Worker } = require('node:worker_threads');

/**
 * @typedef {import('./record').Scope} Scope
 * @typedef {{ type: 'start', handle: number, scope: Scope, newLesson: boolean }
 *     | { type: 'answer' | 'run', handle: number, className: string, row: object }
 *     | { type: 'end', handle: number }
 *     | { type: 'call', id: number, method: string, args: unknown[] }
 *     | { type: 'close' }} ToRecord
 * @typedef {{ type: 'opened', keepDays: number, file: string } | { type: 'failed', message: string, status: number }
 *     | { type: 'log', text: string } | { type: 'reply', id: number, ok: boolean, value: unknown }
 *     | { type: 'closed' }} FromRecord
 * @typedef {ReturnType<typeof import('./record-queries').createQueries>} Queries
 */

/** A record that will not open: its German message and the status the server ends with. */
class RecordOpenError extends Error {
    /** @param {string} message @param {number} status */
    constructor(message, status) {
        super(message);
        this.status = status;
    }
}

// How long the server waits for the record's last batch when it stops.
const CLOSE_WAIT_MS = 10000;

/**
 * Starts the record's thread; resolves once the record is open, rejects
 * with a RecordOpenError when it will not.
 * @param {object} settings
 * @param {string} settings.folder the data folder's path, opened (and checked) by openDataFolder before
 * @param {number} [settings.keepDays]
 * @param {number} [settings.flushMs]
 * @param {number} [settings.flushRows]
 * @param {number} [settings.pruneEveryMs]
 * @param {(text: string) => void} [settings.log]
 */
function openRecordThread({ folder, log = () => {}, ...settings }) {
    const worker = new Worker(path.join(__dirname, 'record-worker.js'), { workerData: { folder, settings } });
    let handles = 0;
    let calls = 0;
    /** @type {Map<number, { resolve: (value: any) => void, reject: (error: Error) => void }>} */
    const waiting = new Map();
    /** @type {(() => void) | undefined} */
    let whenClosed;
    /** @type {Promise<void> | undefined} */
    let closing;
    let gone = false;
    let keepDays = settings.keepDays ?? 365;
    // Each handle's class, for the log of a lesson that could not be made.
    /** @type {Map<number, string>} */
    const handlesScope = new Map();
    let file = '';

    /** @param {ToRecord} message */
    const post = (message) => {
        if (!gone) worker.postMessage(message);
    };

    /** @param {string} why */
    function stopped(why) {
        if (gone) return;
        gone = true;
        for (const { reject } of waiting.values()) reject(new Error(why));
        waiting.clear();
        whenClosed?.();
    }

    /**
     * @param {string} method
     * @param {unknown[]} args
     * @returns {Promise<any>}
     */
    function call(method, ...args) {
        if (gone) return Promise.reject(new Error('Die Aufzeichnung ist geschlossen.'));
        const id = ++calls;
        return new Promise((resolve, reject) => {
            waiting.set(id, { resolve, reject });
            post({ type: 'call', id, method, args });
        });
    }

    /**
     * The pieces of a CSV, each asked of the thread when the download wants
     * it; a download ended early (or never begun, as for a HEAD) lets the
     * thread drop what it holds for it.
     * @param {number} download
     * @returns {AsyncIterableIterator<string>}
     */
    function piecesOf(download) {
        let done = false;
        /** @type {IteratorReturnResult<undefined>} */
        const end = { done: true, value: undefined };
        return {
            async next() {
                if (done) return end;
                const piece = await call('csvNext', download);
                if (piece !== undefined) return { done: false, value: piece };
                done = true;
                return end;
            },
            async return() {
                if (!done) call('csvDrop', download).catch(() => {});
                done = true;
                return end;
            },
            [Symbol.asyncIterator]() { return this; },
        };
    }

    /**
     * @param {string} method
     * @param {unknown[]} args
     */
    async function csv(method, ...args) {
        const download = await call(method, ...args);
        return download === undefined ? undefined : piecesOf(download);
    }

    const opened = new Promise((resolve, reject) => {
        worker.on('message', (/** @type {FromRecord} */ message) => {
            if (message.type === 'log') log(message.text);
            else if (message.type === 'reply') {
                const caller = waiting.get(message.id);
                waiting.delete(message.id);
                if (message.ok) caller?.resolve(message.value);
                else caller?.reject(new Error(String(message.value)));
            } else if (message.type === 'opened') {
                keepDays = message.keepDays;
                file = message.file;
                resolve(undefined);
            } else if (message.type === 'failed') {
                stopped(message.message);
                reject(new RecordOpenError(message.message, message.status));
            } else if (message.type === 'closed') stopped('Die Aufzeichnung ist geschlossen.');
            else log(`Aufzeichnung: unbekannte Nachricht ${JSON.stringify(/** @type {{ type?: unknown }} */ (message).type)}.`);
        });
        worker.on('error', (error) => {
            log(`Aufzeichnung: ihr Thread ist ausgefallen (${error.message}); es wird nichts mehr aufgezeichnet.`);
            stopped(error.message);
            reject(new RecordOpenError(error.message, 1));
        });
        worker.on('exit', () => {
            stopped('Die Aufzeichnung ist geschlossen.');
            reject(new RecordOpenError('Die Aufzeichnung ist geschlossen.', 1));
        });
    });

    const thread = {
        get keepDays() { return keepDays; },
        get file() { return file; },
        /**
         * A new lesson of a class, ending the one it had open: at the start, or from "Neue Stunde" on.
         * @param {Scope} scope
         * @param {{ newLesson?: boolean }} [how]
         * @returns {number} the lesson's handle
         */
        startLesson(scope, { newLesson = false } = {}) {
            const handle = ++handles;
            post({ type: 'start', handle, scope: { teacher: scope.teacher, className: scope.className }, newLesson });
            handlesScope.set(handle, scope.className);
            return handle;
        },
        /** @param {number} handle */
        endLesson(handle) {
            post({ type: 'end', handle });
            handlesScope.delete(handle);
        },
        /** @param {number} handle @param {import('./record').RecordedAnswer} row */
        addAnswer: (handle, row) => post({ type: 'answer', handle, className: handlesScope.get(handle) ?? '', row }),
        /** @param {number} handle @param {import('./record').RecordedRun} row */
        addRun: (handle, row) => post({ type: 'run', handle, className: handlesScope.get(handle) ?? '', row }),
        /** @param {string} teacher @returns {Promise<string[]>} */
        classNames: (teacher) => call('classNames', teacher),
        /** @param {Scope} scope @returns {Promise<(import('./record-queries').LessonEntry & { open: boolean })[]>} */
        lessons: (scope) => call('lessons', scope),
        /** @param {Scope} scope @param {number} lesson @returns {Promise<ReturnType<Queries['lessonFigures']>>} */
        lessonFigures: (scope, lesson) => call('lessonFigures', scope, lesson),
        /** @param {Scope} scope @param {string} name @returns {Promise<ReturnType<Queries['pupilHistory']>>} */
        pupilHistory: (scope, name) => call('pupilHistory', scope, name),
        /** @param {Scope} scope @returns {Promise<ReturnType<Queries['classGaps']>>} */
        classGaps: (scope) => call('classGaps', scope),
        /** @param {Scope} scope @param {number} lesson */
        lessonCsv: (scope, lesson) => csv('lessonCsv', scope, lesson),
        /** @param {Scope} scope @param {string} name */
        nameCsv: async (scope, name) => /** @type {AsyncIterableIterator<string>} */ (await csv('nameCsv', scope, name)),
        /** @param {Scope} scope @param {string} name @returns {Promise<number>} */
        deleteName: (scope, name) => call('deleteName', scope, name),
        /** @param {Scope} scope @param {number} lesson @returns {Promise<boolean>} */
        deleteLesson: (scope, lesson) => call('deleteLesson', scope, lesson),
        /** @returns {Promise<number>} */
        prune: () => call('prune'),
        /** @returns {Promise<void>} */
        flush: () => call('flush'),
        /**
         * Writes what waits, ends the open lessons and leaves the file
         * whole; a thread that does not answer in time is ended.
         * @returns {Promise<void>}
         */
        close() {
            if (gone) return Promise.resolve();
            closing ??= new Promise((resolve) => {
                const timer = setTimeout(() => {
                    log('Aufzeichnung: schließt nicht rechtzeitig; der Rest geht verloren.');
                    worker.terminate().then(() => resolve(), () => resolve());
                }, CLOSE_WAIT_MS);
                whenClosed = () => {
                    clearTimeout(timer);
                    resolve();
                };
                post({ type: 'close' });
            });
            return closing;
        },
    };
    return opened.then(() => thread);
}

/** @typedef {Awaited<ReturnType<typeof openRecordThread>>} RecordThread */

module.exports = { openRecordThread, RecordOpenError };
