// @ts-check
// The meanings of a set's words in the pupils' languages (`bedeutungen.txt`
// beside the lists), for the panel beside a pupil's screen. A file that
// cannot be read as one means no meanings, and one line in the log; the
// trainer itself never reads it.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { LANGUAGES } = require('./page/languages');

const FILE_NAME = 'bedeutungen.txt';
// The shipped files hold a few hundred words in ten languages, some 40 KB;
// a file far beyond that is no file of meanings.
const MAX_BYTES = 4 * 1024 * 1024;
const GLOSS_SEPARATOR = '; ';
const TAG = /^[a-z]{2,3}(?:-[A-Za-z0-9]{2,8})*$/;

/**
 * @typedef {{ glosses: (word: string, lang: string) => string[] }} Meanings
 */

/** @type {Meanings} */
const NO_MEANINGS = { glosses: () => [] };

/**
 * A file's text as meanings, or a German reason why it is none.
 * @param {Buffer} bytes
 * @returns {{ meanings: Meanings } | { problem: string }}
 */
function parseMeanings(bytes) {
    if (bytes.length > MAX_BYTES) return { problem: `größer als ${MAX_BYTES} Bytes` };
    let text;
    try {
        text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch {
        return { problem: 'kein UTF-8' };
    }
    if (text.startsWith('\uFEFF')) text = text.slice(1);
    const lines = text.split('\n').map((line) => line.replace(/\r$/, ''));
    const header = lines[0].split('\t');
    if (header[0] !== 'wort' || header.length < 2 || !header.slice(1).every((tag) => TAG.test(tag))) {
        return { problem: 'die erste Zeile nennt nicht "wort" und die Sprachen' };
    }
    const tags = header.slice(1);
    /** @type {Map<string, Map<string, string[]>>} */
    const rows = new Map();
    for (let i = 1; i < lines.length; i += 1) {
        if (lines[i] === '') continue;
        const cells = lines[i].split('\t');
        if (cells.length !== header.length || cells[0] === '') return { problem: `Zeile ${i + 1} hat nicht ${header.length} Spalten` };
        /** @type {Map<string, string[]>} */
        const row = new Map();
        tags.forEach((tag, column) => {
            const glosses = cells[column + 1].split(GLOSS_SEPARATOR).map((gloss) => gloss.trim()).filter((gloss) => gloss !== '');
            if (glosses.length > 0) row.set(tag, glosses);
        });
        rows.set(cells[0], row);
    }
    return { meanings: { glosses: (word, lang) => rows.get(word)?.get(lang) ?? [] } };
}

/**
 * The meanings of the set in each list folder, read when first asked and
 * again when the file has changed (its size or time), one stat a look-up.
 * @param {(text: string) => void} log
 */
function createMeaningFiles(log) {
    /** @type {Map<string, { stamp: string, meanings: Meanings }>} */
    const folders = new Map();

    /** @param {string} folder @returns {Meanings} */
    function of(folder) {
        const file = path.join(folder, FILE_NAME);
        let stamp;
        try {
            const stat = fs.statSync(file);
            stamp = `${stat.ino}:${stat.size}:${stat.mtimeMs}`;
        } catch {
            stamp = 'none';
        }
        const known = folders.get(folder);
        if (known && known.stamp === stamp) return known.meanings;
        let meanings = NO_MEANINGS;
        if (stamp !== 'none') {
            try {
                const parsed = parseMeanings(fs.readFileSync(file));
                if ('problem' in parsed) log(`Bedeutungen in ${file} nicht lesbar (${parsed.problem}); die Klassenseite zeigt keine`);
                else meanings = parsed.meanings;
            } catch (error) {
                log(`Bedeutungen in ${file} nicht lesbar (${/** @type {NodeJS.ErrnoException} */ (error).code}); die Klassenseite zeigt keine`);
            }
        }
        folders.set(folder, { stamp, meanings });
        return meanings;
    }

    return { of };
}

/**
 * Compared as a pupil would see them the same: without case and accents.
 * @param {string} text
 */
function folded(text) {
    return text.normalize('NFD').replace(/\p{M}/gu, '').toLocaleLowerCase('de').trim();
}

/**
 * Whether a gloss, or a word of it, is one of the words the pupil may have
 * to type ("hotel" for "Hotel" asked from "Hotels").
 * @param {string[]} glosses
 * @param {string[]} answers
 */
function spellsAnAnswer(glosses, answers) {
    const given = new Set(answers.map(folded).filter((answer) => answer !== ''));
    return glosses.some((gloss) => given.has(folded(gloss)) || folded(gloss).split(/[\s,()/]+/u).some((word) => given.has(word)));
}

/**
 * What the page is told for a task: the word's meaning in the pupil's
 * language, or an empty text where there is none or it would give the
 * answer away. The word looked up can be the answer itself, so it is
 * compared too; `answers` are the task's other words the pupil may type.
 * @param {Meanings} meanings
 * @param {{ word: string, lang: string, answers?: string[] }} task
 * @returns {{ lang: string, dir: 'ltr' | 'rtl', text: string }}
 */
function meaningFor(meanings, { word, lang, answers = [] }) {
    const dir = LANGUAGES.find((language) => language.tag === lang)?.dir ?? 'ltr';
    const glosses = meanings.glosses(word, lang);
    const text = spellsAnAnswer(glosses, [word, ...answers]) ? '' : glosses.join(GLOSS_SEPARATOR);
    return { lang, dir, text };
}

module.exports = { createMeaningFiles, parseMeanings, meaningFor, spellsAnAnswer, FILE_NAME, MAX_BYTES, NO_MEANINGS };
