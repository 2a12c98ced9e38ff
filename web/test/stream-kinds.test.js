// @ts-check
'use strict';
// What of the classroom stream the process of seats passes on to the pupil's
// page: the verdict as it came, and never the task's word, which can be the
// answer (the right word of the spelling puzzle).

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, test } = require('node:test');
const WebSocket = require('ws');
const h = require('./helpers');

const streamTrainer = path.join(__dirname, 'fixtures', 'klassenstrom-trainer.js');
let ordner;

before(() => {
    ordner = h.fixtureWordLists('die,Tür');
});
after(() => {
    fs.rmSync(ordner, { recursive: true, force: true });
});

// Everything the page gets until `until` shows in it, as the raw text.
function receiveUntil(ws, until) {
    let text = '';
    return new Promise((resolve, reject) => {
        const onMessage = (data) => {
            text += data.toString('utf8');
            if (!text.includes(until)) return;
            ws.off('message', onMessage);
            resolve(text);
        };
        ws.on('message', onMessage);
        ws.once('close', (code) => reject(new Error(`closed (${code}) before "${until}": ${JSON.stringify(text)}`)));
    });
}

test('the verdict reaches the page as it came; the task\'s word never does', async () => {
    const server = await h.startServer(['--ordner', ordner, '--programm', streamTrainer]);
    try {
        const ws = new WebSocket(server.url.replace('http:', 'ws:').replace(/\/$/, '/terminal'));
        ws.on('open', () => ws.send(h.helloMessage()));
        const closed = new Promise((resolve) => ws.on('close', resolve));
        await receiveUntil(ws, 'BEREIT KLASSE=seite');
        ws.send('v');
        const text = await receiveUntil(ws, 'FERTIG v 1');
        assert.match(text, /vor\x1b\]7437;verdict;[A-Za-z0-9+/=]+\x07nach/, 'the verdict stays in its place');
        const [, payload] = /7437;verdict;([A-Za-z0-9+/=]+)\x07/.exec(text);
        assert.deepEqual(JSON.parse(Buffer.from(payload, 'base64').toString('utf8')).corrections, ['Spiel']);
        assert.doesNotMatch(text, /7437;lookup/);
        assert.doesNotMatch(text, /7437;where/, 'where the pupil is stays the teacher\'s');
        // Nor in another form: the word's base64 is in no message either.
        assert.ok(!text.includes(Buffer.from('{"word":"Spiel"').toString('base64').slice(0, 16)), 'the word\'s payload reached the page');
        ws.close();
        await closed;
    } catch (error) {
        error.message += `\n--- Server ---\n${server.output}`;
        throw error;
    } finally {
        await server.stop();
    }
});
