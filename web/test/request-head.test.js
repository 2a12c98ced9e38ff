// @ts-check
'use strict';
// A request's head read off a paused connection, before HTTP sees it.

const assert = require('node:assert/strict');
const net = require('node:net');
const { test } = require('node:test');
const { MAX_BODY_BYTES, MAX_HEAD_BYTES, parseUpgrade, readRequestHead } = require('../request-head');
const { listenOnLoopback } = require('./helpers');

// Resolves to what readRequestHead gave for a client that writes `pieces`
// one after another, each once the server has taken the one before, and
// ends when `end` is true.
async function headOf(pieces, end = false) {
    let taken;
    const server = net.createServer({ pauseOnConnect: true, highWaterMark: 0 });
    try {
        const read = new Promise((resolve) => server.on('connection', (socket) => readRequestHead(socket, (bytes) => {
            resolve(bytes);
            socket.destroy();
        })));
        const client = net.connect(await listenOnLoopback(server), '127.0.0.1');
        client.on('error', () => {});
        client.setNoDelay(true);
        for (const piece of pieces) await new Promise((resolve) => client.write(Buffer.from(piece, 'latin1'), resolve));
        if (end) client.end();
        taken = await read;
        client.destroy();
    } finally {
        server.close();
    }
    return taken;
}

test('the head comes whole, with what followed it, however it was split; too long a head or an early end stops the reading', async () => {
    const request = 'GET /terminal HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n\r\n';
    /** @type {[string, string[], boolean, string][]} */
    const cases = [
        ['in one piece', [request], false, request],
        ['in three pieces', [request.slice(0, 5), request.slice(5, 30), request.slice(30)], false, request],
        ['with a frame behind it', [`${request}\x81\x80abcd`], false, `${request}\x81\x80abcd`],
        ['ended before the end of its head', ['GET / HTTP/1.1\r\n'], true, 'GET / HTTP/1.1\r\n'],
    ];
    for (const [name, pieces, end, expected] of cases) {
        assert.equal((await headOf(pieces, end)).toString('latin1'), expected, name);
    }
    const endless = (await headOf([`GET / HTTP/1.1\r\nX: ${'a'.repeat(MAX_HEAD_BYTES)}`])).length;
    assert.ok(endless > MAX_HEAD_BYTES && endless < 2 * MAX_HEAD_BYTES + 100, `${endless} bytes of a head without its end`);
});

test('an upgrade request is parsed with what came after its headers; any other head is none', async () => {
    const upgrade = 'GET /terminal HTTP/1.1\r\nHost: Klasse:8437\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n\r\n';
    const parsed = (text) => new Promise((resolve) => parseUpgrade(Buffer.from(text, 'latin1'), resolve));
    const found = await parsed(`${upgrade}rest`);
    assert.equal(found.request.url, '/terminal');
    assert.equal(found.request.headers.host, 'Klasse:8437');
    assert.equal(found.head.toString('latin1'), 'rest');
    for (const text of ['GET / HTTP/1.1\r\nHost: x\r\n\r\n', 'GET /terminal HTTP/1.1\r\nHost: x\r\n', 'kein HTTP\r\n\r\n']) {
        assert.equal(await parsed(text), undefined, JSON.stringify(text));
    }
});

test('a head that trickles in a byte at a time is cut off when its time is up, not kept by every byte', async () => {
    const server = net.createServer({ pauseOnConnect: true, highWaterMark: 0 });
    let trickle;
    try {
        const cut = new Promise((resolve) => server.on('connection', (socket) => {
            socket.on('close', resolve);
            readRequestHead(socket, () => assert.fail('a head without its end was taken as whole'), 300);
        }));
        const client = net.connect(await listenOnLoopback(server), '127.0.0.1');
        client.on('error', () => {});
        const started = Date.now();
        // Far more often than the time allowed, and for far longer.
        trickle = setInterval(() => client.write('a'), 50);
        const gone = await Promise.race([cut.then(() => true), new Promise((resolve) => setTimeout(resolve, 10000, false))]);
        assert.ok(gone, `the trickling connection still open after ${Date.now() - started} ms`);
        client.destroy();
    } finally {
        clearInterval(trickle);
        server.close();
    }
});

test('a request whose body comes apart from its head reaches HTTP whole, however the body is split', async () => {
    const { createListener } = require('../listener');
    /** @type {string[]} */
    const bodies = [];
    const listener = createListener({
        options: { adresse: '127.0.0.1', namen: [] },
        tally: { count: () => {} },
        request: (request, response) => {
            // A body larger than the server takes is refused by its length, unread.
            if (Number(request.headers['content-length']) > MAX_BODY_BYTES) {
                response.writeHead(413).end();
                return;
            }
            /** @type {Buffer[]} */
            const chunks = [];
            request.on('data', (chunk) => chunks.push(chunk));
            request.on('end', () => {
                bodies.push(Buffer.concat(chunks).toString('latin1'));
                response.end('ok');
            });
        },
        upgrade: (_request, socket) => socket.destroy(),
    });
    const port = await new Promise((resolve, reject) => listener.listen(0, '127.0.0.1', (bound) => resolve(bound.port), reject));
    try {
        const body = 'x'.repeat(3000);
        const head = (length) => `POST /a HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nContent-Type: application/json\r\nContent-Length: ${length}\r\n\r\n`;
        const cases = [
            { name: 'with its head', pieces: [head(body.length) + body], status: '200' },
            { name: 'in a later write', pieces: [head(body.length), body], status: '200' },
            { name: 'in three pieces', pieces: [head(body.length), body.slice(0, 1), body.slice(1, 1500), body.slice(1500)], status: '200' },
            { name: 'declared larger than any route takes', pieces: [head(MAX_BODY_BYTES + 1), body], status: '413' },
        ];
        for (const { name, pieces, status } of cases) {
            const answer = await new Promise((resolve) => {
                const client = net.connect(port, '127.0.0.1', async () => {
                    client.setNoDelay(true);
                    for (const piece of pieces) {
                        await new Promise((written) => client.write(piece, written));
                        await new Promise((later) => setTimeout(later, 20));
                    }
                });
                let heard = '';
                client.on('data', (chunk) => { heard += chunk; });
                client.on('close', () => resolve(heard));
                client.on('error', () => resolve(heard));
            });
            assert.equal(String(answer).split('\r\n')[0].split(' ')[1], status, name);
        }
        assert.deepEqual(bodies, [body, body, body], 'each body whole');
    } finally {
        listener.close();
    }
});
