// @ts-check
'use strict';
// The pool of ready seats, with seats that are only records: how many it
// makes, hands out, makes anew and lets go, without a pty.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const { SeatPool } = require('../seat-pool');

// A pool of stand-in seats; `onTheWay` is the number of pupils handed over
// and not yet admitted, as the test sets it.
/** @param {{ places: number, spare?: number, spawn?: () => import('../seat-pool').PoolSeat }} options */
function poolOf({ places, spare = 4, spawn }) {
    const made = [];
    const log = [];
    const state = { onTheWay: 0, readyTold: [] };
    const pool = new SeatPool({
        spawnSeat: spawn ?? (() => {
            const seat = {
                number: made.length,
                killed: undefined,
                exit: undefined,
                onExit: (listener) => {
                    seat.exit = listener;
                    return { dispose: () => { seat.exit = undefined; } };
                },
                kill: (signal) => {
                    seat.killed = signal;
                    seat.exit?.({ exitCode: 0, signal: 1 });
                },
            };
            made.push(seat);
            return seat;
        }),
        places,
        spare,
        onTheWay: () => state.onTheWay,
        log: (text) => log.push(text),
        onReady: (count) => state.readyTold.push(count),
    });
    return { pool, made, log, state };
}

// The pool makes one seat a turn; it is done once it asks for no more.
async function settled(pool) {
    for (let turn = 0; turn < 10000 && (turn === 0 || pool.making); turn += 1) {
        await new Promise((resolve) => setImmediate(resolve));
    }
    assert.equal(pool.making, false, 'the pool settles');
}

// An admitted pupil's request, recording the seat it was given.
function request() {
    const asked = {
        seat: undefined,
        failedCalled: false,
        seated: (seat) => { asked.seat = seat; },
        failed: () => { asked.failedCalled = true; },
    };
    return asked;
}

test('a few seats wait while nobody comes, one more for each pupil on the way, and the pool refills as pupils take them', async () => {
    const { pool, made, state } = poolOf({ places: 40 });
    await settled(pool);
    assert.equal(pool.readyCount(), 4, 'only the spare seats wait for a class that has not come');
    assert.deepEqual(state.readyTold, [4], 'told once that they are ready');

    // Ten pupils are handed over: their seats are made while they sign in.
    state.onTheWay = 10;
    pool.refill();
    await settled(pool);
    assert.equal(pool.readyCount(), 14);
    // Each takes a seat at once when admitted; the spare ones still wait.
    const admitted = [];
    for (let i = 0; i < 10; i += 1) {
        state.onTheWay -= 1;
        admitted.push(request());
        pool.take(admitted.at(-1));
    }
    assert.ok(admitted.every((asked) => asked.seat !== undefined), 'every admitted pupil is seated at once');
    assert.equal(new Set(admitted.map((asked) => asked.seat)).size, 10, 'each on a seat of its own');
    await settled(pool);
    assert.equal(pool.readyCount(), 4);
    assert.equal(made.length, 14, 'no seat made that nobody wanted');

    // Pupils who come unannounced take the spare seats, which are made anew.
    for (let i = 0; i < 6; i += 1) pool.take(request());
    await settled(pool);
    assert.equal(pool.readyCount(), 4);
    assert.equal(made.length, 20);
    assert.deepEqual(state.readyTold, [4], 'the first readiness is told once only');
    assert.ok(made.every((seat) => seat.killed === undefined), 'no seat was let go');
});

test('the places bound the seats, and a place that ends makes room for another', async () => {
    const { pool, made } = poolOf({ places: 6 });
    await settled(pool);
    assert.equal(pool.readyCount(), 4);
    for (let i = 0; i < 3; i += 1) pool.take(request());
    await settled(pool);
    assert.equal(pool.readyCount(), 3, 'three places and three seats are all the process may hold');
    pool.vacate();
    await settled(pool);
    assert.equal(pool.readyCount(), 4);
    assert.equal(made.length, 7);
});

test('seats made for pupils who were refused are let go, the newest first, without a word in the log', async () => {
    const { pool, made, log, state } = poolOf({ places: 40 });
    state.onTheWay = 10;
    await settled(pool);
    assert.equal(pool.readyCount(), 14);
    state.onTheWay = 0;
    pool.refill();
    await settled(pool);
    assert.equal(pool.readyCount(), 4);
    assert.deepEqual(made.map((seat) => seat.killed), [...Array(4).fill(undefined), ...Array(10).fill('SIGHUP')]);
    assert.deepEqual(log, []);
});

test('a seat whose shell went while it waited is not handed out, and is logged', async () => {
    const { pool, made, log } = poolOf({ places: 40 });
    await settled(pool);
    made[0].exit({ exitCode: 1 });
    assert.equal(pool.readyCount(), 3);
    assert.equal(log.length, 1);
    assert.match(log[0], /^Ein bereiter Platz ist beendet/);
    const asked = request();
    pool.take(asked);
    assert.notEqual(asked.seat, made[0]);
});

test('a seat that cannot be made fails the pupil waiting longest, and is not tried again for nobody', async () => {
    let tries = 0;
    const { pool, log } = poolOf({
        places: 40,
        spawn: () => {
            tries += 1;
            throw new Error('keine ptys mehr');
        },
    });
    await settled(pool);
    assert.equal(tries, 1, 'one try while nobody waits');
    const first = request();
    const second = request();
    pool.take(first);
    pool.take(second);
    await settled(pool);
    assert.ok(first.failedCalled && second.failedCalled, 'each waiting pupil is told');
    // One more try after the last pupil was told, then none.
    assert.equal(tries, 4);
    assert.deepEqual(log, Array(4).fill('Trainer konnte nicht starten: keine ptys mehr'));
});

test('a pupil who went while waiting for a seat is not given one; the stop lets the waiting seats go', async () => {
    const { pool, made } = poolOf({ places: 40 });
    await settled(pool);
    // Four pupils take the spare seats; the fifth waits, then goes.
    for (let i = 0; i < 4; i += 1) pool.take(request());
    const gone = request();
    const withdraw = pool.take(gone);
    withdraw();
    await settled(pool);
    assert.equal(gone.seat, undefined);
    assert.equal(pool.readyCount(), 4);
    pool.stop();
    assert.equal(pool.readyCount(), 0);
    assert.deepEqual(made.slice(-4).map((seat) => seat.killed), Array(4).fill('SIGHUP'));
    pool.refill();
    await settled(pool);
    assert.equal(made.length, 8, 'nothing is made after the stop');
});
