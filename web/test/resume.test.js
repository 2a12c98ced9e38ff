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

test('the log tells a page gone, back, taken over and waited for in vain, by the trainer alone, never the secret', async () => {
    const ordner = h.fixtureWordLists('die,Tür');
    // Long enough to come back in after a drop; short after a closed page.
    const server = await h.startServer(['--ordner', ordner, '--warten', '10', '--warten-geschlossen', '1']);
    try {
        const url = server.url.replace('http:', 'ws:').replace(/\/$/, '/terminal');
        const first = page(url, h.helloMessage({ name: 'Anna' }));
        await h.waitFor('the page told its place', () => first.place);
        const { place, secret } = /** @type {NonNullable<typeof first.place>} */ (first.place);
        const pid = Number(await h.waitFor('the trainer in the log', () => /Schüler verbunden: .*Trainer (\d+)/.exec(server.output)?.[1]));
        const lines = () => server.output.split('\n').filter((line) => new RegExp(`Trainer ${pid}\\b`).test(line));
        const logged = (/** @type {RegExp} */ pattern) => h.waitFor(`a line like ${pattern}`, () => lines().some((line) => pattern.test(line)));

        first.ws.terminate();
        await logged(/Seite weg/);
        const back = page(`${url}?platz=${place}`, JSON.stringify({ place, secret }));
        await logged(/Seite zurück/);
        const other = page(`${url}?platz=${place}`, JSON.stringify({ place, secret }));
        await logged(/übernommen/);
        await h.waitFor('the first window told', () => back.closeCode === 4021);
        other.ws.send(JSON.stringify({ type: 'closing' }));
        other.ws.close();
        await logged(/beendet/);

        const told = lines().map((line) => line.slice(9));
        const expected = [
            /^Schüler verbunden: /, /^Seite weg: Trainer \d+ wartet bis zu 10 s auf sie$/, /^Seite zurück nach \d+ s: Trainer \d+$/,
            /^Seite in einem anderen Fenster übernommen: Trainer \d+$/, /^Seite weg: Trainer \d+ wartet bis zu 1 s auf sie$/,
            /^Wartezeit vorbei, die Seite kam nicht zurück: Trainer \d+ wird beendet$/, /^Trainer \d+ beendet/,
        ];
        assert.equal(told.length, expected.length, told.join('\n'));
        for (const [i, pattern] of expected.entries()) assert.match(told[i], pattern, told.join('\n'));
        // The name only where the pupil came in; the secret nowhere.
        assert.equal(told.filter((line) => line.includes('Anna')).length, 1, told.join('\n'));
        assert.ok(!server.output.includes(secret));
    } catch (error) {
        /** @type {Error} */ (error).message += `\n--- Server ---\n${server.output}`;
        throw error;
    } finally {
        await server.stop();
        fs.rmSync(ordner, { recursive: true, force: true });
    }
});

test('without a grace time the log tells only the trainer\'s end when its page goes', async () => {
    const ordner = h.fixtureWordLists('die,Tür');
    const server = await h.startServer(['--ordner', ordner]);
    try {
        const url = server.url.replace('http:', 'ws:').replace(/\/$/, '/terminal');
        const one = page(url, h.helloMessage());
        await h.waitFor('the page told its place', () => one.place);
        const pid = Number(await h.waitFor('the trainer in the log', () => /Schüler verbunden: .*Trainer (\d+)/.exec(server.output)?.[1]));
        const lines = () => server.output.split('\n').filter((line) => new RegExp(`Trainer ${pid}\\b`).test(line)).map((line) => line.slice(9));
        one.ws.terminate();
        await h.waitFor('the trainer\'s end in the log', () => lines().some((line) => / beendet/.test(line)));
        assert.equal(lines().length, 2, lines().join('\n'));
    } catch (error) {
        /** @type {Error} */ (error).message += `\n--- Server ---\n${server.output}`;
        throw error;
    } finally {
        await server.stop();
        fs.rmSync(ordner, { recursive: true, force: true });
    }
});
