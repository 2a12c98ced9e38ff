// @ts-check
'use strict';
// A class's folder of its own with a copy of its set: a choice replaces
// the files there (the trainers' working folder), one the checker refuses
// changes nothing, a list edited where the set lives reaches the copy, and
// the folders go with their class and the server.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, test } = require('node:test');
const { createClassSets } = require('../class-sets');
const { createWordSets } = require('../word-sets');
const h = require('./helpers');

const checker = path.resolve(process.env.GRAMMATIKUS_PRUEFEN_BIN || path.join(path.dirname(h.programBinary), 'grammatikus-pruefen'));
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-klassenwoerter-'));
after(() => fs.rmSync(scratch, { recursive: true, force: true }));

test('a class\'s copy follows its choice and edits of its set, never a set the checker refuses', async () => {
    const shipped = path.join(scratch, 'wortlisten');
    fs.cpSync(path.join(h.webDir, '..', 'wordlists'), shipped, { recursive: true });
    const own = path.join(scratch, 'eigene');
    fs.cpSync(path.join(shipped, 'b1'), path.join(own, 'kaputt'), { recursive: true });
    fs.writeFileSync(path.join(own, 'kaputt', 'konjug.txt'), 'gehen\r\n');
    const sets = createWordSets({ shipped, own, checker });
    const parent = path.join(scratch, 'tmp');
    fs.mkdirSync(parent);
    /** @type {string[]} */
    const logged = [];
    const classSets = createClassSets({ setsOf: () => sets, checker, parent, log: (line) => logged.push(line) });
    const read = (/** @type {string} */ folder, /** @type {string} */ file) => fs.readFileSync(path.join(folder, file), 'latin1');
    try {
        const folder = await classSets.open('lehrer', { source: 'shipped', name: 'vorgabe' }, { check: false });
        const other = await classSets.open('lehrer', { source: 'shipped', name: 'a1' });
        assert.equal(read(folder, 'artikel.txt'), read(shipped, 'artikel.txt'));
        assert.equal(read(other, 'artikel.txt'), read(path.join(shipped, 'a1'), 'artikel.txt'));

        await classSets.choose(folder, { source: 'shipped', name: 'tiere-natur' });
        for (const file of fs.readdirSync(path.join(shipped, 'tiere-natur'))) {
            assert.equal(read(folder, file), read(path.join(shipped, 'tiere-natur'), file), file);
        }
        assert.deepEqual(classSets.chosen(folder), { source: 'shipped', name: 'tiere-natur' });
        assert.equal(read(other, 'artikel.txt'), read(path.join(shipped, 'a1'), 'artikel.txt'), 'the other class keeps its set');

        const before = fs.readdirSync(folder).map((file) => read(folder, file));
        await assert.rejects(classSets.choose(folder, { source: 'own', name: 'kaputt' }), { status: 422, message: /nicht brauchbar/ });
        await assert.rejects(classSets.choose(folder, { source: 'own', name: '..' }), { status: 400 });
        assert.deepEqual(fs.readdirSync(folder).map((file) => read(folder, file)), before, 'refused: nothing changed');
        assert.deepEqual(classSets.chosen(folder), { source: 'shipped', name: 'tiere-natur' });

        // Edited where the set lives, as a teacher edits lists on the server.
        fs.writeFileSync(path.join(shipped, 'tiere-natur', 'artikel.txt'), 'der,Igel\r\n');
        await h.waitFor('the edited list in the class\'s folder', () => read(folder, 'artikel.txt') === 'der,Igel\r\n', 20000);

        classSets.close(other);
        assert.ok(!fs.existsSync(other), 'a closed class\'s folder goes');
    } finally {
        classSets.stop();
    }
    assert.deepEqual(fs.readdirSync(parent), [], 'and all of them when the server stops');
    assert.deepEqual(logged, []);
});
