// @ts-check
'use strict';
// A place's screen as the teacher sees it, taken off the trainer's output
// in the process of seats that holds the place.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const { createPlaceScreen } = require('../place-screen');
const h = require('./helpers');

function sequence(kind, payload) {
    return `\x1b]7437;${kind};${Buffer.from(JSON.stringify(payload)).toString('base64')}\x07`;
}

const rowText = (runs) => runs.map(([text]) => text).join('');

// The screen as the teacher's view would have it once `until` holds: the
// rows of every change taken so far, and the last change itself.
async function screenUntil(screen, until) {
    const rows = [];
    let cursor;
    /** @type {NonNullable<ReturnType<ReturnType<typeof createPlaceScreen>['takeChanges']>>} */
    let last;
    await h.waitFor('the screen', () => {
        const changes = screen.takeChanges();
        if (changes) {
            for (const [y, row] of Object.entries(changes.rows)) rows[y] = row;
            cursor = changes.cursor;
            last = changes;
        }
        return until(rows);
    });
    return { rows, cursor, last };
}

const rowShows = (y, text) => (rows) => rows[y] !== undefined && rowText(rows[y]).includes(text);

// Both ways of finding the rows drawn on: as the terminal tells them, and
// by looking at every row where it no longer does.
const rowFinding = [{ trackRows: true }, { trackRows: false }];

for (const finding of rowFinding) test(`the screen comes in the PC's colours with its blinking, without the stream's sequences (${JSON.stringify(finding)})`, async () => {
    const screen = createPlaceScreen(finding);
    try {
        screen.feed('\x1b[2J\x1b[1;1H\x1b[1;37;44m Artikel \x1b[0m');
        // Sequences, one split across two pieces, never reach the screen.
        const outcome = sequence('outcome', { exercise: 'x', task: 'x', expected: 'x', given: 'x', verdict: 'wrong' });
        screen.feed(`\x1b[3;1H${sequence('tone', { hz: 440, ms: 100 })}A${outcome.slice(0, 9)}`);
        screen.feed(`${outcome.slice(9)}B \x1b[5;31mblinkt\x1b[0m \x1b[7minvers\x1b[0m`);
        const { rows, cursor } = await screenUntil(screen, rowShows(2, 'invers'));
        assert.equal(rows.length, 25);
        assert.deepEqual(rows[0][0], [' Artikel ', 15, 4]);
        assert.deepEqual(rows[2].slice(0, 4), [['AB ', 7, 0], ['blinkt', 1, 0, 1], [' ', 7, 0], ['invers', 0, 7]]);
        assert.equal(rowText(rows[2]).length, 80);
        assert.deepEqual(cursor, [16, 2]);
    } finally {
        screen.dispose();
    }
});

for (const finding of rowFinding) test(`after the first time only the rows that changed come, and nothing when nothing did (${JSON.stringify(finding)})`, async () => {
    const screen = createPlaceScreen(finding);
    try {
        assert.equal(Object.keys(screen.takeChanges().rows).length, 25, 'the first time, every row');
        screen.feed('\x1b[2J\x1b[10;5HBildschirm 1');
        await screenUntil(screen, rowShows(9, 'Bildschirm 1'));
        assert.equal(screen.takeChanges(), undefined);
        // The same text drawn again changes no row.
        screen.feed('\x1b[10;5HBildschirm 1\x1b[12;1HZwei');
        const { last } = await screenUntil(screen, rowShows(11, 'Zwei'));
        assert.deepEqual(Object.keys(last.rows), ['11']);
        assert.equal(rowText(last.rows[11]).trim(), 'Zwei');
        assert.deepEqual(last.cursor, [4, 11]);
        screen.feed('\x1b[1;1H');
        const moved = await h.waitFor('the cursor moved', () => screen.takeChanges());
        assert.deepEqual(moved, { rows: {}, cursor: [0, 0] }, 'a cursor that moved alone');
        // The trainer's own screen, as it opens at start, is drawn on all the same.
        screen.feed('\x1b[?1049h\x1b[5;1HAnders');
        const { rows } = await screenUntil(screen, rowShows(4, 'Anders'));
        assert.equal(rowText(rows[9]).trim(), '', 'the other screen is empty');
    } finally {
        screen.dispose();
    }
});

test('a trainer that writes faster than its screen follows is held, and let go once the screen has caught up', async () => {
    const calls = [];
    const screen = createPlaceScreen({ hold: () => calls.push('hold'), release: () => calls.push('release') });
    try {
        screen.feed('klein');
        assert.deepEqual(calls, [], 'a screen\'s worth is never held');
        // Some 300 KiB at once, as a runaway trainer writes them.
        for (let i = 0; i < 40; i += 1) screen.feed(`\x1b[2J\x1b[1;1H${'x'.repeat(8000)}\x1b[12;1HStück ${i}`);
        assert.deepEqual(calls, ['hold'], 'held once, while the output waits');
        await h.waitFor('the last screen', () => {
            const changes = screen.takeChanges();
            return changes?.rows[11] && rowText(changes.rows[11]).startsWith('Stück 39');
        });
        await h.waitFor('let go', () => calls.length === 2);
        assert.deepEqual(calls, ['hold', 'release']);
    } finally {
        screen.dispose();
    }
});

// A page that comes back is drawn the screen as it is: the output just
// written, not yet on the headless screen, is in it, and drawn on a page's
// blank terminal it gives the same rows, colours, blink and cursor.
test('the current screen, drawn on a blank terminal, is the place\'s screen', async () => {
    const screen = createPlaceScreen();
    const blank = createPlaceScreen();
    try {
        screen.feed('\x1b[2J\x1b[H\x1b[1;33;44m Artikel \x1b[0m');
        screen.feed(`\x1b[12;30H\x1b[5;31mTür${sequence('tone', { hz: 780, ms: 16 })}\x1b[0m\x1b[20;2H Deine Wahl  di`);
        const text = await new Promise((resolve) => screen.current(resolve));
        assert.doesNotMatch(text, /7437/, 'no tone in what the page is sent');
        blank.feed(`\x1b[7mvorher\x1b[0m\r\nnoch eine Zeile${text}`);
        const complete = (rows) => rows[19] !== undefined && rowText(rows[19]).includes('Deine Wahl  di');
        const original = await screenUntil(screen, complete);
        const drawn = await screenUntil(blank, complete);
        assert.deepEqual(drawn.rows, original.rows);
        assert.deepEqual(drawn.cursor, original.cursor);
        assert.deepEqual(original.cursor, [16, 19]);
    } finally {
        screen.dispose();
        blank.dispose();
    }
});
