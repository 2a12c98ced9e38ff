// @ts-check
'use strict';
// The message a trainer leaves on its terminal when it ends with an error.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const { closeReason, createLastWords } = require('../trainer-message');

test('the last "grammatikus:" line is found through the terminal sequences around it, or nothing', () => {
    const cases = [
        // [pieces of output as they came, expected]
        [['\x1b[?1049l\x1b[0m', 'grammatikus: artikel.txt: Ist ein Verzeichnis, keine Datei\r\n'], 'artikel.txt: Ist ein Verzeichnis, keine Datei'],
        [['Datei nicht gefunden\r\n\x1b]0;x\x07gramma', 'tikus: plural.txt: Datei \x1b[1mnicht\x1b[0m gefunden\n'], 'plural.txt: Datei nicht gefunden'],
        [['grammatikus: alt\r\n', 'grammatikus: neu\r\n'], 'neu'],
        [['grammatikus: mit\u202e Umkehr\x07\r\n'], 'mit Umkehr'],
        [['Bitte etwas Geduld.\r\n'], undefined],
        [['grammatikus:   \r\n'], undefined],
        // Only the last few pieces count: an old line is not taken for the end's.
        [['grammatikus: längst vorbei\r\n', 'a', 'b', 'c', 'd'], undefined],
    ];
    for (const [pieces, expected] of cases) {
        const words = createLastWords();
        for (const piece of pieces) words.feed(piece);
        assert.equal(words.message(), expected, JSON.stringify(pieces));
    }
});

test('a close reason stays within the 123 bytes a close frame holds, cut between characters', () => {
    for (const text of ['kurz', 'ä'.repeat(200), `${'x'.repeat(121)}äö`, '😀'.repeat(40)]) {
        const reason = closeReason(text);
        assert.ok(Buffer.byteLength(reason) <= 123, `${text.slice(0, 20)}: ${Buffer.byteLength(reason)} bytes`);
        assert.ok(!reason.includes('\ufffd'));
        assert.ok(text.startsWith(reason.replace(/…$/, '')), reason);
        if (Buffer.byteLength(text) <= 123) assert.equal(reason, text);
    }
});
