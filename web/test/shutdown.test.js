// @ts-check
'use strict';
// The server's end on a signal, without a server.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const { createShutdown } = require('../shutdown');
const h = require('./helpers');

test('the end stops everything once, and leaves when all has gone or after the wait, killing what is left', async () => {
    for (const goes of [true, false]) {
        const calls = [];
        let gone = false;
        const shutDown = createShutdown({
            stop: () => calls.push('stop'),
            done: () => gone,
            killRemaining: () => calls.push('kill'),
            exit: (code) => calls.push(`exit ${code}`),
            waitMs: goes ? 60000 : 100,
        });
        shutDown();
        shutDown();
        assert.deepEqual(calls, ['stop'], 'a second signal does nothing');
        if (goes) gone = true;
        await h.waitFor('the exit', () => calls.includes('exit 0'));
        assert.deepEqual(calls, ['stop', 'kill', 'exit 0'], goes ? 'all gone' : 'after the wait');
    }
});
