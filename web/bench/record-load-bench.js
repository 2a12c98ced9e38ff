#!/usr/bin/env node
// @ts-check
// What the class's record costs the server under a class's load: N pupils
// on the real trainer (a fifth at the menu, the others typing article runs
// at 150 to 300 ms a key), once on a server without a data folder and once
// with one (`--daten`, `--klasse`: one class, recorded), in turns, ROUNDS
// times each; the server's CPU (all its processes, and the main process,
// where the record is written) over the same seconds of typing, and the
// answers given and recorded. A measurement, not a test: it prints figures only.
// Usage: node web/bench/record-load-bench.js [N] [SECONDS] [ROUNDS]   (default 300, 30, 2)
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const Database = require('better-sqlite3');
const h = require('../test/helpers');
const { FILE_NAME } = require('../record');
const { startPupils, seededRandom, OPEN_WITHIN_MS } = require('./pupil-drivers');

const pupils = Number(process.argv[2] || 300);
const seconds = Number(process.argv[3] || 30);
const rounds = Number(process.argv[4] || 2);
// The first seconds, while the class signs in and its trainers show their title, are not measured.
const SETTLE_MS = 12000;

const sleep = (/** @type {number} */ ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** @param {number} pid */
function cpuSeconds(pid) {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / 100;
}

/** @param {number[]} values @param {number} q */
function quantile(values, q) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted.length === 0 ? NaN : sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

/**
 * One server, one class typing, measured.
 * @param {string} ordner
 * @param {boolean} recorded
 */
async function measure(ordner, recorded) {
    const top = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-aufzeichnung-last-'));
    // The server makes the data folder itself, for the account it runs as.
    fs.chmodSync(top, 0o755);
    const daten = path.join(top, 'daten');
    const args = ['--ordner', ordner, '--hoechstens', String(pupils + 10), ...(recorded ? ['--daten', daten, '--klasse', 'Messung'] : [])];
    const server = await h.startServer(args, { trainer: h.programBinary });
    try {
        await h.waitFor('the seats ready', () => /Plätze bereit/.test(server.output), 120000);
        await sleep(1000);
        const random = seededRandom(pupils);
        const plan = Array.from({ length: pupils }, () => ({ typing: random() >= 0.2 }));
        const class_ = startPupils({ url: server.url.replace('http:', 'ws:').replace(/\/$/, '/terminal'), plan, typingMs: SETTLE_MS + seconds * 1000 + 2000 });
        await sleep(500 + OPEN_WITHIN_MS + SETTLE_MS);
        const pids = [server.child.pid, ...h.seatProcessesOf(server)];
        const before = pids.map(cpuSeconds);
        const answersBefore = (await class_.report()).answers;
        const startedAt = performance.now();
        await sleep(seconds * 1000);
        const wall = (performance.now() - startedAt) / 1000;
        const used = pids.map((pid, i) => cpuSeconds(pid) - before[i]);
        const report = await class_.report();
        // Every answer given until the pages go, for the count in the file.
        const { answers } = await class_.leave();
        await h.waitFor('every trainer gone', () => h.seatedProcesses(server).length === 0, 120000);
        await server.stop();
        let stored = NaN;
        if (recorded) {
            const db = new Database(path.join(daten, FILE_NAME), { readonly: true });
            stored = Number(/** @type {{ n: number }} */ (db.prepare('SELECT count(*) AS n FROM answers').get()).n);
            db.close();
        }
        const keys = Object.values(report.latencies).flat();
        return {
            total: (100 * used.reduce((sum, v) => sum + v, 0)) / wall, main: (100 * used[0]) / wall,
            answersPerSecond: (report.answers - answersBefore) / wall, answers, stored,
            keyMedian: quantile(keys, 0.5), keyP99: quantile(keys, 0.99), failed: report.failed, open: report.open,
        };
    } finally {
        await server.stop();
        fs.rmSync(top, { recursive: true, force: true });
    }
}

async function main() {
    console.log(`${os.cpus().length} Kerne, Node ${process.version}; ${pupils} Schüler, ${seconds} s je Messung, ${rounds} Runden; `
        + `Last vorher ${os.loadavg().map((v) => v.toFixed(2)).join(' ')}`);
    const ordner = h.fixtureWordLists('die,Tür');
    const fmt = (/** @type {number} */ value, digits = 1) => (Number.isFinite(value) ? value.toFixed(digits) : '-');
    /** @type {Record<'ohne' | 'mit', Array<Awaited<ReturnType<typeof measure>>>>} */
    const results = { ohne: [], mit: [] };
    try {
        for (let round = 1; round <= rounds; round += 1) {
            for (const recorded of [false, true]) {
                const result = await measure(ordner, recorded);
                results[recorded ? 'mit' : 'ohne'].push(result);
                console.log(`  Runde ${round}, ${recorded ? 'mit' : 'ohne'} Aufzeichnung: Server-CPU ${fmt(result.total, 1)} % `
                    + `(Hauptprozess ${fmt(result.main, 1)} %), ${fmt(result.answersPerSecond, 0)} Antworten/s, `
                    + `Taste→Bildschirm ${fmt(result.keyMedian, 2)} / ${fmt(result.keyP99, 2)} ms, `
                    + `${result.open} offen, ${result.failed} getrennt${recorded ? `; ${result.stored} von ${result.answers} Antworten in der Datei` : ''}; `
                    + `Last ${os.loadavg()[0].toFixed(2)}`);
            }
        }
    } finally {
        fs.rmSync(ordner, { recursive: true, force: true });
    }
    const mean = (/** @type {'ohne' | 'mit'} */ kind, /** @type {'total' | 'main'} */ key) => results[kind].reduce((sum, r) => sum + r[key], 0) / results[kind].length;
    const total = { ohne: mean('ohne', 'total'), mit: mean('mit', 'total') };
    const main_ = { ohne: mean('ohne', 'main'), mit: mean('mit', 'main') };
    console.log(`Mittel: ohne ${fmt(total.ohne)} % (Hauptprozess ${fmt(main_.ohne)} %), mit ${fmt(total.mit)} % (${fmt(main_.mit)} %): `
        + `die Aufzeichnung ${fmt(total.mit - total.ohne)} Prozentpunkte, ${fmt((100 * (total.mit - total.ohne)) / total.ohne)} % mehr; `
        + `Last nachher ${os.loadavg().map((v) => v.toFixed(2)).join(' ')}`);
}

main().catch((error) => {
    process.stderr.write(`${error.stack}\n`);
    process.exit(1);
});
