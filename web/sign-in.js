// @ts-check
'use strict';
// Who may start a trainer: the class code the teacher reads out, the
// pupil's first name.

const crypto = require('node:crypto');
const { isLanguage } = require('./page/languages');
const { NAME_MAX_CHARACTERS, nameProblem } = require('./page/vorname');

// Letters and digits a pupil cannot mistake for one another when the
// teacher writes them on the board: no 0/O, no 1/I/L.
const CODE_ALPHABET = 'ABCDEFGHJKMNPQRSTUVWXYZ23456789';
const CODE_LENGTH = 6;
// A code the teacher fixes for a room of their own: no shorter than the
// ones the server makes up, so that guessing at the server's bound takes years.
const OWN_CODE = /^[A-Z0-9]{6,32}$/;
// The first message is small; anything longer is no start page.
const HELLO_MAX_BYTES = 1024;

function newClassCode() {
    let code = '';
    for (let i = 0; i < CODE_LENGTH; i += 1) code += CODE_ALPHABET[crypto.randomInt(CODE_ALPHABET.length)];
    return code;
}

/**
 * Pupils type on tablets: case and blanks around or between do not count.
 * @param {string} text
 */
function normalizeCode(text) {
    return text.replace(/\s+/g, '').toUpperCase();
}

/**
 * The code from the teacher's settings, or a new one.
 * @param {string | undefined} given
 */
function classCodeFrom(given) {
    if (given === undefined || given === '') return newClassCode();
    const code = normalizeCode(given);
    if (!OWN_CODE.test(code)) {
        throw new Error('KLASSE_CODE muss aus 6 bis 32 Buchstaben (A-Z) und Ziffern bestehen, damit niemand ihn '
            + 'erraten kann. Bitte in den Einstellungen einen solchen Code eintragen oder die Zeile leer lassen: '
            + 'dann wählt der Server bei jedem Start einen neuen.');
    }
    return code;
}

/**
 * Compared as SHA-256 digests: equal lengths, and timingSafeEqual takes
 * as long whatever the pupil typed.
 * @param {string} text
 */
function digestOf(text) {
    return crypto.createHash('sha256').update(text, 'utf8').digest();
}

/**
 * @param {string} code
 * @returns {(given: string) => boolean}
 */
function codeChecker(code) {
    const expected = digestOf(code);
    return (given) => crypto.timingSafeEqual(expected, digestOf(normalizeCode(given)));
}

/**
 * The start page's first message: { code, name, lang }, `lang` the
 * language of the meanings beside the screen, absent or '' for none.
 * Returns the three as text, or { problem } in German.
 * @param {Buffer} data
 * @param {boolean} isBinary
 * @returns {{ code: string, name: string, lang: string } | { problem: string }}
 */
function parseHello(data, isBinary) {
    const unreadable = { problem: 'Die Anmeldung der Seite war nicht lesbar.' };
    if (isBinary || data.length > HELLO_MAX_BYTES) return unreadable;
    let hello;
    try {
        hello = JSON.parse(data.toString('utf8'));
    } catch {
        return unreadable;
    }
    if (hello === null || typeof hello !== 'object' || typeof hello.code !== 'string' || typeof hello.name !== 'string') {
        return unreadable;
    }
    const lang = hello.lang === undefined ? '' : hello.lang;
    if (lang !== '' && !isLanguage(lang)) return unreadable;
    const name = hello.name.trim();
    const problem = nameProblem(name);
    return problem ? { problem } : { code: hello.code, name, lang };
}

module.exports = {
    CODE_ALPHABET, CODE_LENGTH, NAME_MAX_CHARACTERS, newClassCode, normalizeCode, classCodeFrom, codeChecker, nameProblem,
    parseHello,
};
