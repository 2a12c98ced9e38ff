// @ts-check
'use strict';
// The word sets the server knows: the shipped ones (the folder of the
// shipped lists is the set "vorgabe", each folder in it a set of its own;
// read-only) and the class's own ones in --sammlungen. A list is read and
// written as rows of its shape; every verdict is the checker's. Saving
// refuses what the checker refuses (warnings pass), and a save over a
// version newer than the one the editor read, so that the second of two
// teachers saving at once is told and sees the newer rows.

const fs = require('node:fs');
const { checkFiles } = require('./list-checker');
const { SHAPES, ShapeError, shapeOf, rowsFromItems } = require('./list-shapes');
const { listBytes } = require('./list-text');
const {
    DESCRIPTION, SetError, setFolder, setNames, readSetFile, readSetFiles, versionOf, replaceSetFile, makeSet,
} = require('./set-files');
const { packSet, unpackSet } = require('./set-archive');
const { createVerdicts, listIn, messagesOf } = require('./set-verdicts');

const DEFAULT_SET = 'vorgabe';
const MOST_SETS = 200;
// What one request may carry: rows of a list, or a set's archive.
const MAX_REQUEST_BYTES = 64 * 1024;
const REQUEST_TOO_LARGE = 'Die Anfrage ist größer als 64 KB; so groß wird keine Liste und keine Sammlung.';
const LONGEST_DESCRIPTION = 200;
const CHECKS_AT_ONCE = 4;

/** @typedef {'shipped' | 'own'} Source */
/** @typedef {import('./set-verdicts').Message} Message */
/**
 * @typedef {object} SetInfo
 * @property {Source} source
 * @property {string} name
 * @property {string} description the first line of beschreibung.txt, or ''
 * @property {boolean} usable every list, by the checker
 * @property {{ file: string, title: string, usable: boolean, entries: number }[]} lists
 */

/**
 * The first line of a description, as the page shows it.
 * @param {Buffer | undefined} bytes
 */
function firstLine(bytes) {
    if (bytes === undefined) return '';
    const text = bytes.toString('utf8').replace(/^\uFEFF/, '');
    return [...(text.split(/\r?\n/)[0] ?? '').trim()].slice(0, LONGEST_DESCRIPTION).join('');
}

/**
 * A request's body as JSON, refused as a SetError when it is larger than
 * a request may be or no JSON.
 * @param {Buffer} body
 * @returns {unknown}
 */
function requestJson(body) {
    if (body.length > MAX_REQUEST_BYTES) throw new SetError(REQUEST_TOO_LARGE, 413);
    try {
        return JSON.parse(body.toString('utf8'));
    } catch {
        throw new SetError('Die Anfrage ist kein JSON.', 400);
    }
}

/**
 * @param {{ shipped: string, own?: string, checker: string }} settings
 *   shipped: the folder of the shipped lists; own: --sammlungen; checker: grammatikus-pruefen
 */
function createWordSets({ shipped, own, checker }) {
    const verdictOf = createVerdicts(checker);

    /**
     * @param {unknown} source
     * @param {unknown} name
     */
    function folderOf(source, name) {
        if (source === 'shipped') return name === DEFAULT_SET ? shipped : setFolder(shipped, name);
        if (source === 'own') {
            if (own === undefined) throw new SetError('Dieser Server hat keinen Ordner für eigene Sammlungen (--sammlungen).', 404);
            return setFolder(own, name);
        }
        throw new SetError('Eine Sammlung ist mitgeliefert („shipped“) oder eigen („own“).', 400);
    }

    /**
     * @param {Source} source
     * @param {string} name
     * @returns {Promise<SetInfo>}
     */
    async function setInfo(source, name) {
        const folder = folderOf(source, name);
        const verdict = await verdictOf(folder);
        return {
            source,
            name,
            description: firstLine(readSetFile(folder, DESCRIPTION)),
            usable: verdict.usable,
            lists: verdict.lists.map((l) => ({ file: l.file, title: l.title, usable: l.usable, entries: l.entries })),
        };
    }

    /** @returns {Promise<SetInfo[]>} */
    async function listSets() {
        /** @type {[Source, string][]} */
        const sets = [
            ...[DEFAULT_SET, ...setNames(shipped).filter((n) => n !== DEFAULT_SET)].map((n) => /** @type {[Source, string]} */ (['shipped', n])),
            ...(own === undefined ? [] : setNames(own)).map((n) => /** @type {[Source, string]} */ (['own', n])),
        ];
        // A few checkers at a time: the first listing of 200 sets starts no
        // 200 processes at once on the classroom's server.
        /** @type {SetInfo[]} */
        const infos = [];
        let next = 0;
        await Promise.all(Array.from({ length: Math.min(CHECKS_AT_ONCE, sets.length) }, async () => {
            while (next < sets.length) {
                const i = next;
                next += 1;
                infos[i] = await setInfo(...sets[i]);
            }
        }));
        return infos;
    }

    /**
     * A list as rows, with what the editor needs to know of its shape.
     * @param {unknown} source
     * @param {unknown} name
     * @param {unknown} file
     */
    async function readList(source, name, file) {
        const shape = typeof file === 'string' ? shapeOf(file) : undefined;
        if (shape === undefined) throw new SetError(`Eine Liste heißt ${SHAPES.map((s) => s.file).join(', ')}.`, 404);
        const folder = folderOf(source, name);
        const bytes = readSetFile(folder, shape.file);
        const list = listIn(await verdictOf(folder), shape.file);
        return {
            source,
            name,
            file: shape.file,
            title: list.title,
            fields: shape.fields,
            labels: shape.labels,
            answerFields: list.answerPlaces.map((place) => shape.fields[place - 1]),
            maxRows: Math.floor(list.itemLimit / list.entrySize),
            readOnly: source !== 'own',
            rows: rowsFromItems(shape, list.items),
            version: versionOf(bytes),
            usable: list.usable,
            messages: messagesOf(list),
        };
    }

    /**
     * Rows of a list of an own set as the file they would become, and the
     * verdict on it: the cells the file cannot hold, else the checker's.
     * @param {unknown} name
     * @param {unknown} file
     * @param {unknown} rows
     */
    async function judge(name, file, rows) {
        const before = await readList('own', name, file);
        if (!Array.isArray(rows)) throw new SetError('Die Zeilen einer Liste kommen als Liste (JSON-Array).', 400);
        if (rows.length > before.maxRows) {
            throw new SetError(`${before.title} fragt höchstens ${before.maxRows} Zeilen; mehr liest der Trainer nie.`, 400);
        }
        const shape = /** @type {import('./list-shapes').Shape} */ (shapeOf(before.file));
        const answerPlaces = before.answerFields.map((field) => shape.fields.indexOf(field) + 1);
        let written;
        try {
            written = listBytes(shape, rows, answerPlaces);
        } catch (error) {
            if (error instanceof ShapeError) throw new SetError(error.message, 400);
            throw error;
        }
        if (written.bytes === undefined) {
            /** @type {Message[]} */
            const problems = written.problems.map(({ row, field, severity, text }) => ({
                severity, text, cells: [{ row, field }], rows: [row],
            }));
            return { shape, bytes: undefined, usable: false, messages: problems };
        }
        const files = readSetFiles(folderOf('own', name));
        files.set(shape.file, written.bytes);
        const list = listIn(await checkFiles(checker, files), shape.file);
        return { shape, bytes: written.bytes, usable: list.usable, messages: messagesOf(list) };
    }

    /**
     * The verdict on rows as they are being typed, nothing saved.
     * @param {unknown} name
     * @param {unknown} file
     * @param {unknown} rows
     * @returns {Promise<{ usable: boolean, messages: Message[] }>}
     */
    async function checkRows(name, file, rows) {
        const { usable, messages } = await judge(name, file, rows);
        return { usable, messages };
    }

    /**
     * Saves a list of an own set from rows. Not saved: what checkRows
     * refuses, or over a newer version on the disk than `version` (the
     * newer list comes back, for the editor to show).
     * @param {unknown} name
     * @param {unknown} file
     * @param {unknown} rows
     * @param {unknown} version as readList gave it
     */
    async function writeList(name, file, rows, version) {
        const { shape, bytes, usable, messages } = await judge(name, file, rows);
        if (bytes === undefined || !usable) return { saved: false, messages, conflict: undefined };
        const folder = folderOf('own', name);
        // From the version's compare to the rename nothing waits, so no other
        // save of this process can come between them.
        if (versionOf(readSetFile(folder, shape.file)) !== version) {
            return { saved: false, messages: [], conflict: await readList('own', name, file) };
        }
        replaceSetFile(folder, shape.file, bytes);
        return { saved: true, version: versionOf(bytes), messages, conflict: undefined };
    }

    function roomForOneMore() {
        if (own === undefined) throw new SetError('Dieser Server hat keinen Ordner für eigene Sammlungen (--sammlungen).', 404);
        // A teacher's own folder inside --sammlungen comes with their first set.
        fs.mkdirSync(own, { recursive: true, mode: 0o755 });
        if (setNames(own).length >= MOST_SETS) {
            throw new SetError(`Es gibt schon ${MOST_SETS} Sammlungen, mehr nimmt der Server nicht; bitte erst eine entfernen.`, 409);
        }
        return own;
    }

    /**
     * "Neue Sammlung": an own set as a copy of another, with its own description.
     * @param {unknown} fromSource
     * @param {unknown} fromName
     * @param {unknown} name
     * @param {unknown} [description] one line
     */
    async function copySet(fromSource, fromName, name, description) {
        // Read first: a copy refused makes no teacher's folder.
        const files = readSetFiles(folderOf(fromSource, fromName));
        const root = roomForOneMore();
        if (description !== undefined) {
            if (typeof description !== 'string' || /[\r\n]/.test(description) || [...description].length > LONGEST_DESCRIPTION) {
                throw new SetError(`Die Beschreibung ist eine Zeile mit höchstens ${LONGEST_DESCRIPTION} Zeichen.`, 400);
            }
            files.set(DESCRIPTION, Buffer.from(`${description.trim()}\n`));
        }
        makeSet(root, /** @type {string} */ (name), files);
        return setInfo('own', /** @type {string} */ (name));
    }

    /**
     * A set as one zip file.
     * @param {unknown} source
     * @param {unknown} name
     */
    function downloadSet(source, name) {
        const files = readSetFiles(folderOf(source, name));
        return { fileName: `${name}.zip`, bytes: packSet(/** @type {string} */ (name), files) };
    }

    /**
     * A set from a zip file, taken only when the checker finds every list usable.
     * @param {unknown} name
     * @param {Buffer} archive
     */
    async function uploadSet(name, archive) {
        if (archive.length > MAX_REQUEST_BYTES) throw new SetError(REQUEST_TOO_LARGE, 413);
        const root = roomForOneMore();
        setFolder(root, name, { mustExist: false });
        const files = unpackSet(archive);
        const verdict = await checkFiles(checker, files);
        if (!verdict.usable) {
            const why = verdict.lists.filter((l) => !l.usable)
                .map((l) => `${l.file}: ${l.messages.find((m) => m.severity === 'refuse')?.text ?? 'nicht brauchbar'}`);
            throw new SetError(`Die Sammlung ist so nicht brauchbar und wurde nicht angelegt. ${why.join(' ')}`, 422);
        }
        makeSet(root, /** @type {string} */ (name), files);
        return setInfo('own', /** @type {string} */ (name));
    }

    /**
     * The folder a trainer is given for a chosen set (its --ordner).
     * @param {unknown} source
     * @param {unknown} name
     */
    function folderOfSet(source, name) {
        return folderOf(source, name);
    }

    return { listSets, readList, checkRows, writeList, copySet, downloadSet, uploadSet, folderOfSet };
}

module.exports = { createWordSets, requestJson, SetError, DEFAULT_SET, MOST_SETS, MAX_REQUEST_BYTES, REQUEST_TOO_LARGE };
