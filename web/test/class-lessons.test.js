// @ts-check
'use strict';
// With teachers' accounts each class a teacher opens is a lesson of its
// own in the record, from its opening to its closing, with the answers
// and runs of its places only.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, test } = require('node:test');
const { createClassRegistry } = require('../classes');
const { openDataFolder } = require('../data-folder');
const { openRecord } = require('../record');
const { createTeacherAccounts } = require('../teacher-accounts');
const { createTeacherStore } = require('../teachers');

const run = { number: 1, exercise: 1, name: 'Artikel', choice: 0 };

/** @param {string} task @param {string} given @param {'right' | 'wrong'} verdict */
function outcome(task, given, verdict) {
    const score = { tasks: 1, right: verdict === 'right' ? 1 : 0, wrong: verdict === 'wrong' ? 1 : 0, late: 0, percent: 0 };
    return { kind: 'outcome', data: { exercise: ' Artikel bestimmen', task, expected: 'die', given, verdict, run, score } };
}

test('each opened class is a lesson of its teacher and name; its places\' answers and runs go into it; closing ends it', () => {
    const daten = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-stunden-'));
    after(() => fs.rmSync(daten, { recursive: true, force: true }));
    const folder = openDataFolder(daten);
    const store = createTeacherStore(folder);
    const added = (/** @type {string} */ name) => /** @type {{ teacher: import('../teachers').Teacher }} */ (store.add(name)).teacher;
    const anna = added('Anna');
    const bert = added('Bert');
    let clock = Date.UTC(2027, 0, 4, 8, 0);
    const now = () => clock;
    const record = openRecord({ folder, now });
    const classes = createClassRegistry({ most: 10 });
    const accounts = createTeacherAccounts({
        store, classes, listFolder: daten, endClass: () => {}, now, lookMs: 3600000, record: () => record,
    });
    try {
        // Two classes of one name, of two teachers: kept apart.
        const csrf = (/** @type {string} */ id) => accounts.actions.tokenFor(id);
        const open = (/** @type {string} */ teacherId) => accounts.actions.handle({ teacherId, reply: () => {} },
            JSON.stringify({ action: 'openClass', csrf: csrf(teacherId), name: '5a' }));
        assert.ok(open(anna.id) && open(bert.id));
        const [annas] = classes.ofTeacher(anna.id);
        const [berts] = classes.ofTeacher(bert.id);
        const mia = /** @type {any} */ (accounts.placeOpened({ name: 'Mia', lang: '', class: annas }));
        const tom = /** @type {any} */ (accounts.placeOpened({ name: 'Tom', lang: '', class: berts }));
        accounts.placeSequence(mia, outcome('Tür', 'der', 'wrong'));
        accounts.placeSequence(tom, outcome('Tür', 'die', 'right'));
        accounts.placeSequence(mia, { kind: 'results', data: { exercise: 'Artikel bestimmen', tasks: 1, right: 0, wrong: 1, late: 0, percent: 0, run } });
        clock += 45 * 60 * 1000;
        accounts.actions.handle({ teacherId: anna.id, reply: () => {} }, JSON.stringify({ action: 'closeClass', csrf: csrf(anna.id), code: annas.code }));

        const [annasLesson] = record.lessons({ teacher: anna.id, className: '5a' });
        assert.equal(annasLesson.durationMs, 45 * 60 * 1000, 'ended when the class closed');
        const figures = record.lessonFigures({ teacher: anna.id, className: '5a' }, annasLesson.id);
        assert.deepEqual(figures?.pupils.map(({ name, runs, wrong }) => ({ name, runs, wrong })), [{ name: 'Mia', runs: 1, wrong: 1 }]);
        const csv = [...record.lessonCsv({ teacher: anna.id, className: '5a' }, annasLesson.id)].join('');
        assert.match(csv, /;Mia;Artikel bestimmen;Tür;die;der;/);
        const [bertsLesson] = record.lessons({ teacher: bert.id, className: '5a' });
        assert.deepEqual(record.lessonFigures({ teacher: bert.id, className: '5a' }, bertsLesson.id)?.pupils.map(({ name }) => name), ['Tom']);
    } finally {
        accounts.close();
        record.close();
    }
});
