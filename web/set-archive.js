// @ts-check
'use strict';
// A set as one zip file, to pass on: its files as the trainer reads them,
// in a folder named after the set. Unpacking takes only a set's own file
// names, at the top or in one folder; any other path (a folder above, an
// absolute path, a file of another name) refuses the whole archive, and
// nothing is unpacked before every entry has been looked at. Every entry
// becomes a plain file (an entry marked as a link too, holding its target's
// name as text), written only by the set's own code.

const fflate = require('fflate');
const { SET_FILES, SetError } = require('./set-files');

// A set's files together are a few kilobytes; this bounds what an archive
// may unpack to, whatever its entries claim.
const LARGEST_ENTRY = 256 * 1024;
const LARGEST_TOTAL = 1024 * 1024;

/**
 * The set's files as a zip, in a folder named after the set.
 * @param {string} name
 * @param {Map<string, Buffer>} files
 * @returns {Buffer}
 */
function packSet(name, files) {
    /** @type {fflate.Zippable} */
    const entries = {};
    for (const [file, bytes] of files) {
        if (!SET_FILES.includes(file)) throw new Error(`not a set's file: ${file}`);
        entries[`${name}/${file}`] = [new Uint8Array(bytes), { mtime: new Date('2000-01-01T00:00:00Z') }];
    }
    return Buffer.from(fflate.zipSync(entries, { level: 9 }));
}

/**
 * The set's file an entry's path names, or why it is refused.
 * @param {string} entry
 * @param {string | undefined} folder the one folder the files are in, once seen
 * @returns {{ file: string, folder: string | undefined } | { refusal: string }}
 */
function fileOfEntry(entry, folder) {
    const parts = entry.split('/');
    const refused = { refusal: `Das Archiv enthält „${entry}“: eine Sammlung hält nur ihre Dateien `
        + `(${SET_FILES.join(', ')}), oben oder in einem Ordner.` };
    if (entry.includes('\\') || entry.startsWith('/') || parts.some((part) => part === '..' || part === '.')) {
        return refused;
    }
    if (parts.length > 2 || !SET_FILES.includes(parts[parts.length - 1])) return refused;
    const inFolder = parts.length === 2 ? parts[0] : '';
    if (folder !== undefined && inFolder !== folder) {
        return { refusal: 'Die Dateien des Archivs liegen in verschiedenen Ordnern; eine Sammlung liegt in einem.' };
    }
    return { file: parts[parts.length - 1], folder: inFolder };
}

/**
 * A zip's files by name, refused whole as a SetError when one entry is no
 * file of a set.
 * @param {Buffer} archive
 * @returns {Map<string, Buffer>}
 */
function unpackSet(archive) {
    /** @type {string | undefined} */
    let refusal;
    /** @type {string | undefined} */
    let folder;
    let total = 0;
    /** @type {Record<string, fflate.Unzipped[string]>} */
    let unpacked;
    try {
        unpacked = fflate.unzipSync(new Uint8Array(archive), {
            filter(entry) {
                // A folder's own entry holds nothing.
                if (entry.name.endsWith('/') && entry.size === 0) return false;
                if (refusal !== undefined) return false;
                const taken = fileOfEntry(entry.name, folder);
                if ('refusal' in taken) {
                    refusal = taken.refusal;
                    return false;
                }
                folder = taken.folder;
                total += entry.originalSize;
                if (entry.originalSize > LARGEST_ENTRY || total > LARGEST_TOTAL) {
                    refusal = `„${entry.name}“ ist größer, als eine Datei einer Sammlung je wird.`;
                    return false;
                }
                return true;
            },
        });
    } catch {
        throw new SetError('Die Datei ist kein lesbares Zip-Archiv.', 400);
    }
    if (refusal !== undefined) throw new SetError(refusal, 400);
    /** @type {Map<string, Buffer>} */
    const files = new Map();
    for (const [entry, bytes] of Object.entries(unpacked)) {
        const file = entry.split('/').pop() ?? entry;
        if (files.has(file)) throw new SetError(`${file} steht zweimal im Archiv.`, 400);
        if (bytes.length > LARGEST_ENTRY) throw new SetError(`„${entry}“ ist größer, als eine Datei einer Sammlung je wird.`, 400);
        files.set(file, Buffer.from(bytes));
    }
    if (files.size === 0) throw new SetError('Im Archiv ist keine Datei einer Sammlung.', 400);
    return files;
}

module.exports = { packSet, unpackSet };
