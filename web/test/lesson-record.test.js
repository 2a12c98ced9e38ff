// @ts-check
'use strict';
// What the start and the teacher's page say of the record, and what of a
// trainer's rows goes into it.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const { openDataFolder } = require('../data-folder');
const { openRecord } = require('../record');
const { recordLine, startLessonRecord } = require('../lesson-record');
const { PAGE_PATH, loadPageFiles, sendPageFile } = require('../teacher-pages');

test('the record\'s line: off without a data folder or days to keep, else the folder and the days', () => {
    /** @type {[string | undefined, number, string][]} */
    const cases = [
        [undefined, 365, 'Aufzeichnung: aus'],
        ['/srv/klasse', 365, 'Aufzeichnung: ein, /srv/klasse, 365 Tage'],
        ['/srv/klasse', 1, 'Aufzeichnung: ein, /srv/klasse, 1 Tag'],
        ['/srv/klasse', 0, 'Aufzeichnung: aus (--aufbewahren 0: keine Antworten gespeichert)'],
    ];
    for (const [folder, days, line] of cases) assert.equal(recordLine(folder, days), line, `${folder} ${days}`);
});

test('the teacher\'s page shows the line as text: a folder\'s name is never markup', () => {
    loadPageFiles();
    let body = '';
    const response = /** @type {any} */ ({ writeHead: () => {}, end: (/** @type {Buffer} */ data) => { body = data.toString('utf8'); } });
    sendPageFile(/** @type {any} */ ({ method: 'GET' }), response, PAGE_PATH, 'token', false,
        recordLine('/srv/<b>klasse</b>&"x"', 30));
    assert.match(body, /<p id="aufzeichnung">Aufzeichnung: ein, \/srv\/&#60;b&#62;klasse&#60;\/b&#62;&#38;&#34;x&#34;, 30 Tage<\/p>/);
    assert.doesNotMatch(body, /<b>klasse/);
});

test('a trainer\'s row whose fields do not fit is passed over, said once; the rows around it are written', (t) => {
    const daten = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-zeilen-'));
    t.after(() => fs.rmSync(daten, { recursive: true, force: true }));
    const record = openRecord({ folder: openDataFolder(daten) });
    try {
        /** @type {string[]} */
        const logged = [];
        const lesson = startLessonRecord(record, { teacher: '', className: '5a' }, (line) => logged.push(line));
        const answer = {
            at: Date.now(), place: 1, name: 'Mia', run: 1, exercise: 1, exerciseName: 'Artikel', title: 'Artikel bestimmen',
            task: 'Tür', expected: 'die', given: 'der', verdict: /** @type {const} */ ('wrong'),
        };
        /** @type {[string, Record<string, unknown>][]} */
        const bad = [['an object given', { given: { text: 'der' } }], ['no task', { task: undefined }],
            ['a verdict of its own', { verdict: 'maybe' }], ['a place that is no count', { place: -1 }], ['a form that is no text', { form: 3 }]];
        for (const [, over] of bad) lesson.answer(/** @type {any} */ ({ ...answer, ...over }));
        lesson.answer({ ...answer, task: 'Haus' });
        lesson.run(/** @type {any} */ ({ ...answer, tasks: '1' }));
        record.flush();
        const [only] = record.lessons({ teacher: '', className: '5a' });
        const csv = [...record.lessonCsv({ teacher: '', className: '5a' }, only.id)].join('');
        assert.match(csv, /;Haus;/);
        assert.doesNotMatch(csv, /;Tür;/);
        assert.equal(logged.length, 1, logged.join('\n'));
    } finally {
        record.close();
    }
});
