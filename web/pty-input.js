// @ts-check
// Input for one trainer, written to its pty as fast as the trainer takes
// it, with the amount still queued told after every change, so that the
// pupil's socket can be paused while the trainer is behind.
//
// node-pty's own write keeps every byte it is given and retries on each
// turn of the event loop while the pty is full, and tells nobody how much
// it still holds, so no pupil could be held back by it: the server writes
// the pty's master itself. Node cannot open a pty of its own, so the
// master's number comes from node-pty's `fd`, and the moment it closes
// from its 'close' event, both of which its typings leave out; `ptyInputFor`
// is the one place that takes them. Should a node-pty in the lock lose the
// number, the first write (the line that starts the trainer) fails, the log
// says so and the page is closed: every browser test fails at that update.
'use strict';

const fs = require('node:fs');

// How often a full pty is tried again (Node cannot wait for it to take more).
const INPUT_RETRY_MS = 20;

/**
 * @typedef {object} PtyInput
 * @property {(data: Buffer) => void} write queue bytes for the trainer
 * @property {() => void} stop drop what is queued and write nothing more
 */

/**
 * @param {number} fd the pty's master, non-blocking
 * @param {{ queued: (bytes: number) => void, failed: (error: NodeJS.ErrnoException) => void }} events
 *   queued: how much waits after each write and retry; failed: the pty took no more
 * @returns {PtyInput}
 */
function createPtyInput(fd, events) {
    /** @type {Buffer[]} */
    let chunks = [];
    let queued = 0;
    /** @type {NodeJS.Timeout | undefined} */
    let retry;
    let stopped = false;

    function stop() {
        stopped = true;
        clearTimeout(retry);
        chunks = [];
        queued = 0;
    }

    function flush() {
        retry = undefined;
        const pending = chunks.length === 1 ? chunks[0] : Buffer.concat(chunks);
        let written = 0;
        try {
            // The master is non-blocking: a full pty is EAGAIN, never a wait.
            written = fs.writeSync(fd, pending);
        } catch (error) {
            const failure = /** @type {NodeJS.ErrnoException} */ (error);
            if (failure.code !== 'EAGAIN') {
                stop();
                events.failed(failure);
                return;
            }
        }
        queued -= written;
        chunks = queued === 0 ? [] : [pending.subarray(written)];
        if (queued > 0) retry = setTimeout(flush, INPUT_RETRY_MS);
        events.queued(queued);
    }

    /** @param {Buffer} data */
    function write(data) {
        if (stopped || data.length === 0) return;
        chunks.push(data);
        queued += data.length;
        if (retry === undefined) flush();
        else events.queued(queued);
    }

    return { write, stop };
}

/**
 * The input of a trainer's pty. node-pty closes the master and says so with
 * 'close' in the same turn, well before the exit: the input stops there, so
 * nothing goes to a number that may by then belong to another pupil's pty.
 * @param {import('node-pty').IPty} pty
 * @param {Parameters<typeof createPtyInput>[1]} events
 * @returns {PtyInput}
 */
function ptyInputFor(pty, events) {
    const inner = /** @type {{ fd?: unknown, on?: (event: string, listener: () => void) => void }} */ (/** @type {unknown} */ (pty));
    const input = createPtyInput(typeof inner.fd === 'number' ? inner.fd : -1, events);
    inner.on?.('close', () => input.stop());
    return input;
}

module.exports = { createPtyInput, ptyInputFor };
