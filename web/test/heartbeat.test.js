// @ts-check
'use strict';
// When a process of seats counts as answering, late or silent.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const { createHeartbeat, heartbeatTiming } = require('../heartbeat');

test('a process is late after two unanswered intervals and silent after ten; an answer clears every ping before it', () => {
    const beat = createHeartbeat({ ...heartbeatTiming(100), startedAt: 0 });
    // [time in ms, what happens, expected]: 'ping' expects the number sent
    // (or undefined), 'answer N' nothing, 'state' the state.
    /** @type {[number, string, unknown][]} */
    const steps = [
        [50, 'ping', undefined], [50, 'state', 'answering'],
        // Still starting: its start counts as the first ping.
        [100, 'ping', 1], [199, 'state', 'answering'], [200, 'state', 'late'],
        [200, 'answer 1', undefined], [200, 'state', 'answering'],
        [300, 'ping', 2], [400, 'ping', 3], [450, 'state', 'answering'], [500, 'state', 'late'],
        // The answer to the later ping answers the earlier one too.
        [510, 'answer 3', undefined], [510, 'state', 'answering'],
        [600, 'ping', 4], [799, 'state', 'answering'], [800, 'state', 'late'], [1599, 'state', 'late'], [1600, 'state', 'silent'],
        // A late answer to an old ping leaves the newer ones waiting.
        [1600, 'ping', 5], [1610, 'answer 4', undefined], [1610, 'state', 'answering'], [1800, 'state', 'late'],
        // The main process was held up for 5 s: a ping is as old as it was
        // before, never silent for the main process's own wait.
        [6800, 'held up 5000', undefined], [6800, 'state', 'late'], [6810, 'ping', 6],
        [6810, 'answer 5', undefined], [6810, 'state', 'answering'], [7009, 'state', 'answering'], [7010, 'state', 'late'],
    ];
    for (const [now, what, expected] of steps) {
        let got;
        if (what === 'ping') got = beat.pingDue(now);
        else if (what === 'state') got = beat.state(now);
        else if (what.startsWith('held up')) got = beat.heldUp(Number(what.split(' ')[2]));
        else got = beat.answered(Number(what.split(' ')[1]));
        assert.equal(got, expected, `${what} at ${now} ms`);
    }
});
