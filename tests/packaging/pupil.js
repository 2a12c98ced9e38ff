// @ts-check
'use strict';
// One pupil at a classroom server: fetches what the page loads, signs in
// with the class code from KLASSE_CODE and goes from the trainer's main
// menu to the first task of the article exercise, reading the screen as the
// page's terminal would. Exits 0 once it is there, 1 with the screen when
// it is not within the time-out.
// Usage: node pupil.js URL NODE_MODULES_DIR

const http = require('node:http');
const path = require('node:path');

const [url, modulesGiven] = process.argv.slice(2);
const modules = path.resolve(modulesGiven);
const WebSocket = require(path.join(modules, 'ws'));
const { Terminal } = require(path.join(modules, '@xterm/headless'));

// Generous: a busy machine starts the trainer slowly at times.
const TIMEOUT_MS = 60000;
const PAGE_FILES = ['/', '/klasse.js', '/klasse.css', '/klassenstrom.js', '/klang.js', '/vorname.js', '/reader.js', '/xterm.js', '/xterm.css'];

/** @param {string} file @returns {Promise<number>} */
function statusOf(file) {
    return new Promise((resolve, reject) => {
        http.get(new URL(file, url), (response) => {
            response.resume();
            response.on('end', () => resolve(response.statusCode ?? 0));
        }).on('error', reject);
    });
}

/** @param {string} message */
function fail(message) {
    console.error(`FAIL: ${message}`);
    process.exit(1);
}

async function main() {
    for (const file of PAGE_FILES) {
        const status = await statusOf(file);
        if (status !== 200) fail(`GET ${file}: ${status}`);
    }
    const origin = new URL(url).origin;
    const socket = new WebSocket(`${origin.replace('http', 'ws')}/terminal`, { headers: { Origin: origin } });
    const screen = new Terminal({ cols: 80, rows: 25, allowProposedApi: true });
    const shown = () => {
        const lines = [];
        for (let row = 0; row < 25; row++) lines.push(screen.buffer.active.getLine(row)?.translateToString(true) ?? '');
        return lines.join('\n');
    };
    // Each text the pupil should see next, and the keys that lead on from it.
    const steps = [['Deine Wahl', '1\r'], ['Wieviel Aufgaben:', '1\r'], ['Zeit pro Aufgabe:', '\r'], ['der - die - das', '']];
    const timer = setTimeout(() => fail(`"${steps[0][0]}" not within ${TIMEOUT_MS} ms; the screen:\n${shown()}`), TIMEOUT_MS);
    socket.on('open', () => socket.send(JSON.stringify({ code: process.env.KLASSE_CODE ?? '', name: '' })));
    socket.on('message', (data) => {
        screen.write(data.toString(), () => {
            while (steps.length > 0 && shown().includes(steps[0][0])) {
                const [, keys] = steps.shift() ?? [];
                if (keys) socket.send(Buffer.from(keys));
            }
            if (steps.length === 0) {
                clearTimeout(timer);
                socket.close();
            }
        });
    });
    socket.on('close', (code) => {
        if (steps.length > 0) fail(`the connection closed (${code}) before "${steps[0][0]}"; the screen:\n${shown()}`);
        process.exit(0);
    });
    socket.on('error', (error) => fail(`socket: ${error.message}`));
}

main().catch((error) => fail(error.message));
