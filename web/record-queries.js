// @ts-check
'use strict';
// What the teacher's page asks of the record: a class's lessons, a lesson's
// figures per pupil and its most missed items, a name across lessons, what
// the class still cannot do, and the CSVs. Every query is bounded to one
// teacher's class, so that a page can reach no other.

const { csvLine, localTime, CSV_HEADER, VERDICT_WORDS } = require('./answer-list');
const { nameKey } = require('./record-schema');

const DAY_MS = 24 * 60 * 60 * 1000;
// Rows of a CSV read per piece, so that the caller can give the event loop back between them.
const CSV_ROWS_PER_PIECE = 2000;

// Two pupils without a name are told apart by their place, as the live view does.
const PUPIL = "CASE WHEN pupil IS NULL THEN '#' || place ELSE '=' || pupil END";
const IN_CLASS = 'SELECT id FROM lessons WHERE teacher = @teacher AND class = @className';

/**
 * @typedef {import('./record').Scope} Scope
 * @typedef {{ id: number, startedAt: number, endedAt: number, durationMs: number, newLesson: boolean,
 *     pupils: number }} LessonEntry
 * @typedef {{ name: string, place: number, runs: number, answers: number, right: number, wrong: number,
 *     late: number, percent: number }} PupilFigures
 * @typedef {{ exercise: string, task: string, expected: string, pupils: number, wrong: number,
 *     given: [string, number][], otherGiven: number }} MissedEntry
 * @typedef {{ at: number, lesson: number, exercise: string, tasks: number, right: number, wrong: number,
 *     late: number, percent: number }} RunEntry
 */

/**
 * @param {import('better-sqlite3').Database} db
 * @param {{ now: () => number, limits: { missedShown: number, givenShown: number } }} settings
 */
function createQueries(db, { now, limits }) {
    const lessonInClass = db.prepare(`SELECT id FROM lessons WHERE id = @lesson AND teacher = @teacher
        AND class = @className`).pluck();
    const pupilRow = db.prepare('SELECT id FROM pupils WHERE teacher = ? AND class = ? AND name_key = ?').pluck();

    /**
     * The row of a name in a class, if it has one.
     * @param {Scope} scope
     * @param {string} name
     * @returns {number | undefined}
     */
    const pupilId = (scope, name) => /** @type {number | undefined} */ (
        pupilRow.get(scope.teacher, scope.className, nameKey(name)));

    /**
     * The items most pupils got wrong among the answers `where` picks, each
     * with its most given wrong answers.
     * @param {string} where SQL over answers, with named parameters
     * @param {Record<string, unknown>} params
     * @param {{ minPupils?: number }} [how]
     * @returns {MissedEntry[]}
     */
    function missed(where, params, { minPupils = 1 } = {}) {
        const items = /** @type {{ exercise: number, task: string, expected: string, name: string, pupils: number,
            wrong: number }[]} */ (db.prepare(`SELECT exercise, task, expected, max(exercise_name) AS name,
                count(DISTINCT ${PUPIL}) AS pupils, count(*) AS wrong, max(at) AS last
            FROM answers WHERE verdict = 'wrong' AND ${where}
            GROUP BY exercise, task, expected HAVING pupils >= @minPupils
            ORDER BY pupils DESC, wrong DESC, last DESC LIMIT @shown`).all({ ...params, minPupils, shown: limits.missedShown }));
        if (items.length === 0) return [];
        // The wrong answers of all items in one pass, not one per item.
        /** @type {Map<string, [string, number][]>} */
        const givenByItem = new Map(items.map((item) => [JSON.stringify([item.exercise, item.task, item.expected]), []]));
        const given = /** @type {[number, string, string, string, number][]} */ (db.prepare(`SELECT exercise, task,
                expected, given, count(*) FROM answers WHERE verdict = 'wrong' AND ${where}
            GROUP BY exercise, task, expected, given`).raw().all(params));
        for (const [exercise, task, expected, text, times] of given) {
            givenByItem.get(JSON.stringify([exercise, task, expected]))?.push([text, times]);
        }
        return items.map((item) => {
            const all = /** @type {[string, number][]} */ (givenByItem.get(JSON.stringify([item.exercise, item.task,
                item.expected])));
            all.sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
            const shown = all.slice(0, limits.givenShown);
            return {
                exercise: item.name, task: item.task, expected: item.expected, pupils: item.pupils, wrong: item.wrong,
                given: shown, otherGiven: item.wrong - shown.reduce((sum, [, times]) => sum + times, 0),
            };
        });
    }

    /**
     * A class's lessons, the latest first.
     * @param {Scope} scope
     * @returns {LessonEntry[]}
     */
    function lessons(scope) {
        const rows = /** @type {{ id: number, started_at: number, ended_at: number, new_lesson: number,
            pupils: number }[]} */ (db.prepare(`SELECT id, started_at, ended_at, new_lesson,
                (SELECT count(*) FROM (SELECT ${PUPIL} FROM answers WHERE lesson = l.id
                    UNION SELECT ${PUPIL} FROM runs WHERE lesson = l.id)) AS pupils
            FROM lessons AS l WHERE teacher = @teacher AND class = @className
            ORDER BY started_at DESC, id DESC`).all(scope));
        return rows.map((row) => ({
            id: row.id, startedAt: row.started_at, endedAt: row.ended_at, durationMs: row.ended_at - row.started_at,
            newLesson: row.new_lesson === 1, pupils: row.pupils,
        }));
    }

    /**
     * A lesson as the live view showed it: each pupil's figures, the items
     * most missed. Undefined when the class has no such lesson.
     * @param {Scope} scope
     * @param {number} lesson
     * @returns {{ pupils: PupilFigures[], missed: MissedEntry[] } | undefined}
     */
    function lessonFigures(scope, lesson) {
        if (lessonInClass.get({ ...scope, lesson }) === undefined) return undefined;
        /** @type {Map<string, PupilFigures>} */
        const pupils = new Map();
        const counted = /** @type {{ pupil: string, name: string, place: number, answers: number, right: number,
            wrong: number, late: number }[]} */ (db.prepare(`SELECT ${PUPIL} AS pupil, name, place, max(id),
                count(*) AS answers, sum(verdict = 'right') AS right, sum(verdict = 'wrong') AS wrong,
                sum(verdict = 'late') AS late
            FROM answers WHERE lesson = ? GROUP BY pupil`).all(lesson));
        for (const row of counted) {
            pupils.set(row.pupil, {
                name: row.name, place: row.place, runs: 0, answers: row.answers, right: row.right, wrong: row.wrong,
                late: row.late, percent: Math.round((100 * row.right) / row.answers),
            });
        }
        const runs = /** @type {{ pupil: string, name: string, place: number, runs: number }[]} */ (db.prepare(
            `SELECT ${PUPIL} AS pupil, name, place, count(*) AS runs FROM runs WHERE lesson = ? GROUP BY pupil`).all(lesson));
        for (const row of runs) {
            const figures = pupils.get(row.pupil);
            if (figures) figures.runs = row.runs;
            else {
                pupils.set(row.pupil, {
                    name: row.name, place: row.place, runs: row.runs, answers: 0, right: 0, wrong: 0, late: 0, percent: 0,
                });
            }
        }
        const list = [...pupils.values()].sort((a, b) => a.name.localeCompare(b.name, 'de') || a.place - b.place);
        return { pupils: list, missed: missed('lesson = @lesson', { lesson }) };
    }

    /**
     * One name across the class's lessons: its finished runs, oldest first,
     * and the items it still misses (missed in the last lesson in which
     * they came up).
     * @param {Scope} scope
     * @param {string} name
     * @returns {{ runs: RunEntry[], stillMissed: MissedEntry[] }}
     */
    function pupilHistory(scope, name) {
        const pupil = pupilId(scope, name);
        if (pupil === undefined) return { runs: [], stillMissed: [] };
        const runs = /** @type {RunEntry[]} */ (db.prepare(`SELECT at, lesson, title AS exercise, tasks, right, wrong,
                late, percent
            FROM runs WHERE pupil = ? ORDER BY at, id`).all(pupil));
        // Each item's last lesson for this name, found once for all items.
        const where = `pupil = @pupil AND (lesson, exercise, task, expected) IN (SELECT max(lesson), exercise, task,
            expected FROM answers WHERE pupil = @pupil GROUP BY exercise, task, expected)`;
        return { runs, stillMissed: missed(where, { pupil }) };
    }

    /**
     * What the class cannot do yet: items more than one pupil missed in
     * the last days.
     * @param {Scope} scope
     * @param {{ days?: number }} [how]
     * @returns {MissedEntry[]}
     */
    function classGaps(scope, { days = 14 } = {}) {
        // By the class's recent lessons, not by the time of every class's answers.
        return missed(`at >= @since AND lesson IN (${IN_CLASS} AND ended_at >= @since)`,
            { ...scope, since: now() - days * DAY_MS }, { minPupils: 2 });
    }

    /**
     * The CSV's pieces for the answers `where` picks, in today's format,
     * each read when it is asked for; answers that come meanwhile belong to
     * the next download.
     * @param {string} where
     * @param {Record<string, unknown>} params
     * @returns {Generator<string, void, void>}
     */
    function csvPieces(where, params) {
        const last = db.prepare(`SELECT max(id) FROM answers WHERE ${where}`).pluck().get(params) ?? 0;
        return csvFrom(where, params, last);
    }

    /**
     * @param {string} where
     * @param {Record<string, unknown>} params
     * @param {unknown} last the highest id the download takes
     */
    function* csvFrom(where, params, last) {
        const piece = db.prepare(`SELECT id, at, place, name, title, task, expected, given, verdict FROM answers
            WHERE ${where} AND id > @after AND id <= @last ORDER BY id LIMIT ${CSV_ROWS_PER_PIECE}`);
        let text = `\ufeff${csvLine(CSV_HEADER)}`;
        let after = 0;
        for (;;) {
            const rows = /** @type {{ id: number, at: number, place: number, name: string, title: string, task: string,
                expected: string, given: string, verdict: import('./answer-list').Verdict }[]} */ (
                piece.all({ ...params, after, last }));
            for (const row of rows) {
                text += csvLine([localTime(row.at), row.place, row.name, row.title, row.task, row.expected, row.given,
                    VERDICT_WORDS[row.verdict]]);
            }
            if (text !== '') yield text;
            text = '';
            if (rows.length < CSV_ROWS_PER_PIECE) return;
            after = rows[rows.length - 1].id;
        }
    }

    /**
     * A lesson's answers as the CSV of today's download; undefined when the class has no such lesson.
     * @param {Scope} scope
     * @param {number} lesson
     */
    function lessonCsv(scope, lesson) {
        if (lessonInClass.get({ ...scope, lesson }) === undefined) return undefined;
        return csvPieces('lesson = @lesson', { lesson });
    }

    /**
     * Every answer of one name in the class, oldest first, for a pupil's or a parent's request.
     * @param {Scope} scope
     * @param {string} name
     */
    function nameCsv(scope, name) {
        return csvPieces('pupil = @pupil', { pupil: pupilId(scope, name) ?? -1 });
    }

    /**
     * The classes a teacher ('' in the one-class mode) has lessons of, by name.
     * @param {string} teacher
     * @returns {string[]}
     */
    function classNames(teacher) {
        return /** @type {string[]} */ (db.prepare('SELECT DISTINCT class FROM lessons WHERE teacher = ? ORDER BY class')
            .pluck().all(teacher));
    }

    return { pupilId, classNames, lessons, lessonFigures, pupilHistory, classGaps, lessonCsv, nameCsv };
}

module.exports = { createQueries };
