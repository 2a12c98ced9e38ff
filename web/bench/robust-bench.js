#!/usr/bin/env node
// @ts-check
// Measures how a well-behaved pupil fares while others misuse the
// classroom server: the pupil's key-to-echo time, the server's memory and
// whether the pupil was cut off, first in a quiet class, then during a
// crowd of slow sockets (requests that never finish), a crowd of silent
// WebSockets (upgraded, never signed in) and a flood of input from one
// signed-in client. A measurement, not a test: it prints figures only.
// Usage: node web/bench/robust-bench.js [KEYS] [SECONDS] [CROWD] [FLOOD_MIB]
// (the flood phase lasts at most FLUT_HOECHSTENS_S seconds, 600 unless told)
'use strict';

const { fork, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const WebSocket = require('ws');
const h = require('../test/helpers');

const KEYS = Number(process.argv[2] || 400);
const PHASE_MS = Number(process.argv[3] || 75) * 1000;
const CROWD = Number(process.argv[4] || 2000);
const FLOOD_BYTES = Number(process.argv[5] || 100) * 2 ** 20;
// The flood goes on past the phase until its bytes are in, but not for ever.
const FLOOD_MAX_MS = Number(process.env.FLUT_HOECHSTENS_S || 600) * 1000;

// The crowd comes from many loopback addresses, so that a bound per
// address holds only as much of it as it would of a crowd in a network.
const CROWD_ADDRESSES = 100;
const crowdAddress = (index) => `127.0.1.${1 + (index % CROWD_ADDRESSES)}`;
const PUPIL_ADDRESS = '127.0.0.2';
const FLOODER_ADDRESS = '127.0.0.3';
const NEWCOMER_ADDRESS = '127.0.0.4';

// A slow socket sends one byte this often, each at its own moment.
const DRIP_MS = 3000;
const DRIP_TICK_MS = 100;
// Opened so many at a time, so that the listen backlog is not what refuses them.
const OPEN_BATCH = 100;
const FLOOD_MESSAGE = Buffer.alloc(4096, 'a');
// The flooder keeps this much queued, so that the server always has more to read.
const FLOOD_QUEUE = 4 * 1024 * 1024;
// A key whose echo takes longer is counted as unanswered.
const ECHO_TIMEOUT_MS = 30000;
const MEMORY_SAMPLE_MS = 250;
const WARM_UP_KEYS = 20;

// Open sockets: the crowd in its own process, the pupil and the server's
// own in this one's children; the server inherits the limit.
const DESCRIPTORS_NEEDED = CROWD + 1000;

function openFileLimit() {
    const match = /^Max open files\s+(\S+)\s+(\S+)/m.exec(fs.readFileSync('/proc/self/limits', 'utf8'));
    const value = (text) => (text === 'unlimited' ? Infinity : Number(text));
    return { soft: value(match?.[1] ?? '0'), hard: value(match?.[2] ?? '0') };
}

function quantile(values, q) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted.length === 0 ? NaN : sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function socketUrl(url) {
    return url.replace('http:', 'ws:').replace(/\/$/, '/terminal');
}

// ---- The crowd's process: slow sockets, silent WebSockets or the flood,
// kept up until it is told to stop, so that its work does not delay the
// pupil's keys in the measuring process.

/** @param {{ kind: string, url: string, count: number, floodBytes: number }} job */
function runCrowd({ kind, url, count, floodBytes }) {
    const port = Number(new URL(url).port);
    const state = { open: 0, opened: 0, closedByServer: 0, failed: 0, taken: 0, done: false, floodCode: undefined };
    let stopping = false;
    /** @type {Set<{ destroy(): void }>} */
    const live = new Set();

    // Each slow socket's request never ends: one header line after the other.
    const requestStart = `GET / HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUser-Agent: langsam\r\n`;
    const byteAt = (at) => (at < requestStart.length ? requestStart[at] : 'X-Warten: 1\r\n'[(at - requestStart.length) % 13]);
    /** @type {Map<number, { socket: net.Socket, at: number, phase: number }>} */
    const slow = new Map();

    /** @param {number} index */
    function openSlow(index) {
        return new Promise((resolve) => {
            const socket = net.connect({ host: '127.0.0.1', port, localAddress: crowdAddress(index) });
            let connected = false;
            socket.setNoDelay(true);
            socket.on('connect', () => {
                connected = true;
                state.open += 1;
                state.opened += 1;
                slow.set(index, { socket, at: 0, phase: index % (DRIP_MS / DRIP_TICK_MS) });
                resolve(undefined);
            });
            socket.on('error', () => {});
            socket.on('data', () => {});
            socket.on('close', () => {
                slow.delete(index);
                if (connected) state.open -= 1;
                else state.failed += 1;
                resolve(undefined);
                if (stopping) return;
                if (connected) state.closedByServer += 1;
                // Come back, as an attacker would.
                setTimeout(() => openSlow(index), 100);
            });
            live.add(socket);
            socket.on('close', () => live.delete(socket));
        });
    }

    let tick = 0;
    const drip = kind === 'slow' ? setInterval(() => {
        tick += 1;
        const turn = tick % (DRIP_MS / DRIP_TICK_MS);
        for (const one of slow.values()) {
            if (one.phase !== turn) continue;
            one.socket.write(byteAt(one.at));
            one.at += 1;
        }
    }, DRIP_TICK_MS) : undefined;

    /** @param {number} index */
    function openSilent(index) {
        return new Promise((resolve) => {
            const ws = new WebSocket(url, { localAddress: crowdAddress(index) });
            const handle = { destroy: () => ws.terminate() };
            let upgraded = false;
            ws.on('open', () => {
                upgraded = true;
                state.open += 1;
                state.opened += 1;
                resolve(undefined);
            });
            ws.on('error', () => {});
            ws.on('close', () => {
                live.delete(handle);
                if (upgraded) state.open -= 1;
                else state.failed += 1;
                resolve(undefined);
                if (stopping) return;
                if (upgraded) state.closedByServer += 1;
                setTimeout(() => openSilent(index), 100);
            });
            live.add(handle);
        });
    }

    // The server may hang up on the flooder; it comes back, as an attacker
    // would, until all its bytes have gone out.
    let flooded = 0;
    function flood() {
        const ws = new WebSocket(url, { localAddress: FLOODER_ADDRESS });
        const handle = { destroy: () => ws.terminate() };
        live.add(handle);
        let screen = '';
        let queued = 0;
        ws.on('open', () => ws.send(h.helloMessage({ name: 'Flut' })));
        ws.on('error', () => {});
        ws.on('close', (code) => {
            live.delete(handle);
            // What it had sent by its last turn; the rest of its queue is lost.
            flooded = state.taken;
            queued = 0;
            if (stopping || state.done) return;
            state.closedByServer += 1;
            state.floodCode = code;
            setTimeout(flood, 100);
        });
        const pump = () => {
            if (stopping || ws.readyState !== WebSocket.OPEN) return;
            while (flooded + queued < floodBytes && ws.bufferedAmount < FLOOD_QUEUE) {
                ws.send(FLOOD_MESSAGE);
                queued += FLOOD_MESSAGE.length;
            }
            state.taken = flooded + queued - ws.bufferedAmount;
            if (state.taken >= floodBytes) {
                state.done = true;
                return;
            }
            setTimeout(pump, 5);
        };
        // Flooding starts once its trainer shows the menu, as it would in a class.
        ws.on('message', (data) => {
            if (screen === undefined) return;
            screen = (screen + data.toString('latin1')).slice(-4096);
            if (!screen.includes('Deine Wahl')) return;
            screen = undefined;
            state.open = 1;
            state.opened += 1;
            pump();
        });
    }

    async function start() {
        if (kind === 'flood') {
            flood();
            return;
        }
        const open = kind === 'slow' ? openSlow : openSilent;
        for (let from = 0; from < count; from += OPEN_BATCH) {
            const batch = [];
            for (let index = from; index < Math.min(count, from + OPEN_BATCH); index += 1) batch.push(open(index));
            await Promise.all(batch);
        }
    }

    process.on('message', (message) => {
        if (message === 'report') process.send?.({ ...state });
        if (message === 'stop') {
            stopping = true;
            clearInterval(drip);
            for (const one of live) one.destroy();
            process.send?.({ ...state });
            process.disconnect();
        }
    });
    start().catch((error) => process.stderr.write(`${error.stack}\n`));
}

/** @param {import('node:child_process').ChildProcess} child */
function askCrowd(child, message) {
    return new Promise((resolve) => {
        child.once('message', resolve);
        child.send(message);
    });
}

// ---- The measuring side.

// A signed-in pupil at the main menu; each key waits for its echo.
function openPupil(url, address) {
    const ws = new WebSocket(url, { localAddress: address });
    const pupil = {
        ws, text: '', closed: false, code: /** @type {number | undefined} */ (undefined),
        /** @type {((at: number) => void) | undefined} */ onMessage: undefined,
    };
    ws.on('open', () => ws.send(h.helloMessage({ name: 'Ruhig' })));
    ws.on('message', (data) => {
        const at = performance.now();
        pupil.text = (pupil.text + data.toString('latin1')).slice(-8192);
        const waiting = pupil.onMessage;
        pupil.onMessage = undefined;
        waiting?.(at);
    });
    ws.on('error', () => {});
    ws.on('close', (code) => {
        pupil.closed = true;
        pupil.code = code;
        pupil.onMessage?.(NaN);
    });
    return pupil;
}

// The time from sending a key to the first answer, NaN for none.
async function typeKey(pupil, key) {
    if (pupil.closed) return NaN;
    const sentAt = performance.now();
    /** @type {ReturnType<typeof setTimeout> | undefined} */
    let timer;
    const answered = new Promise((resolve) => {
        pupil.onMessage = resolve;
        timer = setTimeout(() => resolve(NaN), ECHO_TIMEOUT_MS);
    });
    pupil.ws.send(key);
    const at = await answered;
    clearTimeout(timer);
    pupil.onMessage = undefined;
    return at - sentAt;
}

async function readyPupil(server, address) {
    const pupil = openPupil(socketUrl(server.url), address);
    await h.waitFor('the pupil\'s menu', () => {
        if (pupil.closed) throw new Error(`pupil closed with ${pupil.code}`);
        return pupil.text.includes('Deine Wahl');
    }, 120000);
    return pupil;
}

// A pupil who comes during the phase: the time to its first screen (the
// trainer's title, which stands a few seconds before the menu), or why none.
async function newcomer(server) {
    const startedAt = performance.now();
    const pupil = openPupil(socketUrl(server.url), NEWCOMER_ADDRESS);
    try {
        await h.waitFor('the newcomer\'s first screen', () => {
            if (pupil.closed) throw new Error(`geschlossen, ${pupil.code}`);
            return pupil.text.length > 0;
        }, 60000);
        return `${(performance.now() - startedAt).toFixed(0)} ms`;
    } catch (error) {
        return `keiner (${error.message.slice(0, 80)})`;
    } finally {
        pupil.ws.terminate();
    }
}

// The start page's time to load, as a new pupil's browser would ask for it.
async function pageLoad(server) {
    const startedAt = performance.now();
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), 60000);
    try {
        const response = await fetch(server.url, { signal: controller.signal });
        await response.arrayBuffer();
        return `${response.status} in ${(performance.now() - startedAt).toFixed(0)} ms`;
    } catch (error) {
        return `keine Antwort (${error.message})`;
    } finally {
        clearTimeout(timer);
    }
}

// Reading the server's memory means a walk through /proc that takes
// milliseconds on a busy machine: it runs in a process of its own, so that
// it never holds up an echo in this one.
function runMemorySampler({ pid }) {
    const server = { child: { pid } };
    const now = () => h.serverMemory(/** @type {any} */ (server)).rss / 1024;
    let peak = now();
    setInterval(() => {
        try {
            peak = Math.max(peak, now());
        } catch {
            // The server is gone; the pupil's figures say so.
        }
    }, MEMORY_SAMPLE_MS);
    process.on('message', (message) => {
        const current = now();
        peak = Math.max(peak, current);
        process.send?.({ now: current, peak });
        if (message === 'restart') peak = current;
    });
}

async function measurePhase(server, name, kind, holder, memory) {
    const url = socketUrl(server.url);
    const { now: before } = await askCrowd(memory, 'restart');
    let crowd;
    let openAfterMs = 0;
    if (kind !== 'quiet') {
        const openStart = performance.now();
        crowd = fork(__filename, ['--crowd'], { stdio: ['ignore', 'inherit', 'inherit', 'ipc'] });
        crowd.send({ kind, url, count: CROWD, floodBytes: FLOOD_BYTES });
        const wanted = kind === 'flood' ? 1 : CROWD;
        await h.waitFor(`${name}: ${wanted} open`, async () => (await askCrowd(crowd, 'report')).opened >= wanted, 300000);
        openAfterMs = performance.now() - openStart;
    }

    // The keys are spread over the phase; during the flood they go on
    // until its bytes are in.
    const latencies = [];
    let unanswered = 0;
    const start = performance.now();
    const gap = PHASE_MS / KEYS;
    let floodState;
    let halfway = NaN;
    for (let key = 0; ; key += 1) {
        if (key >= KEYS) {
            if (kind !== 'flood') break;
            floodState = await askCrowd(crowd, 'report');
            if (floodState.done || performance.now() - start > FLOOD_MAX_MS) break;
        }
        if (key === Math.floor(KEYS / 2)) {
            // Memory at half time and at the end, the crowd still there: a
            // level that holds, or one that keeps growing.
            halfway = (await askCrowd(memory, 'now')).now;
        }
        const due = start + key * gap;
        if (due > performance.now()) await sleep(due - performance.now());
        if (holder.pupil.closed) break;
        const latency = await typeKey(holder.pupil, key % 2 === 0 ? '1' : '\x7f');
        if (Number.isNaN(latency)) unanswered += 1;
        else latencies.push(latency);
    }
    const phaseSeconds = (performance.now() - start) / 1000;
    // A newcomer, once the keys are in (its trainer's start would stand
    // among them), while the crowd is still there.
    const [page, newPupil] = await Promise.all([pageLoad(server), newcomer(server)]);
    const crowdState = crowd ? await askCrowd(crowd, 'report') : undefined;
    const { now: atEnd, peak: during } = await askCrowd(memory, 'now');
    const cutOff = holder.pupil.closed ? `ja (${holder.pupil.code})` : 'nein';
    if (crowd) {
        await askCrowd(crowd, 'stop');
        await new Promise((resolve) => {
            if (crowd.exitCode !== null) resolve(undefined);
            else crowd.once('exit', resolve);
        });
    }
    // What the server holds once the crowd has gone.
    await h.waitFor('the crowd\'s trainers gone', () => h.seatedProcesses(server).length <= 1, 120000).catch(() => {});
    await sleep(3000);
    const { now: after } = await askCrowd(memory, 'now');
    if (holder.pupil.closed) holder.pupil = await readyPupil(server, PUPIL_ADDRESS);
    return {
        name, kind, latencies, unanswered, cutOff, before, halfway, atEnd, during, after, page, newPupil, crowdState, openAfterMs, phaseSeconds,
    };
}

function describeCrowd(result) {
    const state = result.crowdState;
    if (!state) return '';
    if (result.kind === 'flood') {
        const mib = state.taken / 2 ** 20;
        return `${mib.toFixed(1)} MiB gesendet in ${result.phaseSeconds.toFixed(0)} s (${(mib / result.phaseSeconds).toFixed(2)} MiB/s), `
            + `${state.closedByServer}× vom Server getrennt${state.floodCode !== undefined ? ` (zuletzt ${state.floodCode})` : ''}`;
    }
    return `${state.open} offen am Ende, ${state.opened} geöffnet, ${state.closedByServer} vom Server geschlossen, `
        + `${state.failed} nicht zustande gekommen; alle offen nach ${(result.openAfterMs / 1000).toFixed(1)} s`;
}

async function main() {
    const limit = openFileLimit();
    if (limit.soft < DESCRIPTORS_NEEDED) {
        if (limit.hard < DESCRIPTORS_NEEDED || process.env.GK_BENCH_NOFILE_RAISED) {
            throw new Error(`Es werden ${DESCRIPTORS_NEEDED} offene Dateien gebraucht, erlaubt sind ${limit.hard}: `
                + `bitte mit „ulimit -n ${DESCRIPTORS_NEEDED}“ (als root) erhöhen oder CROWD kleiner wählen.`);
        }
        // The soft limit is raised for this process and the server it starts.
        const again = spawnSync('sh', ['-c', 'ulimit -n "$0" && exec "$@"', String(DESCRIPTORS_NEEDED), process.execPath, __filename,
            ...process.argv.slice(2)], { stdio: 'inherit', env: { ...process.env, GK_BENCH_NOFILE_RAISED: '1' } });
        process.exit(again.status ?? 1);
    }
    console.log(`${os.cpus().length} Kerne, Node ${process.version}, offene Dateien ${openFileLimit().soft}; `
        + `${KEYS} Tasten je Phase in ${PHASE_MS / 1000} s, ${CROWD} Verbindungen von ${CROWD_ADDRESSES} Adressen, `
        + `Flut ${FLOOD_BYTES / 2 ** 20} MiB`);
    const ordner = h.fixtureWordLists('die,Tür');
    const server = await h.startServer(['--ordner', ordner]);
    /** @type {import('node:child_process').ChildProcess | undefined} */
    let memory;
    try {
        await h.waitFor('the seats ready', () => /Plätze bereit/.test(server.output), 120000);
        memory = fork(__filename, ['--memory'], { stdio: ['ignore', 'inherit', 'inherit', 'ipc'] });
        memory.send({ pid: server.child.pid });
        const holder = { pupil: await readyPupil(server, PUPIL_ADDRESS) };
        // The first keys of a fresh server are slower; they are not the reference.
        for (let key = 0; key < WARM_UP_KEYS; key += 1) await typeKey(holder.pupil, key % 2 === 0 ? '1' : '\x7f');
        const phases = [
            ['ruhig', 'quiet'], [`${CROWD} langsame Sockets`, 'slow'], [`${CROWD} stumme WebSockets`, 'silent'],
            [`Flut ${FLOOD_BYTES / 2 ** 20} MiB`, 'flood'],
        ];
        const results = [];
        for (const [name, kind] of phases) {
            const result = await measurePhase(server, name, kind, holder, memory);
            results.push(result);
            console.log(`${name}: ${describeCrowd(result) || 'ohne Last'}; Startseite ${result.page}, neuer Schüler bis zum ersten Bildschirm ${result.newPupil}`);
        }
        const fmt = (value, digits = 1) => (Number.isFinite(value) ? value.toFixed(digits) : '-');
        console.log('| Phase | Taste→Echo Median / p99 / max (ms) | Tasten (ohne Antwort) | Server-RSS MiB vorher / Mitte / Ende / höchstens / danach | Schüler getrennt |');
        console.log('|---|---|---|---|---|');
        for (const r of results) {
            console.log(`| ${r.name} | ${fmt(quantile(r.latencies, 0.5), 2)} / ${fmt(quantile(r.latencies, 0.99), 2)} / ${fmt(quantile(r.latencies, 1))} `
                + `| ${r.latencies.length} (${r.unanswered}) | ${fmt(r.before, 0)} / ${fmt(r.halfway, 0)} / ${fmt(r.atEnd, 0)} / ${fmt(r.during, 0)} / ${fmt(r.after, 0)} | ${r.cutOff} |`);
        }
        holder.pupil.ws.close();
    } finally {
        memory?.kill();
        await server.stop();
        fs.rmSync(ordner, { recursive: true, force: true });
    }
    // The server's own words on what it refused or ended, a line of each kind.
    const kinds = new Map();
    for (const line of server.output.split('\n')) {
        // The teacher's link carries the token: not for the bench's output.
        if (/Lehrerseite/.test(line) || !/Abgewiesen|verworfen|nicht|beendet|getrennt|Fehler|error/i.test(line)) continue;
        const kind = line.slice(9).replace(/[0-9.:]+/g, '#');
        if (!kinds.has(kind)) kinds.set(kind, { line: line.slice(9), count: 0 });
        kinds.get(kind).count += 1;
    }
    if (kinds.size > 0) {
        console.log('Der Server sagte (je Art eine Zeile, mit Anzahl):');
        for (const { line, count } of [...kinds.values()].slice(0, 30)) console.log(`  ${count}× ${line.slice(0, 200)}`);
    }
}

if (process.argv[2] === '--crowd') {
    process.once('message', (job) => runCrowd(/** @type {any} */ (job)));
} else if (process.argv[2] === '--memory') {
    process.once('message', (job) => runMemorySampler(/** @type {any} */ (job)));
} else {
    main().catch((error) => {
        process.stderr.write(`${error.stack}\n`);
        process.exit(1);
    });
}
