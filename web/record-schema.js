// @ts-check
'use strict';
// The record's tables, and every step from the first version to today's.
// A database file says its version in user_version; opening it runs the
// steps it has not had, each in its own transaction, so that a file of any
// earlier version (a server updated between two terms) keeps its records.

/**
 * One step: the version it makes and what it does to a file of the version before.
 * @typedef {{ version: number, run: (db: import('better-sqlite3').Database) => void }} Migration
 */

/**
 * How a name is compared: "Anna" and "anna" of one class are one pupil,
 * the same rule as the live view's, so that deleting a name takes them all.
 * @param {string} name
 */
function nameKey(name) {
    return name.normalize('NFC').toLocaleLowerCase('de');
}

/** @type {Migration[]} */
const MIGRATIONS = [
    {
        version: 1,
        run(db) {
            // Times are milliseconds since 1970. A lesson's end moves with
            // every batch written, so that one a crash ended still has one.
            db.exec(`
                CREATE TABLE lessons (
                    id INTEGER PRIMARY KEY,
                    teacher TEXT NOT NULL,
                    class TEXT NOT NULL,
                    started_at INTEGER NOT NULL,
                    ended_at INTEGER NOT NULL,
                    new_lesson INTEGER NOT NULL CHECK (new_lesson IN (0, 1))
                );
                CREATE INDEX lessons_by_class ON lessons (teacher, class, started_at);
                CREATE TABLE answers (
                    id INTEGER PRIMARY KEY,
                    lesson INTEGER NOT NULL REFERENCES lessons (id) ON DELETE CASCADE,
                    at INTEGER NOT NULL,
                    place INTEGER NOT NULL,
                    name TEXT NOT NULL,
                    run INTEGER NOT NULL,
                    exercise INTEGER NOT NULL,
                    exercise_name TEXT NOT NULL,
                    title TEXT NOT NULL,
                    task TEXT NOT NULL,
                    form TEXT,
                    expected TEXT NOT NULL,
                    given TEXT NOT NULL,
                    verdict TEXT NOT NULL CHECK (verdict IN ('right', 'wrong', 'late'))
                );
                CREATE INDEX answers_by_lesson ON answers (lesson, id);
                CREATE INDEX answers_by_time ON answers (at);
                CREATE TABLE runs (
                    id INTEGER PRIMARY KEY,
                    lesson INTEGER NOT NULL REFERENCES lessons (id) ON DELETE CASCADE,
                    at INTEGER NOT NULL,
                    place INTEGER NOT NULL,
                    name TEXT NOT NULL,
                    run INTEGER NOT NULL,
                    exercise INTEGER NOT NULL,
                    exercise_name TEXT NOT NULL,
                    title TEXT NOT NULL,
                    tasks INTEGER NOT NULL,
                    right INTEGER NOT NULL,
                    wrong INTEGER NOT NULL,
                    late INTEGER NOT NULL,
                    percent INTEGER NOT NULL
                );
                CREATE INDEX runs_by_lesson ON runs (lesson, id);
                CREATE INDEX runs_by_time ON runs (at);
            `);
        },
    },
    {
        // The names in a table of their own, one row per name and class,
        // compared as the live view compares them ("Anna" and "anna" are
        // one pupil). Only its small index holds names; every other index
        // holds numbers, so that deleting a name can rebuild the one index
        // whose inner pages still held it.
        version: 2,
        run(db) {
            db.exec(`
                CREATE TABLE pupils (
                    id INTEGER PRIMARY KEY,
                    teacher TEXT NOT NULL,
                    class TEXT NOT NULL,
                    name_key TEXT NOT NULL,
                    UNIQUE (teacher, class, name_key)
                );
                ALTER TABLE answers ADD COLUMN pupil INTEGER REFERENCES pupils (id);
                ALTER TABLE runs ADD COLUMN pupil INTEGER REFERENCES pupils (id);
            `);
            const pupilOf = db.prepare(`INSERT INTO pupils (teacher, class, name_key) VALUES (?, ?, ?)
                ON CONFLICT DO UPDATE SET name_key = excluded.name_key RETURNING id`).pluck();
            for (const table of ['answers', 'runs']) {
                const named = /** @type {{ teacher: string, class: string, name: string }[]} */ (db.prepare(`
                    SELECT DISTINCT teacher, class, name FROM ${table} JOIN lessons ON lessons.id = ${table}.lesson
                    WHERE name <> ''`).all());
                const update = db.prepare(`UPDATE ${table} SET pupil = ? WHERE name = ?
                    AND lesson IN (SELECT id FROM lessons WHERE teacher = ? AND class = ?)`);
                for (const { teacher, class: className, name } of named) {
                    update.run(pupilOf.get(teacher, className, nameKey(name)), name, teacher, className);
                }
            }
            db.exec(`
                CREATE INDEX answers_by_pupil ON answers (pupil, lesson);
                CREATE INDEX runs_by_pupil ON runs (pupil, lesson);
                CREATE INDEX answers_pupils ON answers (lesson, pupil, place);
                CREATE INDEX runs_pupils ON runs (lesson, pupil, place);
            `);
        },
    },
];

const { DataFolderError, EXIT_SETTING } = require('./data-folder');

const SCHEMA_VERSION = MIGRATIONS[MIGRATIONS.length - 1].version;

/**
 * Brings the file to a version (today's unless told), step by step.
 * Throws, in German, on a file of a later version than this program knows.
 * @param {import('better-sqlite3').Database} db
 * @param {number} [target]
 * @returns {number} the version the file had
 */
function migrate(db, target = SCHEMA_VERSION) {
    const had = /** @type {number} */ (db.pragma('user_version', { simple: true }));
    if (had > SCHEMA_VERSION) {
        throw new DataFolderError(`Die Aufzeichnung hat die Version ${had}; dieses Programm kennt nur die Versionen `
            + `bis ${SCHEMA_VERSION}. Bitte das Programm aktualisieren.`, EXIT_SETTING);
    }
    for (const step of MIGRATIONS) {
        if (step.version <= had || step.version > target) continue;
        db.transaction(() => {
            step.run(db);
            db.pragma(`user_version = ${step.version}`);
        })();
    }
    return had;
}

module.exports = { migrate, nameKey, SCHEMA_VERSION };
