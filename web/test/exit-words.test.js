// @ts-check
'use strict';
// How the log words the end of a trainer or a process of the server.

const assert = require('node:assert/strict');
const os = require('node:os');
const { test } = require('node:test');
const { howItEnded } = require('../exit-words');

test('an end is told in words, never as a bare "null" or an unnamed number', () => {
    /** @type {[number | null, string | number | null, string][]} */
    const cases = [
        // [exit status, signal as child_process or node-pty gives it, expected]
        [0, null, ''],
        [0, 0, ''],
        [1, null, ': mit einem Fehler (Status 1)'],
        [null, 'SIGKILL', ': vom System abgebrochen (SIGKILL)'],
        [0, 9, ': vom System abgebrochen (SIGKILL)'],
        [129, null, ': die Verbindung wurde getrennt (Status 129)'],
        [0, 11, ': abgestürzt (SIGSEGV)'],
        [3, null, ': mit Status 3'],
    ];
    for (const [exitCode, signal, expected] of cases) {
        assert.equal(howItEnded(exitCode, signal), expected, `${exitCode}, ${signal}`);
    }
    for (const [name, number] of Object.entries(os.constants.signals)) {
        for (const words of [howItEnded(null, name), howItEnded(0, number), howItEnded(128 + number, null)]) {
            assert.doesNotMatch(words, /null|undefined|NaN/, `${name}: ${words}`);
        }
    }
});
