// @ts-check
'use strict';
// The main process hands each pupil's connection to a process of seats.
// The page sends its sign-in as soon as the socket is open, so the sign-in
// may arrive while the connection changes hands; none may be lost then.

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { after, before, test } = require('node:test');
const h = require('./helpers');

const standIn = path.join(__dirname, 'fixtures', 'bereit.sh');
const ROUNDS = 1000;
const AT_ONCE = 20;

// A client's text frame, masked as a client must send it.
function textFrame(text) {
    const payload = Buffer.from(text, 'utf8');
    assert.ok(payload.length < 126, 'a short frame only');
    const mask = crypto.randomBytes(4);
    const masked = Buffer.from(payload.map((byte, i) => byte ^ mask[i % 4]));
    return Buffer.concat([Buffer.from([0x81, 0x80 | payload.length]), mask, masked]);
}

function upgradeRequest(port) {
    return Buffer.from(`GET /terminal HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n`
        + `Sec-WebSocket-Key: ${crypto.randomBytes(16).toString('base64')}\r\nSec-WebSocket-Version: 13\r\n\r\n`);
}

// Resolves once the trainer's first screen arrives; rejects when the
// connection ends before it. `split` sends the sign-in in a write of its
// own right behind the request, without waiting for the handshake's answer.
function signInRaw(port, split) {
    return new Promise((resolve, reject) => {
        const socket = net.connect(port, '127.0.0.1');
        socket.setNoDelay(true);
        let received = Buffer.alloc(0);
        socket.on('connect', () => {
            const request = upgradeRequest(port);
            const hello = textFrame(h.helloMessage());
            if (split) {
                socket.write(request);
                socket.write(hello);
            } else {
                socket.write(Buffer.concat([request, hello]));
            }
        });
        socket.on('data', (data) => {
            received = Buffer.concat([received, data]);
            if (received.includes('BEREIT')) {
                socket.destroy();
                resolve();
            }
        });
        socket.on('error', () => {});
        socket.on('close', () => reject(new Error(`${split ? 'separate' : 'same'} segment: closed before the first screen, `
            + `after ${JSON.stringify(received.toString('latin1').slice(0, 200))}`)));
    });
}

let ordner;
before(() => {
    ordner = h.fixtureWordLists('die,Tür');
});
after(() => {
    fs.rmSync(ordner, { recursive: true, force: true });
});

test(`a sign-in right behind the upgrade request reaches the process of seats, ${ROUNDS} times each way`, async () => {
    const server = await h.startServer(['--ordner', ordner, '--programm', standIn, '--hoechstens', String(2 * AT_ONCE)]);
    try {
        await h.waitFor('the seats ready', () => /Plätze bereit\./.test(server.output));
        const port = Number(new URL(server.url).port);
        for (let round = 0; round < ROUNDS; round += AT_ONCE / 2) {
            const clients = [];
            for (let k = 0; k < AT_ONCE / 2; k += 1) clients.push(signInRaw(port, true), signInRaw(port, false));
            await Promise.all(clients);
        }
    } catch (error) {
        error.message += `\n--- Server ---\n${server.output.slice(-3000)}`;
        throw error;
    } finally {
        await server.stop();
    }
});
