// @ts-check
'use strict';
// The messages between a pupil's page and its place beside the screen and
// the keys. The page sends its keys in binary frames and these as text
// (JSON); the place sends its screen in text frames and these in binary
// ones (JSON), so that neither can be taken for the other.

const crypto = require('node:crypto');

// A page's own messages are tiny; anything longer is keys.
const CONTROL_MAX_BYTES = 256;
// The place's secret: far beyond guessing.
const SECRET_BYTES = 32;

/**
 * What the page says, when a message is one of its own: a ping to be
 * answered, or that it is being closed. Keys (binary frames, and text
 * from a client that sends its keys as text) are undefined.
 * @param {Buffer} bytes
 * @param {boolean} isBinary
 * @returns {'ping' | 'closing' | undefined}
 */
function pageControl(bytes, isBinary) {
    if (isBinary || bytes.length > CONTROL_MAX_BYTES || bytes[0] !== 0x7b) return undefined;
    try {
        const { type } = JSON.parse(bytes.toString('utf8'));
        return type === 'ping' || type === 'closing' ? type : undefined;
    } catch {
        return undefined;
    }
}

/**
 * A returning page's first message: the place it had and its secret, or
 * undefined for any other (a sign-in with the class code).
 * @param {Buffer} bytes
 * @param {boolean} isBinary
 * @returns {{ place: number, secret: string } | undefined}
 */
function returnOf(bytes, isBinary) {
    if (isBinary || bytes.length > CONTROL_MAX_BYTES || bytes[0] !== 0x7b) return undefined;
    try {
        const { place, secret } = JSON.parse(bytes.toString('utf8'));
        if (!Number.isSafeInteger(place) || typeof secret !== 'string') return undefined;
        return { place, secret };
    } catch {
        return undefined;
    }
}

/** A new place's secret, as the page keeps it. */
function newSecret() {
    return crypto.randomBytes(SECRET_BYTES).toString('base64url');
}

/**
 * Whether the secret presented is the place's: compared as digests, so
 * that the time taken says nothing of either.
 * @param {string} secret the place's
 * @param {string} given the page's
 */
function sameSecret(secret, given) {
    const digest = (/** @type {string} */ text) => crypto.createHash('sha256').update(text, 'utf8').digest();
    return crypto.timingSafeEqual(digest(secret), digest(given));
}

/**
 * A message to the page, in a binary frame.
 * @param {object} message
 */
function toPage(message) {
    return Buffer.from(JSON.stringify(message), 'utf8');
}

module.exports = { pageControl, returnOf, newSecret, sameSecret, toPage };
