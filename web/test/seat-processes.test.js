// @ts-check
'use strict';
// The processes of seats as the main process sees them, with stand-ins for
// the processes and a clock of the test's own: how many, their shares,
// which one gets a new pupil, and the heartbeat that finds a silent one.

const assert = require('node:assert/strict');
const { EventEmitter } = require('node:events');
const { describe, test } = require('node:test');
const { createHeartbeat, heartbeatTiming } = require('../heartbeat');
const { leastLoaded, processCountFor, shareOf } = require('../seat-process');
const { createSeatProcesses } = require('../seat-processes');

/** @typedef {import('node:child_process').ChildProcess} ChildProcess */
/** @typedef {import('../seat-process').SeatProcess & { name: string }} Named */

// A process of seats that records what it is sent and answers only when told.
function standIn() {
    const child = /** @type {ChildProcess & { sent: any[], killedWith: string | undefined }} */ (/** @type {unknown} */ (new EventEmitter()));
    Object.assign(child, {
        connected: true, exitCode: null, signalCode: null, stderr: null, sent: [], killedWith: undefined,
        send(message) {
            child.sent.push(message);
            return true;
        },
        kill(signal) {
            child.killedWith = signal;
        },
    });
    return child;
}

describe('Prozesse für die Plätze', () => {
    test('one process per 250 pupils of the class, one core left free, or as many as --prozesse says', () => {
        /** @type {[Parameters<typeof processCountFor>[0], number, number][]} */
        const cases = [
            [{ hoechstens: 40 }, 8, 1], [{ hoechstens: 250 }, 8, 1], [{ hoechstens: 251 }, 8, 2], [{ hoechstens: 1000 }, 8, 4],
            [{ hoechstens: 1000 }, 3, 2], [{ hoechstens: 1000 }, 1, 1], [{ hoechstens: 40, prozesse: 3 }, 2, 3],
        ];
        for (const [options, cores, expected] of cases) {
            assert.equal(processCountFor(options, cores), expected, `${JSON.stringify(options)} on ${cores} cores`);
        }
    });

    test('the shares of the seats add up to the class and differ by one at most', () => {
        for (const [most, count] of [[10, 3], [40, 1], [3, 4], [1000, 7]]) {
            const shares = Array.from({ length: count }, (_, index) => shareOf(index, count, most));
            assert.equal(shares.reduce((sum, share) => sum + share, 0), most, `${most} over ${count}`);
            assert.ok(Math.max(...shares) - Math.min(...shares) <= 1, `${most} over ${count}: ${shares}`);
        }
    });

    test('a new pupil goes to the answering process with the fewest pupils, the first of equals', () => {
        const timing = heartbeatTiming(1000);
        // A stand-in with only what the choice reads, and a name to tell it by.
        const one = (name, { signingIn = 0, pupils = 0, connected = true, replaced = false, startedAt = 0 } = {}) => /** @type {Named} */ ({
            name, signingIn, pupils, replaced, child: { connected }, heartbeat: createHeartbeat({ ...timing, startedAt }),
        });
        // At 1000 a process started at 0 answers; one whose start at -5000
        // went unanswered is late.
        /** @type {[Named[], string | undefined][]} */
        const cases = [
            [[one('a', { pupils: 2 }), one('b', { pupils: 1 }), one('c', { signingIn: 1, pupils: 1 })], 'b'],
            [[one('a', { pupils: 1 }), one('b', { signingIn: 1 })], 'a'],
            [[one('a', { pupils: 3 }), one('b', { startedAt: -5000 })], 'a'],
            [[one('a', { pupils: 3 }), one('b', { connected: false })], 'a'],
            [[one('a', { pupils: 3 }), one('b', { replaced: true })], 'a'],
            [[one('a', { replaced: true }), one('b', { startedAt: -5000 })], undefined],
            [[], undefined],
        ];
        for (const [index, [processes, expected]] of cases.entries()) {
            const chosen = /** @type {Named | undefined} */ (leastLoaded(processes, 1000));
            assert.equal(chosen?.name, expected, `case ${index}`);
        }
    });

    test('one that stops answering gets no new pupils, and one that stays silent is replaced in its slot', () => {
        let now = 0;
        const children = [];
        const logged = [];
        const processes = createSeatProcesses({
            options: { hoechstens: 10, prozesse: 2, herzschlagMs: 1000, programm: 'p', ordner: 'o', drucken: 'seite', druckabstand: 60, warten: 120, wartenGeschlossen: 30,
            },
            log: (text) => logged.push(text),
            events: {
                pupilMessage: (_seatProcess, message) => assert.fail(`a pupil's message: ${JSON.stringify(message)}`),
                exited: () => assert.fail('a process of seats exited'),
                tryWaiting: () => {},
            },
            spawn: () => {
                const child = standIn();
                children.push(child);
                return child;
            },
            now: () => now,
        });
        try {
            processes.start();
            const [first, second] = children;
            assert.deepEqual(children.map((child) => child.sent[0].settings.seats), [5, 5]);
            for (const child of children) child.emit('message', { type: 'ready', seats: 5 });
            assert.deepEqual(logged, ['10 Plätze bereit.']);
            // The first gets a pupil, so the second would get the next one while it answers.
            const firstRecord = processes.pick(now);
            assert.equal(firstRecord.child, first);
            firstRecord.pupils = 1;
            assert.equal(processes.pick(now).child, second);
            processes.teacherWatching(true);
            const answer = (child) => {
                for (const message of child.sent.splice(0)) {
                    if (message.type === 'ping') child.emit('message', { type: 'pong', number: message.number });
                }
            };
            first.emit('message', { type: 'pong', number: 0 });
            const seen = [];
            while (now < 10000 && children.length === 2) {
                now += 250;
                processes.heartbeat(now);
                answer(first);
                const picked = processes.pick(now)?.child;
                seen.push(picked === first ? 'first' : picked === second ? 'second' : 'fresh');
            }
            assert.equal(seen.indexOf('first'), 2000 / 250 - 1, 'late after two intervals without an answer');
            assert.deepEqual(seen.slice(2000 / 250 - 1), [...Array(8000 / 250).fill('first'), 'fresh']);
            assert.equal(now, 10000, 'silent after ten intervals');
            assert.equal(second.killedWith, 'SIGKILL');
            assert.equal(first.killedWith, undefined);
            const fresh = children[2];
            assert.deepEqual(fresh.sent[0].settings, {
                programm: 'p', ordner: 'o', drucken: 'seite', druckabstand: 60, warten: 120, wartenGeschlossen: 30, seats: 5, watched: true, meanings: true,
            });
            assert.equal(processes.pick(now).child, fresh);
            assert.deepEqual(logged.slice(1), [
                'Ein Prozess für die Plätze antwortet nicht; er bekommt keine neuen Schüler.',
                'Ein Prozess für die Plätze antwortet seit 10 s nicht; er wird beendet und ersetzt.',
            ]);
        } finally {
            processes.stop();
        }
    });
});
