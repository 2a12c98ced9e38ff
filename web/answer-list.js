// @ts-check
'use strict';
// The session's answers: every one as a row of the CSV, and the wrong ones
// counted by item for the list of what the class gets wrong. Kept in memory
// only, while the server runs.

const { securityHeaders } = require('./teacher-pages');

const CSV_PATH = '/lehrer/antworten.csv';

const VERDICT_WORDS = { right: 'richtig', wrong: 'falsch', late: 'zu spät' };

const CSV_HEADER = ['Zeit', 'Platz', 'Name', 'Übung', 'Aufgabe', 'Erwartet', 'Gegeben', 'Urteil'];

// Rows of the CSV written before the download gives the event loop back.
const ROWS_PER_TURN = 2000;

// ---- CSV, as German spreadsheets open it.

// A cell that starts like a formula gets an apostrophe first, so that a
// spreadsheet shows it as the text it was.
const FORMULA_START = /^[=+\-@\t\r]/;

/** @param {unknown} value */
function csvCell(value) {
    let text = String(value);
    if (FORMULA_START.test(text)) text = `'${text}`;
    if (/[";\r\n]/.test(text)) text = `"${text.replace(/"/g, '""')}"`;
    return text;
}

/** @param {unknown[]} cells */
function csvLine(cells) {
    return `${cells.map(csvCell).join(';')}\r\n`;
}

/** @param {number} number */
function two(number) {
    return String(number).padStart(2, '0');
}

/** @param {number} ms */
function localTime(ms) {
    const d = new Date(ms);
    return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

/**
 * @typedef {'right' | 'wrong' | 'late'} Verdict
 * @typedef {{ at: number, place: number, name: string, exercise: string, task: string, expected: string,
 *     given: string, verdict: Verdict }} AnswerRow
 * @typedef {{ exercise: string, task: string, expected: string, pupils: Set<string>, wrong: number,
 *     given: Map<string, number>, otherGiven: number, lastAt: number }} MissedItem
 * @typedef {{ exercise: string, task: string, expected: string, pupils: number, wrong: number,
 *     given: [string, number][], otherGiven: number }} MissedEntry
 * @typedef {{ rows: number, missedShown: number, givenKept: number, givenShown: number }} AnswerLimits
 */

/**
 * The download: a header, a note when old rows are gone, then the rows.
 * @param {import('node:http').IncomingMessage} request
 * @param {import('node:http').ServerResponse} response
 * @param {{ taken: AnswerRow[], dropped: number, kept: number, at: number }} content
 */
function writeCsv(request, response, { taken, dropped, kept, at }) {
    const stamp = localTime(at).replace(/[-: ]/g, '').slice(0, 12);
    response.writeHead(200, {
        ...securityHeaders,
        'Content-Type': 'text/csv; charset=utf-8',
        'Content-Disposition': `attachment; filename="grammatikus-antworten-${stamp}.csv"`,
    });
    if (request.method === 'HEAD') {
        response.end();
        return;
    }
    let text = `\ufeff${csvLine(CSV_HEADER)}`;
    if (dropped > 0) {
        text += csvLine([`Hinweis: Die ältesten ${dropped} Zeilen sind nicht mehr dabei; `
            + `der Server behält höchstens ${kept} Zeilen.`]);
    }
    let index = 0;
    // In pieces, so that the pupils' screens do not wait for a long download.
    const next = () => {
        const end = Math.min(taken.length, index + ROWS_PER_TURN);
        for (; index < end; index += 1) {
            const row = taken[index];
            text += csvLine([localTime(row.at), row.place, row.name, row.exercise, row.task, row.expected, row.given,
                VERDICT_WORDS[row.verdict]]);
        }
        const more = index < taken.length;
        const flowing = response.write(text);
        text = '';
        if (!more) response.end();
        else if (flowing) setImmediate(next);
        else response.once('drain', next);
    };
    next();
}

/**
 * The CSV's rows, oldest first: once full, each new one takes the oldest's place.
 * @param {number} capacity
 */
function createRing(capacity) {
    /** @type {AnswerRow[]} */
    const rows = [];
    let start = 0;
    let dropped = 0;
    return {
        /** @param {AnswerRow} row */
        add(row) {
            if (rows.length < capacity) {
                rows.push(row);
                return;
            }
            rows[start] = row;
            start = (start + 1) % capacity;
            dropped += 1;
        },
        inOrder: () => [...rows.slice(start), ...rows.slice(0, start)],
        size: () => rows.length,
        dropped: () => dropped,
    };
}

/**
 * The items most pupils get wrong, each with its most given wrong answers.
 * @param {Map<string, MissedItem>} missed
 * @param {AnswerLimits} limits
 * @returns {MissedEntry[]}
 */
function missedEntries(missed, limits) {
    return [...missed.values()]
        .sort((a, b) => b.pupils.size - a.pupils.size || b.wrong - a.wrong || b.lastAt - a.lastAt)
        .slice(0, limits.missedShown)
        .map((item) => {
            const given = [...item.given].sort((a, b) => b[1] - a[1]);
            const otherGiven = item.otherGiven + given.slice(limits.givenShown).reduce((sum, [, count]) => sum + count, 0);
            return {
                exercise: item.exercise, task: item.task, expected: item.expected,
                pupils: item.pupils.size, wrong: item.wrong, given: given.slice(0, limits.givenShown), otherGiven,
            };
        });
}

/**
 * @param {object} settings
 * @param {AnswerLimits} settings.limits
 * @param {() => number} settings.now
 */
function createAnswerList({ limits, now }) {
    const rows = createRing(limits.rows);

    // What the class gets wrong, by exercise (its number in the trainer's
    // menu), task and expected answer: the run's title or choice does not
    // make another item of it.
    /** @type {Map<string, MissedItem>} */
    const missed = new Map();
    let missedChanged = false;

    /**
     * A wrong answer, of a pupil as pupilKey names them.
     * @param {string} pupilKey
     * @param {{ exercise: number, name: string }} run the run's exercise number and its name
     * @param {{ task: string, expected: string, given: string }} answer
     */
    function countMissed(pupilKey, run, { task, expected, given }) {
        const key = JSON.stringify([run.exercise, task, expected]);
        let item = missed.get(key);
        if (!item) {
            item = {
                exercise: run.name, task, expected, pupils: new Set(), wrong: 0, given: new Map(), otherGiven: 0, lastAt: 0,
            };
            missed.set(key, item);
        }
        item.pupils.add(pupilKey);
        item.wrong += 1;
        item.lastAt = now();
        const count = item.given.get(given);
        if (count !== undefined) item.given.set(given, count + 1);
        else if (item.given.size < limits.givenKept) item.given.set(given, 1);
        else item.otherGiven += 1;
        missedChanged = true;
    }

    // Whether the list changed since this was last asked.
    function takeMissedChange() {
        const changed = missedChanged;
        missedChanged = false;
        return changed;
    }

    /**
     * @param {import('node:http').IncomingMessage} request
     * @param {import('node:http').ServerResponse} response
     */
    function sendCsv(request, response) {
        // Taken now: rows that come while it is sent belong to the next download.
        writeCsv(request, response, { taken: rows.inOrder(), dropped: rows.dropped(), kept: limits.rows, at: now() });
    }

    return {
        addRow: rows.add, countMissed, missedList: () => missedEntries(missed, limits), takeMissedChange, sendCsv,
        /** Rows the CSV would have now. */
        rowCount: rows.size,
    };
}

/** @typedef {ReturnType<typeof createAnswerList>} AnswerList */

module.exports = { createAnswerList, csvCell, csvLine, localTime, CSV_HEADER, CSV_PATH, VERDICT_WORDS };
