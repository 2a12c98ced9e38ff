// @ts-check
'use strict';
// The hand-over's side of a pupil's connection, without a server: which
// sockets are handed over, the pupil's number, and the wait for a process
// of seats that answers.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const { createHandOver } = require('../hand-over');

/** @typedef {import('../seat-process').SeatProcess} SeatProcess */

function fakeSocket(remoteAddress = '10.0.0.1') {
    return { remoteAddress, destroyed: false, destroy() { this.destroyed = true; } };
}

const request = (url = '/terminal', headers = { host: '127.0.0.1:8437' }) => ({ method: 'GET', url, headers });

function handOverWith(settings = {}) {
    let now = 0;
    let answering = true;
    // A stand-in for a process of seats: only what the hand-over touches.
    const holder = /** @type {SeatProcess & { failNext: boolean, received: [number, unknown][] }} */ (/** @type {unknown} */ ({
        signingIn: 0, pupils: 0, failNext: false, received: [],
        child: {
            send(message, socket, done) {
                holder.received.push([message.id, socket]);
                done(holder.failNext ? new Error('gone') : null);
            },
        },
    }));
    const handOver = createHandOver({
        most: 2,
        pick: () => (answering ? holder : undefined),
        anyAnswering: () => answering,
        admission: { refusalFor: () => undefined, countRefusal: assert.fail, place: () => undefined },
        now: () => now,
        waitMs: 1000,
        ...settings,
    });
    return {
        handOver, holder,
        setNow: (value) => { now = value; },
        setAnswering: (value) => { answering = value; },
        come: (socket = fakeSocket(), given = request(), unread = true) => {
            handOver.upgrade(/** @type {import('node:http').IncomingMessage} */ (given),
                /** @type {import('node:net').Socket} */ (socket), Buffer.alloc(0), unread);
            return socket;
        },
    };
}

test('only an unread upgrade on the pupils\' path from our own pages is handed over', () => {
    /** @type {[ReturnType<typeof request>, boolean, boolean][]} */
    const cases = [
        [request(), true, true],
        [request('/terminal?x=1'), true, false],
        // A page coming back names its place, and nothing else.
        [request('/terminal?platz=3'), true, true],
        [request('/terminal?platz=3&x=1'), true, false],
        [request('/terminal?platz=drei'), true, false],
        [request('/lehrer/strom'), true, false],
        [request('/terminal', { host: '127.0.0.1:8437', origin: 'http://127.0.0.1:8437' }), true, true],
        [request('/terminal', { host: '127.0.0.1:8437', origin: 'http://evil.example' }), true, false],
        [request(), false, false],
    ];
    for (const [index, [given, unread, handed]] of cases.entries()) {
        const { holder, come } = handOverWith();
        const socket = come(fakeSocket(), given, unread);
        assert.equal(holder.received.length, handed ? 1 : 0, `case ${index}`);
        assert.equal(socket.destroyed, !handed, `case ${index}`);
    }
});

test('each pupil gets a number of its own and counts for its process until it has signed in', () => {
    const { handOver, holder, come } = handOverWith();
    come(fakeSocket('10.0.0.1'));
    come(fakeSocket('10.0.0.2'));
    assert.deepEqual(holder.received.map(([id]) => id), [1, 2]);
    assert.equal(holder.signingIn, 2);
    assert.deepEqual(handOver.signedIn(2), { who: '10.0.0.2', holder });
    assert.equal(handOver.signedIn(2), undefined, 'signed in once');
    assert.equal(holder.signingIn, 1);
    handOver.forgetHeldBy(holder);
    assert.equal(holder.signingIn, 0);
    assert.equal(handOver.signedIn(1), undefined);
    holder.failNext = true;
    const lost = come();
    assert.ok(lost.destroyed, 'a socket that could not be sent is closed');
    assert.equal(holder.signingIn, 0);
});

test('while no process answers, as many as the class may have wait, in turn, for so long', () => {
    const { handOver, holder, come, setNow, setAnswering } = handOverWith();
    setAnswering(false);
    const [first, second, third] = [come(), come(), come()];
    assert.deepEqual([first.destroyed, second.destroyed, third.destroyed], [false, false, true]);
    handOver.tryWaiting();
    assert.equal(holder.received.length, 0);
    setAnswering(true);
    setNow(500);
    handOver.tryWaiting();
    assert.deepEqual(holder.received.map(([, socket]) => socket), [first, second]);

    setAnswering(false);
    const gone = come();
    const late = come();
    gone.destroy();
    setNow(1600);
    handOver.tryWaiting();
    assert.ok(late.destroyed, 'waited too long');
    setAnswering(true);
    handOver.tryWaiting();
    assert.equal(holder.received.length, 2, 'neither the page that went nor the late one is handed over');
});

test('once the server stops, those waiting are let go and nobody more waits', () => {
    const { handOver, come, setAnswering } = handOverWith();
    setAnswering(false);
    const waiting = come();
    handOver.stop();
    assert.ok(waiting.destroyed);
    assert.ok(come().destroyed);
});
