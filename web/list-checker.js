// @ts-check
'use strict';
// The list checker (grammatikus-pruefen --json) run on a folder: the only
// judge of a word list, so that the editor's verdict and the trainer's
// never differ. An edited list is checked before it is saved, in a
// folder of its own beside a copy of the rest of its set (the checks of
// one file may look at the others).

const { execFile } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

// A whole folder takes the checker milliseconds; far longer means it hangs.
const CHECK_TIMEOUT_MS = 20000;
// Six lists of at most 1 MiB each, several times over for the JSON.
const MAX_OUTPUT_BYTES = 32 * 1024 * 1024;

/**
 * @typedef {object} CheckMessage
 * @property {'refuse' | 'warn'} severity refuse: the list is not usable
 * @property {string} text German
 * @property {number[]} lines from 1
 * @property {number[]} items from 1
 */

/**
 * @typedef {object} ListVerdict
 * @property {string} file as the trainer opens it
 * @property {string} title
 * @property {number} entrySize
 * @property {number} itemLimit
 * @property {number[]} answerPlaces
 * @property {boolean} found
 * @property {'cp437' | 'utf-8'} encoding
 * @property {number} entries
 * @property {boolean} usable
 * @property {string[]} items
 * @property {number[]} itemLines
 * @property {CheckMessage[]} messages
 */

/** @typedef {{ usable: boolean, lists: ListVerdict[] }} FolderVerdict */

class CheckerError extends Error {}

/**
 * What the checker printed, checked for the fields this server reads: a
 * checker of another version fails loudly here instead of deep inside.
 * @param {string} text
 * @returns {FolderVerdict}
 */
function parseVerdict(text) {
    const verdict = JSON.parse(text);
    const isNumbers = (/** @type {unknown} */ v) => Array.isArray(v) && v.every(Number.isInteger);
    const good = typeof verdict?.usable === 'boolean' && Array.isArray(verdict.lists)
        && verdict.lists.every((/** @type {any} */ list) => typeof list.file === 'string' && typeof list.usable === 'boolean'
            && Number.isInteger(list.entrySize) && Number.isInteger(list.itemLimit) && isNumbers(list.answerPlaces)
            && Array.isArray(list.items) && list.items.every((/** @type {unknown} */ i) => typeof i === 'string')
            && isNumbers(list.itemLines) && Array.isArray(list.messages)
            && list.messages.every((/** @type {any} */ m) => (m.severity === 'refuse' || m.severity === 'warn')
                && typeof m.text === 'string' && isNumbers(m.lines) && isNumbers(m.items)));
    if (!good) throw new CheckerError('Die Prüfung der Wortlisten hat eine unerwartete Antwort gegeben.');
    return verdict;
}

/**
 * The checker's verdict on a folder.
 * @param {string} checker the program
 * @param {string} folder
 * @returns {Promise<FolderVerdict>}
 */
function checkFolder(checker, folder) {
    return new Promise((resolve, reject) => {
        execFile(checker, ['--json', folder], { timeout: CHECK_TIMEOUT_MS, maxBuffer: MAX_OUTPUT_BYTES, encoding: 'utf8' },
            (error, stdout, stderr) => {
                // 1 is its answer for a list that is not usable; anything else is a failure.
                const status = error ? /** @type {{ code?: unknown }} */ (error).code : 0;
                if (status !== 0 && status !== 1) {
                    reject(new CheckerError(`Die Prüfung der Wortlisten ist gescheitert (${checker}: `
                        + `${String(stderr).trim() || (error ? error.message : '')}).`));
                    return;
                }
                try {
                    resolve(parseVerdict(stdout));
                } catch (parseError) {
                    reject(parseError instanceof CheckerError ? parseError
                        : new CheckerError('Die Prüfung der Wortlisten hat eine unerwartete Antwort gegeben.'));
                }
            });
    });
}

/**
 * The checker's verdict on a set with some of its files replaced, in a
 * folder of its own that is removed again.
 * @param {string} checker
 * @param {Map<string, Buffer>} files the set's files by name, the replaced ones among them
 * @returns {Promise<FolderVerdict>}
 */
async function checkFiles(checker, files) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'grammatikus-pruefung-'));
    try {
        for (const [name, bytes] of files) fs.writeFileSync(path.join(folder, path.basename(name)), bytes, { mode: 0o600 });
        return await checkFolder(checker, folder);
    } finally {
        fs.rmSync(folder, { recursive: true, force: true });
    }
}

module.exports = { checkFolder, checkFiles, parseVerdict, CheckerError };
