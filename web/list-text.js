// @ts-check
'use strict';
// A word list's rows as the bytes the trainer reads: CP437, an entry's
// items separated by commas, every line ended by CR LF. What the file could
// not hold as typed is refused at its cell, in German: a character CP437
// lacks, a line break, a comma in an answer (the trainer's line input takes
// a comma for a second answer, so it could never be typed right). An item
// that is only shown may hold a comma and is then written in quotes; the
// list's reader has no way to write a quote inside quotes.

const iconv = require('iconv-lite');
const { itemsOfRow, linesOf } = require('./list-shapes');

/** @typedef {import('./list-shapes').Shape} Shape */
/** @typedef {{ row: number, field: string, severity: 'refuse' | 'warn', text: string }} CellMessage */

// The upper half of the code page, character to code; the lower half is ASCII.
const UPPER_HALF = (() => {
    const codes = Buffer.from(Array.from({ length: 128 }, (_, i) => 128 + i));
    /** @type {Map<string, number>} */
    const map = new Map();
    [...iconv.decode(codes, 'cp437')].forEach((character, i) => map.set(character, 128 + i));
    return map;
})();

// Codes the list format gives a meaning that an item cannot have: the end
// of a line, the end mark of old editors, and code 0, which the reader drops.
const NOT_IN_AN_ITEM = /[\r\n\u0000\u001a]/;

/**
 * An item's CP437 bytes, or the first character that has none.
 * @param {string} text
 * @returns {{ bytes: Buffer } | { missing: string }}
 */
function cp437Of(text) {
    const bytes = [];
    for (const character of text) {
        const code = character.codePointAt(0) ?? 0;
        const mapped = code < 0x80 ? code : UPPER_HALF.get(character);
        if (mapped === undefined) return { missing: character };
        bytes.push(mapped);
    }
    return { bytes: Buffer.from(bytes) };
}

/**
 * @param {string} character
 */
function characterName(character) {
    const code = (character.codePointAt(0) ?? 0).toString(16).toUpperCase().padStart(4, '0');
    return `„${character}“ (U+${code})`;
}

/**
 * One item as it goes into the file, or why it cannot.
 * @param {string} typed as the teacher typed it
 * @param {boolean} answer whether pupils type it
 * @returns {{ text: string } | { refusal: string }}
 */
function itemText(typed, answer) {
    // The reader drops the blanks around a plain item; a form's field means
    // the same by them.
    const text = typed.trim();
    if (text === '') return { refusal: 'Dieses Feld ist leer; jeder Eintrag einer Zeile wird gebraucht.' };
    if (NOT_IN_AN_ITEM.test(text)) {
        return { refusal: 'Ein Eintrag ist eine Zeile: ein Zeilenumbruch (oder das Zeichen 0 oder 26) geht nicht.' };
    }
    if (text.startsWith('"')) {
        return { refusal: 'Ein Eintrag kann nicht mit einem Anführungszeichen (") beginnen.' };
    }
    if (!text.includes(',')) return { text };
    if (answer) {
        return {
            refusal: 'Ein Komma in einer Antwort lässt sich nicht eintippen: die Eingabe nimmt es als zweite Antwort.',
        };
    }
    if (text.includes('"')) {
        return { refusal: 'Ein Eintrag mit Komma steht in Anführungszeichen und kann darum selbst keines (") enthalten.' };
    }
    return { text: `"${text}"` };
}

/**
 * The rows as the file's bytes, or the cells that cannot be written.
 * @param {Shape} shape
 * @param {unknown[]} rows
 * @param {number[]} answerPlaces the places of an entry (from 1) whose items are typed, from the checker
 * @returns {{ bytes: Buffer, problems: [] } | { bytes: undefined, problems: CellMessage[] }}
 */
function listBytes(shape, rows, answerPlaces) {
    /** @type {CellMessage[]} */
    const problems = [];
    /** @type {Buffer[]} */
    const parts = [];
    const lineEnd = Buffer.from('\r\n');
    rows.forEach((row, index) => {
        const items = itemsOfRow(shape, row, index).map((typed, place) => {
            const field = shape.fields[place];
            const written = itemText(typed, answerPlaces.includes(place + 1));
            if ('refusal' in written) {
                problems.push({ row: index, field, severity: 'refuse', text: written.refusal });
                return Buffer.alloc(0);
            }
            const encoded = cp437Of(written.text);
            if ('missing' in encoded) {
                problems.push({
                    row: index,
                    field,
                    severity: 'refuse',
                    text: `Das Zeichen ${characterName(encoded.missing)} gibt es in Codepage 437 nicht; bitte anders schreiben.`,
                });
                return Buffer.alloc(0);
            }
            return encoded.bytes;
        });
        for (const line of linesOf(shape, items)) {
            const separated = line.flatMap((item, i) => (i > 0 ? [Buffer.from(','), item] : [item]));
            parts.push(...separated, lineEnd);
        }
    });
    if (problems.length > 0) return { bytes: undefined, problems };
    return { bytes: Buffer.concat(parts), problems: [] };
}

module.exports = { listBytes, cp437Of, itemText };
