// @ts-check
'use strict';
// The start lines (the pupils' addresses, the class code, the teacher's
// link) as the server's terminal shows them: once the seats are ready, so
// that they are the last lines at start and not pushed up by the count of
// seats, and again each time Enter is pressed where the input is a
// terminal. No signal asks for them: a Node process without a handler for
// SIGUSR1 opens its debugger on it. Made afresh each time, so that a new
// teacher's link is the one printed; that link is a secret, printed again
// only where the output is a terminal too, never into a file that keeps it.

const tty = require('node:tty');

// Seats that take longer than this (a busy machine) do not hold the lines back.
const WAIT_FOR_SEATS_MS = 5000;

/**
 * @param {object} settings
 * @param {{ line: (text: string) => void, raw: (text: string) => void }} settings.output
 * @param {NodeJS.ReadStream & { isTTY?: boolean }} [settings.input] the server's stdin
 * @param {number} [settings.waitMs]
 * @param {boolean} [settings.terminal] whether the output (the log's descriptor) is a terminal
 */
function createRoomLines({ output, input = process.stdin, waitMs = WAIT_FOR_SEATS_MS, terminal = tty.isatty(1) }) {
    /** @type {(() => import('./start-lines').StartLine[]) | undefined} */
    let lines;
    let told = false;
    /** @type {NodeJS.Timeout | undefined} */
    let timer;

    /** @param {boolean} again on Enter, not at start */
    function print(again) {
        for (const entry of lines?.() ?? []) {
            if ('raw' in entry) output.raw(entry.raw);
            else if (!entry.secret || !again || terminal) output.line(entry.line);
            else output.line('Die Adresse der Lehrerseite kommt nur in ein Terminal, nicht in diese Ausgabe.');
        }
    }

    /** @param {string} typed */
    const onInput = (typed) => {
        if (/[\r\n]/.test(typed)) print(true);
    };

    function tell() {
        if (told || !lines) return;
        told = true;
        clearTimeout(timer);
        print(false);
        if (input.isTTY) {
            input.setEncoding('utf8');
            input.on('data', onInput);
        }
    }

    return {
        /**
         * The lines, once the server listens, made each time they are told; told when the
         * seats are ready, or after the wait.
         * @param {() => import('./start-lines').StartLine[]} given
         */
        set(given) {
            lines = given;
            timer = setTimeout(tell, waitMs);
        },
        // The seats are ready.
        ready: tell,
        close() {
            clearTimeout(timer);
            if (!input.isTTY) return;
            input.off('data', onInput);
            // A paused stdin keeps the server from ending no longer.
            input.pause();
        },
    };
}

module.exports = { createRoomLines };
