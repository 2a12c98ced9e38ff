// @ts-check
'use strict';
// The start lines in the server's terminal: last at start, after the count
// of seats, and again on Enter where the input is a terminal (a pty here).

const assert = require('node:assert/strict');
const path = require('node:path');
const { test } = require('node:test');
const pty = require('node-pty');
const h = require('./helpers');

test('the code and the addresses come last at start and again on Enter in the terminal', async () => {
    const ordner = h.fixtureWordLists('die,Tür');
    const server = pty.spawn(process.execPath, [path.join(h.webDir, 'server.js'), '--port', '0', '--programm', h.trainerBinary, '--ordner', ordner], {
        cols: 200, rows: 50, env: { ...process.env, KLASSE_CODE: h.CLASS_CODE },
    });
    let output = '';
    server.onData((data) => { output += data; });
    const exited = new Promise((resolve) => server.onExit(resolve));
    const codeLines = () => output.split(/\r?\n/).filter((line) => line.includes(`Klassencode: ${h.CLASS_CODE}`)).length;
    try {
        await h.waitFor('the teacher\'s line', () => /Lehrerseite[^\r\n]*http/.test(output));
        const lines = output.split(/\r?\n/).map((line) => line.replace(/^\d\d:\d\d:\d\d /, '')).filter((line) => line.trim() !== '');
        const last = lines.slice(-5);
        assert.match(last[0], /^Grammatikus-Klasse bereit: http/, output);
        assert.match(last[2], /^Klassencode: /, output);
        assert.match(last[3], /^Aufzeichnung: /, output);
        assert.match(last[4], /^Lehrerseite/, output);
        assert.ok(lines.findIndex((line) => /Plätze bereit/.test(line)) < lines.length - 5, output);
        assert.equal(codeLines(), 1);
        server.write('\r');
        await h.waitFor('the lines again', () => codeLines() === 2);
    } finally {
        server.kill('SIGTERM');
        await exited;
        require('node:fs').rmSync(ordner, { recursive: true, force: true });
    }
});

test('on Enter the teacher\'s link is printed again only where the output is a terminal', () => {
    const { EventEmitter } = require('node:events');
    const { createRoomLines } = require('../room-lines');
    for (const terminal of [true, false]) {
        const printed = /** @type {string[]} */ ([]);
        const input = Object.assign(new EventEmitter(), { isTTY: true, setEncoding: () => {}, pause: () => {} });
        let link = 'Lehrerseite: http://x/lehrer?t=alt';
        const lines = createRoomLines({
            output: { line: (text) => printed.push(text), raw: (text) => printed.push(text) },
            input: /** @type {any} */ (input), waitMs: 3600000, terminal,
        });
        lines.set(() => [{ line: 'Klassencode: KL4SSE' }, { line: link, secret: true }]);
        lines.ready();
        link = 'Lehrerseite: http://x/lehrer?t=neu';
        input.emit('data', '\r');
        lines.close();
        assert.deepEqual(printed, ['Klassencode: KL4SSE', 'Lehrerseite: http://x/lehrer?t=alt', 'Klassencode: KL4SSE',
            terminal ? 'Lehrerseite: http://x/lehrer?t=neu' : 'Die Adresse der Lehrerseite kommt nur in ein Terminal, nicht in diese Ausgabe.'], String(terminal));
    }
});

test('with a data folder and one class, a new link made on the page is printed on Enter and holds after a restart', async () => {
    const fs = require('node:fs');
    const os = require('node:os');
    const { unprivilegedAccount } = require('../account');
    const ordner = h.fixtureWordLists('die,Tür');
    const daten = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-daten-'));
    fs.chmodSync(daten, 0o700);
    // A server started as root reads and writes it as the user it becomes.
    if (process.getuid?.() === 0) {
        const { uid, gid } = unprivilegedAccount('nobody');
        fs.chownSync(daten, uid, gid);
    }
    const args = ['--port', '0', '--programm', h.trainerBinary, '--ordner', ordner, '--daten', daten, '--klasse', '5a'];
    /** @type {NodeJS.ProcessEnv} */
    const env = { ...process.env, KLASSE_CODE: h.CLASS_CODE };
    delete env.KLASSE_LEHRER_TOKEN;
    const server = pty.spawn(process.execPath, [path.join(h.webDir, 'server.js'), ...args], { cols: 400, rows: 50, env });
    let output = '';
    server.onData((data) => { output += data; });
    let ended = false;
    const exited = new Promise((resolve) => server.onExit(resolve)).then(() => { ended = true; });
    const links = () => [...output.matchAll(/(http:\/\/127\.0\.0\.1:\d+)\/lehrer\?t=([A-Za-z0-9_-]+)/g)].map(([, base, token]) => ({ base, token }));
    /** @type {import('./helpers').TestServer | undefined} */
    let restarted;
    try {
        const [first] = await h.waitFor('the teacher\'s link', () => links().length > 0 && links());
        const signIn = async (/** @type {string} */ base, /** @type {string} */ token) => fetch(`${base}/lehrer?t=${token}`, { redirect: 'manual' });
        const signedIn = await signIn(first.base, first.token);
        assert.equal(signedIn.status, 303);
        const cookie = String(signedIn.headers.get('set-cookie')).split(';')[0];
        const pageToken = /name="grammatikus-token" content="([^"]*)"/.exec(await (await fetch(`${first.base}/lehrer`, { headers: { cookie } })).text())?.[1];
        const renewed = await fetch(`${first.base}/lehrer/neuer-link`, {
            method: 'POST', headers: { cookie, origin: first.base, 'x-grammatikus-token': String(pageToken) },
        });
        assert.equal(renewed.status, 200);
        const newToken = new URL((await renewed.json()).link, first.base).searchParams.get('t');
        assert.ok(newToken && newToken !== first.token);
        assert.ok(!output.includes(newToken), 'the new link printed before Enter');
        server.write('\r');
        await h.waitFor('the new link on Enter', () => links().some(({ token }) => token === newToken));
        assert.equal((await signIn(first.base, first.token)).status, 404);

        server.kill('SIGTERM');
        await exited;
        restarted = await h.startServer(['--ordner', ordner, '--daten', daten, '--klasse', '5a'], { env: { KLASSE_CODE: h.CLASS_CODE } });
        const base = new URL(restarted.url).origin;
        assert.deepEqual([(await signIn(base, newToken)).status, (await signIn(base, first.token)).status], [303, 404]);
    } finally {
        if (!ended) server.kill('SIGTERM');
        await exited;
        await restarted?.stop();
        fs.rmSync(ordner, { recursive: true, force: true });
        fs.rmSync(daten, { recursive: true, force: true });
    }
});
