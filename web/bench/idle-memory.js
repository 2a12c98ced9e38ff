#!/usr/bin/env node
// @ts-check
// Measures what an idle classroom server holds: the proportional memory
// (PSS) summed over all its processes (the main process, the processes of
// seats and the shells waiting in the seats), once it has started and once
// a class has come and gone. A measurement, not a test: it prints figures
// only.
// Usage: node web/bench/idle-memory.js [HOECHSTENS] [SCHUELER]   (default: 40 40)
//
// PSS shares a page among all processes of the machine that map it: where
// other Node processes run, the server's share of Node's code is smaller
// than on a machine of its own. Where /proc/PID/pagemap shows page frames
// (as root), the pages the server's processes map, each counted once, are
// printed beside it: that is what the server holds on a machine of its own.
'use strict';

const fs = require('node:fs');
const WebSocket = require('ws');
const h = require('../test/helpers');

const most = Number(process.argv[2] || 40);
const pupils = Number(process.argv[3] || 40);
// A process of seats that had pupils is replaced after 20 s of none; a
// little longer for the fresh one to make its seats.
const RENEWED_WITHIN_MS = 60000;
const SETTLE_MS = 3000;

/**
 * A server started by the tests' helpers.
 * @typedef {{ child: import('node:child_process').ChildProcess, url: string, output: string, trainer: string, stop: () => Promise<void> }} Server
 */

const sleep = (/** @type {number} */ ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** @param {Server} server @returns {number[]} */
function allProcesses(server) {
    const main = /** @type {number} */ (server.child.pid);
    const seats = h.seatProcessesOf(server);
    return [main, ...seats, ...seats.flatMap(h.childProcesses)];
}

/** @param {number} pid @returns {number} KiB */
function pssOf(pid) {
    try {
        return Number(/^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
        return 0;
    }
}

/** @param {number} pid @returns {number} KiB */
function rssOf(pid) {
    try {
        return Number(/^VmRSS:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
    } catch {
        return 0;
    }
}

// The page frames a process maps, added to `frames`; false where the
// kernel shows no frame numbers to this user.
/** @param {number} pid @param {Set<bigint>} frames @returns {boolean} */
function framesOf(pid, frames) {
    let shown = false;
    let fd;
    try {
        const smaps = fs.readFileSync(`/proc/${pid}/smaps`, 'utf8');
        fd = fs.openSync(`/proc/${pid}/pagemap`, 'r');
        /** @type {[number, number] | undefined} */
        let range;
        for (const line of smaps.split('\n')) {
            const mapping = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
            if (mapping) {
                range = [parseInt(mapping[1], 16) / 4096, parseInt(mapping[2], 16) / 4096];
                continue;
            }
            const rss = /^Rss:\s+(\d+)/.exec(line);
            if (!rss || Number(rss[1]) === 0 || !range) continue;
            const entries = Buffer.alloc((range[1] - range[0]) * 8);
            fs.readSync(fd, entries, 0, entries.length, range[0] * 8);
            for (let at = 0; at < entries.length; at += 8) {
                const entry = entries.readBigUInt64LE(at);
                const frame = entry & ((1n << 55n) - 1n);
                if (entry >> 63n && frame !== 0n) {
                    frames.add(frame);
                    shown = true;
                }
            }
        }
    } catch {
        return false;
    } finally {
        if (fd !== undefined) fs.closeSync(fd);
    }
    return shown;
}

/** @param {Server} server @param {string} when */
function report(server, when) {
    const pids = allProcesses(server);
    const mib = (/** @type {number} */ kib) => (kib / 1024).toFixed(1);
    const pss = pids.reduce((sum, pid) => sum + pssOf(pid), 0);
    const rss = pids.reduce((sum, pid) => sum + rssOf(pid), 0);
    const seatProcesses = h.seatProcessesOf(server).length;
    /** @type {Set<bigint>} */
    const frames = new Set();
    const shown = pids.every((pid) => framesOf(pid, frames));
    const alone = shown ? `, allein ${mib(frames.size * 4)} MiB (jede Seite einmal)` : '';
    console.log(`${when}: PSS ${mib(pss)} MiB${alone}, RSS ${mib(rss)} MiB; ${pids.length} Prozesse `
        + `(1 Hauptprozess, ${seatProcesses} für die Plätze, ${pids.length - 1 - seatProcesses} wartende Shells)`);
}

// A class comes, each pupil to its first screen, and goes.
/** @param {Server} server */
async function classComesAndGoes(server) {
    const url = server.url.replace('http:', 'ws:').replace(/\/$/, '/terminal');
    await Promise.all(Array.from({ length: pupils }, () => new Promise((resolve) => {
        const ws = new WebSocket(url);
        ws.on('open', () => ws.send(h.helloMessage()));
        ws.once('message', () => ws.close());
        ws.on('close', resolve);
        ws.on('error', resolve);
    })));
}

async function main() {
    const ordner = h.fixtureWordLists('die,Tür');
    const server = /** @type {Server} */ (/** @type {unknown} */ (
        await h.startServer(['--ordner', ordner, '--hoechstens', String(most)], { trainer: h.programBinary })));
    try {
        await h.waitFor('the seats ready', () => /Plätze bereit/.test(server.output), 120000);
        await sleep(SETTLE_MS);
        report(server, `Nach dem Start, --hoechstens ${most}`);
        const before = h.seatProcessesOf(server);
        await classComesAndGoes(server);
        await h.waitFor('the class\'s trainers gone', () => h.seatedProcesses(server).length === 0, 120000);
        await h.waitFor('the processes of seats renewed', () => {
            const now = h.seatProcessesOf(server);
            return now.length === before.length && now.every((pid) => !before.includes(pid));
        }, RENEWED_WITHIN_MS);
        await sleep(SETTLE_MS);
        report(server, `Nach ${pupils} Schülern, wieder ohne`);
    } finally {
        await server.stop();
    }
}

main().catch((error) => {
    console.error(error);
    process.exitCode = 1;
});
