// @ts-check
'use strict';
// The screens the teacher's view is sent from a process of seats: only
// while a teacher's page looks, and with classes only those of the classes
// looked at, each whole when it is first looked at.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const h = require('./helpers');
const { createTeacherNews } = require('../teacher-news');

test('screens are taken only of the places of the classes looked at, each sent whole when looked at anew', async () => {
    const places = /** @type {Array<[number, string | undefined]>} */ ([[1, 'AAAAAA'], [2, 'BBBBBB'], [3, undefined]]).map(([id, group]) => {
        const place = {
            id, group, resent: 0, screen: { takeChanges: () => ({ rows: {}, cursor: [0, 0] }), resend: () => { place.resent += 1; } },
        };
        return place;
    });
    /** @type {number[][]} */
    const told = [];
    const news = createTeacherNews({
        tell: (message) => told.push(/** @type {any} */ (message).items.filter((item) => item[1] === 'b').map((item) => item[0])),
        places: () => places,
        watched: false,
    });
    // The places whose screens the next rounds take; none, after four rounds' time.
    /** @param {boolean} any */
    const takenNext = async (any) => {
        told.length = 0;
        if (any) await h.waitFor('a round of screens', () => told.length > 0);
        else await new Promise((resolve) => setTimeout(resolve, 1000));
        return [...new Set(told.flat())].sort();
    };
    try {
        /** @type {Array<[boolean, string[] | undefined, number[], number[]]>} */
        const cases = [
            // [looking, classes, screens taken, places sent whole since the last case]
            [true, ['AAAAAA'], [1], [1]],
            [true, ['AAAAAA', 'BBBBBB'], [1, 2], [2]],
            [true, ['BBBBBB'], [2], []],
            [true, undefined, [1, 2, 3], [1, 3]],
            [false, [], [], []],
        ];
        for (const [looking, classes, taken, whole] of cases) {
            const before = places.map((place) => place.resent);
            news.watching(looking, classes);
            const what = JSON.stringify({ looking, classes });
            assert.deepEqual(places.filter((place, i) => place.resent > before[i]).map((place) => place.id), whole, `sent whole: ${what}`);
            assert.deepEqual(await takenNext(taken.length > 0), taken, `taken: ${what}`);
        }
    } finally {
        news.stop();
    }
});
