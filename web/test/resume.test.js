// @ts-check
'use strict';
// Places that outlive their pages, spoken to as a page would: pages whose
// network drops, some of which come back with their secret, and what is
// left once the grace time is over.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const { test } = require('node:test');
const WebSocket = require('ws');
const h = require('./helpers');

/**
 * A page: its socket, the place it was told, and its screen as text.
 * @param {string} url
 * @param {string} first
 */
function page(url, first) {
    const ws = new WebSocket(url);
    const seen = { ws, screen: '', place: /** @type {{ place: number, secret: string, wait: number } | undefined} */ (undefined), closeCode: 0 };
    ws.on('open', () => ws.send(first));
    ws.on('error', () => {});
    ws.on('message', (data, isBinary) => {
        if (!isBinary) {
            seen.screen += data.toString();
            return;
        }
        const message = JSON.parse(data.toString());
        if (message.type === 'place') seen.place = message;
    });
    ws.on('close', (code) => { seen.closeCode = code; });
    return seen;
}

test('pages that drop, half of them coming back: the same trainers for those, nothing left after the grace time', async () => {
    const ordner = h.fixtureWordLists('die,Tür');
    const server = await h.startServer(['--ordner', ordner, '--warten', '2', '--warten-geschlossen', '2']);
    try {
        const url = server.url.replace('http:', 'ws:').replace(/\/$/, '/terminal');
        const pages = Array.from({ length: 8 }, () => page(url, h.helloMessage()));
        await h.waitFor('every page told its place', () => pages.every((one) => one.place));
        await h.waitFor('eight trainers', () => h.trainersOf(server).length === 8);
        // As in a lost network: no close frame.
        for (const one of pages) one.ws.terminate();

        const returning = pages.slice(0, 4);
        const back = returning.map((one) => {
            const { place, secret } = /** @type {NonNullable<typeof one.place>} */ (one.place);
            return page(`${url}?platz=${place}`, JSON.stringify({ place, secret }));
        });
        // Each gets its screen whole, then its trainer answers a key.
        await h.waitFor('the screens of the returning pages', () => back.every((one) => one.screen.includes('Deine Wahl')));
        assert.deepEqual(back.map((one) => one.place?.place), returning.map((one) => one.place?.place));
        const stranger = page(`${url}?platz=${pages[5].place?.place}`, JSON.stringify({ place: pages[5].place?.place, secret: 'falsch' }));
        await h.waitFor('the stranger closed', () => stranger.closeCode !== 0);
        assert.equal(stranger.closeCode, 4020);
        assert.equal(stranger.screen, '');

        await h.waitFor('the trainers of the pages that stayed away ended', () => h.trainersOf(server).length === 4);
        for (const one of back) one.ws.send('1\r');
        await h.waitFor('a returning page\'s trainer takes keys', () => back.every((one) => one.screen.includes('Wieviel Aufgaben')));

        for (const one of back) one.ws.terminate();
        await h.waitFor('every trainer ended after the grace time', () => h.trainersOf(server).length === 0);
        await h.waitFor('only waiting seats left', () => h.seatedProcesses(server).length === 0);
        assert.doesNotMatch(server.output, /falscher Klassencode/);
        for (const one of pages) assert.ok(!server.output.includes(/** @type {NonNullable<typeof one.place>} */ (one.place).secret));
    } catch (error) {
        /** @type {Error} */ (error).message += `\n--- Server ---\n${server.output}`;
        throw error;
    } finally {
        await server.stop();
        fs.rmSync(ordner, { recursive: true, force: true });
    }
});
