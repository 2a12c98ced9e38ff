// @ts-check
'use strict';
// The message a trainer leaves when it ends with an error: it writes it
// on its terminal after restoring it, as "grammatikus: ...", just before
// it exits. The page's notice would cover it, so the server passes it on.

// The last few pieces of output are enough: the message comes last.
const KEPT_PIECES = 4;
// Terminal sequences: CSI, OSC (up to BEL or ST), and the short escapes.
const TERMINAL_SEQUENCE = /\x1b\[[0-?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|\x1b[ -/]*[0-~]/g;
const MESSAGE = /grammatikus: ([^\r\n]+)/g;
const LONGEST_MESSAGE = 300;

function createLastWords() {
    /** @type {string[]} */
    const pieces = [];
    return {
        /** @param {string} text */
        feed(text) {
            pieces.push(text);
            if (pieces.length > KEPT_PIECES) pieces.shift();
        },
        /** The trainer's last message, without its name, or undefined. */
        message() {
            const plain = pieces.join('').replace(TERMINAL_SEQUENCE, '');
            const found = [...plain.matchAll(MESSAGE)].pop();
            if (!found) return undefined;
            // The program's own words, but shown as text to a page and the log: no controls.
            const text = found[1].replace(/[\p{Cc}\p{Cf}]/gu, '').trim();
            return text === '' ? undefined : [...text].slice(0, LONGEST_MESSAGE).join('');
        },
    };
}

/**
 * A close reason holds at most 123 bytes of UTF-8.
 * @param {string} text
 */
function closeReason(text) {
    let reason = '';
    for (const ch of text) {
        if (Buffer.byteLength(`${reason}${ch}…`) > 123) return `${reason}…`;
        reason += ch;
    }
    return reason;
}

module.exports = { createLastWords, closeReason };
