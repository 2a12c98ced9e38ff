// @ts-check
'use strict';
// The server's end on a signal: everything is told to stop at once, and
// the process leaves once the processes of seats have gone and the pages
// told at once have had their notice, or after the trainers' kill.

// Trainers that ignore the hang-up are killed after 3 s by their process;
// the main process gives the processes of seats a little longer.
const STOP_WAIT_MS = 4500;
const POLL_MS = 50;

/**
 * @param {object} steps
 * @param {() => void} steps.stop tells everything to stop; called once
 * @param {() => boolean} steps.done whether all has gone that is waited for
 * @param {() => void} steps.killRemaining what is left once the wait is over
 * @param {(code: number) => void} [steps.exit]
 * @param {number} [steps.waitMs]
 * @returns {() => void} the shutdown, for each signal; a second call does nothing
 */
function createShutdown({ stop, done, killRemaining, exit = (code) => process.exit(code), waitMs = STOP_WAIT_MS }) {
    let stopping = false;
    return () => {
        if (stopping) return;
        stopping = true;
        stop();
        const waitStart = Date.now();
        const check = setInterval(() => {
            if (!done() && Date.now() - waitStart <= waitMs) return;
            clearInterval(check);
            killRemaining();
            exit(0);
        }, POLL_MS);
    };
}

module.exports = { createShutdown, STOP_WAIT_MS };
