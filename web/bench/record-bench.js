#!/usr/bin/env node
// @ts-check
// Measures what the class's record costs the main process: PUPILS pupils,
// each answering every INTERVAL ms for SECONDS, once into a real record in
// a temporary data folder and once into nothing, the CPU of each as a share
// of one core, and how long the event loop waits at most (a batch is
// written in one go). A measurement, not a test: it prints figures only.
// Usage: node web/bench/record-bench.js [PUPILS] [INTERVAL] [SECONDS]
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { monitorEventLoopDelay } = require('node:perf_hooks');
const { openDataFolder } = require('../data-folder');
const { openRecord } = require('../record');

const pupils = Number(process.argv[2] || 300);
const intervalMs = Number(process.argv[3] || 3000);
const seconds = Number(process.argv[4] || 30);

const TASKS = ['Tür', 'Haus', 'Baum', 'Maus', 'Fenster', 'Tisch', 'Lampe', 'Buch'];

/**
 * The class answering into `take` for the measured time.
 * @param {(answer: import('../record').RecordedAnswer) => void} take
 */
async function answerFor(take) {
    const delay = monitorEventLoopDelay({ resolution: 1 });
    /** @type {NodeJS.Timeout[]} */
    const timers = [];
    let answers = 0;
    const started = process.hrtime.bigint();
    const cpu = process.cpuUsage();
    delay.enable();
    for (let pupil = 0; pupil < pupils; pupil += 1) {
        let task = pupil;
        // Spread over the interval, as a class does not answer in step.
        timers.push(setTimeout(() => timers.push(setInterval(() => {
            task += 1;
            const right = task % 4 !== 0;
            take({
                at: Date.now(), place: pupil + 1, name: `Kind${pupil}`, run: 1 + Math.floor(task / 10), exercise: 1,
                exerciseName: 'Artikel', title: 'Artikel bestimmen', task: TASKS[task % TASKS.length],
                expected: 'die', given: right ? 'die' : 'der', verdict: right ? 'right' : 'wrong',
            });
            answers += 1;
        }, intervalMs)), (intervalMs * pupil) / pupils));
    }
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    for (const timer of timers) clearTimeout(timer);
    delay.disable();
    const used = process.cpuUsage(cpu);
    const wallUs = Number(process.hrtime.bigint() - started) / 1000;
    return {
        answers,
        percent: (100 * (used.user + used.system)) / wallUs,
        maxDelayMs: delay.max / 1e6,
        p99DelayMs: delay.percentile(99) / 1e6,
    };
}

async function main() {
    const top = fs.mkdtempSync(path.join(os.tmpdir(), 'aufzeichnung-messung-'));
    try {
        const bare = await answerFor(() => {});
        const record = openRecord({ folder: openDataFolder(path.join(top, 'daten')) });
        const lesson = record.startLesson({ teacher: '', className: 'Messung' });
        const recorded = await answerFor((answer) => record.addAnswer(lesson, answer));
        record.close();
        const size = fs.statSync(record.file).size;
        console.log(`${pupils} Schüler, je eine Antwort alle ${intervalMs} ms, ${seconds} s lang:`);
        for (const [what, figures] of /** @type {const} */ ([['ohne Aufzeichnung', bare], ['mit Aufzeichnung', recorded]])) {
            console.log(`  ${what}: ${figures.answers} Antworten, CPU ${figures.percent.toFixed(2)} % eines Kerns, `
                + `Wartezeit der Ereignisschleife 99 % ${figures.p99DelayMs.toFixed(1)} ms, `
                + `höchstens ${figures.maxDelayMs.toFixed(1)} ms`);
        }
        const share = recorded.percent - bare.percent;
        const perAnswerUs = (share / 100) * seconds * 1e6 / recorded.answers;
        console.log(`  die Aufzeichnung allein: ${share.toFixed(2)} % eines Kerns, ${perAnswerUs.toFixed(0)} µs je Antwort; `
            + `Datei ${(size / recorded.answers).toFixed(0)} Bytes je Antwort`);
    } finally {
        fs.rmSync(top, { recursive: true, force: true });
    }
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
