// @ts-check
'use strict';
// Whether a teacher's token the service gives is hard enough to guess: it
// opens every pupil's answers to whoever holds it.

// As many bits as a random 128-bit key has.
const TOKEN_BITS = 128;

/**
 * Bits a token of its kinds of characters is worth at most, as if each
 * were drawn at random from all characters of those kinds.
 * @param {string} token
 */
function tokenBits(token) {
    const characters = [...token];
    if (characters.length === 0) return 0;
    // A hex key: the letters a-f only, with digits.
    if (/^[0-9a-f]+$/i.test(token)) return characters.length * 4;
    let pool = 0;
    if (/[0-9]/.test(token)) pool += 10;
    if (/[a-z]/.test(token)) pool += 26;
    if (/[A-Z]/.test(token)) pool += 26;
    if (/[^0-9a-zA-Z]/.test(token)) pool += 33;
    return characters.length * Math.log2(pool);
}

/**
 * Why the given token will not do, in German, or undefined; no token at
 * all is fine: the server makes one up.
 * @param {string | undefined} token
 */
function teacherTokenProblem(token) {
    if (token === undefined || token === '' || tokenBits(token) >= TOKEN_BITS) return undefined;
    return 'KLASSE_LEHRER_TOKEN ist zu kurz: wer ihn errät, sieht die Antworten aller Schüler. '
        + 'Bitte einen zufälligen Schlüssel mit mindestens 32 Hex-Zeichen eintragen, etwa die Ausgabe von '
        + '„openssl rand -hex 16“ oder von „node -e \'console.log(require("crypto").randomBytes(16).toString("hex"))\'“, '
        + 'oder die Zeile leer lassen: dann wählt der Server bei jedem Start einen neuen.';
}

module.exports = { teacherTokenProblem, tokenBits, TOKEN_BITS };
