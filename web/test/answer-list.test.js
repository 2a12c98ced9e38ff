// @ts-check
'use strict';
// The answers on their own, without a server: which items the list of what
// the class gets wrong puts first, and how it bounds the wrong answers it
// names; and the numbers the teacher calls the places by.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { createAnswerList } = require('../answer-list');
const { createTeacherPlaces } = require('../teacher-places');

const LIMITS = { rows: 100, missedShown: 20, givenKept: 20, givenShown: 5 };

// A clock that moves only when told.
function answerList(limits = {}) {
    const clock = { now: 1000 };
    return { clock, answers: createAnswerList({ limits: { ...LIMITS, ...limits }, now: () => clock.now }) };
}

const run = (exercise) => ({ exercise, name: `Übung ${exercise}` });

describe('Was die Klasse falsch macht', () => {
    test('first the items most pupils miss, then the most often missed, then the latest', () => {
        const { clock, answers } = answerList();
        // [pupil, exercise, task], in the order answered.
        /** @type {[string, number, string][]} */
        const wrong = [
            ['ada', 1, 'Tür'],
            ['ben', 2, 'Haus'], ['ben', 2, 'Haus'],
            ['cem', 1, 'Baum'], ['dora', 1, 'Baum'],
            ['ada', 3, 'Tisch'],
            // The same task and answer in another exercise is another item.
            ['ada', 2, 'Tür'],
        ];
        for (const [pupil, exercise, task] of wrong) {
            clock.now += 1000;
            answers.countMissed(pupil, run(exercise), { task, expected: 'die', given: 'der' });
        }
        const order = answers.missedList().map((item) => `${item.exercise}/${item.task}: ${item.pupils} ${item.wrong}`);
        assert.deepEqual(order, [
            'Übung 1/Baum: 2 2', 'Übung 2/Haus: 1 2', 'Übung 2/Tür: 1 1', 'Übung 3/Tisch: 1 1', 'Übung 1/Tür: 1 1',
        ]);
    });

    test('the list names the most given wrong answers and counts the rest, those past the kept ones too', () => {
        const { answers } = answerList({ givenKept: 4, givenShown: 2, missedShown: 1 });
        // Given answers with how often each comes; past the fourth different one none is kept.
        /** @type {[string, number][]} */
        const given = [['der', 3], ['das', 1], ['den', 4], ['dem', 2], ['des', 5], ['die ', 1]];
        for (const [text, times] of given) {
            for (let i = 0; i < times; i += 1) answers.countMissed(`pupil ${i}`, run(1), { task: 'Tür', expected: 'die', given: text });
        }
        answers.countMissed('other', run(2), { task: 'Haus', expected: 'das', given: 'der' });
        const list = answers.missedList();
        assert.equal(list.length, 1, JSON.stringify(list));
        assert.deepEqual(list[0].given, [['den', 4], ['der', 3]]);
        // dem 2 and das 1 kept but not shown; des 5 and "die " 1 never kept.
        assert.equal(list[0].otherGiven, 2 + 1 + 5 + 1);
        assert.equal(list[0].wrong, 16);
    });
});

describe('Plätze', () => {
    test('a place gets the smallest number no tile has; an ended place keeps its tile and number; an id is never used again', () => {
        const { answers } = answerList();
        const places = createTeacherPlaces({
            now: () => 0, runsKept: 10, rules: { silenceMs: 60000, minTasks: 5, belowPercent: 50 }, answers,
        });
        const [one, two, three] = [places.opened({ name: 'Ada' }), places.opened({}), places.opened({ name: 'Cem' })];
        assert.deepEqual([one.number, two.number, three.number], [1, 2, 3]);
        places.closed(two);
        places.closed(two);
        const four = places.opened({ name: 'Dora' });
        assert.equal(four.number, 4);
        assert.equal(new Set([one.id, two.id, three.id, four.id]).size, 4);
        assert.deepEqual(places.whole().map((place) => [place.number, place.name, place.ended]),
            [[1, 'Ada', false], [2, '', true], [3, 'Cem', false], [4, 'Dora', false]]);
    });
});
