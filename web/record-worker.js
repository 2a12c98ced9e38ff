// @ts-check
'use strict';
// The record's own thread: it holds the database, writes the answers the
// main process posts, deletes what is old or what the teacher deletes,
// and answers the teacher's questions, so that none of it holds the main
// process and its pupils' screens. record-thread.js is its other end.

const { parentPort, workerData } = require('node:worker_threads');
const { openDataFolder, DataFolderError, EXIT_AGAIN } = require('./data-folder');
const { openRecord } = require('./record');

/**
 * @typedef {import('./record-thread').ToRecord} ToRecord
 * @typedef {import('./record-thread').FromRecord} FromRecord
 */

const port = /** @type {import('node:worker_threads').MessagePort} */ (parentPort);
/** @param {FromRecord} message */
const post = (message) => port.postMessage(message);
/** @param {string} text */
const log = (text) => post({ type: 'log', text });

/** @type {import('./record').ClassRecord} */
let record;
try {
    record = openRecord({ ...workerData.settings, folder: openDataFolder(workerData.folder), log });
} catch (error) {
    const status = error instanceof DataFolderError ? error.status : EXIT_AGAIN;
    post({ type: 'failed', message: /** @type {Error} */ (error).message, status });
    process.exit(0);
}

// The main process names each lesson it starts before the database has
// given it an id: its handle. A handle whose lesson could not be made
// takes no answers.
/** @type {Map<number, number>} */
const lessonOf = new Map();
/** @type {Set<number>} */
const lost = new Set();
// The CSVs being read, each a piece at a time as the download wants it.
/** @type {Map<number, Iterator<string>>} */
const downloads = new Map();
let nextDownload = 1;

/**
 * The questions and deletions the main process may ask for, by name.
 * @type {Record<string, (...args: any[]) => unknown>}
 */
const calls = {
    classNames: (teacher) => record.classNames(teacher),
    lessons: (scope) => record.lessons(scope),
    lessonFigures: (scope, lesson) => record.lessonFigures(scope, lesson),
    pupilHistory: (scope, name) => record.pupilHistory(scope, name),
    classGaps: (scope) => record.classGaps(scope),
    deleteName: (scope, name) => record.deleteName(scope, name),
    deleteLesson: (scope, lesson) => record.deleteLesson(scope, lesson),
    prune: () => record.prune(),
    flush: () => record.flush(),
    lessonCsv: (scope, lesson) => {
        const pieces = record.lessonCsv(scope, lesson);
        if (!pieces) return undefined;
        downloads.set(nextDownload, pieces);
        return nextDownload++;
    },
    nameCsv: (scope, name) => {
        downloads.set(nextDownload, record.nameCsv(scope, name));
        return nextDownload++;
    },
    csvNext: (download) => {
        const pieces = downloads.get(download);
        const piece = pieces?.next();
        if (!piece || piece.done) {
            downloads.delete(download);
            return undefined;
        }
        return piece.value;
    },
    csvDrop: (download) => {
        downloads.get(download)?.return?.();
        downloads.delete(download);
    },
};

/**
 * @param {number} handle
 * @param {string} className
 */
function lessonFor(handle, className) {
    const lesson = lessonOf.get(handle);
    if (lesson === undefined && !lost.has(handle)) {
        lost.add(handle);
        log(`Aufzeichnung: Antworten der Klasse „${className}“ ohne ihre Stunde übergangen.`);
    }
    return lesson;
}

port.on('message', (/** @type {ToRecord} */ message) => {
    if (message.type === 'start') {
        try {
            lessonOf.set(message.handle, record.startLesson(message.scope, { newLesson: message.newLesson }));
        } catch (error) {
            lost.add(message.handle);
            log(`Aufzeichnung: die Stunde der Klasse „${message.scope.className}“ lässt sich nicht anlegen `
                + `(${/** @type {Error} */ (error).message}); ihre Antworten werden nicht aufgezeichnet.`);
        }
    } else if (message.type === 'answer' || message.type === 'run') {
        const lesson = lessonFor(message.handle, message.className);
        if (lesson === undefined) return;
        if (message.type === 'answer') record.addAnswer(lesson, /** @type {import('./record').RecordedAnswer} */ (message.row));
        else record.addRun(lesson, /** @type {import('./record').RecordedRun} */ (message.row));
    } else if (message.type === 'end') {
        const lesson = lessonOf.get(message.handle);
        lessonOf.delete(message.handle);
        if (lesson === undefined) return;
        try {
            record.endLesson(lesson);
        } catch (error) {
            log(`Aufzeichnung: das Ende der Stunde lässt sich nicht schreiben (${/** @type {Error} */ (error).message}).`);
        }
    } else if (message.type === 'call') {
        const call = Object.hasOwn(calls, message.method) ? calls[message.method] : undefined;
        try {
            if (!call) throw new Error(`no call ${message.method}`);
            post({ type: 'reply', id: message.id, ok: true, value: call(...message.args) });
        } catch (error) {
            post({ type: 'reply', id: message.id, ok: false, value: /** @type {Error} */ (error).message });
        }
    } else if (message.type === 'close') {
        try {
            record.close();
        } catch (error) {
            log(`Aufzeichnung: lässt sich nicht abschließen (${/** @type {Error} */ (error).message}).`);
        }
        post({ type: 'closed' });
        port.close();
    } else {
        log(`Aufzeichnung: unbekannte Nachricht ${JSON.stringify(/** @type {{ type?: unknown }} */ (message).type)} übergangen.`);
    }
});
post({ type: 'opened', keepDays: record.keepDays, file: record.file });
