#!/usr/bin/env node
// @ts-check
// Measures how long the teacher's questions to the record hold the main
// process on a class's year: LESSONS lessons of PUPILS pupils with ANSWERS
// answers each, among OTHERS other classes of the same size. A measurement,
// not a test: it prints figures only.
// Usage: node web/bench/record-queries-bench.js [LESSONS] [PUPILS] [ANSWERS] [OTHERS]
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { openDataFolder } = require('../data-folder');
const { openRecord, DAY_MS } = require('../record');

const lessons = Number(process.argv[2] || 200);
const pupils = Number(process.argv[3] || 30);
const answersEach = Number(process.argv[4] || 200);
const others = Number(process.argv[5] || 2);

const TASKS = Array.from({ length: 300 }, (_, i) => `Wort${i}`);

/**
 * @template T
 * @param {string} what
 * @param {() => T} work
 */
function timed(what, work) {
    const started = process.hrtime.bigint();
    const result = work();
    console.log(`  ${what}: ${(Number(process.hrtime.bigint() - started) / 1e6).toFixed(1)} ms`);
    return result;
}

function main() {
    const top = fs.mkdtempSync(path.join(os.tmpdir(), 'aufzeichnung-abfragen-'));
    try {
        let at = Date.now() - lessons * DAY_MS;
        const now = () => at;
        const record = openRecord({ folder: openDataFolder(path.join(top, 'daten')), now, flushRows: 100000, keepDays: 180 });
        const classes = Array.from({ length: others + 1 }, (_, i) => ({ teacher: '', className: `Klasse ${i}` }));
        const filling = process.hrtime.bigint();
        for (let day = 0; day < lessons; day += 1) {
            for (const scope of classes) {
                const lesson = record.startLesson(scope);
                for (let i = 0; i < pupils * answersEach; i += 1) {
                    const pupil = i % pupils;
                    const right = (i * 7 + day) % 5 !== 0;
                    record.addAnswer(lesson, {
                        at, place: pupil + 1, name: `Kind${pupil}`, run: 1 + Math.floor(i / (pupils * 10)), exercise: 1,
                        exerciseName: 'Artikel', title: 'Artikel bestimmen', task: TASKS[(i + day * 13) % TASKS.length],
                        expected: 'die', given: right ? 'die' : 'der', verdict: right ? 'right' : 'wrong',
                    });
                    if (i % pupils === 0 && i % (pupils * 10) === 0) {
                        record.addRun(lesson, { at, place: pupil + 1, name: `Kind${pupil}`, run: 1, exercise: 1,
                            exerciseName: 'Artikel', title: 'Artikel bestimmen', tasks: 10, right: 8, wrong: 2, late: 0,
                            percent: 80 });
                    }
                }
                record.endLesson(lesson);
            }
            at += DAY_MS;
        }
        const rows = lessons * (others + 1) * pupils * answersEach;
        console.log(`${rows} Antworten geschrieben in ${(Number(process.hrtime.bigint() - filling) / 1e9).toFixed(1)} s, `
            + `Datei ${(fs.statSync(record.file).size / 1e6).toFixed(0)} MB; eine Klasse mit ${lessons} Stunden:`);
        const scope = classes[0];
        const list = timed('Stunden der Klasse', () => record.lessons(scope));
        timed('eine Stunde (Zahlen je Schüler, meiste Fehler)', () => record.lessonFigures(scope, list[0].id));
        timed('ein Name über alle Stunden', () => record.pupilHistory(scope, 'Kind7'));
        timed('was die Klasse noch nicht kann (14 Tage)', () => record.classGaps(scope));
        timed('CSV einer Stunde', () => [.../** @type {Iterable<string>} */ (record.lessonCsv(scope, list[0].id))].length);
        timed('CSV eines Namens', () => [...record.nameCsv(scope, 'Kind7')].length);
        timed('einen Namen löschen', () => record.deleteName(scope, 'Kind7'));
        timed('eine Stunde löschen', () => record.deleteLesson(scope, list[1].id));
        at += 30 * DAY_MS;
        timed('was älter als 180 Tage ist löschen (50 Tage je Klasse)', () => record.prune());
        record.close();
    } finally {
        fs.rmSync(top, { recursive: true, force: true });
    }
}

main();
