// @ts-check
'use strict';
// A set's meanings (`bedeutungen.txt`) as a table for the editor: a row per
// German word, a column per language of the header. Every verdict is the
// checker's (its "meanings" part); this module only turns rows into the
// file and the checker's lines and columns back into rows and cells. The
// file is written as the shipped ones are: UTF-8 without a BOM, LF, a line
// end after every row.

const { checkFiles, CheckerError } = require('./list-checker');
const { MEANINGS, SetError, readSetFile, readSetFiles, versionOf, replaceSetFile } = require('./set-files');
const { createVerdicts } = require('./set-verdicts');

const WORD_HEADER = 'wort';
// What no cell of a TAB-separated line can hold.
const LINE_BREAKS = /[\t\r\n]/;

/**
 * A message where the editor shows it: at cells of rows (column 0 is the
 * word, 1 the first language), at the header's cell, or for the table.
 * @typedef {{ severity: 'refuse' | 'warn', text: string, rows: number[], header: boolean, column: number | null }} MeaningsMessage
 */
/** @typedef {{ word: string, glosses: string[] }} MeaningsRow */
/**
 * @typedef {object} MeaningsVerdict
 * @property {boolean} usable
 * @property {string[]} languages
 * @property {string[]} withoutRow asked words without a row
 * @property {string[]} notAsked rows of words no list asks
 * @property {{ severity: 'refuse' | 'warn', text: string, lines: number[], column: number | null }[]} messages
 */

/**
 * The checker's part on the meanings, checked for what is read here: a
 * checker without it fails loudly instead of calling every table good.
 * @param {import('./list-checker').FolderVerdict} verdict
 * @returns {MeaningsVerdict | null}
 */
function meaningsPart(verdict) {
    const part = /** @type {any} */ (verdict).meanings;
    if (part === null) return null;
    const strings = (/** @type {unknown} */ v) => Array.isArray(v) && v.every((s) => typeof s === 'string');
    const good = typeof part?.usable === 'boolean' && strings(part.languages) && strings(part.withoutRow)
        && strings(part.notAsked) && Array.isArray(part.messages)
        && part.messages.every((/** @type {any} */ m) => (m.severity === 'refuse' || m.severity === 'warn')
            && typeof m.text === 'string' && Array.isArray(m.lines) && m.lines.every(Number.isInteger)
            && (m.column === null || Number.isInteger(m.column)));
    if (!good) throw new CheckerError('Die Prüfung der Bedeutungen hat eine unerwartete Antwort gegeben (ein älteres grammatikus-pruefen?).');
    return part;
}

/**
 * The file's text as rows, each with the line it stands on. Read as it
 * is, so that the checker's messages on it can be shown: bytes that are
 * no UTF-8 become U+FFFD, a row's cells beyond the header are left out.
 * @param {Buffer | undefined} bytes
 */
function rowsOfFile(bytes) {
    if (bytes === undefined) return { languages: [], rows: [], lines: [] };
    const lines = new TextDecoder('utf-8').decode(bytes).replace(/^\uFEFF/, '').split('\n').map((line) => line.replace(/\r$/, ''));
    const header = lines[0].split('\t');
    // A first line that is no header is still taken as one: the checker says so.
    const languages = header.slice(1);
    /** @type {MeaningsRow[]} */
    const rows = [];
    /** @type {number[]} */
    const at = [];
    lines.forEach((line, i) => {
        if (i === 0 || line === '') return;
        const cells = line.split('\t');
        rows.push({ word: cells[0], glosses: languages.map((_, column) => cells[column + 1] ?? '') });
        at.push(i + 1);
    });
    return { languages, rows, lines: at };
}

/**
 * The checker's messages at the rows of the lines they name.
 * @param {MeaningsVerdict | null} part
 * @param {number[]} lineOfRow
 * @returns {MeaningsMessage[]}
 */
function messagesAtRows(part, lineOfRow) {
    if (part === null) return [];
    return part.messages.map((message) => ({
        severity: message.severity,
        text: message.text,
        rows: message.lines.map((line) => lineOfRow.indexOf(line)).filter((row) => row >= 0),
        header: message.lines.includes(1),
        column: message.column === null ? null : message.column - 1,
    }));
}

/**
 * The table as the file, or the cells it cannot hold.
 * @param {unknown} languages
 * @param {unknown} rows
 * @returns {{ bytes: Buffer, problems: [] } | { bytes: undefined, problems: MeaningsMessage[] }}
 */
function fileOfRows(languages, rows) {
    if (!Array.isArray(languages) || !languages.every((tag) => typeof tag === 'string')) {
        throw new SetError('Die Sprachen kommen als Liste ihrer Kürzel (JSON-Array von Texten).', 400);
    }
    if (!Array.isArray(rows) || !rows.every((row) => typeof row?.word === 'string' && Array.isArray(row.glosses)
        && row.glosses.length === languages.length && row.glosses.every((/** @type {unknown} */ g) => typeof g === 'string'))) {
        throw new SetError('Die Zeilen kommen als Liste von { word, glosses } mit einer Bedeutung je Sprache.', 400);
    }
    /** @type {MeaningsMessage[]} */
    const problems = [];
    const refuse = (/** @type {string} */ text, /** @type {number[]} */ at, /** @type {number} */ column) => {
        problems.push({ severity: 'refuse', text, rows: at, header: at.length === 0, column });
    };
    languages.forEach((tag, i) => {
        if (LINE_BREAKS.test(tag)) refuse('Ein Sprachkürzel hat keinen Tabulator und keinen Zeilenumbruch.', [], i + 1);
    });
    /** @type {MeaningsRow[]} */ (rows).forEach((row, r) => {
        [row.word, ...row.glosses].forEach((cell, column) => {
            if (LINE_BREAKS.test(cell)) {
                refuse(`Zeile ${r + 1}: ein Tabulator oder Zeilenumbruch trennt Spalten und Zeilen; in einer Zelle geht er nicht.`,
                    [r], column);
            }
        });
    });
    if (problems.length > 0) return { bytes: undefined, problems };
    const lines = [[WORD_HEADER, ...languages], ...rows.map((row) => [row.word, ...row.glosses])];
    return { bytes: Buffer.from(lines.map((cells) => `${cells.join('\t')}\n`).join(''), 'utf8'), problems: [] };
}

/**
 * @param {{ folderOf: (source: unknown, name: unknown) => string, checker: string }} settings
 *   folderOf: a set's folder, as the word sets name and check it
 */
function createSetMeanings({ folderOf, checker }) {
    const verdictOf = createVerdicts(checker);

    /**
     * A set's meanings as rows, with the checker's verdict on them.
     * @param {unknown} source
     * @param {unknown} name
     */
    async function readMeanings(source, name) {
        const folder = folderOf(source, name);
        const bytes = readSetFile(folder, MEANINGS);
        const { languages, rows, lines } = rowsOfFile(bytes);
        const part = meaningsPart(await verdictOf(folder));
        // Without the file, the asked words are those of a header alone, all to be offered.
        const withoutRow = part === null && source === 'own' ? (await judge(name, [], [])).withoutRow : part?.withoutRow ?? [];
        return {
            source,
            name,
            readOnly: source !== 'own',
            languages,
            rows,
            version: versionOf(bytes),
            usable: part === null || part.usable,
            messages: messagesAtRows(part, lines),
            withoutRow,
            notAsked: part?.notAsked ?? [],
        };
    }

    /**
     * @param {unknown} name
     * @param {unknown} languages
     * @param {unknown} rows
     */
    async function judge(name, languages, rows) {
        const folder = folderOf('own', name);
        const written = fileOfRows(languages, rows);
        if (written.bytes === undefined) {
            return { folder, bytes: undefined, usable: false, messages: written.problems, withoutRow: [], notAsked: [] };
        }
        const files = readSetFiles(folder);
        files.set(MEANINGS, written.bytes);
        const part = meaningsPart(await checkFiles(checker, files));
        // Written one row a line after the header: row r is on line r + 2.
        const lineOfRow = /** @type {unknown[]} */ (rows).map((_, r) => r + 2);
        return {
            folder,
            bytes: written.bytes,
            usable: part !== null && part.usable,
            messages: messagesAtRows(part, lineOfRow),
            withoutRow: part?.withoutRow ?? [],
            notAsked: part?.notAsked ?? [],
        };
    }

    /**
     * The verdict on the table as it is typed, nothing saved.
     * @param {unknown} name
     * @param {unknown} languages
     * @param {unknown} rows
     */
    async function checkMeaningRows(name, languages, rows) {
        const { usable, messages, withoutRow, notAsked } = await judge(name, languages, rows);
        return { usable, messages, withoutRow, notAsked };
    }

    /**
     * Saves the table of an own set unless the checker refuses it or the
     * file on the disk is newer than `version` (then the newer table comes
     * back).
     * @param {unknown} name
     * @param {unknown} languages
     * @param {unknown} rows
     * @param {unknown} version as readMeanings gave it
     */
    async function writeMeanings(name, languages, rows, version) {
        const { folder, bytes, usable, messages, withoutRow, notAsked } = await judge(name, languages, rows);
        if (bytes === undefined || !usable) return { saved: false, messages, conflict: undefined };
        // From the compare to the rename nothing waits: no other save of this
        // process comes between them.
        if (versionOf(readSetFile(folder, MEANINGS)) !== version) {
            return { saved: false, messages: [], conflict: await readMeanings('own', name) };
        }
        replaceSetFile(folder, MEANINGS, bytes);
        return { saved: true, version: versionOf(bytes), messages, withoutRow, notAsked, conflict: undefined };
    }

    return { readMeanings, checkMeaningRows, writeMeanings };
}

module.exports = { createSetMeanings, fileOfRows, rowsOfFile };
