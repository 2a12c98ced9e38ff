// @ts-check
'use strict';
// How a trainer or a process of the server ended, as the log tells a
// teacher: in words, with the technical name in brackets for whoever
// looks further.

const os = require('node:os');

/** @type {Record<string, string>} */
const SIGNAL_WORDS = {
    SIGHUP: 'die Verbindung wurde getrennt',
    SIGINT: 'mit Strg+C abgebrochen',
    SIGTERM: 'zum Beenden aufgefordert',
    SIGKILL: 'vom System abgebrochen',
    SIGSEGV: 'abgestürzt',
    SIGBUS: 'abgestürzt',
    SIGILL: 'abgestürzt',
    SIGFPE: 'abgestürzt',
    SIGABRT: 'wegen eines inneren Fehlers abgebrochen',
    SIGSYS: 'wegen eines nicht erlaubten Systemaufrufs abgebrochen',
    SIGPIPE: 'die Ausgabe wurde nicht mehr gelesen',
};

/** @param {string} signal */
function signalWords(signal) {
    return SIGNAL_WORDS[signal] ?? 'durch ein Signal beendet';
}

/** @type {Map<number, string>} */
const signalNames = new Map(Object.entries(os.constants.signals).map(([name, number]) => [number, name]));

/**
 * What follows "beendet" in the log: nothing for a plain end, else a colon
 * and why, e.g. ": vom System abgebrochen (SIGKILL)".
 * @param {number | null} exitCode
 * @param {string | number | null | undefined} signal node-pty gives a number, child_process a name
 */
function howItEnded(exitCode, signal) {
    if (typeof signal === 'number' && signal !== 0) signal = signalNames.get(signal) ?? `Signal ${signal}`;
    if (typeof signal === 'string' && signal !== '') return `: ${signalWords(signal)} (${signal})`;
    if (exitCode === 0 || exitCode === null) return '';
    if (exitCode === 1) return ': mit einem Fehler (Status 1)';
    // A program that ends on a signal of its own accord says which by 128 and its number.
    const byItself = signalNames.get(exitCode - 128);
    if (byItself !== undefined) return `: ${signalWords(byItself)} (Status ${exitCode})`;
    return `: mit Status ${exitCode}`;
}

module.exports = { howItEnded };
