// @ts-check
'use strict';
// A client that sends input as fast as it can must not fill the server's
// memory, nor take the trainer away from the other pupils.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const { after, before, describe, test } = require('node:test');
const WebSocket = require('ws');
const path = require('node:path');
const h = require('./helpers');

const FLOOD_MS = 10000;
const MESSAGE = Buffer.alloc(4096, 'a');
// The client side keeps this much queued, so that the server always has
// more to read than it takes.
const CLIENT_QUEUE = 4 * 1024 * 1024;

function serverRssMiB(server) {
    return h.serverMemory(server).rss / 1024;
}

function socketUrl(server) {
    return server.url.replace('http:', 'ws:').replace(/\/$/, '/terminal');
}

function open(server) {
    const ws = new WebSocket(socketUrl(server));
    ws.on('open', () => ws.send(h.helloMessage()));
    const client = { ws, received: 0, text: '', closed: false };
    ws.on('message', (data) => {
        client.received += 1;
        // The prompts are enough to know where the trainer is; the rest can go.
        client.text = (client.text + data.toString('latin1')).slice(-8192);
    });
    client.gone = new Promise((resolve) => ws.on('close', (code) => {
        client.closed = true;
        client.code = code;
        resolve(code);
    }));
    ws.on('error', () => {});
    client.ready = new Promise((resolve, reject) => {
        ws.on('open', resolve);
        ws.on('error', reject);
    });
    return client;
}

// Sends until told to stop or until the server hangs up.
function flood(client, stop) {
    return new Promise((resolve) => {
        let sent = 0;
        const pump = () => {
            if (stop() || client.closed) {
                resolve(sent);
                return;
            }
            while (client.ws.readyState === WebSocket.OPEN && client.ws.bufferedAmount < CLIENT_QUEUE) {
                client.ws.send(MESSAGE);
                sent += MESSAGE.length;
            }
            setTimeout(pump, 5);
        };
        pump();
    });
}

// The trainer takes its keys one at a time; the stand-in reads all it is
// given at once and answers each chunk with twice as many bytes.
const trainers = [
    { name: 'the trainer', args: [], ready: 'Deine Wahl' },
    { name: 'a stand-in that reads as fast as it can', args: ['--programm', path.join(__dirname, 'fixtures', 'tasten-echo.js')], ready: 'BEREIT' },
];

describe('Klassenserver unter einer Flut von Eingaben', () => {
    let ordner;

    before(() => {
        ordner = h.fixtureWordLists('die,Tür');
    });
    after(() => {
        fs.rmSync(ordner, { recursive: true, force: true });
    });

    for (const trainer of trainers) {
        test(`with ${trainer.name}: two clients flood input for 10 s, one reading its screen and one not; `
            + 'memory stays bounded and comes back, and a pupil keeps working', async (t) => {
            const server = await h.startServer(['--ordner', ordner, ...trainer.args]);
            try {
                await floodTest(t, server, trainer.ready);
            } finally {
                await server.stop();
            }
        });
    }

    async function floodTest(t, server, ready) {
        const pupil = open(server);
        await pupil.ready;
        await h.waitFor('the pupil\'s first screen', () => pupil.text.includes(ready));

        const reader = open(server);
        const deaf = open(server);
        await Promise.all([reader.ready, deaf.ready]);
        // Reads nothing the server sends: its trainer's screen piles up
        // in front of it.
        deaf.ws.pause();
        await h.waitFor('three trainers', () => h.seatedProcesses(server).length === 3);
        // Measured with the flooders' places made: what a place holds (its
        // pty, its screen for the teacher) the heap keeps after they go;
        // what must come back is what the flood took.
        const start = serverRssMiB(server);

        let peak = start;
        const sampler = setInterval(() => {
            try {
                peak = Math.max(peak, serverRssMiB(server));
            } catch {
                // The server is gone; the test says so below.
            }
        }, 50);

        // The pupil types a digit and takes it back, in turn, and waits
        // for each to reach the screen. The flood lasts at least 10 s and
        // until the pupil has been answered three times during it.
        const floodStart = Date.now();
        let answered = 0;
        const stop = () => Date.now() - floodStart >= FLOOD_MS && answered >= 3;
        const floods = Promise.all([flood(reader, stop), flood(deaf, stop)]);
        try {
            for (let key = 0; !stop(); key += 1) {
                const seen = pupil.received;
                pupil.ws.send(key % 2 === 0 ? '1' : '\x7f');
                await h.waitFor(`the pupil's key ${key} on the screen`, () => pupil.received > seen);
                answered += 1;
            }
            const [readerSent, deafSent] = await floods;
            const hungUp = (client) => (client.closed ? `vom Server aufgelegt, ${client.code}` : 'bis zum Ende');
            const readerEnd = hungUp(reader);
            const deafEnd = hungUp(deaf);
            const during = peak;
            clearInterval(sampler);
            reader.ws.terminate();
            deaf.ws.terminate();
            await Promise.all([reader.gone, deaf.gone]);
            await h.waitFor('the flooders\' trainers gone', () => h.seatedProcesses(server).length === 1);

            // Freed memory goes back to the system over a while; the poll waits for it.
            let afterwards = serverRssMiB(server);
            await h.waitFor('the server\'s memory back within 10 MiB of the start', () => {
                afterwards = serverRssMiB(server);
                return afterwards - start < 10;
            }).catch((error) => {
                error.message += ` (Start ${start.toFixed(1)} MiB, danach ${afterwards.toFixed(1)} MiB)`;
                throw error;
            });
            const report = `Server RSS: vorher ${start.toFixed(1)} MiB, höchstens ${during.toFixed(1)} MiB während der Flut, `
                + `danach ${afterwards.toFixed(1)} MiB; gesendet ${(readerSent / 2 ** 20).toFixed(0)} MiB (liest mit, ${readerEnd}) `
                + `und ${(deafSent / 2 ** 20).toFixed(0)} MiB (liest nicht, ${deafEnd}); Schüler ${answered} Tasten beantwortet`;
            t.diagnostic(report);
            assert.ok(during - start < 50, `the server grew by ${(during - start).toFixed(1)} MiB during the flood: ${report}`);

            // The pupil still works once the flood is over.
            const seen = pupil.received;
            pupil.ws.send('1');
            await h.waitFor('the pupil\'s key after the flood', () => pupil.received > seen);
        } catch (error) {
            error.message += `\n--- Server ---\n${server.output.slice(-4000)}`;
            throw error;
        } finally {
            clearInterval(sampler);
            reader.ws.terminate();
            deaf.ws.terminate();
            pupil.ws.close();
        }
        assert.doesNotMatch(server.output, /error|Fehler/i, 'nothing went wrong in the server');
    }

    test('a trainer that ends while input waits for it ends the connection, and the server logs no error', async () => {
        const server = await h.startServer(['--ordner', ordner]);
        try {
            const client = open(server);
            await client.ready;
            const [pid] = await h.waitFor('a trainer', () => {
                const pids = h.trainersOf(server);
                return pids.length === 1 && pids;
            });
            // Not reading, the client makes its trainer wait on its screen, so
            // that the input piles up in front of it.
            client.ws.pause();
            const floodStart = Date.now();
            await flood(client, () => Date.now() - floodStart >= 2000);
            process.kill(pid, 'SIGKILL');
            client.ws.resume();
            assert.equal(await client.gone, 4000);

            // Another pupil comes and goes; by then anything the ended trainer
            // left behind would have shown in the log.
            const next = open(server);
            await next.ready;
            await h.waitFor('the next pupil\'s menu', () => next.text.includes('Deine Wahl'));
            next.ws.close();
            await next.gone;
            await h.waitFor('all trainers ended', () => h.trainersOf(server).length === 0);
            assert.doesNotMatch(server.output, /error|Fehler/i, server.output);
            assert.equal(server.output.split(`Trainer ${pid} beendet`).length, 2, server.output);
        } finally {
            await server.stop();
        }
    });
});
