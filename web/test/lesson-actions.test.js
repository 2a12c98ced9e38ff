// @ts-check
'use strict';
// The teacher's actions on the lesson, against the teacher's view with a
// double for the pupils' places: each reaches the places it names and no
// other, and none runs without the page's own token.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const jsQR = require('jsqr').default;
const { createTeacherView } = require('../teacher');
const { createGuessLimit } = require('../guess-limit');

function lesson() {
    /** @type {Array<{ kind: string, picked: string[], detail: unknown }>} */
    const calls = [];
    /** @type {any[]} */
    const opened = [];
    const names = (/** @type {(place: any) => boolean} */ chosen) => opened.filter(chosen).map((place) => place.name);
    const view = createTeacherView({
        options: { lehrerToken: 'geheim' },
        classCode: 'KL4SSE',
        guesses: createGuessLimit({ wrongDelayMs: 0, perSecond: 1e6, burst: 1e6 }),
        pupils: {
            end: (chosen, code, reason) => calls.push({ kind: 'end', picked: names(chosen), detail: [code, reason] }),
            tell: (chosen, text) => calls.push({ kind: 'tell', picked: names(chosen), detail: text }),
        },
    });
    for (const name of ['Ada', 'Ben', 'Cem']) opened.push(view.placeOpened({ name }));
    /** @type {object[]} */
    const replies = [];
    const asker = { teacherId: 'lehrer', reply: (/** @type {object} */ message) => replies.push(message), base: 'http://127.0.0.1:8080/' };
    return { view, calls, opened, replies, asker, token: view.actions.tokenFor('lehrer') };
}

test('ending a run, the lesson and a message reach the places they name, with the page\'s token only', () => {
    const { view, calls, opened, asker, token } = lesson();
    const ben = opened[1];
    const longest = 'ä'.repeat(200);
    /** @type {Array<[string, Record<string, unknown>, Array<{ kind: string, picked: string[], detail: unknown }>]>} */
    const cases = [
        ['one run', { action: 'endRun', place: ben.id, csrf: token }, [{ kind: 'end', picked: ['Ben'], detail: [4010, 'Übung beendet'] }]],
        ['a tile that is not there', { action: 'endRun', place: 999, csrf: token }, [{ kind: 'end', picked: [], detail: [4010, 'Übung beendet'] }]],
        ['the lesson', { action: 'endLesson', csrf: token }, [{ kind: 'end', picked: ['Ada', 'Ben', 'Cem'], detail: [4011, 'Stunde beendet'] }]],
        ['a message', { action: 'tellPupils', text: ' Noch fünf Minuten! ', csrf: token },
            [{ kind: 'tell', picked: ['Ada', 'Ben', 'Cem'], detail: 'Noch fünf Minuten!' }]],
        ['200 characters', { action: 'tellPupils', text: longest, csrf: token }, [{ kind: 'tell', picked: ['Ada', 'Ben', 'Cem'], detail: longest }]],
        ['201 characters', { action: 'tellPupils', text: `${longest}a`, csrf: token }, []],
        ['an empty message', { action: 'tellPupils', text: '  ', csrf: token }, []],
        ['a message that is no text', { action: 'tellPupils', text: 5, csrf: token }, []],
        ['no token', { action: 'endLesson' }, []],
        ['another teacher\'s token', { action: 'endLesson', csrf: view.actions.tokenFor('jemand') }, []],
        ['a token altered', { action: 'endRun', place: ben.id, csrf: `${token.slice(0, -2)}AA` }, []],
    ];
    for (const [what, message, expected] of cases) {
        calls.length = 0;
        view.actions.handle(asker, JSON.stringify(message));
        assert.deepEqual(calls, expected, `${what}: ${JSON.stringify(message).slice(0, 80)}`);
    }
    view.close();
});

test('the code for the room: the class code, the pupils\' address, and a QR code that reads as that address', () => {
    const { view, replies, asker, token } = lesson();
    const lines = view.startupLines(['http://192.0.2.7:8080/']);
    assert.ok(lines.length > 0);
    view.actions.handle(asker, JSON.stringify({ action: 'roomCode', csrf: token }));
    const [reply] = /** @type {Array<{ type: string, code: string, url: string, qr: string[] }>} */ (replies);
    assert.equal(reply.type, 'roomCode');
    assert.equal(reply.code, 'KL4SSE');
    assert.equal(reply.url, 'http://192.0.2.7:8080/');
    // Drawn as the page does, four modules of light around, four pixels a module.
    const scale = 4;
    const size = (reply.qr.length + 8) * scale;
    const pixels = new Uint8ClampedArray(size * size * 4).fill(255);
    reply.qr.forEach((row, y) => [...row].forEach((module, x) => {
        if (module !== '1') return;
        for (let dy = 0; dy < scale; dy += 1) {
            for (let dx = 0; dx < scale; dx += 1) {
                const at = (((y + 4) * scale + dy) * size + (x + 4) * scale + dx) * 4;
                pixels.fill(0, at, at + 3);
            }
        }
    }));
    assert.equal(jsQR(pixels, size, size)?.data, 'http://192.0.2.7:8080/');
    assert.ok(!JSON.stringify(reply).includes('Ada'), 'no pupil in it');
    view.close();
});

test('with teachers\' accounts an action reaches only the class the asking teacher\'s page watches, and only the teacher\'s own', () => {
    const fs = require('node:fs');
    const os = require('node:os');
    const path = require('node:path');
    const { createClassRegistry } = require('../classes');
    const { openDataFolder } = require('../data-folder');
    const { createTeacherAccounts } = require('../teacher-accounts');
    const { createTeacherStore } = require('../teachers');
    const daten = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-stunde-'));
    fs.chmodSync(daten, 0o700);
    /** @type {any[]} */
    const opened = [];
    /** @type {Array<[string, string[]]>} */
    const calls = [];
    const names = (/** @type {(place: any) => boolean} */ chosen) => opened.filter(chosen).map((at) => at.place.name);
    const store = createTeacherStore(openDataFolder(daten));
    const classes = createClassRegistry({ most: 10 });
    const accounts = createTeacherAccounts({
        store, classes, listFolder: daten, endClass: () => {}, lookMs: 3600000,
        guesses: createGuessLimit({ wrongDelayMs: 0, perSecond: 1e6, burst: 1e6 }),
        pupils: { end: (chosen) => calls.push(['end', names(chosen)]), tell: (chosen) => calls.push(['tell', names(chosen)]) },
    });
    try {
        const anna = /** @type {any} */ (store.add('Anna')).teacher.id;
        const bert = /** @type {any} */ (store.add('Bert')).teacher.id;
        const open = (/** @type {string} */ teacherId, /** @type {string} */ name) => /** @type {any} */ (classes.open({ teacherId, name, listFolder: daten })).class;
        const annas = [open(anna, '5a'), open(anna, '5b')];
        const berts = open(bert, '6b');
        for (const [name, entry] of /** @type {Array<[string, any]>} */ ([['Ada', annas[0]], ['Alf', annas[1]], ['Bo', berts]])) {
            opened.push(accounts.placeOpened({ name, class: entry }));
        }
        const [ada] = opened;
        const annaToken = accounts.actions.tokenFor(anna);
        /** @type {Array<[string, string | undefined, Record<string, unknown>, Array<[string, string[]]>]>} */
        const cases = [
            ['her class\'s lesson', annas[0].code, { action: 'endLesson' }, [['end', ['Ada']]]],
            ['her other class', annas[1].code, { action: 'tellPupils', text: 'Pause!' }, [['tell', ['Alf']]]],
            ['one of her runs', annas[0].code, { action: 'endRun', place: ada.place.id }, [['end', ['Ada']]]],
            ['Bert\'s class', berts.code, { action: 'endLesson' }, []],
            ['no class watched', undefined, { action: 'endLesson' }, []],
        ];
        for (const [what, classCode, message, expected] of cases) {
            calls.length = 0;
            accounts.actions.handle({ teacherId: anna, reply: () => {}, classCode }, JSON.stringify({ ...message, csrf: annaToken }));
            assert.deepEqual(calls, expected, what);
        }
    } finally {
        accounts.close();
        fs.rmSync(daten, { recursive: true, force: true });
    }
});
