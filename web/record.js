// @ts-check
'use strict';
// The class's record: every judged answer and every run's figures, kept in
// SQLite in the data folder, so that what a class practised and missed
// survives the lesson, the server and the term. Answers come in batches:
// one transaction every quarter of a second (or sooner when many wait)
// costs a class of hundreds little, and a crash loses at most that quarter.
// Deleting a name or a lesson leaves none of its bytes in the database
// file nor in its -wal and -shm files.

const fs = require('node:fs');
const path = require('node:path');
const Database = require('better-sqlite3');
const { DataFolderError, EXIT_SETTING, EXIT_AGAIN } = require('./data-folder');
const { migrate, nameKey } = require('./record-schema');
const { createQueries } = require('./record-queries');

const FILE_NAME = 'aufzeichnung.db';
// The add-on by its path, where it is compiled: the package need not ship
// the helper module that would search a dozen places for it.
const ADDON = require.resolve('better-sqlite3/build/Release/better_sqlite3.node');
const DAY_MS = 24 * 60 * 60 * 1000;
// Batches beyond this wait while the disk refuses them; older ones go first.
const QUEUE_LIMIT = 50000;

/**
 * Who a lesson belongs to: the teacher ('' in the one-class mode) and the class's name.
 * @typedef {{ teacher: string, className: string }} Scope
 * @typedef {import('./answer-list').Verdict} Verdict
 * @typedef {{ at: number, place: number, name: string, run: number, exercise: number, exerciseName: string,
 *     title: string, task: string, form?: string, expected: string, given: string, verdict: Verdict }} RecordedAnswer
 *   run: the trainer's number of the run; exercise and exerciseName: its number and name in the main menu;
 *   title: the run's title as the teacher's view shows it
 * @typedef {{ at: number, place: number, name: string, run: number, exercise: number, exerciseName: string,
 *     title: string, tasks: number, right: number, wrong: number, late: number, percent: number }} RecordedRun
 * @typedef {{ kind: 'answer', lesson: number, row: RecordedAnswer } | { kind: 'run', lesson: number, row: RecordedRun }} Pending
 */

/** @param {unknown} error */
const codeOf = (error) => String(/** @type {{ code?: unknown }} */ (error).code ?? '');

/**
 * The database file and its companions made 0600 and checked to be the
 * server's own plain files before SQLite opens them (SQLite gives the
 * companions the database file's mode).
 * @param {string} file
 */
function preparedFile(file) {
    for (const name of [file, `${file}-wal`, `${file}-shm`]) {
        let info;
        try {
            info = fs.lstatSync(name);
        } catch (error) {
            if (codeOf(error) === 'ENOENT') continue;
            throw new DataFolderError(`${name} lässt sich nicht prüfen: ${codeOf(error)}.`, EXIT_AGAIN);
        }
        if (!info.isFile()) {
            throw new DataFolderError(`${name} ist keine gewöhnliche Datei (etwa ein Verweis). Im Datenordner liegen `
                + 'nur Dateien des Servers: bitte entfernen.', EXIT_SETTING);
        }
        const uid = process.getuid?.();
        if (uid !== undefined && info.uid !== uid) {
            throw new DataFolderError(`${name} gehört einem anderen Benutzer (Nummer ${info.uid}). Bitte prüfen, wer sie `
                + 'hingelegt hat, und sie dem Benutzer des Servers geben.', EXIT_SETTING);
        }
        if ((info.mode & 0o077) !== 0) fs.chmodSync(name, 0o600);
    }
    try {
        fs.closeSync(fs.openSync(file, fs.constants.O_WRONLY | fs.constants.O_CREAT | fs.constants.O_EXCL
            | fs.constants.O_NOFOLLOW, 0o600));
    } catch (error) {
        if (codeOf(error) !== 'EEXIST') {
            throw new DataFolderError(`${file} lässt sich nicht anlegen: ${codeOf(error)}.`, EXIT_AGAIN);
        }
    }
}

/**
 * Opens (or makes) the record in the data folder, brings it to today's
 * version and deletes what is older than keepDays. Throws a DataFolderError
 * whose status says how the program should end.
 * @param {object} settings
 * @param {{ path: string }} settings.folder the data folder, opened by openDataFolder
 * @param {number} [settings.keepDays] days the records are kept; 0 stores no answers at all
 * @param {() => number} [settings.now]
 * @param {number} [settings.flushMs] how long an answer may wait for its batch
 * @param {number} [settings.flushRows] a batch this long is written at once
 * @param {number} [settings.pruneEveryMs] how often old records are looked for
 * @param {(text: string) => void} [settings.log] German, for the server's log
 * @param {{ missedShown: number, givenShown: number }} [settings.limits] how long the lists of missed items are
 */
function openRecord({
    folder, keepDays = 365, now = Date.now, flushMs = 250, flushRows = 500, pruneEveryMs = DAY_MS,
    log = () => {}, limits = { missedShown: 10, givenShown: 5 },
}) {
    const file = path.join(folder.path, FILE_NAME);
    preparedFile(file);
    /** @type {import('better-sqlite3').Database} */
    let db;
    try {
        db = new Database(file, { nativeBinding: ADDON });
        // Deleted rows are overwritten, not just unlinked from the tree;
        // sorting and VACUUM stay in memory rather than in a temporary file.
        db.pragma('secure_delete = ON');
        db.pragma('temp_store = MEMORY');
        db.pragma('foreign_keys = ON');
        db.pragma('journal_mode = WAL');
        // Each batch is on the disk when its transaction ends: even a power
        // cut loses at most the batch being written.
        db.pragma('synchronous = FULL');
        migrate(db);
    } catch (error) {
        // @ts-ignore: db is unset when the constructor threw
        if (db?.open) db.close();
        if (error instanceof DataFolderError) throw error;
        const code = codeOf(error);
        if (code === 'SQLITE_NOTADB' || code === 'SQLITE_CORRUPT') {
            throw new DataFolderError(`${file} ist keine lesbare Aufzeichnung (${code}). Bitte die Datei beiseitelegen; `
                + 'der Server legt dann eine neue an.', EXIT_SETTING);
        }
        throw new DataFolderError(`Die Aufzeichnung ${file} lässt sich nicht öffnen: ${/** @type {Error} */ (error).message}`,
            code === 'SQLITE_READONLY' || code === 'SQLITE_PERM' ? EXIT_SETTING : EXIT_AGAIN);
    }

    const insertAnswer = db.prepare(`INSERT INTO answers (lesson, at, place, name, pupil, run, exercise,
        exercise_name, title, task, form, expected, given, verdict) VALUES (@lesson, @at, @place, @name, @pupil, @run,
        @exercise, @exerciseName, @title, @task, @form, @expected, @given, @verdict)`);
    const insertRun = db.prepare(`INSERT INTO runs (lesson, at, place, name, pupil, run, exercise, exercise_name,
        title, tasks, right, wrong, late, percent) VALUES (@lesson, @at, @place, @name, @pupil, @run, @exercise,
        @exerciseName, @title, @tasks, @right, @wrong, @late, @percent)`);
    const touchLesson = db.prepare('UPDATE lessons SET ended_at = max(ended_at, ?) WHERE id = ?');
    const lessonIn = db.prepare('SELECT id FROM lessons WHERE id = ? AND teacher = ? AND class = ?').pluck();
    const scopeOf = db.prepare('SELECT teacher, class AS className FROM lessons WHERE id = ?');
    const pupilOf = db.prepare(`INSERT INTO pupils (teacher, class, name_key) VALUES (?, ?, ?)
        ON CONFLICT DO UPDATE SET name_key = excluded.name_key RETURNING id`).pluck();
    const queries = createQueries(db, { now, limits });

    /** @type {Pending[]} */
    let pending = [];
    let dropped = 0;
    let failing = false;
    /** @type {NodeJS.Timeout | undefined} */
    let flushTimer;
    // The open lesson of each class, by JSON of [teacher, class].
    /** @type {Map<string, number>} */
    const openLessons = new Map();
    // Whose each lesson is, and each name's row, as written: a batch looks them up in memory.
    /** @type {Map<number, Scope>} */
    const lessonScopes = new Map();
    /** @type {Map<string, number>} */
    const pupilIds = new Map();

    /**
     * The row of a name in the lesson's class, made when it is new; none for a pupil without a name.
     * @param {number} lesson
     * @param {string} name
     */
    function pupilIn(lesson, name) {
        if (name === '') return null;
        let scope = lessonScopes.get(lesson);
        if (scope === undefined) {
            scope = /** @type {Scope | undefined} */ (scopeOf.get(lesson));
            if (scope === undefined) throw new Error(`no lesson ${lesson}`);
            lessonScopes.set(lesson, scope);
        }
        const key = JSON.stringify([scope.teacher, scope.className, nameKey(name)]);
        let id = pupilIds.get(key);
        if (id === undefined) {
            id = /** @type {number} */ (pupilOf.get(scope.teacher, scope.className, nameKey(name)));
            pupilIds.set(key, id);
        }
        return id;
    }

    const writeBatch = db.transaction((/** @type {Pending[]} */ batch, /** @type {number} */ at) => {
        /** @type {Set<number>} */
        const lessons = new Set();
        for (const item of batch) {
            const row = { ...item.row, lesson: item.lesson, pupil: pupilIn(item.lesson, item.row.name) };
            if (item.kind === 'answer') insertAnswer.run({ form: null, ...row });
            else insertRun.run(row);
            lessons.add(item.lesson);
        }
        for (const lesson of lessons) touchLesson.run(at, lesson);
    });

    // Writes what waits. A disk that refuses keeps the rows for the next
    // try and says so once, until it takes them again.
    function flush() {
        if (flushTimer !== undefined) clearTimeout(flushTimer);
        flushTimer = undefined;
        if (pending.length === 0) return;
        const batch = pending;
        pending = [];
        try {
            writeBatch(batch, now());
            if (failing) log('Aufzeichnung: wird wieder geschrieben.');
            failing = false;
        } catch (error) {
            pending = batch.concat(pending);
            if (pending.length > QUEUE_LIMIT) {
                dropped += pending.length - QUEUE_LIMIT;
                pending = pending.slice(pending.length - QUEUE_LIMIT);
            }
            if (!failing) log(`Aufzeichnung: lässt sich gerade nicht schreiben (${/** @type {Error} */ (error).message}); `
                + 'die Antworten warten im Speicher.');
            failing = true;
            schedule();
        }
    }

    function schedule() {
        if (flushTimer === undefined) {
            flushTimer = setTimeout(flush, flushMs);
            flushTimer.unref();
        }
    }

    /** @param {Pending} item */
    function add(item) {
        // With no time to keep them, answers are not stored at all.
        if (keepDays === 0) return;
        pending.push(item);
        if (pending.length >= flushRows) flush();
        else schedule();
    }

    /** @param {Scope} scope */
    const scopeKey = (scope) => JSON.stringify([scope.teacher, scope.className]);

    /**
     * A new lesson of a class, ending the one it had open: at the start, or
     * from "Neue Stunde" on.
     * @param {Scope} scope
     * @param {{ newLesson?: boolean }} [how]
     * @returns {number} the lesson's id
     */
    function startLesson(scope, { newLesson = false } = {}) {
        const before = openLessons.get(scopeKey(scope));
        if (before !== undefined) endLesson(before);
        const at = now();
        const id = Number(db.prepare(`INSERT INTO lessons (teacher, class, started_at, ended_at, new_lesson)
            VALUES (?, ?, ?, ?, ?)`).run(scope.teacher, scope.className, at, at, newLesson ? 1 : 0).lastInsertRowid);
        openLessons.set(scopeKey(scope), id);
        lessonScopes.set(id, { teacher: scope.teacher, className: scope.className });
        return id;
    }

    // A lesson nobody answered in (a start of the server, a class opened
    // and closed again) would only fill the teacher's list of lessons.
    const dropIfEmpty = db.prepare(`DELETE FROM lessons WHERE id = ?
        AND NOT EXISTS (SELECT 1 FROM answers WHERE lesson = ?) AND NOT EXISTS (SELECT 1 FROM runs WHERE lesson = ?)`);

    /** @param {number} lesson */
    function endLesson(lesson) {
        flush();
        touchLesson.run(now(), lesson);
        dropIfEmpty.run(lesson, lesson, lesson);
        for (const [key, id] of openLessons) if (id === lesson) openLessons.delete(key);
    }

    // Overwrites what deleted rows left in the WAL and moves it into the
    // database file, whose deleted cells secure_delete has zeroed; the WAL
    // is cut to nothing so that no older page of it stays on the disk.
    function scrub() {
        const [state] = /** @type {{ busy: number }[]} */ (db.pragma('wal_checkpoint(TRUNCATE)'));
        if (state.busy !== 0) throw new Error('Die Aufzeichnung ist gerade in Gebrauch; bitte noch einmal löschen.');
    }

    // Deletes the names no answer and no run is left of, and rebuilds the
    // names' index: its inner pages keep copies of names deleted from its
    // leaves, which secure_delete alone does not reach.
    function dropNames() {
        const gone = db.prepare(`DELETE FROM pupils WHERE id NOT IN (SELECT pupil FROM answers WHERE pupil IS NOT NULL)
            AND id NOT IN (SELECT pupil FROM runs WHERE pupil IS NOT NULL)`).run().changes;
        if (gone > 0) {
            db.exec('REINDEX pupils');
            pupilIds.clear();
        }
        return gone;
    }

    // Deletes what is older than the days records are kept.
    function prune() {
        flush();
        const before = now() - keepDays * DAY_MS;
        const open = [...openLessons.values()];
        const gone = db.transaction(() => {
            let changes = db.prepare('DELETE FROM answers WHERE at < ?').run(before).changes;
            changes += db.prepare('DELETE FROM runs WHERE at < ?').run(before).changes;
            changes += db.prepare(`DELETE FROM lessons WHERE ended_at < ? AND id NOT IN (SELECT value FROM json_each(?))`)
                .run(before, JSON.stringify(open)).changes;
            return changes + dropNames();
        })();
        if (gone > 0) scrub();
        return gone;
    }

    /**
     * Deletes every record of one name in one class.
     * @param {Scope} scope
     * @param {string} name
     * @returns {number} the rows deleted
     */
    function deleteName(scope, name) {
        flush();
        const gone = db.transaction(() => {
            const pupil = queries.pupilId(scope, name);
            if (pupil === undefined) return 0;
            const rows = db.prepare('DELETE FROM answers WHERE pupil = ?').run(pupil).changes
                + db.prepare('DELETE FROM runs WHERE pupil = ?').run(pupil).changes;
            dropNames();
            return rows;
        })();
        scrub();
        return gone;
    }

    /**
     * Deletes a lesson with all its records; an open lesson goes on, empty.
     * @param {Scope} scope
     * @param {number} lesson
     * @returns {boolean} whether the class had that lesson
     */
    function deleteLesson(scope, lesson) {
        flush();
        if (lessonIn.get(lesson, scope.teacher, scope.className) === undefined) return false;
        db.transaction(() => {
            db.prepare('DELETE FROM answers WHERE lesson = ?').run(lesson);
            db.prepare('DELETE FROM runs WHERE lesson = ?').run(lesson);
            if (![...openLessons.values()].includes(lesson)) db.prepare('DELETE FROM lessons WHERE id = ?').run(lesson);
            dropNames();
        })();
        scrub();
        return true;
    }

    prune();
    const pruneTimer = setInterval(() => {
        try {
            prune();
        } catch (error) {
            log(`Aufzeichnung: alte Einträge lassen sich nicht löschen (${/** @type {Error} */ (error).message}).`);
        }
    }, pruneEveryMs);
    pruneTimer.unref();

    // Writes what waits, ends the open lessons and leaves the file whole,
    // its WAL moved in.
    function close() {
        clearInterval(pruneTimer);
        if (!db.open) return;
        flush();
        for (const lesson of [...openLessons.values()]) endLesson(lesson);
        db.pragma('wal_checkpoint(TRUNCATE)');
        db.close();
    }

    /**
     * The queries run on what is written: a batch waiting is written first.
     * @template {unknown[]} A
     * @template R
     * @param {(...args: A) => R} query
     * @returns {(...args: A) => R}
     */
    const afterFlush = (query) => (...args) => {
        flush();
        return query(...args);
    };

    return {
        file,
        keepDays,
        startLesson,
        endLesson,
        /** @param {number} lesson @param {RecordedAnswer} row */
        addAnswer: (lesson, row) => add({ kind: 'answer', lesson, row }),
        /** @param {number} lesson @param {RecordedRun} row */
        addRun: (lesson, row) => add({ kind: 'run', lesson, row }),
        flush,
        prune,
        deleteName,
        deleteLesson,
        close,
        /** Rows lost while the disk refused them. */
        dropped: () => dropped,
        classNames: afterFlush(queries.classNames),
        /**
         * A class's lessons, the latest first; the one going on says so.
         * @param {Scope} scope
         */
        lessons: (scope) => {
            flush();
            const open = new Set(openLessons.values());
            return queries.lessons(scope).map((entry) => ({ ...entry, open: open.has(entry.id) }));
        },
        lessonFigures: afterFlush(queries.lessonFigures),
        pupilHistory: afterFlush(queries.pupilHistory),
        classGaps: afterFlush(queries.classGaps),
        lessonCsv: afterFlush(queries.lessonCsv),
        nameCsv: afterFlush(queries.nameCsv),
    };
}

/** @typedef {ReturnType<typeof openRecord>} ClassRecord */

module.exports = { openRecord, FILE_NAME, DAY_MS };
