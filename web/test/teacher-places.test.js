// @ts-check
'use strict';
// Why a place stands out, by the test's own clock: only the time inside a
// task counts as time without an answer, and a pupil who has just finished
// a run is shown as finished, not as stuck.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { createAnswerList } = require('../answer-list');
const { createTeacherPlaces } = require('../teacher-places');

const RULES = { silenceMs: 120000, minTasks: 5, belowPercent: 50 };
const RUN = { number: 1, exercise: 1, name: 'Artikel bestimmen', choice: 0 };
const SECOND = 1000;

/** @param {string} at */
const where = (at) => ({ kind: 'where', data: at === 'menu' ? { at } : { at, run: RUN } });
/** @param {{ tasks: number, right: number }} figures */
function results({ tasks, right }) {
    const wrong = tasks - right;
    return { kind: 'results', data: { exercise: 'Artikel bestimmen', tasks, right, wrong, late: 0, percent: Math.floor((right * 100) / tasks), run: RUN } };
}

// One place and a clock that moves only when told.
function onePlace() {
    const clock = { now: 0 };
    const answers = createAnswerList({ limits: { rows: 100, missedShown: 20, givenKept: 20, givenShown: 5 }, now: () => clock.now });
    const places = createTeacherPlaces({ now: () => clock.now, runsKept: 10, rules: RULES, answers });
    const place = places.opened({ name: 'Ada' });
    const shown = () => {
        const [seen] = places.whole();
        return { stuck: seen.stuck, finished: seen.finished };
    };
    return { clock, places, place, shown };
}

describe('Plätze: hervorgehoben', () => {
    // Each step: seconds that pass, or a sequence from the trainer.
    /** @type {[string, (number | { kind: string, data: any })[], string[]][]} */
    const cases = [
        ['nothing said yet (the title screen)', [300], []],
        ['at the menu for 150 s', [where('menu'), 150], []],
        ['at the settings for 150 s', [where('settings'), 150], []],
        ['inside a task for 150 s', [where('task'), 150], ['seit 2 min keine Antwort']],
        ['inside a task for just under the time', [where('task'), 119.999], []],
        ['inside a task for just the time', [where('task'), 120], ['seit 2 min keine Antwort']],
        ['the settings\' time is not added to the task\'s', [where('settings'), 100, where('task'), 60], []],
        ['a verdict\'s screen for 150 s after a task of 100 s', [where('task'), 100, where('verdict'), 150], []],
        ['each task counts from its own start', [where('task'), 100, where('verdict'), 1, where('task'), 100], []],
        ['a task of 5 min after a verdict', [where('task'), 100, where('verdict'), 1, where('task'), 300], ['seit 5 min keine Antwort']],
        ['the results and the print question for 5 min', [results({ tasks: 1, right: 1 }), where('results'), 150, where('print'), 150], []],
        ['under half right in five tasks, at the menu', [results({ tasks: 5, right: 2 }), where('menu'), 300], ['unter 50 % richtig']],
        ['under half right and inside a task', [results({ tasks: 5, right: 2 }), where('task'), 180], ['seit 3 min keine Antwort', 'unter 50 % richtig']],
    ];
    for (const [name, steps, expected] of cases) {
        test(name, () => {
            const { clock, places, place, shown } = onePlace();
            for (const step of steps) {
                if (typeof step === 'number') clock.now += step * SECOND;
                else places.sequence(place, step);
            }
            assert.deepEqual(shown().stuck, expected, JSON.stringify(steps));
        });
    }

    test('a finished run is shown as finished until the next run starts, and the pages hear of each change', () => {
        const { clock, places, place, shown } = onePlace();
        places.changes();
        /** @type {[{ kind: string, data: any }, boolean][]} */
        const steps = [
            [where('menu'), false],
            [where('settings'), false],
            [where('task'), false],
            [where('verdict'), false],
            [results({ tasks: 1, right: 1 }), true],
            [where('results'), true],
            [where('print'), true],
            [where('results'), true],
            [where('menu'), true],
            [where('settings'), false],
            [results({ tasks: 1, right: 1 }), true],
            [where('menu'), true],
            [where('task'), false],
        ];
        let before = false;
        for (const [sequence, finished] of steps) {
            places.sequence(place, sequence);
            clock.now += 600 * SECOND;
            const told = places.changes().find((entry) => entry.id === place.id);
            assert.equal(shown().finished, finished, `after ${JSON.stringify(sequence)}`);
            if (finished !== before) assert.equal(told?.finished, finished, `the pages told after ${JSON.stringify(sequence)}`);
            before = finished;
        }
    });
});
