// @ts-check
'use strict';
// The page's tone player against an audio context with a clock the test
// sets: when each tone is scheduled, and which are never scheduled at all.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { createTonePlayer } = require('../page/klang');

// Records what is scheduled; currentTime is moved by the test.
function fakeContext() {
    const context = {
        currentTime: 0, state: 'suspended', resumed: 0, destination: {}, tones: [], gains: [],
        resume() {
            context.resumed += 1;
            context.state = 'running';
        },
        createGain() {
            const gain = { gain: { value: 1 }, connect: (to) => { gain.to = to; } };
            context.gains.push(gain);
            return gain;
        },
        createOscillator() {
            const tone = { stops: [] };
            const oscillator = {
                type: 'sine', frequency: { value: 440 },
                connect: (to) => { tone.to = to; },
                disconnect() {},
                start: (when) => Object.assign(tone, { type: oscillator.type, hz: oscillator.frequency.value, start: when }),
                stop: (when) => tone.stops.push(when),
            };
            context.tones.push(tone);
            return oscillator;
        },
    };
    return context;
}

function playerWithClock() {
    const context = fakeContext();
    let made = 0;
    const player = createTonePlayer(() => {
        made += 1;
        // What the player calls of a context, recorded.
        return /** @type {AudioContext} */ (/** @type {unknown} */ (context));
    });
    return { context, player, made: () => made };
}

describe('Töne auf der Seite', () => {
    test('before the first gesture tones are dropped, not kept for later', () => {
        const { context, player, made } = playerWithClock();
        player.play({ hz: 350, ms: 5 });
        assert.equal(made(), 0, 'no audio context before a gesture');
        player.unlock();
        player.unlock();
        assert.equal(made(), 1);
        assert.equal(context.state, 'running');
        assert.deepEqual(context.tones, [], 'nothing played from before');
        player.play({ hz: 600, ms: 5 });
        assert.equal(context.tones.length, 1);
        // Square waves through one gain of a tenth of full scale.
        assert.deepEqual(context.gains.map((g) => [g.gain.value, g.to]), [[0.1, context.destination]]);
        assert.equal(context.tones[0].to, context.gains[0]);
        assert.equal(context.tones[0].type, 'square');
    });

    test('each tone starts where the one before ended, never earlier; after a gap at once; far behind, at the present', () => {
        const { context, player } = playerWithClock();
        player.unlock();
        // [clock when the tone arrives (s), hz, ms, expected start (s), expected stops of the tones so far]
        const steps = [
            [1.0, 100, 50, 1.0],
            // Arrives while the first still sounds: waits for its end.
            [1.01, 200, 50, 1.05],
            [1.02, 300, 20, 1.1],
            // After a gap: at once.
            [2.0, 400, 10, 2.0],
            // A batch, as the trainer sends them: queued one after the other while the
            // wait stays within the trainer's lead of 250 ms and 100 ms more...
            [2.0, 500, 150, 2.01], [2.0, 501, 150, 2.16], [2.0, 502, 50, 2.31],
            // ...and the next would wait 360 ms: everything waiting is stopped now and it starts now.
            [2.0, 503, 40, 2.0],
            [2.0, 504, 40, 2.04],
        ];
        for (const [now, hz, ms] of steps) {
            context.currentTime = now;
            player.play({ hz, ms });
        }
        const close = (a, b) => Math.abs(a - b) < 1e-9;
        steps.forEach(([, hz, ms, start], i) => {
            const tone = context.tones[i];
            assert.equal(tone.hz, hz, `tone ${i}`);
            assert.ok(close(tone.start, start), `tone ${i} starts at ${tone.start}, expected ${start}`);
            assert.ok(close(tone.stops[0], start + ms / 1000), `tone ${i} length`);
        });
        // The burst's waiting tones (and the 400 Hz one, still listed) were told to stop at 2.0.
        for (const i of [3, 4, 5, 6]) assert.ok(close(context.tones[i].stops[1], 2.0), `tone ${i} cut at the catch-up`);
        for (const i of [7, 8]) assert.equal(context.tones[i].stops.length, 1, `tone ${i} not cut`);
    });

    test('a tone of 0 Hz is the pause between two tones of a batch: nothing plays, the next waits', () => {
        const { context, player } = playerWithClock();
        player.unlock();
        context.currentTime = 3;
        for (const [hz, ms] of [[170, 16.484], [0, 25], [170, 16.484], [0, 25]]) player.play({ hz, ms });
        assert.deepEqual(context.tones.map((t) => [t.hz, t.start]), [[170, 3], [170, 3 + 0.016484 + 0.025]]);
        context.currentTime = 3.05;
        player.play({ hz: 200, ms: 10 });
        assert.ok(Math.abs(context.tones[2].start - (3 + 2 * (0.016484 + 0.025))) < 1e-9, 'after the second pause');
    });

    test('switched off, waiting tones stop and new ones are not played; switched on, they play again', () => {
        const { context, player } = playerWithClock();
        player.unlock();
        context.currentTime = 5;
        player.play({ hz: 100, ms: 50 });
        player.setMuted(true);
        assert.deepEqual(context.tones[0].stops, [5.05, 5]);
        player.play({ hz: 200, ms: 50 });
        assert.equal(context.tones.length, 1);
        player.setMuted(false);
        context.currentTime = 5.01;
        player.play({ hz: 300, ms: 50 });
        assert.equal(context.tones.length, 2);
        assert.equal(context.tones[1].start, 5.01, 'starts at once: the cut tone no longer counts');
    });
});
