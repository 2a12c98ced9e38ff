#!/usr/bin/env node
// @ts-check
// Load of a whole class on the classroom server: N simulated pupils speak
// the page's WebSocket protocol, all opening within one second; a fifth stay
// at the main menu, the others type article runs at 150 to 300 ms a key.
// The same is measured with cat in a pty behind the same server, and the
// trainer's figures are given as ratios to those. A measurement, not a test.
// Usage: node web/bench/schueler-last.js [N...]   (default: 30 300 1000)
// With KLASSEN=K the server has a data folder and K teachers, each opens
// one class on the teacher's socket, and the N pupils are spread over them.
'use strict';

const { fork } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const WebSocket = require('ws');
const { SPARE_SEATS } = require('../seat-pool');
const path = require('node:path');
const { unprivilegedAccount } = require('../account');
const { openDataFolder } = require('../data-folder');
const { createTeacherStore } = require('../teachers');
const h = require('../test/helpers');

const TYPING_MS = Number(process.env.TIPPEN_MS || 30000);
const CLASSES = Number(process.env.KLASSEN || 0);
const OPEN_WITHIN_MS = 1000;
const CYCLES = 1000;
const PUPILS_PER_DRIVER = 125;
// How often a pupil of cat sends its first key until it is echoed.
const PROBE_MS = 10;

// A fixed sequence, so that every run sees the same class.
function seededRandom(seed) {
    let state = seed >>> 0;
    return () => {
        state = (state * 1664525 + 1013904223) >>> 0;
        return state / 2 ** 32;
    };
}

// ---- One driver process: a share of the pupils, each a small state
// machine that answers the screen it sees.

// Text of the screen without its escape sequences, for finding prompts.
const ESCAPES = /\x1b(?:\[[0-9;?]*[ -/]*[@-~]|\][^\x07]*\x07|[()][0-9A-Za-z]|[=>78MDEc])/g;

function runDriver({ url, pupils, program, seed, startAt, typingUntil }) {
    const random = seededRandom(seed);
    const latencies = [];
    const firstScreens = [];
    let open = 0;
    let failed = 0;

    function pupil(index, typing, code) {
        const openAt = startAt + random() * OPEN_WITHIN_MS;
        const gap = () => 150 + random() * 150;
        setTimeout(() => {
            const openedAt = performance.now();
            const ws = new WebSocket(url);
            let screen = '';
            let sentAt;
            let firstSeen = false;
            let queue = [];
            let timer;
            let probe;
            ws.on('open', () => {
                open += 1;
                ws.send(h.helloMessage(code === undefined ? {} : { code }));
                // cat shows nothing until a key: its first screen is the echo
                // of one. Keys that come before it runs are not echoed (the
                // seat waits with echo off), so the key is sent until one is.
                if (program === 'cat') probe = setInterval(() => ws.send(Buffer.from('x')), PROBE_MS);
            });
            ws.on('error', () => {});
            ws.on('close', () => {
                clearTimeout(timer);
                clearInterval(probe);
                if (performance.now() < typingUntil) failed += 1;
            });
            ws.on('message', (data) => {
                const now = performance.now();
                if (!firstSeen) {
                    firstSeen = true;
                    clearInterval(probe);
                    firstScreens.push(now - openedAt);
                    if (typing) timer = setTimeout(nextKey, gap());
                }
                if (sentAt !== undefined) {
                    latencies.push(now - sentAt);
                    sentAt = undefined;
                }
                // A pupil with keys still to type does not look at the screen,
                // so that the driver's own work stays small beside the server's.
                if (program === 'trainer' && queue.length === 0) {
                    screen = (screen + data.toString('utf8')).slice(-2048);
                    answerScreen();
                }
            });

            // What a pupil types at each prompt of an article run.
            function answerScreen() {
                const text = screen.replace(ESCAPES, '');
                const prompts = [
                    [' Deine Wahl', '1\r'], ['Wieviel Aufgaben:', '99\r'], ['Zeit pro Aufgabe:', '\r'],
                    ['Tür', 'die\r'], ['- Taste -', ' '], ['Drucken (J/N)', 'n\r'],
                ];
                let latest;
                for (const [prompt, keys] of prompts) {
                    const at = text.lastIndexOf(prompt);
                    if (at >= 0 && (!latest || at > latest.at)) latest = { at, keys };
                }
                if (latest) {
                    queue = [...latest.keys];
                    screen = '';
                }
            }

            function nextKey() {
                if (performance.now() > typingUntil || ws.readyState !== WebSocket.OPEN) return;
                let key;
                if (program === 'cat') key = random() < 0.15 ? '\r' : String.fromCharCode(97 + Math.floor(random() * 26));
                else key = queue.shift();
                if (key !== undefined) {
                    // Only a letter or digit echoes at once; Enter makes the trainer work.
                    if (/[a-z0-9]/.test(key) && sentAt === undefined) sentAt = performance.now();
                    ws.send(Buffer.from(key));
                }
                timer = setTimeout(nextKey, gap());
            }
        }, Math.max(0, openAt - performance.now()));
    }

    for (const [index, { typing, code }] of pupils.entries()) pupil(index, typing, code);
    process.on('message', (message) => {
        if (message === 'report') process.send({ latencies, firstScreens, open, failed });
    });
}

// ---- The measuring side.

function cpuSeconds(pid) {
    const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
    return (Number(fields[11]) + Number(fields[12])) / 100;
}

function quantile(values, q) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted.length === 0 ? NaN : sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Opens and closes pupils, `parallel` at a time, each waiting for its first screen.
async function cycles(server, count, parallel, code = undefined) {
    const url = server.url.replace('http:', 'ws:').replace(/\/$/, '/terminal');
    let done = 0;
    async function one() {
        await new Promise((resolve) => {
            const ws = new WebSocket(url);
            // Keys, until cat shows one too.
            let probe;
            ws.on('open', () => {
                ws.send(h.helloMessage(code === undefined ? {} : { code }));
                probe = setInterval(() => ws.send(Buffer.from('x')), PROBE_MS);
            });
            ws.once('message', () => ws.close());
            ws.on('close', () => {
                clearInterval(probe);
                resolve();
            });
            ws.on('error', resolve);
        });
    }
    await Promise.all(Array.from({ length: parallel }, async () => {
        while (done < count) {
            done += 1;
            await one();
        }
    }));
}

/**
 * Each teacher signs in by their link and opens one class on their page's
 * socket; the classes' codes, in turn.
 * @param {{ url: string }} server
 * @param {string[]} secrets
 */
async function openClasses(server, secrets) {
    const codes = [];
    for (const [i, secret] of secrets.entries()) {
        const signIn = await fetch(`${server.url}lehrer?t=${encodeURIComponent(secret)}`, { redirect: 'manual' });
        const cookie = String(signIn.headers.get('set-cookie')).split(';')[0];
        const page = await (await fetch(`${server.url}lehrer`, { headers: { cookie } })).text();
        const csrf = /name="grammatikus-token" content="([^"]+)"/.exec(page)?.[1];
        const ws = new WebSocket(`${server.url.replace('http:', 'ws:')}lehrer/strom`, { headers: { cookie, origin: server.url.replace(/\/$/, '') } });
        codes.push(await new Promise((resolve, reject) => {
            ws.on('open', () => ws.send(JSON.stringify({ action: 'openClass', csrf, name: `k${i + 1}` })));
            ws.on('message', (data) => {
                const message = JSON.parse(String(data));
                if (message.type === 'classes') resolve(message.classes[0].code);
                if (message.type === 'classProblem') reject(new Error(message.problem));
            });
            ws.on('error', reject);
        }));
        ws.close();
    }
    return codes;
}

async function measure(program, pupils, ordner) {
    const args = ['--ordner', ordner, '--hoechstens', String(pupils + 10)];
    if (program === 'cat') args.push('--programm', '/bin/cat');
    /** @type {string[]} */
    const secrets = [];
    let daten;
    if (CLASSES > 0) {
        daten = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-daten-'));
        fs.chmodSync(daten, 0o700);
        const store = createTeacherStore(openDataFolder(daten));
        for (let i = 1; i <= CLASSES; i += 1) secrets.push(/** @type {{ secret: string }} */ (store.add(`Lehrkraft ${i}`)).secret);
        if (process.getuid?.() === 0) {
            const { uid, gid } = unprivilegedAccount('nobody');
            fs.chownSync(daten, uid, gid);
            for (const file of fs.readdirSync(daten)) fs.chownSync(path.join(daten, file), uid, gid);
        }
        args.push('--daten', daten);
    }
    const server = await h.startServer(args, { trainer: h.programBinary, env: CLASSES > 0 ? {} : undefined });
    try {
        const codes = CLASSES > 0 ? await openClasses(server, secrets) : [];
        // The server's base: started with its seats ready, and warmed up by a
        // few pupils come and gone.
        await h.waitFor('the seats ready', () => /Plätze bereit/.test(server.output), 120000);
        await cycles(server, 20, 5, codes[0]);
        await h.waitFor('the warm-up trainers gone', () => h.seatedProcesses(server).length === 0);
        // Each process of seats keeps its few spare seats ready; the class's
        // seats are made as it comes.
        await h.waitFor('the seats ready again', () => {
            const processes = h.seatProcessesOf(server).length;
            return processes > 0 && h.seatsOf(server).length === processes * Math.min(SPARE_SEATS, Math.floor((pupils + 10) / processes));
        }, 120000);
        await sleep(500);
        const base = h.serverMemory(server).rss;
        const baseMain = h.memoryOf(server.child.pid).rss;

        const random = seededRandom(pupils);
        const plan = Array.from({ length: pupils }, (_, i) => ({ typing: random() >= 0.2, code: codes.length > 0 ? codes[i % codes.length] : undefined }));
        const drivers = [];
        const startAt = performance.timeOrigin;
        for (let from = 0; from < pupils; from += PUPILS_PER_DRIVER) {
            const share = plan.slice(from, from + PUPILS_PER_DRIVER);
            const child = fork(__filename, ['--driver'], { stdio: ['ignore', 'inherit', 'inherit', 'ipc'] });
            drivers.push(child);
            // Each driver counts from its own clock: it starts its pupils from
            // half a second after it was asked to.
            child.send({ url: server.url.replace('http:', 'ws:').replace(/\/$/, '/terminal'), pupils: share, program, seed: from + 1 });
        }
        void startAt;
        // The main process and each process of seats, on their own: a
        // process near a whole core is what holds up keys.
        const serverPids = [server.child.pid, ...h.seatProcessesOf(server)];
        const cpuBefore = serverPids.map(cpuSeconds);
        const wallBefore = performance.now();
        await sleep(500 + OPEN_WITHIN_MS + TYPING_MS);
        const wall = (performance.now() - wallBefore) / 1000;
        const shares = serverPids.map((pid, i) => (cpuSeconds(pid) - cpuBefore[i]) / wall);
        const cpu = shares.reduce((sum, share) => sum + share, 0);
        const [mainShare, ...seatShares] = shares;
        const busiest = Math.max(...seatShares);
        const peak = h.serverMemory(server).rss;
        const trainers = h.seatedProcesses(server).slice(0, 50).map((pid) => {
            try {
                return h.memoryOf(pid).pss;
            } catch {
                return NaN;
            }
        }).filter(Number.isFinite);
        const reports = await Promise.all(drivers.map((child) => new Promise((resolve) => {
            child.once('message', resolve);
            child.send('report');
        })));
        for (const child of drivers) child.kill();
        const latencies = reports.flatMap((r) => r.latencies);
        const firstScreens = reports.flatMap((r) => r.firstScreens);
        await h.waitFor('all trainers gone', () => h.seatedProcesses(server).length === 0, 120000);
        const result = {
            program, pupils,
            opened: reports.reduce((sum, r) => sum + r.open, 0),
            failed: reports.reduce((sum, r) => sum + r.failed, 0),
            keyMedian: quantile(latencies, 0.5), keyP99: quantile(latencies, 0.99), keyMax: quantile(latencies, 1), keys: latencies.length,
            firstMedian: quantile(firstScreens, 0.5), firstMax: quantile(firstScreens, 1), firsts: firstScreens.length,
            cpu, mainShare, busiest, processes: seatShares.length, baseMiB: base / 1024, baseMainMiB: baseMain / 1024, perPupilMiB: (peak - base) / 1024 / pupils,
            trainerMiB: trainers.reduce((sum, v) => sum + v, 0) / Math.max(1, trainers.length) / 1024,
        };
        if (program === 'trainer' && pupils === Math.max(...sizes)) {
            await cycles(server, CYCLES, 50, codes[0]);
            await h.waitFor('the cycles\' trainers gone', () => h.seatedProcesses(server).length === 0, 120000);
            await sleep(2000);
            const rss = () => h.serverMemory(server).rss / 1024;
            result.afterCyclesMiB = rss();
            // V8 gives memory back by itself once the server is quiet for a
            // while: the level it settles at, once it has fallen no further
            // for 30 s (at most 90 s).
            const since = performance.now();
            let lowest = result.afterCyclesMiB;
            let lowestAt = since;
            while (performance.now() - lowestAt < 30000 && performance.now() - since < 90000) {
                await sleep(1000);
                const now = rss();
                if (now < lowest - 0.5) {
                    lowest = now;
                    lowestAt = performance.now();
                }
            }
            result.settledMiB = lowest;
            result.settledMainMiB = h.memoryOf(server.child.pid).rss / 1024;
            result.settledAfterS = 2 + (lowestAt - since) / 1000;
        }
        // Why pupils were lost, in the server's words.
        if (result.failed > 0) {
            const reasons = server.output.split('\n').filter((line) => /Abgewiesen|konnte nicht|Prozess für die Plätze|nimmt keine/.test(line));
            console.log(`  ${program}: ${result.failed} abgebrochen; der Server sagte:\n${[...new Set(reasons.map((l) => l.slice(9)))].slice(0, 20).join('\n')}`);
        }
        return result;
    } finally {
        await server.stop();
        if (daten) fs.rmSync(daten, { recursive: true, force: true });
    }
}

const sizes = process.argv.slice(2).filter((a) => /^[0-9]+$/.test(a)).map(Number);
if (sizes.length === 0) sizes.push(30, 300, 1000);

async function main() {
    const ptyMax = Number(fs.readFileSync('/proc/sys/kernel/pty/max', 'utf8'));
    console.log(`${os.cpus().length} Kerne, pty max ${ptyMax}, Node ${process.version}; Tippen ${TYPING_MS / 1000} s je Messung`
        + `${CLASSES > 0 ? `; ${CLASSES} Klassen mit eigenen Lehrkräften` : ''}`);
    const ordner = h.fixtureWordLists('die,Tür');
    const fmt = (value, digits = 1) => (Number.isFinite(value) ? value.toFixed(digits) : '-');
    const ratio = (a, b) => (Number.isFinite(a) && Number.isFinite(b) && b > 0 ? `${(a / b).toFixed(2)}×` : '-');
    try {
        console.log('| N | Taste→Bild Median / p99 / max (ms) | × cat (Median / p99) | erster Bildschirm Median / max (ms) | Server-CPU | Server MiB je Schüler | Trainer PSS MiB | offen / abgebrochen |');
        console.log('|---|---|---|---|---|---|---|---|');
        for (const pupils of sizes) {
            const cat = await measure('cat', pupils, ordner);
            const trainer = await measure('trainer', pupils, ordner);
            console.log(`| ${pupils} | ${fmt(trainer.keyMedian, 2)} / ${fmt(trainer.keyP99, 2)} / ${fmt(trainer.keyMax, 1)} `
                + `(cat ${fmt(cat.keyMedian, 2)} / ${fmt(cat.keyP99, 2)} / ${fmt(cat.keyMax, 1)}) `
                + `| ${ratio(trainer.keyMedian, cat.keyMedian)} / ${ratio(trainer.keyP99, cat.keyP99)} `
                + `| ${fmt(trainer.firstMedian, 0)} / ${fmt(trainer.firstMax, 0)} (cat ${fmt(cat.firstMedian, 0)} / ${fmt(cat.firstMax, 0)}) `
                + `| ${fmt(trainer.cpu * 100, 0)} %: Hauptprozess ${fmt(trainer.mainShare * 100, 0)} %, `
                + `je Prozess der Plätze höchstens ${fmt(trainer.busiest * 100, 0)} % (${trainer.processes}) `
                + `(cat ${fmt(cat.cpu * 100, 0)} %: ${fmt(cat.mainShare * 100, 0)} %, ${fmt(cat.busiest * 100, 0)} %) `
                + `| ${fmt(trainer.perPupilMiB, 2)} (cat ${fmt(cat.perPupilMiB, 2)}; Basis ${fmt(trainer.baseMiB, 0)}) `
                + `| ${fmt(trainer.trainerMiB, 2)} | ${trainer.opened} / ${trainer.failed} (cat ${cat.opened} / ${cat.failed}) |`);
            if (trainer.afterCyclesMiB !== undefined) {
                console.log(`Nach ${CYCLES} Verbindungen auf und zu: Server ${fmt(trainer.afterCyclesMiB, 1)} MiB RSS nach 2 s, `
                    + `${fmt(trainer.settledMiB, 1)} MiB nach ${fmt(trainer.settledAfterS, 0)} s (Basis ${fmt(trainer.baseMiB, 1)} MiB; `
                    + `davon Hauptprozess ${fmt(trainer.settledMainMiB, 1)} MiB, Basis ${fmt(trainer.baseMainMiB, 1)} MiB)`);
            }
            console.log(`  (Tasten gemessen: ${trainer.keys}, cat ${cat.keys}; erste Bildschirme: ${trainer.firsts}, cat ${cat.firsts})`);
        }
    } finally {
        fs.rmSync(ordner, { recursive: true, force: true });
    }
}

if (process.argv[2] === '--driver') {
    process.once('message', (job) => {
        const startAt = performance.now() + 500;
        runDriver({ .../** @type {object} */ (job), startAt, typingUntil: startAt + OPEN_WITHIN_MS + TYPING_MS });
    });
} else {
    main().catch((error) => {
        process.stderr.write(`${error.stack}\n`);
        process.exit(1);
    });
}
