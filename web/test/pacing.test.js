// @ts-check
'use strict';
// Pacing without a pty: a stream that records when it is paused and resumed.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const { createPacing } = require('../pacing');

function recordedStream() {
    const calls = [];
    const pacing = createPacing({ pause: () => calls.push('pause'), resume: () => calls.push('resume') });
    return { pacing, calls };
}

test('a level pauses past its high mark and resumes only at its low one', () => {
    const { pacing, calls } = recordedStream();
    const level = pacing.level('page', { high: 100, low: 20 });
    // Each step: the amount told, then what the stream has been told so far.
    /** @type {[number, string[]][]} */
    const steps = [
        [50, []],
        [100, []],
        [101, ['pause']],
        [500, ['pause']],
        [60, ['pause']],
        [21, ['pause']],
        [20, ['pause', 'resume']],
        [0, ['pause', 'resume']],
        [99, ['pause', 'resume']],
        [101, ['pause', 'resume', 'pause']],
        [0, ['pause', 'resume', 'pause', 'resume']],
    ];
    for (const [amount, expected] of steps) {
        level(amount);
        assert.deepEqual(calls, expected, `after ${amount}`);
    }
});

test('a low mark of 0 waits for all of it to be gone', () => {
    const { pacing, calls } = recordedStream();
    const level = pacing.level('input', { high: 10, low: 0 });
    level(11);
    level(1);
    assert.deepEqual(calls, ['pause']);
    level(0);
    assert.deepEqual(calls, ['pause', 'resume']);
});

test('the stream resumes only when the last of several reasons lets go', () => {
    const { pacing, calls } = recordedStream();
    const page = pacing.level('page', { high: 100, low: 20 });
    pacing.hold('frame');
    page(200);
    pacing.hold('teacher');
    pacing.hold('frame');
    assert.deepEqual(calls, ['pause'], 'one pause for all reasons, a second hold is no second pause');
    pacing.release('frame');
    page(10);
    assert.deepEqual(calls, ['pause']);
    assert.equal(pacing.held(), true);
    pacing.release('teacher');
    assert.deepEqual(calls, ['pause', 'resume']);
    assert.equal(pacing.held(), false);
    // Letting go of a reason that does not hold changes nothing.
    pacing.release('teacher');
    page(0);
    assert.deepEqual(calls, ['pause', 'resume']);
});

test('marks the wrong way round are refused', () => {
    const { pacing } = recordedStream();
    assert.throws(() => pacing.level('page', { high: 10, low: 20 }), RangeError);
});
