#!/usr/bin/env node
// @ts-check
// Measures what the teacher's view costs the classroom server: the server's
// CPU time while N pupils answer without pause, first with no teacher's
// page open, then with one open in headless Chromium; and how long a key on
// a pupil's screen takes to reach the teacher's view. A measurement, not a
// test: it prints figures only.
// Usage: node web/bench/lehrer-bench.js [PUPILS] [SECONDS] [KEYS_PER_SECOND]
// The pupils type into a stand-in trainer that writes the classroom stream
// (web/test/fixtures/uebungs-attrappe.js), or into BENCH_PROGRAMM.
// First, the view alone in this process, fed what the stand-in writes, with
// a teacher's socket taking its updates: its own cost, apart from the ptys,
// the pupils' sockets and whatever else the machine is doing.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const http = require('node:http');
const WebSocket = require('ws');
const h = require('../test/helpers');
const { createPlaceScreen } = require('../place-screen');
const { createTeacherView } = require('../teacher');

const pupils = Number(process.argv[2] || 30);
const seconds = Number(process.argv[3] || 20);
const keysPerSecond = Number(process.argv[4] || 3);
const programm = process.env.BENCH_PROGRAMM || path.join(__dirname, '..', 'test', 'fixtures', 'uebungs-attrappe.js');

const TICKS_PER_SECOND = 100;

function cpuSeconds(pid) {
    // Fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND;
}

// The main process and its processes of seats together.
async function measureCpu(server, forSeconds) {
    const pids = [server.child.pid, ...h.seatProcessesOf(server)];
    const total = () => pids.reduce((sum, pid) => sum + cpuSeconds(pid), 0);
    const startCpu = total();
    const start = process.hrtime.bigint();
    await new Promise((resolve) => setTimeout(resolve, forSeconds * 1000));
    const wall = Number(process.hrtime.bigint() - start) / 1e9;
    return ((total() - startCpu) / wall) * 100;
}

// A pupil: a socket that types answers, right and wrong in turn, a key at a time.
function startPupil(base, index) {
    const ws = new WebSocket(new URL('/terminal', base.replace('http', 'ws')));
    const answers = ['die', 'der', 'das', 'die'];
    let timer;
    ws.on('open', () => {
        ws.send(h.helloMessage());
        let keys = [];
        // Spread over the first second so the pupils do not type in step.
        setTimeout(() => {
            timer = setInterval(() => {
                if (keys.length === 0) keys = [...answers[Math.floor(Math.random() * answers.length)], '\r'];
                ws.send(keys.shift());
            }, 1000 / keysPerSecond);
        }, (index * 1000) / pupils);
    });
    ws.on('message', () => {});
    ws.on('error', () => {});
    return { stop: () => { clearInterval(timer); ws.close(); } };
}

function get(url, headers = {}) {
    return new Promise((resolve, reject) => {
        http.get(url, { headers }, (response) => {
            response.resume();
            response.on('end', () => resolve(response));
        }).on('error', reject);
    });
}

// From a pupil's key to the teacher's view showing it, through a socket of
// the teacher's own beside the page.
async function keyToTeacher(base, teacherUrl, samples) {
    const login = await get(teacherUrl);
    const cookie = login.headers['set-cookie'][0].split(';')[0];
    const teacher = new WebSocket(new URL('/lehrer/strom', base.replace('http', 'ws')), { headers: { cookie } });
    const pupil = new WebSocket(new URL('/terminal', base.replace('http', 'ws')));
    await Promise.all([teacher, pupil].map((ws) => new Promise((resolve) => ws.on('open', resolve))));
    pupil.send(h.helloMessage());
    let waiting;
    teacher.on('message', (data) => {
        if (!waiting) return;
        const message = JSON.parse(String(data));
        const row = message.seats?.flatMap((place) => Object.values(place.rows ?? place.screen ?? {}))
            .map((runs) => runs.map((run) => run[0]).join('')).find((text) => text.includes(waiting.text));
        if (row) waiting.resolve(performance.now() - waiting.at);
    });
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const times = [];
    let typed = '';
    for (let i = 0; i < samples; i += 1) {
        if (typed.length >= 10) {
            pupil.send('\r');
            typed = '';
            await new Promise((resolve) => setTimeout(resolve, 300));
        }
        typed += String.fromCharCode(97 + (i % 26));
        const shown = new Promise((resolve) => { waiting = { text: `Artikel: ${typed}`, at: performance.now(), resolve }; });
        pupil.send(typed.slice(-1));
        times.push(await shown);
        waiting = undefined;
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
    teacher.close();
    pupil.close();
    return times;
}

// The stand-in's screen after a key: it draws all of it again each time,
// some hundred times the bytes of the trainer's own updates.
function standInScreen(task, line, verdict) {
    const at = (row, column) => `\x1b[${row};${column}H`;
    return `\x1b[0m\x1b[2J${at(1, 1)}\x1b[1;37;44m ${'Artikel bestimmen'.padEnd(79)}\x1b[0m${at(3, 3)}Aufgabe ${task} von 3`
        + `${at(8, 29)}\x1b[5;1;33;41m ${verdict} \x1b[0m${at(12, 30)}\x1b[1;36mTür\x1b[0m`
        + `${at(24, 1)}\x1b[30;47m${' AUFGABEN: 1  RICHTIG: 1  FALSCH: 0  ZEIT: 0'.padEnd(80)}\x1b[0m${at(20, 3)}Artikel: ${line}`;
}

async function viewAlone() {
    const view = createTeacherView({ options: { lehrerToken: 'bench' } });
    const server = http.createServer((request, response) => {
        if (!view.handleRequest(request, response)) response.writeHead(404).end();
    });
    server.on('upgrade', (request, socket, head) => {
        if (!view.handleUpgrade(request, socket, head)) socket.destroy();
    });
    const base = `http://127.0.0.1:${await h.listenOnLoopback(server)}`;
    const login = await get(`${base}/lehrer?t=bench`);
    const teacher = new WebSocket(new URL('/lehrer/strom', base.replace('http', 'ws')), { headers: { cookie: login.headers['set-cookie'][0].split(';')[0] } });
    let received = 0;
    teacher.on('message', (data) => { received += /** @type {Buffer} */ (data).length; });
    await new Promise((resolve) => teacher.on('open', resolve));
    const places = Array.from({ length: pupils }, (_, i) => view.placeOpened({ name: `Kind ${i + 1}` }));
    // Each place's screen as the process of seats keeps it and sends its rows.
    const screens = places.map(() => createPlaceScreen());
    const sender = setInterval(() => {
        for (const [i, screen] of screens.entries()) {
            const changes = screen.takeChanges();
            if (changes) view.placeScreen(places[i], changes);
        }
    }, 250);
    const timers = places.map((place, i) => {
        let keys = 0;
        const tick = () => {
            keys += 1;
            const answer = 'die'.slice(0, keys % 4);
            let text = standInScreen(1 + (Math.floor(keys / 4) % 3), answer, keys % 8 < 4 ? 'RICHTIG !' : 'LEIDER F A L S C H !');
            screens[i].feed(text);
            if (keys % 4 === 0) {
                const tasks = keys / 4;
                const right = Math.floor(tasks / 2);
                view.placeSequence(place, {
                    kind: 'outcome',
                    data: {
                        exercise: 'Artikel bestimmen', task: 'Tür', expected: 'die', given: keys % 8 ? 'die' : 'der', verdict: keys % 8 ? 'right' : 'wrong',
                        run: { number: 1, exercise: 1, name: 'Artikel bestimmen', choice: 0 },
                        score: { tasks, right, wrong: tasks - right, late: 0, percent: Math.floor((right * 100) / tasks) },
                    },
                });
            }
            text = '';
        };
        return setTimeout(() => { tick(); timers[i] = setInterval(tick, 1000 / keysPerSecond); }, (i * 1000) / pupils);
    });
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const cpuBefore = process.cpuUsage();
    const start = process.hrtime.bigint();
    const receivedBefore = received;
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    const wall = Number(process.hrtime.bigint() - start) / 1e9;
    const used = process.cpuUsage(cpuBefore);
    for (const timer of timers) { clearTimeout(timer); clearInterval(timer); }
    clearInterval(sender);
    for (const screen of screens) screen.dispose();
    teacher.close();
    view.close();
    server.close();
    // The feeding itself (the stand-in's screens, the timers) is in the figure too: an upper bound.
    return { percent: ((used.user + used.system) / 1e6 / wall) * 100, kibPerSecond: (received - receivedBefore) / 1024 / wall };
}

function summary(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
    return `Median ${at(0.5).toFixed(0)} ms, 90 % ${at(0.9).toFixed(0)} ms, höchstens ${sorted[sorted.length - 1].toFixed(0)} ms (n=${sorted.length})`;
}

async function main() {
    const alone = await viewAlone();
    console.log(`Lehrer-Ansicht allein, ${pupils} Plätze, je ${keysPerSecond} Tasten/s, mit Lehrer-Socket: `
        + `${alone.percent.toFixed(1)} % eines Kerns, ${alone.kibPerSecond.toFixed(0)} KiB/s an die Lehrerseite`);
    const ordner = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-lehrer-bench-'));
    fs.chmodSync(ordner, 0o755);
    const server = await h.startServer(['--ordner', ordner, '--programm', programm, '--hoechstens', String(pupils + 2)]);
    const teacherUrl = /Lehrerseite[^:]*: (http:\/\/\S+)/.exec(server.output)[1];
    const team = [];
    let browser;
    try {
        for (let i = 0; i < pupils; i += 1) team.push(startPupil(server.url, i));
        await h.waitFor(`${pupils} trainers`, () => h.seatsOf(server).length >= pupils);
        await new Promise((resolve) => setTimeout(resolve, 2000));
        console.log(`${pupils} Schüler, je ${keysPerSecond} Tasten/s, ${seconds} s je Messung (${os.cpus().length} Kerne)`);
        console.log(`Server ohne Lehrerseite: ${(await measureCpu(server, seconds)).toFixed(1)} % eines Kerns`);

        const launched = await h.launchBrowser();
        if (!launched.browser) throw new Error(launched.reason);
        browser = launched.browser;
        const page = await browser.newPage();
        await page.setViewport({ width: 1920, height: 1080 });
        await page.goto(teacherUrl);
        await h.waitFor('every place on the teacher\'s page', () => page.$$eval('.platz', (tiles, wanted) => tiles.length >= wanted, pupils));
        await new Promise((resolve) => setTimeout(resolve, 2000));
        console.log(`Server mit Lehrerseite: ${(await measureCpu(server, seconds)).toFixed(1)} % eines Kerns`);
        if (process.env.BENCH_BILD) await page.screenshot({ path: /** @type {`${string}.png`} */ (process.env.BENCH_BILD) });
        console.log(`Taste bis Lehrer-Ansicht: ${summary(await keyToTeacher(server.url, teacherUrl, 40))}`);
    } finally {
        for (const pupil of team) pupil.stop();
        await browser?.cleanUp();
        await server.stop();
        fs.rmSync(ordner, { recursive: true, force: true });
    }
}

main().catch((error) => {
    process.stderr.write(`${error.stack}\n`);
    process.exit(1);
});
