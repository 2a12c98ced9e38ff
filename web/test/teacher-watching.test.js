// @ts-check
'use strict';
// With teachers' accounts the processes of seats are told which classes the
// teachers' pages look at, so that they draw the screens of those places
// only: each teacher's socket on a class adds it, its close takes it away.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const WebSocket = require('ws');
const { createClassRegistry } = require('../classes');
const { openDataFolder } = require('../data-folder');
const { createGuessLimit } = require('../guess-limit');
const { createTeacherAccounts } = require('../teacher-accounts');
const { createTeacherStore } = require('../teachers');
const h = require('./helpers');

test('the classes looked at, as teachers\' sockets open and close on them', async () => {
    const daten = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-zusehen-'));
    fs.chmodSync(daten, 0o700);
    const store = createTeacherStore(openDataFolder(daten));
    /** @type {Array<[boolean, string[]]>} */
    const told = [];
    const accounts = createTeacherAccounts({
        store, classes: createClassRegistry({ most: 10 }), listFolder: daten, endClass: () => {}, lookMs: 3600000,
        guesses: createGuessLimit({ wrongDelayMs: 0, perSecond: 1e6, burst: 1e6 }),
        watched: (yes, groups) => told.push([yes, groups]),
    });
    const server = http.createServer((request, response) => {
        if (!accounts.handleRequest(request, response)) response.writeHead(404).end();
    });
    server.on('upgrade', (request, socket, head) => {
        if (!accounts.handleUpgrade(request, socket, head)) socket.destroy();
    });
    const base = `http://127.0.0.1:${await h.listenOnLoopback(server)}`;
    /** @type {WebSocket[]} */
    const sockets = [];
    /** @param {string} cookie @param {string} [code] */
    const socket = async (cookie, code) => {
        const ws = new WebSocket(`${base.replace('http:', 'ws:')}/lehrer/strom${code ? `?klasse=${code}` : ''}`, { headers: { cookie, origin: base } });
        sockets.push(ws);
        await new Promise((resolve, reject) => { ws.on('open', resolve); ws.on('error', reject); });
        return ws;
    };
    // A teacher signed in, with a class of their own opened on their page.
    /** @param {string} name */
    const teacherWithClass = async (name) => {
        const { secret } = /** @type {{ secret: string }} */ (store.add(name));
        const signedIn = await fetch(`${base}/lehrer?t=${encodeURIComponent(secret)}`, { redirect: 'manual' });
        const cookie = String(signedIn.headers.get('set-cookie')).split(';')[0];
        const csrf = /name="grammatikus-token" content="([^"]+)"/.exec(await (await fetch(`${base}/lehrer`, { headers: { cookie } })).text())?.[1];
        const ws = await socket(cookie);
        const code = await new Promise((resolve) => {
            ws.on('message', (data) => {
                const message = JSON.parse(String(data));
                if (message.type === 'classes' && message.classes.length > 0) resolve(message.classes[0].code);
            });
            ws.send(JSON.stringify({ action: 'openClass', csrf, name }));
        });
        return { cookie, code: /** @type {string} */ (code) };
    };
    /** @param {boolean} yes @param {string[]} groups */
    const toldNow = (yes, groups) => h.waitFor(`told ${yes} ${groups}`, () => JSON.stringify(told.at(-1)) === JSON.stringify([yes, [...groups].sort()]));
    try {
        const anna = await teacherWithClass('5a');
        const bert = await teacherWithClass('6b');
        // Pages without a class to look at are no class looked at.
        assert.deepEqual(told, []);
        const annaLooks = await socket(anna.cookie, anna.code);
        await toldNow(true, [anna.code]);
        const bertLooks = await socket(bert.cookie, bert.code);
        await toldNow(true, [anna.code, bert.code]);
        annaLooks.close();
        await toldNow(true, [bert.code]);
        bertLooks.close();
        await toldNow(false, []);
        assert.equal(told.length, 4, JSON.stringify(told));
    } finally {
        for (const ws of sockets) ws.terminate();
        accounts.close();
        await new Promise((resolve) => server.close(resolve));
        fs.rmSync(daten, { recursive: true, force: true });
    }
});
