#!/usr/bin/env node
// @ts-check
// What one class's teacher view costs with teachers' accounts, alone and
// with other classes open: a server with a data folder, a teacher per
// class, each opening theirs on their page's socket; the pupils on the real
// trainer (a fifth at the menu, the others typing article runs). The
// watched class's teacher's socket is closed and open in turns of a window
// each: the server's CPU in each kind of window (its difference is what the
// view costs), and the bytes and messages a second to that socket. First
// with the watched class alone, then with the other classes, of 10 to 30
// pupils each. A measurement, not a test: it prints figures only.
// Usage: node web/bench/class-view-bench.js [PUPILS] [CLASSES] [WINDOWS]
//   (default 20 pupils in the watched class, 30 classes, 4 windows)
// FENSTER_S: the length of a window (default 10).
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const WebSocket = require('ws');
const h = require('../test/helpers');
const { unprivilegedAccount } = require('../account');
const { openDataFolder } = require('../data-folder');
const { createTeacherStore } = require('../teachers');
const { startPupils, seededRandom, OPEN_WITHIN_MS } = require('./pupil-drivers');

const watchedPupils = Number(process.argv[2] || 20);
const classCount = Number(process.argv[3] || 30);
const windowCount = Number(process.argv[4] || 4);
const WINDOW_MS = Number(process.env.FENSTER_S || 10) * 1000;
// The whole picture a page gets when it opens is not what it costs a second.
const AFTER_OPENING_MS = 1000;
const SETTLE_MS = 12000;

const sleep = (/** @type {number} */ ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** @param {number} pid */
function cpuSeconds(pid) {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / 100;
}

/**
 * A teacher signed in by their link: the cookie and the page's token.
 * @param {string} base
 * @param {string} secret
 */
async function signIn(base, secret) {
    const signedIn = await fetch(`${base}lehrer?t=${encodeURIComponent(secret)}`, { redirect: 'manual' });
    const cookie = String(signedIn.headers.get('set-cookie')).split(';')[0];
    const page = await (await fetch(`${base}lehrer`, { headers: { cookie } })).text();
    const csrf = /name="grammatikus-token" content="([^"]+)"/.exec(page)?.[1];
    return { cookie, csrf };
}

/**
 * The teacher's socket, for the class of `code` or for none.
 * @param {string} base
 * @param {string} cookie
 * @param {string} [code]
 */
function teacherSocket(base, cookie, code) {
    const url = `${base.replace('http:', 'ws:')}lehrer/strom${code ? `?klasse=${encodeURIComponent(code)}` : ''}`;
    return new WebSocket(url, { headers: { cookie, origin: base.replace(/\/$/, '') } });
}

/**
 * Each teacher opens one class; its code.
 * @param {string} base
 * @param {Array<{ cookie: string, csrf: string | undefined }>} teachers
 */
async function openClasses(base, teachers) {
    const codes = [];
    for (const [i, { cookie, csrf }] of teachers.entries()) {
        const ws = teacherSocket(base, cookie);
        codes.push(await new Promise((resolve, reject) => {
            ws.on('open', () => ws.send(JSON.stringify({ action: 'openClass', csrf, name: `k${i + 1}` })));
            ws.on('message', (data) => {
                const message = JSON.parse(String(data));
                if (message.type === 'classes' && message.classes.length > 0) resolve(message.classes[0].code);
                if (message.type === 'classProblem') reject(new Error(message.problem));
            });
            ws.on('error', reject);
        }));
        ws.close();
    }
    return codes;
}

/**
 * One server: the classes open, their pupils typing, the watched class's
 * view closed and open in turns.
 * @param {string} ordner
 * @param {number[]} sizes the pupils of each class, the watched one first
 */
async function measure(ordner, sizes) {
    const top = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-klassen-sicht-'));
    // The server's account finds its data folder through it.
    fs.chmodSync(top, 0o755);
    const daten = path.join(top, 'daten');
    fs.mkdirSync(daten, { mode: 0o700 });
    const store = createTeacherStore(openDataFolder(daten));
    const secrets = sizes.map((_, i) => /** @type {{ secret: string }} */ (store.add(`Lehrkraft ${i + 1}`)).secret);
    if (process.getuid?.() === 0) {
        const { uid, gid } = unprivilegedAccount('nobody');
        fs.chownSync(daten, uid, gid);
        for (const file of fs.readdirSync(daten)) fs.chownSync(path.join(daten, file), uid, gid);
    }
    const total = sizes.reduce((sum, n) => sum + n, 0);
    const server = await h.startServer(['--ordner', ordner, '--hoechstens', String(total + 10), '--daten', daten],
        { trainer: h.programBinary, env: {} });
    try {
        await h.waitFor('the seats ready', () => /Plätze bereit/.test(server.output), 120000);
        const teachers = [];
        for (const secret of secrets) teachers.push(await signIn(server.url, secret));
        const codes = await openClasses(server.url, teachers);
        const random = seededRandom(total);
        const plan = sizes.flatMap((n, c) => Array.from({ length: n }, () => ({ typing: random() >= 0.2, code: codes[c] })));
        const windowsMs = windowCount * WINDOW_MS;
        const class_ = startPupils({ url: server.url.replace('http:', 'ws:').replace(/\/$/, '/terminal'), plan, typingMs: SETTLE_MS + windowsMs + 5000 });
        await sleep(500 + OPEN_WITHIN_MS + SETTLE_MS);
        const pids = [server.child.pid, ...h.seatProcessesOf(server)];
        const windows = {
            zu: { cpu: 0, main: 0, seconds: 0 },
            offen: { cpu: 0, main: 0, seconds: 0, bytes: 0, messages: 0, counted: 0, opening: 0 },
        };
        for (let i = 0; i < windowCount; i += 1) {
            const open = i % 2 === 1;
            /** @type {WebSocket | undefined} */
            let ws;
            let bytes = 0;
            let messages = 0;
            let counting = false;
            let opening = 0;
            if (open) {
                ws = teacherSocket(server.url, teachers[0].cookie, codes[0]);
                ws.on('message', (/** @type {Buffer} */ data) => {
                    if (!counting) {
                        opening += data.length;
                        return;
                    }
                    bytes += data.length;
                    messages += 1;
                });
                await new Promise((resolve, reject) => { ws?.on('open', resolve); ws?.on('error', reject); });
            }
            const before = pids.map(cpuSeconds);
            const startedAt = performance.now();
            if (open) {
                await sleep(AFTER_OPENING_MS);
                counting = true;
            }
            const countFrom = performance.now();
            await sleep(WINDOW_MS - (open ? AFTER_OPENING_MS : 0));
            const now = performance.now();
            const used = pids.map((pid, j) => cpuSeconds(pid) - before[j]);
            const kind = open ? windows.offen : windows.zu;
            kind.cpu += used.reduce((sum, v) => sum + v, 0);
            kind.main += used[0];
            kind.seconds += (now - startedAt) / 1000;
            if (open) {
                windows.offen.bytes += bytes;
                windows.offen.messages += messages;
                windows.offen.counted += (now - countFrom) / 1000;
                windows.offen.opening = Math.max(windows.offen.opening, opening);
                ws?.close();
                // The view notices its last page has gone.
                await sleep(500);
            }
        }
        const report = await class_.leave();
        await h.waitFor('every trainer gone', () => h.seatedProcesses(server).length === 0, 120000);
        return { total, processes: pids.length - 1, windows, failed: report.failed, open: report.open };
    } finally {
        await server.stop();
        fs.rmSync(top, { recursive: true, force: true });
    }
}

async function main() {
    console.log(`${os.cpus().length} Kerne, Node ${process.version}; beobachtete Klasse ${watchedPupils} Schüler, `
        + `${windowCount} Fenster zu ${WINDOW_MS / 1000} s (Lehrer-Socket zu, offen, ...); Last vorher `
        + `${os.loadavg().map((v) => v.toFixed(2)).join(' ')}`);
    const ordner = h.fixtureWordLists('die,Tür');
    const random = seededRandom(classCount);
    const others = Array.from({ length: classCount - 1 }, () => 10 + Math.floor(random() * 21));
    const fmt = (/** @type {number} */ value, digits = 1) => (Number.isFinite(value) ? value.toFixed(digits) : '-');
    try {
        console.log('| Klassen (Schüler) | Server-CPU Sicht zu / offen (Hauptprozess) | die Sicht kostet | an die Lehrerseite je s | beim Öffnen | offen / getrennt | Last |');
        console.log('|---|---|---|---|---|---|---|');
        for (const sizes of [[watchedPupils], [watchedPupils, ...others]]) {
            const { total, processes, windows, failed, open } = await measure(ordner, sizes);
            const pct = (/** @type {{ cpu: number, seconds: number }} */ w) => (100 * w.cpu) / w.seconds;
            const mainPct = (/** @type {{ main: number, seconds: number }} */ w) => (100 * w.main) / w.seconds;
            const { offen } = windows;
            console.log(`| ${sizes.length} (${total}; ${processes} Prozesse der Plätze) | ${fmt(pct(windows.zu))} % / ${fmt(pct(offen))} % `
                + `(${fmt(mainPct(windows.zu))} % / ${fmt(mainPct(offen))} %) | ${fmt(pct(offen) - pct(windows.zu))} Punkte `
                + `(Hauptprozess ${fmt(mainPct(offen) - mainPct(windows.zu))}) | ${fmt(offen.bytes / 1024 / offen.counted)} KiB, `
                + `${fmt(offen.messages / offen.counted)} Nachrichten | ${fmt(offen.opening / 1024)} KiB | ${open} / ${failed} `
                + `| ${os.loadavg()[0].toFixed(2)} |`);
        }
    } finally {
        fs.rmSync(ordner, { recursive: true, force: true });
    }
}

main().catch((error) => {
    process.stderr.write(`${error.stack}\n`);
    process.exit(1);
});
