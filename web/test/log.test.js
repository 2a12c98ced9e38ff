// @ts-check
'use strict';
// The server's log never holds up or ends the server: a reader that stops
// reading, one that goes away, and refusals told as counts.

const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const WebSocket = require('ws');
const h = require('./helpers');

// Given by the test, so that it need not read the log for it.
const TOKEN = '0123456789abcdef0123456789abcdef';
const streamTrainer = path.join(__dirname, 'fixtures', 'klassenstrom-trainer.js');

// The server with its standard output on a pipe (a FIFO, as `| tee` gives
// it) or on a socket (as the journal gives it); stderr is read apart.
async function startLogged(kind, ordner, args = []) {
    const serverArgs = [path.join(h.webDir, 'server.js'), '--port', '0', '--programm', streamTrainer, '--ordner', ordner, ...args];
    const env = { ...process.env, KLASSE_CODE: h.CLASS_CODE, KLASSE_LEHRER_TOKEN: TOKEN };
    let child;
    let reader;
    let folder;
    if (kind === 'pipe') {
        folder = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-log-'));
        const fifo = path.join(folder, 'log');
        assert.equal(spawnSync('mkfifo', [fifo]).status, 0);
        const readFd = fs.openSync(fifo, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
        const writeFd = fs.openSync(fifo, fs.constants.O_WRONLY);
        child = spawn(process.execPath, serverArgs, { stdio: ['ignore', writeFd, 'pipe'], env });
        fs.closeSync(writeFd);
        reader = new net.Socket({ fd: readFd, readable: true, writable: false });
    } else {
        child = spawn(process.execPath, serverArgs, { stdio: ['ignore', 'pipe', 'pipe'], env });
        reader = child.stdout;
    }
    const server = { child, log: '', errors: '', url: undefined };
    reader.on('data', (data) => { server.log += data; });
    reader.on('error', () => {});
    child.stderr.on('data', (data) => { server.errors += data; });
    const exited = new Promise((resolve) => child.on('exit', resolve));
    server.url = await h.waitFor('the server address', () => {
        if (child.exitCode !== null) throw new Error(`server ended: ${server.errors}`);
        return /bereit: (http:\/\/\S+)/.exec(server.log)?.[1];
    }, 20000);
    server.pause = () => reader.pause();
    server.resume = () => reader.resume();
    // The reader goes away, as `| head` does once it has its lines.
    server.closeReader = () => reader.destroy();
    server.stop = async () => {
        if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
        await exited;
        reader.destroy();
        if (folder) fs.rmSync(folder, { recursive: true, force: true });
    };
    return server;
}

// Resolves to the status; a server that has stopped answering fails it.
/**
 * @param {string} url
 * @param {string} requestPath
 * @param {{ agent?: import('node:http').Agent, host?: string }} [how]
 */
function get(url, requestPath, { agent, host } = {}) {
    return new Promise((resolve, reject) => {
        const { hostname, port } = new URL(url);
        const headers = host ? { Host: host } : {};
        const request = http.get({ hostname, port, path: requestPath, agent, headers, timeout: 20000 }, (response) => {
            response.resume();
            response.on('end', () => resolve(response.statusCode));
        });
        request.on('timeout', () => request.destroy(new Error(`no answer to GET ${requestPath}`)));
        request.on('error', reject);
    });
}

// Runs count requests, so many at a time.
async function many(count, parallel, one) {
    let next = 0;
    await Promise.all(Array.from({ length: parallel }, async () => {
        while (next < count) {
            next += 1;
            await one();
        }
    }));
}

// A pupil signs in with the right code and gets a trainer.
async function pupilGetsIn(server) {
    const ws = new WebSocket(server.url.replace('http:', 'ws:').replace(/\/$/, '/terminal'));
    ws.on('open', () => ws.send(h.helloMessage({ name: 'Anna' })));
    let text = '';
    await new Promise((resolve, reject) => {
        ws.on('message', (data) => {
            text += data;
            if (text.includes('BEREIT')) resolve();
        });
        ws.on('close', (code) => reject(new Error(`closed (${code}) before the trainer answered`)));
        ws.on('error', reject);
    });
    ws.close();
}

// Each teacher's page opened writes one line to the log.
const OPENINGS = 10000;

describe('Protokoll des Klassenservers', () => {
    let ordner;
    before(() => {
        ordner = h.fixtureWordLists('die,Tür');
    });
    after(() => {
        fs.rmSync(ordner, { recursive: true, force: true });
    });

    async function withLogged(kind, args, body) {
        const server = await startLogged(kind, ordner, args);
        try {
            await body(server);
        } catch (error) {
            error.message += `\n--- stderr ---\n${server.errors}\n--- Protokoll (Ende) ---\n${server.log.slice(-3000)}`;
            throw error;
        } finally {
            await server.stop();
        }
    }

    for (const kind of ['pipe', 'socket']) {
        test(`a ${kind} nobody reads holds up neither pages nor pupils; the log says later how many lines it left out`, () => withLogged(
            kind, [], async (server) => {
                server.pause();
                const agent = new http.Agent({ keepAlive: true, maxSockets: 16 });
                // Far more than the pipe, the socket and the server's queue hold.
                await many(OPENINGS, 16, async () => assert.equal(await get(server.url, `/lehrer?t=${TOKEN}`, { agent }), 303));
                agent.destroy();
                assert.equal(await get(server.url, '/'), 200);
                await pupilGetsIn(server);

                server.resume();
                const dropped = await h.waitFor('the count of lines left out', () => {
                    const match = /(\d+) Zeilen des Protokolls ausgelassen/.exec(server.log);
                    return match && Number(match[1]);
                });
                const shown = server.log.split('Lehrerseite geöffnet').length - 1;
                assert.ok(dropped > 0 && shown < OPENINGS, `${shown} shown, ${dropped} left out`);
                assert.ok(shown + dropped >= OPENINGS, `every line shown or counted: ${shown} shown, ${dropped} left out`);
                // And the log goes on.
                assert.equal(await get(server.url, `/lehrer?t=${TOKEN}`), 303);
                await h.waitFor('a line after the gap', () => server.log.split('Lehrerseite geöffnet').length - 1 > shown);
            }));

        test(`a ${kind} whose reader has gone leaves the server running without a log`, () => withLogged(
            kind, [], async (server) => {
                server.closeReader();
                await many(200, 8, async () => assert.equal(await get(server.url, `/lehrer?t=${TOKEN}`), 303));
                await many(20, 4, async () => assert.equal(await get(server.url, '/', { host: 'evil.example' }), 421));
                assert.equal(await get(server.url, '/'), 200);
                await pupilGetsIn(server);
                assert.equal(server.child.exitCode, null, server.errors);
                assert.equal(server.errors, '');
            }));
    }

    test('refusals are told as counts per interval, not a line each', () => withLogged(
        'socket', ['--abweisungen-takt', '0.3'], async (server) => {
            await many(30, 5, async () => assert.equal(await get(server.url, '/', { host: 'evil.example' }), 421));
            await many(4, 2, async () => assert.equal(await get(server.url, '/lehrer?t=falsch'), 404));
            const total = (what) => [...server.log.matchAll(new RegExp(`${what} (\\d+)-mal`, 'g'))]
                .reduce((sum, match) => sum + Number(match[1]), 0);
            await h.waitFor('every refusal counted', () => total('unbekannter Name') === 30 && total('falscher Lehrerschlüssel') === 4);
            const lines = server.log.split('\n').filter((line) => line.includes('Abgewiesen'));
            assert.ok(lines.length < 10, lines.join('\n'));
            assert.match(lines.join('\n'),
                /Abgewiesen in den letzten 0\.3 s: .*unbekannter Name \d+-mal, von 127\.0\.0\.1 \(Host "evil\.example"; ist das dieser Rechner, dann --name evil\.example\)/);
            assert.ok(!server.log.includes('falsch\n') && !server.log.includes('t=falsch'), 'no token typed is logged');
        }));
});
