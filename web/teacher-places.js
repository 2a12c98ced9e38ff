// @ts-check
'use strict';
// The teacher's record of each pupil's place: a number to call it by, the
// pupil's first name, the run's figures, the screen as the trainer drew it,
// what changed since the pages were last told, and why the place stands out.

const { NOWHERE } = require('./lesson-record');
const { ROWS } = require('./place-screen');

// Longest name shown; the start page asks for a first name.
const NAME_MAX = 40;

// When a place stands out as stuck: only the time inside a task counts as
// time without an answer, not the menu, the results or a verdict's screen.
const DEFAULT_RULES = {
    silenceMs: 2 * 60 * 1000,
    minTasks: 5,
    belowPercent: 50,
};

/**
 * @typedef {{ silenceMs: number, minTasks: number, belowPercent: number }} StuckRules
 * @typedef {{ number: number, exercise: string, tasks: number, right: number, wrong: number, late: number,
 *     percent: number }} RunFigures
 * @typedef {{ rows: Record<string, unknown[]>, cursor: unknown }} ScreenChanges a place's changed rows, by
 *     number, and its cursor, as its headless screen gives them
 * @typedef {object} Place
 * @property {number} id never used again while the server runs
 * @property {number} number the smallest free one, as the teacher calls the place
 * @property {string} name
 * @property {number} openedAt
 * @property {unknown[][]} screen
 * @property {unknown} cursor
 * @property {Set<number>} rowsChanged rows changed since the last batch to the pages
 * @property {boolean} cursorChanged
 * @property {boolean} infoChanged
 * @property {string} exercise
 * @property {RunFigures | null} run the run under way
 * @property {RunFigures[]} runs the runs finished, the latest last
 * @property {string} at where its pupil is, as the trainer last said ('' before it has)
 * @property {number} atSince since when
 * @property {boolean} finished a run has ended and no other has begun
 * @property {string[]} stuck the reasons the pages were last told
 * @property {number | undefined} awaySince when its page went, while its trainer waits for it
 * @property {boolean} ended its trainer has gone; its tile stays, greyed, with its runs
 */

/**
 * A name as a pupil typed it: one line, not too long. It stays text; the
 * page never reads it as markup.
 * @param {unknown} name
 */
function cleanName(name) {
    const text = typeof name === 'string' ? name.replace(/[\u0000-\u001f\u007f-\u009f]/g, ' ').trim() : '';
    return [...text].slice(0, NAME_MAX).join('');
}

/**
 * A title as the teacher reads it: the trainer's blanks around a title
 * place it on its screen and name nothing.
 * @param {string} title
 */
function shownTitle(title) {
    return title.trim();
}

/**
 * Why a place stands out, in words for the teacher.
 * @param {Place} place
 * @param {number} at
 * @param {StuckRules} rules
 */
function stuckReasons(place, at, rules) {
    const reasons = [];
    if (place.at === 'task' && at - place.atSince >= rules.silenceMs) {
        reasons.push(`seit ${Math.floor((at - place.atSince) / 60000)} min keine Antwort`);
    }
    const last = place.run ?? place.runs[place.runs.length - 1];
    if (last && last.tasks >= rules.minTasks && last.percent < rules.belowPercent) {
        reasons.push(`unter ${rules.belowPercent} % richtig`);
    }
    return reasons;
}

/**
 * A pupil is a first name where one was given, else a place.
 * @param {Place} place
 */
function pupilKey(place) {
    return place.name ? `name:${place.name.toLocaleLowerCase('de')}` : `place:${place.id}`;
}

// `away` is how long its page has been gone, in ms, so that the page
// counts on from there by its own clock.
/** @param {Place} place @param {number} at */
function placeInfo(place, at) {
    return {
        id: place.id, number: place.number, name: place.name, exercise: place.exercise, run: place.run, runs: place.runs,
        stuck: place.stuck, away: place.awaySince === undefined ? null : Math.max(0, at - place.awaySince), ended: place.ended,
        finished: place.finished,
    };
}

/**
 * A place as a pupil takes it: a blank screen, no figures yet.
 * @param {number} id
 * @param {number} number
 * @param {unknown} name
 * @param {number} at
 * @returns {Place}
 */
function newPlace(id, number, name, at) {
    return {
        id, number, name: cleanName(name), openedAt: at,
        screen: Array.from({ length: ROWS }, () => []), cursor: [0, 0],
        rowsChanged: new Set(), cursorChanged: false, infoChanged: true,
        exercise: '', run: null, runs: [], at: '', atSince: at, finished: false, stuck: [], awaySince: undefined, ended: false,
    };
}

/**
 * Which run the trainer's message belongs to, as the record names it.
 * @param {any} data
 */
function runOf(data) {
    return { run: data.run.number, exercise: data.run.exercise, exerciseName: data.run.name };
}

/**
 * An answer as the trainer reported it: a row for the CSV, the run's
 * figures, and the missed list if it was wrong.
 * @param {Place} place
 * @param {any} data
 * @param {number} at
 * @param {import('./answer-list').AnswerList} answers
 * @param {import('./lesson-record').LessonRecord} record
 */
function outcome(place, data, at, answers, record) {
    const exercise = shownTitle(data.exercise);
    const { task, expected, given, verdict } = data;
    answers.addRow({ at, place: place.number, name: place.name, exercise, task, expected, given, verdict });
    record.answer({
        at, place: place.number, name: place.name, ...runOf(data), title: exercise, task, expected, given, verdict,
        ...(typeof data.form === 'string' ? { form: data.form } : {}),
    });
    // The trainer counts the run as its status line does (a task
    // of six forms is one task), and names it: its figures are
    // taken as they come.
    const { tasks, right, wrong, late, percent } = data.score;
    place.run = { number: data.run.number, exercise, tasks, right, wrong, late, percent };
    place.exercise = exercise;
    if (verdict === 'wrong') answers.countMissed(pupilKey(place), data.run, data);
}

/**
 * A run's end with its figures.
 * @param {Place} place
 * @param {any} data
 * @param {number} runsKept
 * @param {number} at
 * @param {import('./lesson-record').LessonRecord} record
 */
function results(place, data, runsKept, at, record) {
    const { tasks, right, wrong, late, percent } = data;
    const exercise = shownTitle(data.exercise);
    record.run({ at, place: place.number, name: place.name, ...runOf(data), title: exercise, tasks, right, wrong, late, percent });
    place.runs.push({ number: data.run.number, exercise, tasks, right, wrong, late, percent });
    if (place.runs.length > runsKept) place.runs.shift();
    place.run = null;
    place.exercise = exercise;
    place.finished = true;
}

/**
 * Where the pupil has come, as the trainer says when it changes. Returns
 * whether the pages are to hear of it: they show a finished run, and learn
 * the rest from the reasons.
 * @param {Place} place
 * @param {{ at: string }} data
 * @param {number} at
 */
function where(place, data, at) {
    place.at = data.at;
    place.atSince = at;
    const finished = place.finished && data.at !== 'settings' && data.at !== 'task';
    if (finished === place.finished) return false;
    place.finished = finished;
    return true;
}

/**
 * The rows of the place's screen that changed, by number, and its cursor.
 * @param {Place} place
 * @param {{ rows: Record<string, unknown[]>, cursor: unknown }} screen
 */
function drawRows(place, { rows, cursor }) {
    for (const [y, row] of Object.entries(rows)) {
        const at = Number(y);
        if (!Number.isInteger(at) || at < 0 || at >= ROWS) continue;
        place.screen[at] = row;
        place.rowsChanged.add(at);
    }
    place.cursor = cursor;
    place.cursorChanged = true;
}

/**
 * What the pages have not had of this place yet; its record of that is cleared.
 * @param {Place} place
 * @param {string[]} stuck why it stands out now
 * @param {number} at
 */
function changesOf(place, stuck, at) {
    if (stuck.join() !== place.stuck.join()) {
        place.stuck = stuck;
        place.infoChanged = true;
    }
    /** @type {Record<string, unknown>} */
    const entry = {};
    if (place.rowsChanged.size > 0 || place.cursorChanged) {
        /** @type {Record<number, unknown[]>} */
        const rowsChanged = {};
        for (const y of place.rowsChanged) rowsChanged[y] = place.screen[y];
        place.rowsChanged.clear();
        place.cursorChanged = false;
        Object.assign(entry, { rows: rowsChanged, cursor: place.cursor });
    }
    if (place.infoChanged) {
        place.infoChanged = false;
        Object.assign(entry, placeInfo(place, at));
    }
    return entry;
}

/**
 * @param {object} settings
 * @param {() => number} settings.now
 * @param {number} settings.runsKept runs shown per place
 * @param {StuckRules} settings.rules
 * @param {import('./answer-list').AnswerList} settings.answers where each answer goes
 * @param {import('./lesson-record').LessonRecord} [settings.record] and where it is kept
 */
function createTeacherPlaces({ now, runsKept, rules, answers, record = NOWHERE }) {
    /** @type {Map<number, Place>} */
    const places = new Map();
    let nextPlaceId = 1;

    /** @param {{ name?: unknown }} [pupil] */
    function opened({ name } = {}) {
        const used = new Set([...places.values()].map((place) => place.number));
        let number = 1;
        while (used.has(number)) number += 1;
        const place = newPlace(nextPlaceId, number, name, now());
        nextPlaceId += 1;
        places.set(place.id, place);
        return place;
    }

    /**
     * @param {Place} place
     * @param {ScreenChanges} changes
     */
    function screen(place, changes) {
        if (places.has(place.id)) drawRows(place, changes);
    }

    /**
     * @param {Place} place
     * @param {{ kind: string, data: any }} message
     */
    function sequence(place, { kind, data }) {
        if (!places.has(place.id)) return;
        if (kind === 'outcome') outcome(place, data, now(), answers, record);
        else if (kind === 'results') results(place, data, runsKept, now(), record);
        else if (kind !== 'where' || !where(place, data, now())) return;
        place.infoChanged = true;
    }

    /**
     * Its trainer has gone. The tile stays for the rest of the lesson,
     * greyed, with its runs, and keeps its number from another pupil.
     * @param {Place} place
     */
    function closed(place) {
        if (!places.has(place.id) || place.ended) return;
        place.ended = true;
        place.awaySince = undefined;
        place.infoChanged = true;
    }

    /**
     * Its page has gone (away) while its trainer waits, or has come back.
     * @param {Place} place
     * @param {boolean} away
     */
    function pageAway(place, away) {
        if (!places.has(place.id) || place.ended) return;
        place.awaySince = away ? (place.awaySince ?? now()) : undefined;
        place.infoChanged = true;
    }

    // An ended place no longer stands out: nobody is there to answer.
    /** @param {Place} place @param {number} at */
    const reasons = (place, at) => (place.ended ? [] : stuckReasons(place, at, rules));

    // Every place as it is now, for a page that has just come. The places'
    // records of what changed stay as they are: the other pages need them.
    function whole() {
        const at = now();
        return [...places.values()].map((place) => {
            return { ...placeInfo(place, at), stuck: reasons(place, at), screen: place.screen, cursor: place.cursor };
        });
    }

    /**
     * What changed since the last call: for each place its figures and the
     * rows of its screen that differ.
     * @returns {Record<string, unknown>[]}
     */
    function changes() {
        const at = now();
        const changed = [];
        for (const place of places.values()) {
            const entry = changesOf(place, reasons(place, at), at);
            if (Object.keys(entry).length > 0) changed.push({ ...entry, id: place.id });
        }
        return changed;
    }

    return { opened, screen, sequence, closed, pageAway, whole, changes, clear: () => places.clear() };
}

/** @typedef {ReturnType<typeof createTeacherPlaces>} TeacherPlaces */

module.exports = { createTeacherPlaces, cleanName, stuckReasons, DEFAULT_RULES };
