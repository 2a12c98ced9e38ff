// @ts-check
'use strict';
// A bound on guessing a secret (the class code, the teacher's token) for
// the whole server, however many addresses the guesser has, that never
// keeps out the one who knows it.
//
// Every attempt is checked at once while there is room, and the right one
// gets its answer at once. A wrong one is answered late: no sooner than a
// delay after it came, and no faster than the server's rate of wrong
// answers in all. Until then it holds a place, for its group of addresses
// and for the server: a guesser who does not wait for answers cannot have
// more attempts checked than there are places, and places come free only
// as fast as wrong answers go out. Attempts that find no place wait,
// unchecked, a group at a time in turn.

const net = require('node:net');

const DEFAULTS = {
    // Wrong answers a second in all, and how many may go out at once.
    perSecond: 10,
    burst: 10,
    // A wrong answer comes no sooner than this after its attempt.
    wrongDelayMs: 1000,
    // Attempts checked and not yet answered, per group of addresses and in
    // all. A guesser with many addresses gets the places in all once, then
    // only the rate: over a lesson a few percent more than the rate alone.
    // Fewer places would keep pupils waiting with fewer guessing addresses.
    heldPerGroup: 5,
    held: 1000,
    // Attempts waiting for a place, per group and in all; beyond that an
    // attempt is told to try again, unchecked.
    waitingPerGroup: 20,
    waiting: 5000,
};

const MINUTE_MS = 60000;

/**
 * One device's share: an IPv4 address, or the /64 of an IPv6 one, since a
 * device may take any address of its network.
 * @param {string} address
 */
function addressGroup(address) {
    const mapped = /^::ffff:(\d+\.\d+\.\d+\.\d+)$/i.exec(address);
    if (mapped) return mapped[1];
    if (net.isIPv4(address) || !net.isIPv6(address)) return address;
    const [head, tail = ''] = address.split('%')[0].split('::');
    const words = (/** @type {string} */ part) => (part === '' ? [] : part.split(':'));
    const front = words(head);
    const back = address.includes('::') ? words(tail) : [];
    // A dotted ending stands for two words, but lies beyond the first four.
    const filled = [...front, ...Array(Math.max(0, 8 - front.length - back.length)).fill('0'), ...back];
    return `${filled.slice(0, 4).map((word) => parseInt(word, 16).toString(16)).join(':')}::/64`;
}

/**
 * @typedef {'right' | 'wrong' | 'busy'} Verdict
 * @typedef {{ group: string, check: () => boolean, answer: (verdict: Verdict) => void }} Attempt
 */

/**
 * @param {Partial<typeof DEFAULTS> & { now?: () => number }} [settings]
 */
function createGuessLimit(settings = {}) {
    const limits = { ...DEFAULTS, ...settings };
    const now = settings.now ?? Date.now;
    let tokens = limits.burst;
    let refilledAt = now();
    /** @type {{ group: string, due: number, answer: (verdict: Verdict) => void }[]} */
    const held = [];
    /** @type {Map<string, number>} */
    const heldByGroup = new Map();
    /** @type {Map<string, Attempt[]>} */
    const waiting = new Map();
    let waitingCount = 0;
    /** @type {number[]} */
    const wrongTimes = [];
    /** @type {NodeJS.Timeout | undefined} */
    let timer;
    let closed = false;

    /** @param {string} group */
    const roomFor = (group) => held.length < limits.held && (heldByGroup.get(group) ?? 0) < limits.heldPerGroup;

    /** @param {Attempt} attempt */
    function run(attempt) {
        if (attempt.check()) {
            attempt.answer('right');
            return;
        }
        const at = now();
        wrongTimes.push(at);
        held.push({ group: attempt.group, due: at + limits.wrongDelayMs, answer: attempt.answer });
        heldByGroup.set(attempt.group, (heldByGroup.get(attempt.group) ?? 0) + 1);
        schedule();
    }

    function refill() {
        const at = now();
        tokens = Math.min(limits.burst, tokens + ((at - refilledAt) * limits.perSecond) / 1000);
        refilledAt = at;
    }

    // A group at a time, in turn, so that one busy group does not starve the others.
    function serveWaiting() {
        let served = true;
        while (served) {
            served = false;
            for (const [group, queue] of [...waiting]) {
                if (!roomFor(group)) continue;
                const attempt = /** @type {Attempt} */ (queue.shift());
                waitingCount -= 1;
                // To the back of the turn.
                waiting.delete(group);
                if (queue.length > 0) waiting.set(group, queue);
                served = true;
                run(attempt);
            }
        }
    }

    function release() {
        timer = undefined;
        refill();
        while (held.length > 0 && held[0].due <= now() && tokens >= 1) {
            tokens -= 1;
            const { group, answer } = /** @type {typeof held[0]} */ (held.shift());
            const left = /** @type {number} */ (heldByGroup.get(group)) - 1;
            if (left === 0) heldByGroup.delete(group);
            else heldByGroup.set(group, left);
            answer('wrong');
        }
        serveWaiting();
        schedule();
    }

    function schedule() {
        if (timer !== undefined || held.length === 0 || closed) return;
        const untilToken = tokens >= 1 ? 0 : ((1 - tokens) * 1000) / limits.perSecond;
        const wait = Math.max(held[0].due - now(), untilToken, 0);
        timer = setTimeout(release, Math.ceil(wait));
        timer.unref();
    }

    /**
     * Checks the attempt as soon as there is room and answers it: 'right' at
     * once, 'wrong' late, 'busy' (unchecked) when too many wait already.
     * Returns a function that withdraws an attempt still waiting; one that
     * was checked keeps its place until its answer is due, whether or not
     * anyone still listens.
     * @param {string} address
     * @param {() => boolean} check
     * @param {(verdict: Verdict) => void} answer
     */
    function submit(address, check, answer) {
        const group = addressGroup(address);
        /** @type {Attempt} */
        const attempt = { group, check, answer };
        if (roomFor(group) && !waiting.has(group)) {
            run(attempt);
            return () => {};
        }
        const queue = waiting.get(group) ?? [];
        if (queue.length >= limits.waitingPerGroup || waitingCount >= limits.waiting) {
            answer('busy');
            return () => {};
        }
        queue.push(attempt);
        waiting.set(group, queue);
        waitingCount += 1;
        return () => {
            const at = queue.indexOf(attempt);
            if (at < 0) return;
            queue.splice(at, 1);
            waitingCount -= 1;
            if (queue.length === 0 && waiting.get(group) === queue) waiting.delete(group);
        };
    }

    return {
        submit,
        /** Wrong attempts checked in the last minute. */
        wrongLastMinute() {
            const since = now() - MINUTE_MS;
            while (wrongTimes.length > 0 && wrongTimes[0] <= since) wrongTimes.shift();
            return wrongTimes.length;
        },
        /** For the tests: attempts held and waiting. */
        sizes: () => ({ held: held.length, waiting: waitingCount }),
        close() {
            closed = true;
            if (timer !== undefined) clearTimeout(timer);
        },
        // A fake clock's tests move time and then ask for what is due.
        tick: release,
    };
}

module.exports = { createGuessLimit, addressGroup, GUESS_DEFAULTS: DEFAULTS };
