// @ts-check
'use strict';
// The class's record as the server uses it: what the start line and the
// teacher's page say of it, and a class's lesson, into which each judged
// answer and each run's figures go as they arrive.

/**
 * Where lessons are written: the record itself, or its thread.
 * @typedef {Pick<import('./record').ClassRecord, 'startLesson' | 'endLesson' | 'addAnswer' | 'addRun'>} ClassRecord
 */
/** @typedef {import('./record').Scope} Scope */

/**
 * Where a desk's answers and runs go: a lesson of the record, or nowhere.
 * @typedef {object} LessonRecord
 * @property {(row: import('./record').RecordedAnswer) => void} answer
 * @property {(row: import('./record').RecordedRun) => void} run
 * @property {() => void} end the lesson is over (its class closed)
 * @property {() => boolean} renew "Neue Stunde": the lesson ends and the class's next one begins
 *   now; false when there is no record to begin it in
 */

/** @type {LessonRecord} */
const NOWHERE = { answer: () => {}, run: () => {}, end: () => {}, renew: () => false };

/**
 * The line for the start and the teacher's page: whether answers are
 * kept, where and how long.
 * @param {string | undefined} folder the data folder, when there is a record
 * @param {number} keepDays
 */
function recordLine(folder, keepDays) {
    if (folder === undefined) return 'Aufzeichnung: aus';
    if (keepDays === 0) return 'Aufzeichnung: aus (--aufbewahren 0: keine Antworten gespeichert)';
    return `Aufzeichnung: ein, ${folder}, ${keepDays} ${keepDays === 1 ? 'Tag' : 'Tage'}`;
}

/** @param {unknown} value */
const isText = (value) => typeof value === 'string';
/** @param {unknown} value */
const isCount = (value) => Number.isSafeInteger(value) && /** @type {number} */ (value) >= 0;
const VERDICTS = new Set(['right', 'wrong', 'late']);

/**
 * Whether a row has the fields the record's tables take. A trainer is not
 * trusted: a row that will not bind would fail its whole batch, and every
 * later one with it.
 * @param {Record<string, unknown>} row
 * @param {string[]} texts
 * @param {string[]} counts
 */
const fits = (row, texts, counts) => texts.every((key) => isText(row[key])) && counts.every((key) => isCount(row[key]));

/** @param {import('./record').RecordedAnswer} row */
const answerFits = (row) => fits(row, ['name', 'exerciseName', 'title', 'task', 'expected', 'given'], ['at', 'place', 'run', 'exercise'])
    && VERDICTS.has(row.verdict) && (row.form === undefined || isText(row.form));

/** @param {import('./record').RecordedRun} row */
const runFits = (row) => fits(row, ['name', 'exerciseName', 'title'],
    ['at', 'place', 'run', 'exercise', 'tasks', 'right', 'wrong', 'late', 'percent']);

/**
 * A new lesson of the class in the record; without a record, or when the
 * record cannot start one (said in the log), its answers go nowhere.
 * @param {ClassRecord | undefined} record
 * @param {Scope} scope
 * @param {(text: string) => void} log
 * @returns {LessonRecord}
 */
function startLessonRecord(record, scope, log) {
    if (!record) return NOWHERE;
    /** @type {number} */
    let lesson;
    try {
        lesson = record.startLesson(scope);
    } catch (error) {
        log(`Aufzeichnung: die Stunde der Klasse „${scope.className}“ lässt sich nicht anlegen `
            + `(${/** @type {Error} */ (error).message}); ihre Antworten werden nicht aufgezeichnet.`);
        return NOWHERE;
    }
    let told = false;
    const passed = () => {
        if (!told) log(`Aufzeichnung: eine Meldung eines Trainers der Klasse „${scope.className}“ ohne ihre Felder übergangen.`);
        told = true;
    };
    return {
        answer: (row) => (answerFits(row) ? record.addAnswer(lesson, row) : passed()),
        run: (row) => (runFits(row) ? record.addRun(lesson, row) : passed()),
        end: () => {
            try {
                record.endLesson(lesson);
            } catch (error) {
                log(`Aufzeichnung: das Ende der Stunde lässt sich nicht schreiben (${/** @type {Error} */ (error).message}).`);
            }
        },
        renew: () => {
            try {
                // Ends the one open before: what waits is written into it first.
                lesson = record.startLesson(scope, { newLesson: true });
                return true;
            } catch (error) {
                log(`Aufzeichnung: die neue Stunde der Klasse „${scope.className}“ lässt sich nicht anlegen `
                    + `(${/** @type {Error} */ (error).message}); die Antworten gehen weiter in die bisherige.`);
                return false;
            }
        },
    };
}

module.exports = { recordLine, startLessonRecord, NOWHERE };
