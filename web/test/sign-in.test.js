// @ts-check
'use strict';
// The class code and the first name, without a server.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const signIn = require('../sign-in');

describe('Zugang zur Klasse', () => {
    test('a new code has six characters, none of them one a pupil could misread', () => {
        for (let i = 0; i < 200; i += 1) {
            const code = signIn.newClassCode();
            assert.match(code, /^[A-Z2-9]{6}$/, code);
            assert.doesNotMatch(code, /[01OIL]/, code);
        }
    });

    test('the teacher\'s own code is taken in any case, and refused when it is no code', () => {
        /** @type {[string, string | ErrorConstructor][]} */
        const cases = [
            ['raum12', 'RAUM12'], [' Klasse5a ', 'KLASSE5A'], ['ABCDEF', 'ABCDEF'], [' ab cd ef ', 'ABCDEF'],
            ['ABCD', Error], ['ABCDE', Error], ['abc', Error], ['raum-12', Error], ['Ä1234', Error], ['A'.repeat(33), Error],
        ];
        for (const [given, expected] of cases) {
            if (expected === Error) assert.throws(() => signIn.classCodeFrom(given), /KLASSE_CODE muss/, given);
            else assert.equal(signIn.classCodeFrom(given), expected, given);
        }
        assert.match(signIn.classCodeFrom(undefined), /^[A-Z2-9]{6}$/);
        assert.match(signIn.classCodeFrom(''), /^[A-Z2-9]{6}$/);
    });

    test('the code typed matches regardless of case and blanks, and nothing else does', () => {
        const matches = signIn.codeChecker('KL4SSE');
        /** @type {[string, boolean][]} */
        const cases = [
            ['KL4SSE', true], ['kl4sse', true], [' KL4 SSE ', true],
            ['KL4SS', false], ['KL4SSEE', false], ['', false], ['KLASSE', false], ['KL4SSÉ', false],
        ];
        for (const [typed, expected] of cases) assert.equal(matches(typed), expected, JSON.stringify(typed));
    });

    test('the start page\'s message gives code and name, or says what is wrong with it', () => {
        const hello = (value) => Buffer.from(JSON.stringify(value));
        const unreadable = 'Die Anmeldung der Seite war nicht lesbar.';
        /** @type {any[][]} rows of [message, isBinary, expected] */
        const cases = [
            [hello({ code: 'KL4SSE', name: ' Anna ' }), false, { code: 'KL4SSE', name: 'Anna', lang: '' }],
            [hello({ code: '', name: '' }), false, { code: '', name: '', lang: '' }],
            [hello({ code: 'x', name: '<b>Ö&amp;</b> "Ben"' }), false, { code: 'x', name: '<b>Ö&amp;</b> "Ben"', lang: '' }],
            [hello({ code: 'x', name: 'ä'.repeat(30) }), false, { code: 'x', name: 'ä'.repeat(30), lang: '' }],
            // Thirty characters, each two UTF-16 units.
            [hello({ code: 'x', name: '😀'.repeat(30) }), false, { code: 'x', name: '😀'.repeat(30), lang: '' }],
            [hello({ code: 'x', name: 'a'.repeat(31) }), false, { problem: 'Der Vorname darf höchstens 30 Zeichen lang sein.' }],
            ...['\x07', '\x1b', '\u009c', '\n', '\u202e', '\u2066', '\u200f', '\u061c', '\u2028', '\ud800'].map((ch) => [
                hello({ code: 'x', name: `An${ch}na` }), false, { problem: 'Der Vorname darf keine Steuerzeichen enthalten.' }]),
            // Nothing visible: zero-width space, Hangul fillers, combining marks alone, a Braille blank, punctuation alone.
            ...['\u200b', '\u3164', '\u3164\u3164', '\u0301\u0308', '\u2800', '\u00ad', '\u115f\u1160', '\uffa0', '.', '\u200b\u3000\u200b'].map((name) => [
                hello({ code: 'x', name }), false, { problem: 'Der Vorname braucht mindestens einen sichtbaren Buchstaben.' }]),
            // What the teacher's page calls a pupil without a name.
            ...['Platz 3', 'platz3', 'PLATZ  12', 'Ｐｌａｔｚ　３', 'Pla\u200btz 3', 'Platz', 'Platz 3.'].map((name) => [
                hello({ code: 'x', name }), false, { problem: 'Der Vorname darf nicht wie ein Platz auf der Lehrerseite aussehen („Platz 3“). Lass ihn leer oder nimm deinen Vornamen.' }]),
            // Letters beside invisible ones, and names that only begin like a seat, stay.
            ...['Ze\u0301lie', 'Jo\u200dy', '李', 'Platzhirsch', 'Anna 2', '⚽', '42'].map((name) => [hello({ code: 'x', name }), false, { code: 'x', name, lang: '' }]),
            // The language of the meanings beside the screen: one the page offers, or none.
            [hello({ code: 'x', name: 'Anna', lang: 'tr' }), false, { code: 'x', name: 'Anna', lang: 'tr' }],
            [hello({ code: 'x', name: 'Anna', lang: 'kmr' }), false, { code: 'x', name: 'Anna', lang: 'kmr' }],
            [hello({ code: 'x', name: 'Anna', lang: '' }), false, { code: 'x', name: 'Anna', lang: '' }],
            ...['de', 'TR', 'tr ', 'xx', 1, null, ['tr'], '<b>'].map((lang) => [hello({ code: 'x', name: 'Anna', lang }), false, { problem: unreadable }]),
            [hello({ code: 'x', name: 'Anna' }), true, { problem: unreadable }],
            [Buffer.from('Anna'), false, { problem: unreadable }],
            [hello({ code: 'x' }), false, { problem: unreadable }],
            [hello({ code: 1, name: 'Anna' }), false, { problem: unreadable }],
            [hello(null), false, { problem: unreadable }],
            [hello({ code: 'x', name: 'a'.repeat(2000) }), false, { problem: unreadable }],
        ];
        for (const [data, isBinary, expected] of cases) {
            assert.deepEqual(signIn.parseHello(data, isBinary), expected, data.toString().slice(0, 80));
        }
    });
});
