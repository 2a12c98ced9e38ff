// @ts-check
'use strict';
// Whether a process of seats still answers: the main process pings it at
// an interval and it answers each ping from its event loop. One that is
// late gets no new pupils; one that stays silent is replaced.

/**
 * @typedef {'answering' | 'late' | 'silent'} HeartbeatState
 */

/**
 * @param {{ intervalMs: number, lateAfterMs: number, silentAfterMs: number, startedAt: number }} timing
 */
function createHeartbeat({ intervalMs, lateAfterMs, silentAfterMs, startedAt }) {
    let nextNumber = 1;
    let lastPingAt = startedAt;
    // Pings not answered yet, oldest first. The channel keeps their order,
    // so an answer to one answers every ping before it.
    /** @type {{ number: number, sentAt: number }[]} */
    let unanswered = [];
    // A process that is still starting has not been asked yet; its start
    // counts as its first ping.
    unanswered.push({ number: 0, sentAt: startedAt });

    return {
        /**
         * The number of the ping to send now, or undefined.
         * @param {number} now
         */
        pingDue(now) {
            if (now - lastPingAt < intervalMs) return undefined;
            lastPingAt = now;
            const number = nextNumber;
            nextNumber += 1;
            unanswered.push({ number, sentAt: now });
            return number;
        },
        /**
         * The main process itself was held up for so long, and the answers
         * that came meanwhile are still unread: every ping waiting for one
         * counts as sent that much later.
         * @param {number} ms
         */
        heldUp(ms) {
            unanswered = unanswered.map((ping) => ({ ...ping, sentAt: ping.sentAt + ms }));
            lastPingAt += ms;
        },
        /** @param {number} number */
        answered(number) {
            unanswered = unanswered.filter((ping) => ping.number > number);
        },
        /**
         * @param {number} now
         * @returns {HeartbeatState}
         */
        state(now) {
            const oldest = unanswered[0];
            if (oldest === undefined || now - oldest.sentAt < lateAfterMs) return 'answering';
            return now - oldest.sentAt < silentAfterMs ? 'late' : 'silent';
        },
    };
}

/**
 * The timing for a ping every intervalMs: late after two unanswered
 * intervals, silent after ten.
 * @param {number} intervalMs
 */
function heartbeatTiming(intervalMs) {
    return { intervalMs, lateAfterMs: 2 * intervalMs, silentAfterMs: 10 * intervalMs };
}

module.exports = { createHeartbeat, heartbeatTiming };
