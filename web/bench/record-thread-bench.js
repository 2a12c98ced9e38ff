#!/usr/bin/env node
// @ts-check
// Measures how long the record's heavy work holds the main process: a
// name and a lesson deleted, and the look for old records, on a class's
// year, once with the record in the main thread and once in its thread.
// The figure is the longest gap of a timer that should fire every 5 ms,
// as the pupils' screens would feel it. A measurement, not a test.
// Usage: node web/bench/record-thread-bench.js [LESSONS] [PUPILS] [ANSWERS]
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { openDataFolder } = require('../data-folder');
const { openRecord, DAY_MS } = require('../record');
const { openRecordThread } = require('../record-thread');

const lessons = Number(process.argv[2] || 200);
const pupils = Number(process.argv[3] || 30);
const answersEach = Number(process.argv[4] || 200);
const SCOPE = { teacher: '', className: '5a' };
const TICK_MS = 5;

/**
 * A class's year, written straight into the file; the last lesson ends
 * `ageDays` before now.
 * @param {string} folder
 * @param {number} ageDays
 */
function fill(folder, ageDays) {
    let at = Date.now() - (lessons + ageDays) * DAY_MS;
    const record = openRecord({ folder: openDataFolder(folder), now: () => at, flushRows: 100000, keepDays: 100000 });
    for (let day = 0; day < lessons; day += 1) {
        const lesson = record.startLesson(SCOPE);
        for (let i = 0; i < pupils * answersEach; i += 1) {
            const right = (i * 7 + day) % 5 !== 0;
            record.addAnswer(lesson, {
                at, place: (i % pupils) + 1, name: `Kind${i % pupils}`, run: 1, exercise: 1, exerciseName: 'Artikel',
                title: 'Artikel bestimmen', task: `Wort${(i + day * 13) % 300}`, expected: 'die', given: right ? 'die' : 'der',
                verdict: right ? 'right' : 'wrong',
            });
        }
        record.endLesson(lesson);
        at += DAY_MS;
    }
    record.close();
}

/**
 * The longest gap between ticks while `work` runs, and how long it took.
 * @param {() => unknown} work
 */
async function held(work) {
    let last = performance.now();
    let longest = 0;
    const ticker = setInterval(() => {
        const now = performance.now();
        longest = Math.max(longest, now - last);
        last = now;
    }, TICK_MS);
    const started = performance.now();
    await work();
    const took = performance.now() - started;
    // One more tick, so that a hold at the very end is seen too.
    await new Promise((resolve) => setTimeout(resolve, TICK_MS * 2));
    clearInterval(ticker);
    return `${took.toFixed(0)} ms, Hauptthread höchstens ${longest.toFixed(0)} ms am Stück aufgehalten`;
}

async function main() {
    const top = fs.mkdtempSync(path.join(os.tmpdir(), 'aufzeichnung-thread-bench-'));
    try {
        console.log(`Eine Klasse mit ${lessons} Stunden, ${pupils} Schülern, je ${answersEach} Antworten:`);
        for (const where of ['im Hauptthread', 'im eigenen Thread']) {
            const folder = path.join(top, where.replace(/ /g, '-'));
            // The older half is past the days kept when the record looks.
            fill(folder, 0);
            const keepDays = Math.floor(lessons / 2);
            const record = where === 'im Hauptthread'
                ? openRecord({ folder: openDataFolder(folder), keepDays: 100000 })
                : await openRecordThread({ folder, keepDays: 100000 });
            const list = await record.lessons(SCOPE);
            console.log(` ${where}:`);
            console.log(`  einen Namen löschen: ${await held(() => record.deleteName(SCOPE, 'Kind7'))}`);
            console.log(`  eine Stunde löschen: ${await held(() => record.deleteLesson(SCOPE, list[1].id))}`);
            await record.close();
            // The look for old records, as the start and the daily timer run it.
            const pruned = where === 'im Hauptthread'
                ? await held(() => openRecord({ folder: openDataFolder(folder), keepDays }).close())
                : await held(async () => (await openRecordThread({ folder, keepDays })).close());
            console.log(`  öffnen und ${lessons - keepDays} alte Stunden löschen: ${pruned}`);
        }
    } finally {
        fs.rmSync(top, { recursive: true, force: true });
    }
}

main();
