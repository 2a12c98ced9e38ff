// @ts-check
'use strict';
// The record in its own thread: what the main process posts is written
// there in order and read back as the record itself reads it; a file it
// cannot take fails the open with the record's German message and status.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { afterEach, describe, test } = require('node:test');
const { openDataFolder } = require('../data-folder');
const { openRecord, FILE_NAME } = require('../record');
const { openRecordThread, RecordOpenError } = require('../record-thread');

/** @type {string[]} */
const made = [];
afterEach(() => {
    for (const folder of made.splice(0)) fs.rmSync(folder, { recursive: true, force: true });
});

function dataFolder() {
    const top = fs.mkdtempSync(path.join(os.tmpdir(), 'aufzeichnung-thread-'));
    made.push(top);
    return openDataFolder(path.join(top, 'daten')).path;
}

const CLASS = { teacher: '', className: '5a' };

/** @param {number} at @param {string} name @param {string} given */
const answer = (at, name, given) => ({
    at, place: 1, name, run: 1, exercise: 1, exerciseName: 'Artikel', title: 'Artikel bestimmen',
    task: 'Tür', expected: 'die', given, verdict: /** @type {'right' | 'wrong'} */ (given === 'die' ? 'right' : 'wrong'),
});

/** @param {AsyncIterable<string> | Iterable<string> | undefined} pieces */
async function joined(pieces) {
    let text = '';
    for await (const piece of pieces ?? []) text += piece;
    return text;
}

describe('the record in its thread', () => {
    test('lessons posted by handle are written in order, read back, deleted, and closed whole', async () => {
        const folder = dataFolder();
        const logged = [];
        const record = await openRecordThread({ folder, log: (text) => logged.push(text) });
        const at = Date.now();
        const first = record.startLesson(CLASS);
        record.addAnswer(first, answer(at, 'Anna', 'der'));
        record.addAnswer(first, answer(at + 1, 'Ben', 'die'));
        // "Neue Stunde": the next answers belong to the next lesson.
        const second = record.startLesson(CLASS, { newLesson: true });
        record.addAnswer(second, answer(at + 2, 'Anna', 'das'));
        record.addRun(second, { ...answer(at + 3, 'Anna', ''), tasks: 1, right: 0, wrong: 1, late: 0, percent: 0 });
        const lessons = await record.lessons(CLASS);
        assert.deepEqual(lessons.map((lesson) => [lesson.open, lesson.newLesson, lesson.pupils]), [[true, true, 1], [false, false, 2]]);
        const [later, earlier] = lessons.map((lesson) => lesson.id);
        const csv = await joined(await record.lessonCsv(CLASS, earlier));
        assert.deepEqual(csv.split('\r\n').slice(1, -1).map((line) => line.split(';').slice(2, 3).concat(line.split(';').slice(6)).join(' ')),
            ['Anna der falsch', 'Ben die richtig']);
        assert.equal(await record.lessonCsv(CLASS, 999), undefined);
        assert.deepEqual((await record.pupilHistory(CLASS, 'anna')).stillMissed.map((item) => item.given), [[['das', 1]]]);
        assert.equal(await record.deleteName(CLASS, 'Anna'), 3);
        assert.deepEqual(await record.classNames(''), ['5a']);
        // Closed twice at once (a signal during the stop): both wait for the one close.
        await Promise.all([record.close(), record.close()]);
        await assert.rejects(record.lessons(CLASS), /geschlossen/);
        assert.deepEqual(logged, []);

        // What the thread wrote, as the record itself reads the file.
        const direct = openRecord({ folder: openDataFolder(folder) });
        try {
            // Anna's answers were all the later lesson had: once she is deleted it ends empty and is not kept.
            assert.deepEqual(direct.lessons(CLASS).map((lesson) => [lesson.id, lesson.open]), [[earlier, false]]);
            assert.deepEqual(direct.lessonFigures(CLASS, earlier)?.pupils.map((pupil) => pupil.name), ['Ben']);
            assert.equal(direct.lessonFigures(CLASS, later), undefined);
        } finally {
            direct.close();
        }
    });

    test('the look for old records runs in the thread, by the interval it is given', async () => {
        const record = await openRecordThread({ folder: dataFolder(), keepDays: 1, pruneEveryMs: 20 });
        try {
            const lesson = record.startLesson(CLASS);
            record.addAnswer(lesson, answer(Date.now() - 2 * 24 * 60 * 60 * 1000, 'Anna', 'der'));
            record.addAnswer(lesson, answer(Date.now(), 'Ben', 'der'));
            const pupilsOf = async () => {
                const [{ id }] = await record.lessons(CLASS);
                return (await record.lessonFigures(CLASS, id))?.pupils.map((pupil) => pupil.name);
            };
            const deadline = Date.now() + 60000;
            while ((await pupilsOf())?.join() !== 'Ben') {
                assert.ok(Date.now() < deadline, 'the old answer deleted by the timer');
                await new Promise((resolve) => setTimeout(resolve, 20));
            }
        } finally {
            await record.close();
        }
    });

    test('a file it cannot take fails the open with the record\'s message and the status of a wrong setting', async () => {
        const folder = dataFolder();
        fs.writeFileSync(path.join(folder, FILE_NAME), 'keine Datenbank, nur Text, und lang genug für einen Kopf. '.repeat(4), { mode: 0o600 });
        await assert.rejects(openRecordThread({ folder }), (error) => error instanceof RecordOpenError && error.status === 78
            && /keine lesbare Aufzeichnung/.test(error.message));
    });
});
