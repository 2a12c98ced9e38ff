// @ts-check
'use strict';
// The bound on guessing, on a clock of its own.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { addressGroup, createGuessLimit } = require('../guess-limit');

function harness(settings) {
    const clock = { now: 0 };
    const limit = createGuessLimit({ ...settings, now: () => clock.now });
    const events = [];
    const withdrawals = new Map();
    return {
        limit,
        events,
        submit(name, address, right) {
            const check = () => {
                events.push(`${clock.now} geprüft ${name}`);
                return right;
            };
            withdrawals.set(name, limit.submit(address, check, (verdict) => events.push(`${clock.now} ${verdict} ${name}`)));
        },
        withdraw: (name) => withdrawals.get(name)(),
        at(ms) {
            clock.now = ms;
            limit.tick();
        },
    };
}

describe('Schranke für das Raten', () => {
    test('every address group is one device: an IPv4 address, or an IPv6 /64', () => {
        const cases = [
            ['127.0.0.1', '127.0.0.1'], ['::ffff:10.1.2.3', '10.1.2.3'], ['fd00::1', 'fd00:0:0:0::/64'],
            ['fd00:1:2:3:4:5:6:7', 'fd00:1:2:3::/64'], ['FD00:1:2:3:ffff::9', 'fd00:1:2:3::/64'],
            ['2001:db8:0:1::5', '2001:db8:0:1::/64'], ['fe80::1%eth0', 'fe80:0:0:0::/64'], ['::1', '0:0:0:0::/64'],
        ];
        for (const [address, group] of cases) assert.equal(addressGroup(address), group, address);
        assert.equal(addressGroup('2001:db8:0:1::5'), addressGroup('2001:db8:0:1:aaaa:bbbb:cccc:dddd'));
        assert.notEqual(addressGroup('2001:db8:0:1::5'), addressGroup('2001:db8:0:2::5'));
    });

    test('a right code is answered at once; wrong ones late and at the rate in all; attempts without a place wait unchecked', () => {
        const h = harness({ perSecond: 2, burst: 1, wrongDelayMs: 1000, heldPerGroup: 2, held: 3, waitingPerGroup: 1, waiting: 10 });
        h.submit('a1', '10.0.0.1', false);
        h.submit('a-richtig', '10.0.0.1', true);
        h.submit('a2', '10.0.0.1', false);
        // Group a has two places taken: the next waits, the one after is told to try again.
        h.submit('a3', '10.0.0.1', false);
        h.submit('a4', '10.0.0.1', false);
        h.submit('b1', '10.0.0.2', false);
        // Three places in all.
        h.submit('c1', '10.0.0.3', true);
        h.submit('d1', '10.0.0.4', false);
        h.withdraw('d1');
        for (const ms of [999, 1000, 1200, 1500, 2000, 2500, 3000, 3500]) h.at(ms);
        assert.deepEqual(h.events, [
            '0 geprüft a1', '0 geprüft a-richtig', '0 right a-richtig', '0 geprüft a2', '0 busy a4', '0 geprüft b1',
            // One wrong answer at once, then one each half second.
            '1000 wrong a1', '1000 geprüft a3', '1500 wrong a2', '1500 geprüft c1', '1500 right c1',
            '2000 wrong b1', '2500 wrong a3',
        ]);
        assert.deepEqual(h.limit.sizes(), { held: 0, waiting: 0 });
        assert.equal(h.limit.wrongLastMinute(), 4);
        h.at(60000);
        assert.equal(h.limit.wrongLastMinute(), 1, 'a3 was checked at 1 s');
        h.limit.close();
    });

    test('many addresses together get no more wrong answers than the rate, and no more checks than places', () => {
        const h = harness({ perSecond: 10, burst: 10, wrongDelayMs: 1000, heldPerGroup: 5, held: 50 });
        for (let i = 0; i < 500; i += 1) h.submit(`g${i}`, `127.0.${i >> 8}.${i & 255}`, false);
        const count = (what) => h.events.filter((event) => event.includes(what)).length;
        assert.equal(count('geprüft'), 50);
        for (let second = 1; second <= 10; second += 1) {
            for (let ms = (second - 1) * 1000 + 100; ms <= second * 1000; ms += 100) h.at(ms);
            assert.ok(count('wrong') <= 10 + (second - 1) * 10, `${count('wrong')} wrong answers after ${second} s`);
            assert.ok(count('geprüft') <= 50 + count('wrong'), `${count('geprüft')} checked after ${second} s`);
        }
        assert.equal(count('wrong'), 100);
        h.limit.close();
    });
});
