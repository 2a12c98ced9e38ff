#!/usr/bin/env node
// @ts-check
// Places that outlive their pages, under a class's load: N pupils on the
// real trainer (a fifth at the menu, the others typing article runs), a
// tenth of them a minute losing their connection without a word and coming
// back after 0.5 to 5 s with their place's secret, as the page does. It
// measures key to screen, the server's CPU and memory, how many came back to
// their own place, and whether any was lost; the pages' half-second ping is
// switched off and on in turns of a window each, so that its cost is the
// difference between the two kinds of window. At the end every page goes and
// the bench waits for what is left after the grace time. A measurement, not
// a test: it prints figures only.
// Usage: node web/bench/resume-bench.js [N] [MINUTES]   (default 300, 2)
// WARTEN_S: the server's grace time (default 30, so that the end comes
// soon); FENSTER_S: the length of a window (default 15).
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const h = require('../test/helpers');
const { SPARE_SEATS } = require('../seat-pool');
const { startPupils, seededRandom, OPEN_WITHIN_MS } = require('./pupil-drivers');

const pupils = Number(process.argv[2] || 300);
const minutes = Number(process.argv[3] || 2);
const WAIT_S = Number(process.env.WARTEN_S || 30);
const WINDOW_MS = Number(process.env.FENSTER_S || 15) * 1000;
const DROPPING_A_MINUTE = 0.1;
// The first seconds of typing, while the class signs in, are not measured.
const SETTLE_MS = 5000;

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

/** The pseudo-terminals a process holds open. @param {number} pid */
function ptysOf(pid) {
    try {
        return fs.readdirSync(`/proc/${pid}/fd`).filter((fd) => {
            try {
                return fs.readlinkSync(`/proc/${pid}/fd/${fd}`) === '/dev/ptmx';
            } catch {
                return false;
            }
        }).length;
    } catch {
        return 0;
    }
}

/** @param {number | undefined} value */
const fmt = (value, digits = 1) => (value !== undefined && Number.isFinite(value) ? value.toFixed(digits) : '-');

async function main() {
    const typingMs = SETTLE_MS + minutes * 60000;
    const ordner = h.fixtureWordLists('die,Tür');
    const server = await h.startServer(['--ordner', ordner, '--hoechstens', String(pupils + 10), '--warten', String(WAIT_S),
        '--warten-geschlossen', String(Math.min(WAIT_S, 30))], { trainer: h.programBinary });
    console.log(`${os.cpus().length} Kerne, Node ${process.version}; ${pupils} Schüler, ${minutes} min, `
        + `je Minute ${DROPPING_A_MINUTE * 100} % getrennt, Wartezeit ${WAIT_S} s, Fenster ${WINDOW_MS / 1000} s; `
        + `Last vorher ${os.loadavg().map((v) => v.toFixed(2)).join(' ')}`);
    try {
        await h.waitFor('the seats ready', () => /Plätze bereit/.test(server.output), 120000);
        await sleep(1000);
        const base = h.serverMemory(server).rss;

        // Who drops when: one after the other at an even pace, each pupil
        // in turn in a fixed order, so that a minute sees a tenth of them.
        const random = seededRandom(pupils);
        /** @type {import('./pupil-drivers').PlannedPupil[]} */
        const plan = Array.from({ length: pupils }, () => ({ typing: random() >= 0.2, drops: [] }));
        const order = plan.map((_, i) => i).sort(() => random() - 0.5);
        const every = 60000 / (DROPPING_A_MINUTE * pupils);
        for (let k = 0, at = SETTLE_MS; at < typingMs - 10000; k += 1, at += every) plan[order[k % pupils]].drops?.push(at);

        const url = server.url.replace('http:', 'ws:').replace(/\/$/, '/terminal');
        const class_ = startPupils({ url, plan, typingMs, pings: true, mode: 'settling' });
        await sleep(500 + OPEN_WITHIN_MS + SETTLE_MS);
        const pids = [server.child.pid, ...h.seatProcessesOf(server)];
        const endedBefore = (server.output.match(/Trainer \d+ beendet/g) ?? []).length;

        // Windows with the pages' pings and without, in turn.
        /** @type {Record<string, { cpu: number, main: number, seconds: number }>} */
        const windows = { mitPing: { cpu: 0, main: 0, seconds: 0 }, ohnePing: { cpu: 0, main: 0, seconds: 0 } };
        let peak = 0;
        // As many whole windows as fit, however long reading the figures takes.
        const windowCount = Math.floor((minutes * 60000) / WINDOW_MS);
        for (let i = 0; i < windowCount; i += 1) {
            const mode = i % 2 === 0 ? 'mitPing' : 'ohnePing';
            class_.setMode(mode, mode === 'mitPing');
            // A second for the change to take hold before the clock runs.
            await sleep(1000);
            const before = pids.map(cpuSeconds);
            const startedAt = performance.now();
            await sleep(WINDOW_MS - 1000);
            const seconds = (performance.now() - startedAt) / 1000;
            const used = pids.map((pid, j) => cpuSeconds(pid) - before[j]);
            windows[mode].cpu += used.reduce((sum, v) => sum + v, 0);
            windows[mode].main += used[0];
            windows[mode].seconds += seconds;
            peak = Math.max(peak, h.serverMemory(server).rss);
        }
        const trainers = h.seatedProcesses(server);
        const trainerPss = trainers.slice(0, 50).map((pid) => {
            try {
                return h.memoryOf(pid).pss;
            } catch {
                return NaN;
            }
        }).filter(Number.isFinite);
        const report = await class_.report();
        const endedDuring = (server.output.match(/Trainer \d+ beendet/g) ?? []).length - endedBefore;
        const backInLog = (server.output.match(/Seite zurück nach/g) ?? []).length;

        // Every page goes; after the grace time nothing of them may be left.
        const leftAt = performance.now();
        const atEnd = await class_.leave();
        await h.waitFor('every trainer gone', () => h.seatedProcesses(server).length === 0, (WAIT_S + 60) * 1000);
        const goneAfter = (performance.now() - leftAt) / 1000;
        const processes = h.seatProcessesOf(server);
        await h.waitFor('only the spare seats', () => h.seatsOf(server).length <= processes.length * SPARE_SEATS, 30000).catch(() => {});
        const seatsLeft = h.seatsOf(server).length;
        const ptysLeft = processes.reduce((sum, pid) => sum + ptysOf(pid), 0);

        const all = Object.values(report.latencies).flat();
        const pct = (/** @type {{ cpu: number, seconds: number }} */ w) => (100 * w.cpu) / w.seconds;
        const mainPct = (/** @type {{ main: number, seconds: number }} */ w) => (100 * w.main) / w.seconds;
        console.log(`Taste→Bildschirm Median / p99 / max: ${fmt(quantile(all, 0.5), 2)} / ${fmt(quantile(all, 0.99), 2)} / `
            + `${fmt(quantile(all, 1))} ms (${all.length} Tasten); mit Ping ${fmt(quantile(report.latencies.mitPing ?? [], 0.5), 2)} / `
            + `${fmt(quantile(report.latencies.mitPing ?? [], 0.99), 2)}, ohne ${fmt(quantile(report.latencies.ohnePing ?? [], 0.5), 2)} / `
            + `${fmt(quantile(report.latencies.ohnePing ?? [], 0.99), 2)}; die ersten Tasten nach einer Rückkehr `
            + `${fmt(quantile(report.afterReturn, 0.5), 2)} / ${fmt(quantile(report.afterReturn, 1), 1)} ms (Median / max, ${report.afterReturn.length})`);
        console.log(`Server-CPU mit dem Ping der Seiten ${fmt(pct(windows.mitPing), 0)} % (Hauptprozess ${fmt(mainPct(windows.mitPing), 1)} %), `
            + `ohne ${fmt(pct(windows.ohnePing), 0)} % (${fmt(mainPct(windows.ohnePing), 1)} %), `
            + `über ${fmt(windows.mitPing.seconds, 0)} und ${fmt(windows.ohnePing.seconds, 0)} s; `
            + `${processes.length} Prozesse der Plätze`);
        console.log(`Speicher: Server ${fmt((peak - base) / 1024 / pupils, 2)} MiB mehr je Schüler (Basis ${fmt(base / 1024, 0)} MiB), `
            + `Trainer PSS ${fmt(trainerPss.reduce((s, v) => s + v, 0) / Math.max(1, trainerPss.length) / 1024, 2)} MiB`);
        const planned = plan.reduce((sum, one) => sum + (one.drops?.length ?? 0), 0);
        console.log(`Getrennt ${report.dropped} (geplant ${planned}), zurück am eigenen Platz ${report.returned}, an einem anderen oder keinem ${report.strayed}, `
            + `danach weiter getippt ${report.typedAfterReturn} von ${report.returnedTyping} tippenden; Bildschirm zurück Median / max ${fmt(quantile(report.restores, 0.5), 0)} / `
            + `${fmt(quantile(report.restores, 1), 0)} ms; im Protokoll „Seite zurück“ ${backInLog}×`);
        console.log(`Verloren: ${report.failed} Verbindungen vom Server geschlossen, ${endedDuring} Trainer beendet während der Messung; `
            + `offen ${report.open} von ${pupils}`);
        console.log(`Nach dem Gehen aller Seiten: alle Trainer fort nach ${fmt(goneAfter, 0)} s, danach ${seatsLeft} Plätze `
            + `(bereit: höchstens ${processes.length * SPARE_SEATS}), ${ptysLeft} Pseudoterminals; ${atEnd.failed} Verbindungen verloren`);
        console.log(`Last nachher ${os.loadavg().map((v) => v.toFixed(2)).join(' ')}`);
    } finally {
        await server.stop();
        fs.rmSync(ordner, { recursive: true, force: true });
    }
}

main().catch((error) => {
    process.stderr.write(`${error.stack}\n`);
    process.exit(1);
});
