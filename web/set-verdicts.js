// @ts-check
'use strict';
// The checker's verdicts on word sets, each kept while the set's files
// stay as they were, and its messages placed where the editor shows them:
// at the cells of the items they name, at the rows of the lines they name.

const fs = require('node:fs');
const path = require('node:path');
const { checkFolder } = require('./list-checker');
const { shapeOf, cellOfItem } = require('./list-shapes');
const { SET_FILES } = require('./set-files');

/** @typedef {import('./list-checker').ListVerdict} ListVerdict */
/** @typedef {import('./list-checker').FolderVerdict} FolderVerdict */
/**
 * A checker's message where the editor shows it: at cells, at rows, or for the list.
 * @typedef {{ severity: 'refuse' | 'warn', text: string, cells: { row: number, field: string }[], rows: number[] }} Message
 */

/**
 * The verdict on a folder, from the checker once, then again only when
 * one of the set's files changed: a replace or a hand's edit changes its
 * inode, size or times.
 * @param {string} checker
 * @returns {(folder: string) => Promise<FolderVerdict>}
 */
function createVerdicts(checker) {
    /** @type {Map<string, { stamp: string, verdict: Promise<FolderVerdict> }>} */
    const verdicts = new Map();

    /** @param {string} folder */
    function stampOf(folder) {
        return SET_FILES.map((file) => {
            try {
                const info = fs.lstatSync(path.join(folder, file), { bigint: true });
                return `${info.ino}:${info.size}:${info.mtimeNs}:${info.ctimeNs}`;
            } catch {
                return '-';
            }
        }).join('/');
    }

    return (folder) => {
        const stamp = stampOf(folder);
        const known = verdicts.get(folder);
        if (known !== undefined && known.stamp === stamp) return known.verdict;
        const entry = { stamp, verdict: checkFolder(checker, folder) };
        verdicts.set(folder, entry);
        // A failed check is tried again next time.
        entry.verdict.catch(() => {
            if (verdicts.get(folder) === entry) verdicts.delete(folder);
        });
        return entry.verdict;
    };
}

/**
 * A list's messages at the editor's cells and rows: items by their place,
 * lines by the items that start on them.
 * @param {ListVerdict} list
 * @returns {Message[]}
 */
function messagesOf(list) {
    const shape = /** @type {import('./list-shapes').Shape} */ (shapeOf(list.file.toLowerCase()));
    return list.messages.map((message) => {
        const cells = message.items.map((item) => cellOfItem(shape, item));
        const rows = new Set(cells.map((cell) => cell.row));
        for (const line of message.lines) {
            list.itemLines.forEach((at, i) => {
                if (at === line) rows.add(cellOfItem(shape, i + 1).row);
            });
        }
        return { severity: message.severity, text: message.text, cells, rows: [...rows].sort((a, b) => a - b) };
    });
}

/**
 * @param {FolderVerdict} verdict
 * @param {string} file
 */
function listIn(verdict, file) {
    const list = verdict.lists.find((l) => l.file.toLowerCase() === file);
    if (list === undefined) throw new Error(`the checker said nothing of ${file}`);
    const shape = shapeOf(file);
    // The field names are this module's; the number of items is the trainer's.
    if (shape === undefined || shape.fields.length !== list.entrySize) {
        throw new Error(`the checker's entry of ${list.entrySize} items does not fit the shape of ${file}`);
    }
    return list;
}

module.exports = { createVerdicts, listIn, messagesOf };
