// @ts-check
// Pacing: one stream (a trainer's pty, a pupil's socket) is paused while
// any of several reasons holds it, and resumed when the last one lets go.
// A reason may follow a level with two marks: it holds above the high one
// and lets go only at or below the low one, so that a stream near its
// bound is not paused and resumed on every chunk.
'use strict';

/**
 * @typedef {object} Pacing
 * @property {(reason: string) => void} hold the stream waits, for this reason too
 * @property {(reason: string) => void} release this reason no longer holds it
 * @property {() => boolean} held whether any reason holds it
 * @property {(reason: string, marks: { high: number, low: number }) => (amount: number) => void} level
 *   a reason that holds while the amount it is told has passed `high`, until it is down to `low`
 */

/**
 * @param {{ pause: () => void, resume: () => void }} stream
 * @returns {Pacing}
 */
function createPacing({ pause, resume }) {
    /** @type {Set<string>} */
    const holds = new Set();

    /** @param {string} reason */
    function hold(reason) {
        if (holds.has(reason)) return;
        holds.add(reason);
        if (holds.size === 1) pause();
    }

    /** @param {string} reason */
    function release(reason) {
        if (holds.delete(reason) && holds.size === 0) resume();
    }

    /**
     * @param {string} reason
     * @param {{ high: number, low: number }} marks
     */
    function level(reason, { high, low }) {
        if (!(low <= high)) throw new RangeError(`the low mark ${low} is above the high mark ${high}`);
        return (/** @type {number} */ amount) => {
            if (amount > high) hold(reason);
            else if (amount <= low) release(reason);
        };
    }

    return { hold, release, held: () => holds.size > 0, level };
}

module.exports = { createPacing };
