// @ts-check
'use strict';
// A set's meanings as the process of seats reads them: the file's rows and
// glosses, a broken file as no meanings with one line in the log, a changed
// file read again, and a meaning kept back where it would spell the answer.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const { createMeaningFiles, parseMeanings, meaningFor, MAX_BYTES } = require('../meanings');

const GOOD = 'wort\ten\ttr\tar\r\nHund\tdog\tköpek\tكلب\r\ntragen\tto carry; to wear\ttaşımak; giymek\t\r\n\r\n';

test('a file\'s glosses by word and language, line ends and a byte order mark aside', () => {
    for (const text of [GOOD, GOOD.replace(/\r/g, ''), `\uFEFF${GOOD}`]) {
        const parsed = parseMeanings(Buffer.from(text));
        assert.ok('meanings' in parsed, JSON.stringify(text));
        const { glosses } = parsed.meanings;
        /** @type {[string, string, string[]][]} */
        const cases = [
            ['Hund', 'tr', ['köpek']], ['Hund', 'ar', ['كلب']], ['tragen', 'en', ['to carry', 'to wear']],
            // An empty cell, a language the file lacks, a word it lacks, a word of another case.
            ['tragen', 'ar', []], ['Hund', 'fa', []], ['Katze', 'en', []], ['hund', 'en', []],
        ];
        for (const [word, lang, expected] of cases) assert.deepEqual(glosses(word, lang), expected, `${word} ${lang}`);
    }
});

test('a file that cannot be read as meanings says why', () => {
    /** @type {[Buffer, RegExp][]} */
    const cases = [
        [Buffer.from([0x77, 0x6f, 0x72, 0x74, 0x09, 0x65, 0x6e, 0x0a, 0x48, 0x81, 0x6e, 0x64, 0x09, 0x64, 0x0a]), /kein UTF-8/],
        [Buffer.from('word\ten\nHund\tdog\n'), /erste Zeile/],
        [Buffer.from('wort\n'), /erste Zeile/],
        [Buffer.from('wort\tEnglish\nHund\tdog\n'), /erste Zeile/],
        [Buffer.from('wort\ten\ttr\nHund\tdog\n'), /Zeile 2 hat nicht 3 Spalten/],
        [Buffer.from('wort\ten\n\tdog\n'), /Zeile 2/],
        [Buffer.alloc(MAX_BYTES + 1, 0x61), /größer als/],
    ];
    for (const [bytes, reason] of cases) {
        const parsed = parseMeanings(bytes);
        assert.ok('problem' in parsed && reason.test(parsed.problem), `${bytes.subarray(0, 40).toString()}: ${JSON.stringify(parsed)}`);
    }
});

test('a folder\'s file: read when first asked, broken means none and one log line, changed means read again', () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-bedeutungen-'));
    try {
        /** @type {string[]} */
        const logged = [];
        const files = createMeaningFiles((text) => logged.push(text));
        assert.deepEqual(files.of(folder).glosses('Hund', 'en'), [], 'no file, no meanings');
        const file = path.join(folder, 'bedeutungen.txt');
        fs.writeFileSync(file, 'wort\ten\ttr\nHund\tdog\n');
        assert.deepEqual(files.of(folder).glosses('Hund', 'en'), []);
        assert.deepEqual(files.of(folder).glosses('Hund', 'en'), []);
        assert.equal(logged.length, 1, logged.join('\n'));
        assert.match(logged[0], /bedeutungen\.txt nicht lesbar \(Zeile 2 hat nicht 3 Spalten\)/);
        fs.writeFileSync(file, GOOD);
        assert.deepEqual(files.of(folder).glosses('Hund', 'tr'), ['köpek']);
        assert.equal(logged.length, 1);
    } finally {
        fs.rmSync(folder, { recursive: true, force: true });
    }
});

test('a meaning that spells the word looked up or an answer, without case and accents, is kept back', () => {
    const parsed = parseMeanings(Buffer.from('wort\ten\ttr\tfa\nHotel\tHôtel; inn\totel\tهتل\nTaxi\tcab; taxi cab\ttaksi\tتاکسی\n'
        + 'klein\tsmall; little\tküçük\tکوچک\n'));
    assert.ok('meanings' in parsed);
    const { meanings } = parsed;
    /** @type {[{ word: string, lang: string, answers?: string[] }, { lang: string, dir: string, text: string }][]} */
    const cases = [
        [{ word: 'Hotel', lang: 'en' }, { lang: 'en', dir: 'ltr', text: '' }],
        [{ word: 'Hotel', lang: 'tr' }, { lang: 'tr', dir: 'ltr', text: 'otel' }],
        [{ word: 'Hotel', lang: 'fa' }, { lang: 'fa', dir: 'rtl', text: 'هتل' }],
        // A word of a gloss is enough.
        [{ word: 'Taxi', lang: 'en' }, { lang: 'en', dir: 'ltr', text: '' }],
        [{ word: 'Taxi', lang: 'tr' }, { lang: 'tr', dir: 'ltr', text: 'taksi' }],
        // An answer of the task other than the word looked up.
        [{ word: 'klein', lang: 'en', answers: ['kleiner', 'am kleinsten'] }, { lang: 'en', dir: 'ltr', text: 'small; little' }],
        [{ word: 'klein', lang: 'en', answers: ['Little'] }, { lang: 'en', dir: 'ltr', text: '' }],
        [{ word: 'fehlt', lang: 'en' }, { lang: 'en', dir: 'ltr', text: '' }],
    ];
    for (const [task, expected] of cases) assert.deepEqual(meaningFor(meanings, task), expected, JSON.stringify(task));
});
