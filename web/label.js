// @ts-check
'use strict';
// The names an administrator or teacher gives: a teacher's ("Frau Müller")
// and a class's ("5a"). Each is typed on a command line or a page and
// shown on others, so it is plain visible text: letters, digits, a few
// marks between words, nothing that hides or reorders what follows.

// Starts with a letter or digit; then words joined by blanks and the marks
// of names and class names ("O'Neill", "Meyer-Lüdenscheid", "5a/5b", "DaZ (2)").
const LABEL = /^[\p{L}\p{N}][\p{L}\p{M}\p{N} .'’_\-/+&()]*$/u;
// Letters that show nothing (the Hangul fillers count as letters).
const INVISIBLE = /\p{Default_Ignorable_Code_Point}/u;

/**
 * The label as it is kept: composed, trimmed, blanks between words single.
 * @param {string} text
 */
function cleanLabel(text) {
    return text.normalize('NFC').trim().replace(/\s+/gu, ' ');
}

/**
 * Why a cleaned label cannot be taken, in German, or undefined.
 * @param {string} label
 * @param {string} what "Der Name" or "Der Name der Klasse", the subject of the sentence
 * @param {number} most characters at most
 */
function labelProblem(label, what, most) {
    if (label === '') return `${what} fehlt.`;
    if ([...label].length > most) return `${what} darf höchstens ${most} Zeichen lang sein.`;
    if (!LABEL.test(label) || INVISIBLE.test(label)) {
        return `${what} darf nur aus Buchstaben, Ziffern, Leerzeichen und den Zeichen . ' - _ / + & ( ) bestehen `
            + 'und muss mit einem Buchstaben oder einer Ziffer beginnen.';
    }
    return undefined;
}

/**
 * What two labels share when they are one to a reader: "Frau Müller" and
 * "frau müller" name one teacher.
 * @param {string} label
 */
function labelKey(label) {
    return label.normalize('NFKC').toLowerCase();
}

module.exports = { cleanLabel, labelProblem, labelKey };
