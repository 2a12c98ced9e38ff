// @ts-check
'use strict';
// The class's record in a real SQLite file in a temporary folder: what is
// written comes back, survives a killed server, an older file's version,
// and leaves the file when its days are over or the teacher deletes it.

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, describe, afterEach } = require('node:test');
const Database = require('better-sqlite3');
const { openDataFolder } = require('../data-folder');
const { openRecord, FILE_NAME, DAY_MS } = require('../record');
const { migrate } = require('../record-schema');
const { parseOptions } = require('../options');
const { localTime } = require('../answer-list');

/** @type {string[]} */
const made = [];
afterEach(() => {
    for (const folder of made.splice(0)) fs.rmSync(folder, { recursive: true, force: true });
});

function dataFolder() {
    const top = fs.mkdtempSync(path.join(os.tmpdir(), 'aufzeichnung-'));
    made.push(top);
    return openDataFolder(path.join(top, 'daten'));
}

// A clock the test moves.
function clock(start = Date.UTC(2027, 0, 4, 8, 0, 0)) {
    let at = start;
    return { now: () => at, move: (/** @type {number} */ ms) => { at += ms; } };
}

const CLASS = { teacher: '', className: '5a' };

/** @param {Partial<import('../record').RecordedAnswer>} over */
function answer(over) {
    return {
        at: 0, place: 1, name: 'Anna', run: 1, exercise: 1, exerciseName: 'Artikel', title: 'Artikel bestimmen',
        task: 'Tür', expected: 'die', given: 'die', verdict: /** @type {const} */ ('right'), ...over,
    };
}

/** @param {Partial<import('../record').RecordedRun>} over */
function run(over) {
    return {
        at: 0, place: 1, name: 'Anna', run: 1, exercise: 1, exerciseName: 'Artikel', title: 'Artikel bestimmen',
        tasks: 2, right: 1, wrong: 1, late: 0, percent: 50, ...over,
    };
}

/** @param {Iterable<string>} pieces */
const joined = (pieces) => [...pieces].join('');

describe('what is written comes back', () => {
    test('lessons, figures per pupil, missed items and CSV of one lesson, kept apart by class and teacher', () => {
        const time = clock();
        const record = openRecord({ folder: dataFolder(), now: time.now });
        const first = record.startLesson(CLASS);
        const other = record.startLesson({ teacher: '', className: '7b' });
        const foreign = record.startLesson({ teacher: 'lehrer-2', className: '5a' });
        const at = time.now();
        // Anna types her name twice in two ways: one pupil. The pupil without a name is her place.
        record.addAnswer(first, answer({ at, task: 'Tür', expected: 'die', given: 'der', verdict: 'wrong' }));
        record.addAnswer(first, answer({ at: at + 1000, name: 'anna', task: 'Haus', expected: 'das', given: 'das' }));
        record.addAnswer(first, answer({ at: at + 2000, place: 2, name: 'Ben', given: 'der', verdict: 'wrong' }));
        record.addAnswer(first, answer({ at: at + 3000, place: 2, name: 'Ben', task: 'Baum', expected: 'der',
            given: '=HYPERLINK("x")', verdict: 'wrong' }));
        record.addAnswer(first, answer({ at: at + 4000, place: 3, name: '', given: 'das', verdict: 'wrong' }));
        record.addAnswer(first, answer({ at: at + 5000, place: 3, name: '', task: 'Haus', expected: 'das', given: 'das',
            verdict: 'late' }));
        record.addRun(first, run({ at: at + 6000 }));
        record.addAnswer(other, answer({ at, name: 'Anna', given: 'den', verdict: 'wrong' }));
        record.addAnswer(foreign, answer({ at, name: 'Anna', given: 'dem', verdict: 'wrong' }));
        time.move(10 * 60 * 1000);

        const lessons = record.lessons(CLASS);
        assert.deepEqual(lessons, [{ id: first, startedAt: at, endedAt: at + 600000, durationMs: 600000,
            newLesson: false, pupils: 3, open: true }]);
        const figures = record.lessonFigures(CLASS, first);
        assert.deepEqual(figures?.pupils, [
            { name: '', place: 3, runs: 0, answers: 2, right: 0, wrong: 1, late: 1, percent: 0 },
            { name: 'anna', place: 1, runs: 1, answers: 2, right: 1, wrong: 1, late: 0, percent: 50 },
            { name: 'Ben', place: 2, runs: 0, answers: 2, right: 0, wrong: 2, late: 0, percent: 0 },
        ]);
        assert.deepEqual(figures?.missed, [
            { exercise: 'Artikel', task: 'Tür', expected: 'die', pupils: 3, wrong: 3,
                given: [['der', 2], ['das', 1]], otherGiven: 0 },
            { exercise: 'Artikel', task: 'Baum', expected: 'der', pupils: 1, wrong: 1,
                given: [['=HYPERLINK("x")', 1]], otherGiven: 0 },
        ]);
        // Another class's lesson is not this class's to read.
        assert.equal(record.lessonFigures(CLASS, other), undefined);
        assert.equal(record.lessonCsv(CLASS, foreign), undefined);
        assert.equal(record.lessons({ teacher: 'lehrer-2', className: '5a' })[0].pupils, 1);

        // A lesson ended without an answer is not kept; one with answers is.
        const empty = record.startLesson(CLASS);
        record.endLesson(empty);
        record.endLesson(other);
        assert.deepEqual(record.lessons(CLASS).map((each) => each.id), [first]);
        assert.deepEqual(record.lessons({ teacher: '', className: '7b' }).map((each) => [each.id, each.open]), [[other, false]]);

        const csv = joined(/** @type {Iterable<string>} */ (record.lessonCsv(CLASS, first)));
        const lines = csv.split('\r\n');
        assert.equal(lines[0], '\ufeffZeit;Platz;Name;Übung;Aufgabe;Erwartet;Gegeben;Urteil');
        assert.equal(lines[1], `${localTime(at)};1;Anna;Artikel bestimmen;Tür;die;der;falsch`);
        assert.equal(lines[4], `${localTime(at + 3000)};2;Ben;Artikel bestimmen;Baum;der;"'=HYPERLINK(""x"")";falsch`);
        assert.equal(lines[6], `${localTime(at + 5000)};3;;Artikel bestimmen;Haus;das;das;zu spät`);
        assert.equal(lines.length, 8);
        record.close();
    });

    test('a name across lessons: its runs, the items it still misses, and all its answers as CSV', () => {
        const time = clock();
        const record = openRecord({ folder: dataFolder(), now: time.now });
        const monday = record.startLesson(CLASS);
        let at = time.now();
        record.addAnswer(monday, answer({ at, task: 'Tür', expected: 'die', given: 'der', verdict: 'wrong' }));
        record.addAnswer(monday, answer({ at, task: 'Haus', expected: 'das', given: 'der', verdict: 'wrong' }));
        record.addAnswer(monday, answer({ at, task: 'Baum', expected: 'der', given: 'der' }));
        record.addRun(monday, run({ at, percent: 33 }));
        time.move(2 * DAY_MS);
        const wednesday = record.startLesson(CLASS, { newLesson: true });
        at = time.now();
        // Tür is right now; Baum, right before, is missed now; Haus did not come up.
        record.addAnswer(wednesday, answer({ at, name: 'ANNA', task: 'Tür', expected: 'die', given: 'die' }));
        record.addAnswer(wednesday, answer({ at, name: 'ANNA', task: 'Baum', expected: 'der', given: 'die',
            verdict: 'wrong' }));
        record.addRun(wednesday, run({ at, name: 'ANNA', run: 2, percent: 50 }));
        record.addAnswer(wednesday, answer({ at, name: 'Ben', task: 'Haus', expected: 'das', given: 'das' }));

        const history = record.pupilHistory(CLASS, 'anna');
        assert.deepEqual(history.runs.map((entry) => [entry.lesson, entry.percent]), [[monday, 33], [wednesday, 50]]);
        assert.deepEqual(history.stillMissed.map((item) => [item.task, item.given]).sort(),
            [['Baum', [['die', 1]]], ['Haus', [['der', 1]]]]);
        assert.deepEqual(record.lessons(CLASS).map((lesson) => [lesson.id, lesson.newLesson]),
            [[wednesday, true], [monday, false]]);

        const lines = joined(record.nameCsv(CLASS, 'Anna')).split('\r\n');
        assert.deepEqual(lines.slice(1, -1).map((line) => line.split(';').slice(2, 5).join(';')), [
            'Anna;Artikel bestimmen;Tür', 'Anna;Artikel bestimmen;Haus', 'Anna;Artikel bestimmen;Baum',
            'ANNA;Artikel bestimmen;Tür', 'ANNA;Artikel bestimmen;Baum']);
        record.close();
    });

    test('what the class cannot do yet: items more than one pupil missed in the last two weeks', () => {
        const time = clock();
        const record = openRecord({ folder: dataFolder(), now: time.now });
        const old = record.startLesson(CLASS);
        for (const name of ['Anna', 'Ben']) {
            record.addAnswer(old, answer({ at: time.now(), name, task: 'Maus', expected: 'die', given: 'der', verdict: 'wrong' }));
        }
        time.move(20 * DAY_MS);
        const recent = record.startLesson(CLASS);
        const at = time.now();
        record.addAnswer(recent, answer({ at, name: 'Anna', given: 'der', verdict: 'wrong' }));
        record.addAnswer(recent, answer({ at, name: 'Ben', given: 'das', verdict: 'wrong' }));
        record.addAnswer(recent, answer({ at, name: 'Ben', given: 'der', verdict: 'wrong' }));
        record.addAnswer(recent, answer({ at, name: 'Cem', task: 'Baum', expected: 'der', given: 'die', verdict: 'wrong' }));
        const other = record.startLesson({ teacher: '', className: '7b' });
        record.addAnswer(other, answer({ at, name: 'Dana', task: 'Baum', expected: 'der', given: 'die', verdict: 'wrong' }));

        assert.deepEqual(record.classGaps(CLASS), [{ exercise: 'Artikel', task: 'Tür', expected: 'die', pupils: 2,
            wrong: 3, given: [['der', 2], ['das', 1]], otherGiven: 0 }]);
        record.close();
    });

    test('a CSV of many rows comes in pieces, every row once', () => {
        const record = openRecord({ folder: dataFolder() });
        const lesson = record.startLesson(CLASS);
        for (let i = 0; i < 4500; i += 1) record.addAnswer(lesson, answer({ at: Date.now(), given: `g${i}` }));
        const pieces = [.../** @type {Iterable<string>} */ (record.lessonCsv(CLASS, lesson))];
        assert.ok(pieces.length >= 3, `${pieces.length} pieces`);
        const given = pieces.join('').split('\r\n').slice(1, -1).map((line) => line.split(';')[6]);
        assert.deepEqual(given, Array.from({ length: 4500 }, (_, i) => `g${i}`));
        record.close();
    });

    test('the files are the server\'s alone, the database in WAL mode with secure_delete', () => {
        const folder = dataFolder();
        const record = openRecord({ folder });
        record.addAnswer(record.startLesson(CLASS), answer({ at: Date.now() }));
        record.flush();
        for (const name of [FILE_NAME, `${FILE_NAME}-wal`, `${FILE_NAME}-shm`]) {
            assert.equal(fs.statSync(path.join(folder.path, name)).mode & 0o777, 0o600, name);
        }
        assert.equal(fs.statSync(folder.path).mode & 0o777, 0o700);
        record.close();
        const db = new Database(path.join(folder.path, FILE_NAME), { readonly: true });
        assert.equal(db.pragma('journal_mode', { simple: true }), 'wal');
        db.close();
    });
});

describe('files the record cannot take are refused with status 78', () => {
    /** @type {[string, (file: string) => void, RegExp][]} */
    const cases = [
        ['a later version', (file) => {
            const db = new Database(file);
            db.pragma('user_version = 99');
            db.close();
        }, /Version 99/],
        ['not a database', (file) => fs.writeFileSync(file, 'Kein SQLite, nur Text.\n'.repeat(100), { mode: 0o600 }),
            /keine lesbare Aufzeichnung/],
        ['a symbolic link', (file) => fs.symlinkSync('/dev/null', file), /keine gewöhnliche Datei/],
    ];
    for (const [what, lay, message] of cases) {
        test(what, () => {
            const folder = dataFolder();
            lay(path.join(folder.path, FILE_NAME));
            assert.throws(() => openRecord({ folder }), (/** @type {any} */ error) => {
                assert.match(error.message, message);
                assert.equal(error.status, 78);
                return true;
            });
        });
    }
});

test('a server killed in the middle of a class keeps every answer older than a second', async () => {
    const folder = dataFolder();
    const child = spawn(process.execPath, [path.join(__dirname, 'fixtures', 'record-writer.js'), folder.path],
        { stdio: ['ignore', 'pipe', 'inherit'] });
    /** @type {Map<number, number>} */
    const told = new Map();
    let text = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk) => {
        text += chunk;
        const lines = text.split('\n');
        text = /** @type {string} */ (lines.pop());
        for (const line of lines) {
            const [number, at] = line.split(' ').map(Number);
            told.set(number, at);
        }
    });
    const exited = new Promise((resolve) => child.on('exit', resolve));
    // Two seconds of answers, however slowly the machine gives them.
    const deadline = Date.now() + 60000;
    while (told.size < 2 || Math.max(...told.values()) - Math.min(...told.values()) < 2000) {
        assert.ok(Date.now() < deadline && child.exitCode === null, 'the writer gives answers');
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const killedAt = Date.now();
    child.kill('SIGKILL');
    await exited;

    const record = openRecord({ folder });
    const reader = new Database(record.file, { readonly: true });
    const stored = new Set(reader.prepare('SELECT given FROM answers').pluck().all().map(Number));
    reader.close();
    const missing = [...told].filter(([number, at]) => at < killedAt - 1000 && !stored.has(number));
    assert.deepEqual(missing, [], `${stored.size} of ${told.size} answers stored`);
    // The lesson the crash ended still has an end, near the last answer written.
    const [lesson] = record.lessons(CLASS);
    assert.ok(lesson.endedAt >= killedAt - 1000, `ended ${killedAt - lesson.endedAt} ms before the kill`);
    record.close();
});

test('a file of the first version is brought to today\'s, its records kept and its names compared anew', () => {
    const folder = dataFolder();
    const file = path.join(folder.path, FILE_NAME);
    fs.writeFileSync(file, '', { mode: 0o600 });
    const old = new Database(file);
    migrate(old, 1);
    old.prepare(`INSERT INTO lessons (id, teacher, class, started_at, ended_at, new_lesson)
        VALUES (1, '', '5a', ?, ?, 0)`).run(Date.now() - 1000, Date.now());
    const insert = old.prepare(`INSERT INTO answers (lesson, at, place, name, run, exercise, exercise_name, title, task,
        expected, given, verdict) VALUES (1, ?, ?, ?, 1, 1, 'Artikel', 'Artikel bestimmen', 'Tür', 'die', ?, ?)`);
    insert.run(Date.now(), 1, 'Jörg', 'der', 'wrong');
    insert.run(Date.now(), 2, 'JÖRG', 'die', 'right');
    insert.run(Date.now(), 3, 'Ida', 'die', 'right');
    old.prepare(`INSERT INTO runs (lesson, at, place, name, run, exercise, exercise_name, title, tasks, right, wrong,
        late, percent) VALUES (1, ?, 1, 'Jörg', 1, 1, 'Artikel', 'Artikel bestimmen', 2, 1, 1, 0, 50)`).run(Date.now());
    old.close();

    const record = openRecord({ folder });
    const figures = record.lessonFigures(CLASS, 1);
    assert.deepEqual(figures?.pupils.map((pupil) => [pupil.name, pupil.answers, pupil.runs]),
        [['Ida', 1, 0], ['JÖRG', 2, 1]]);
    assert.equal(record.pupilHistory(CLASS, 'jörg').runs.length, 1);
    assert.equal(record.deleteName(CLASS, 'jörg'), 3);
    record.close();
    const db = new Database(file, { readonly: true });
    assert.equal(db.pragma('user_version', { simple: true }), 2);
    db.close();
});

describe('retention', () => {
    test('at the start and every day what is older than the days kept goes, the rest stays', async () => {
        const time = clock();
        const folder = dataFolder();
        let record = openRecord({ folder, now: time.now, keepDays: 30 });
        const old = record.startLesson(CLASS);
        record.addAnswer(old, answer({ at: time.now(), given: 'alt' }));
        record.addRun(old, run({ at: time.now() }));
        record.endLesson(old);
        time.move(20 * DAY_MS);
        const newer = record.startLesson(CLASS);
        record.addAnswer(newer, answer({ at: time.now(), given: 'neu' }));
        record.close();

        time.move(11 * DAY_MS);
        record = openRecord({ folder, now: time.now, keepDays: 30, pruneEveryMs: 10 });
        assert.deepEqual(record.lessons(CLASS).map((lesson) => lesson.id), [newer]);
        assert.equal(record.lessonFigures(CLASS, newer)?.pupils[0].answers, 1);
        // Later by the clock, the timer finds the newer lesson old too.
        time.move(20 * DAY_MS);
        const deadline = Date.now() + 60000;
        while (record.lessons(CLASS).length > 0) {
            assert.ok(Date.now() < deadline, 'the daily look deletes the lesson');
            await new Promise((resolve) => setTimeout(resolve, 20));
        }
        record.close();
    });

    test('with 0 days no answer is stored, and those stored before go at the start', () => {
        const folder = dataFolder();
        let record = openRecord({ folder });
        const before = record.startLesson(CLASS);
        record.addAnswer(before, answer({ at: Date.now() - 1000 }));
        record.close();
        record = openRecord({ folder, keepDays: 0 });
        assert.deepEqual(record.lessons(CLASS), []);
        const lesson = record.startLesson(CLASS);
        record.addAnswer(lesson, answer({ at: Date.now() }));
        record.addRun(lesson, run({ at: Date.now() }));
        assert.deepEqual(record.lessonFigures(CLASS, lesson), { pupils: [], missed: [] });
        record.close();
    });

    test('the option --aufbewahren', () => {
        /** @type {[string[], number | RegExp][]} */
        const cases = [[[], 365], [['--aufbewahren', '0'], 0], [['--aufbewahren', '30'], 30],
            [['--aufbewahren', '-1'], /Tage/], [['--aufbewahren', 'ein Jahr'], /Tage/], [['--aufbewahren'], /fehlt/]];
        for (const [args, want] of cases) {
            if (typeof want === 'number') assert.equal(parseOptions(args, {}).aufbewahren, want, args.join(' '));
            else assert.throws(() => parseOptions(args, {}), want, args.join(' '));
        }
    });
});

describe('deleted is deleted: no byte of it in the database, its WAL or its shared memory', () => {
    /** @param {string} file */
    const bytesOf = (file) => [file, `${file}-wal`, `${file}-shm`]
        .map((name) => (fs.existsSync(name) ? fs.readFileSync(name) : Buffer.alloc(0)));

    /**
     * Two classes' lessons with a distinctive name among many others (enough
     * names that their index has inner pages), written in batches, then
     * one more lesson with a distinctive task.
     * @param {import('../record').ClassRecord} record
     */
    function fill(record) {
        const first = record.startLesson(CLASS);
        const other = record.startLesson({ teacher: '', className: '6b' });
        for (let i = 0; i < 20000; i += 1) {
            const name = (i * 7 + 3) % 13 === 0 ? 'Quirinella' : `Kind${(i * 31 + 3) % 2000}`;
            record.addAnswer(i % 3 ? first : other, answer({ at: Date.now(), place: i % 30, name, task: `Wort${i % 97}`,
                given: `x${i}`, verdict: i % 4 ? 'right' : 'wrong' }));
            if (i % 50 === 0) record.addRun(first, run({ at: Date.now(), name }));
            if (i % 997 === 0) record.flush();
        }
        const second = record.startLesson(CLASS);
        for (let i = 0; i < 300; i += 1) {
            record.addAnswer(second, answer({ at: Date.now(), place: i % 30, name: `Kind${i % 30}`,
                task: i === 200 ? 'Zwergpinscherwelpe' : 'Tür', given: `y${i}` }));
        }
        record.flush();
        return { first, second };
    }

    /** @type {[string, (record: import('../record').ClassRecord, lessons: { first: number, second: number }) => void,
     *     string[], string][]} */
    const cases = [
        ['one name in one class, however typed', (record) => {
            record.deleteName(CLASS, 'QUIRINELLA');
            const otherClass = { teacher: '', className: '6b' };
            assert.equal(record.pupilHistory(CLASS, 'Quirinella').stillMissed.length, 0);
            assert.ok(record.pupilHistory(otherClass, 'Quirinella').stillMissed.length > 0, 'the other class keeps its own');
            record.deleteName(otherClass, 'quirinella');
        }, ['Quirinella', 'quirinella'], 'Kind3'],
        ['one lesson', (record, { second }) => record.deleteLesson(CLASS, second), ['Zwergpinscherwelpe'], 'x1000'],
    ];
    for (const [what, remove, gone, kept] of cases) {
        test(what, () => {
            const record = openRecord({ folder: dataFolder() });
            const lessons = fill(record);
            for (const text of gone) assert.ok(bytesOf(record.file).some((bytes) => bytes.includes(text)), `${text} written`);
            remove(record, lessons);
            /** @param {string} when */
            const check = (when) => {
                const bytes = bytesOf(record.file);
                for (const text of gone) {
                    assert.deepEqual(bytes.map((part) => part.includes(text)), [false, false, false], `${text} ${when}`);
                }
                assert.ok(bytes.some((part) => part.includes(kept)), `the others' ${kept} kept ${when}`);
            };
            check('while open');
            // What comes after the deletion does not bring it back.
            record.addAnswer(lessons.first, answer({ at: Date.now(), name: 'Kind3', given: 'danach' }));
            record.flush();
            check('after more answers');
            record.close();
            check('after closing');
        });
    }
});
