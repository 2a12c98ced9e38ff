// @ts-check
'use strict';
// The files of word sets on the disk: a set is a folder directly inside a
// folder of sets, named by a short safe name, holding the six lists and
// optionally a description and the meanings. Nothing outside that folder
// can be named or reached: names are checked against one pattern, and
// neither a set nor a file in it may be a link. A list is replaced as the
// checker's --umwandeln replaces it: the old text kept as NAME.bak,
// NAME.bak.2 and so on (here the last ten), the new one written beside it
// and put in its place with one rename.

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { LIST_NAMES } = require('./list-folder');

const SET_NAME = /^[a-z0-9][a-z0-9-]{0,39}$/;
const DESCRIPTION = 'beschreibung.txt';
const MEANINGS = 'bedeutungen.txt';
// Every file a set may hold, and the only ones copied, packed or unpacked.
const SET_FILES = [...LIST_NAMES, DESCRIPTION, MEANINGS];
const BACKUPS_KEPT = 10;
// Larger than any list the trainer reads whole; the checker stops there too.
const LARGEST_FILE = 1 << 20;

class SetError extends Error {
    /**
     * @param {string} message German, for the teacher
     * @param {number} status the HTTP status it calls for
     */
    constructor(message, status) {
        super(message);
        this.name = 'SetError';
        this.status = status;
    }
}

/** @param {unknown} error */
const codeOf = (error) => /** @type {NodeJS.ErrnoException} */ (error).code;

/**
 * Why a name is no set's name, in German, or undefined.
 * @param {unknown} name
 */
function setNameProblem(name) {
    if (typeof name !== 'string' || !SET_NAME.test(name)) {
        return 'Ein Name einer Sammlung hat 1 bis 40 Zeichen: kleine Buchstaben a bis z ohne Umlaute, Ziffern und '
            + 'Bindestriche, vorn kein Bindestrich (etwa „tiere-5b“).';
    }
    return undefined;
}

/**
 * The folder of a set inside `root`; refused when the name is none or the
 * folder is a link or no folder.
 * @param {string} root
 * @param {unknown} name
 * @param {{ mustExist?: boolean }} [how]
 */
function setFolder(root, name, { mustExist = true } = {}) {
    const problem = setNameProblem(name);
    if (problem) throw new SetError(problem, 400);
    const folder = path.join(root, /** @type {string} */ (name));
    let info;
    try {
        info = fs.lstatSync(folder);
    } catch (error) {
        if (codeOf(error) !== 'ENOENT') throw error;
        if (mustExist) throw new SetError(`Eine Sammlung „${name}“ gibt es nicht.`, 404);
        return folder;
    }
    if (!mustExist) throw new SetError(`Eine Sammlung „${name}“ gibt es schon.`, 409);
    if (!info.isDirectory()) throw new SetError(`„${name}“ ist kein Ordner einer Sammlung.`, 404);
    return folder;
}

/**
 * The sets in a folder of sets: its folders with a set's name, links left out.
 * @param {string} root
 * @returns {string[]}
 */
function setNames(root) {
    let entries;
    try {
        entries = fs.readdirSync(root, { withFileTypes: true });
    } catch (error) {
        if (codeOf(error) === 'ENOENT') return [];
        throw error;
    }
    return entries.filter((entry) => entry.isDirectory() && SET_NAME.test(entry.name)).map((entry) => entry.name).sort();
}

/**
 * A set's file, its bytes, or undefined when there is none. A link, a
 * folder, a pipe or a file larger than any list is refused.
 * @param {string} folder
 * @param {string} name one of SET_FILES
 */
function readSetFile(folder, name) {
    if (!SET_FILES.includes(name)) throw new SetError(`„${name}“ ist keine Datei einer Sammlung.`, 404);
    const file = path.join(folder, name);
    let fd;
    try {
        fd = fs.openSync(file, fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW | fs.constants.O_NONBLOCK);
    } catch (error) {
        if (codeOf(error) === 'ENOENT') return undefined;
        if (codeOf(error) === 'ELOOP') throw new SetError(`${name} ist ein Verweis; eine Sammlung hält nur Dateien.`, 409);
        throw error;
    }
    try {
        const info = fs.fstatSync(fd);
        if (!info.isFile()) throw new SetError(`${name} ist keine gewöhnliche Datei.`, 409);
        if (info.size > LARGEST_FILE) throw new SetError(`${name} ist größer als eine Wortliste je wird.`, 409);
        return fs.readFileSync(fd);
    } finally {
        fs.closeSync(fd);
    }
}

/**
 * Every file the set holds, by name.
 * @param {string} folder
 */
function readSetFiles(folder) {
    /** @type {Map<string, Buffer>} */
    const files = new Map();
    for (const name of SET_FILES) {
        const bytes = readSetFile(folder, name);
        if (bytes !== undefined) files.set(name, bytes);
    }
    return files;
}

/**
 * A tag that changes whenever the bytes change: the editor sends back the
 * one it read, and a save over a newer version is refused.
 * @param {Buffer | undefined} bytes undefined: no file
 */
function versionOf(bytes) {
    if (bytes === undefined) return 'keine';
    return crypto.createHash('sha256').update(bytes).digest('base64url').slice(0, 22);
}

/** @param {string} folder */
function syncFolder(folder) {
    const fd = fs.openSync(folder, fs.constants.O_RDONLY | fs.constants.O_DIRECTORY);
    try {
        fs.fsyncSync(fd);
    } finally {
        fs.closeSync(fd);
    }
}

/**
 * The backups of a file, oldest first, by number (NAME.bak is the first).
 * @param {string} folder
 * @param {string} name
 */
function backupsOf(folder, name) {
    const pattern = new RegExp(`^${name.replace('.', '\\.')}\\.bak(?:\\.([1-9][0-9]*))?$`);
    return fs.readdirSync(folder)
        .map((entry) => ({ entry, match: pattern.exec(entry) }))
        .filter(({ match }) => match !== null)
        .map(({ entry, match }) => ({ entry, number: match?.[1] ? Number(match[1]) : 1 }))
        .sort((a, b) => a.number - b.number);
}

/**
 * @param {string} file
 * @param {Buffer} bytes
 * @param {number} mode
 */
function writeNew(file, bytes, mode) {
    const fd = fs.openSync(file, fs.constants.O_WRONLY | fs.constants.O_CREAT | fs.constants.O_EXCL
        | fs.constants.O_NOFOLLOW, mode);
    try {
        fs.fchmodSync(fd, mode);
        fs.writeFileSync(fd, bytes);
        fs.fsyncSync(fd);
    } finally {
        fs.closeSync(fd);
    }
}

/**
 * Replaces a set's file whole: the old one kept as the next backup, the
 * new one beside it, then one rename; the backups past the last ten go.
 * Whatever fails, the file is the old one or the new one.
 * @param {string} folder
 * @param {string} name one of SET_FILES
 * @param {Buffer} bytes
 * @returns {{ backup: string | undefined }}
 */
function replaceSetFile(folder, name, bytes) {
    const old = readSetFile(folder, name);
    const file = path.join(folder, name);
    // The trainers run as another user and must read it.
    const mode = old === undefined ? 0o644 : fs.statSync(file).mode & 0o777;
    let backup;
    if (old !== undefined) {
        const backups = backupsOf(folder, name);
        const next = backups.length === 0 ? 1 : backups[backups.length - 1].number + 1;
        backup = next === 1 ? `${name}.bak` : `${name}.bak.${next}`;
        writeNew(path.join(folder, backup), old, mode);
    }
    const fresh = path.join(folder, `.${name}.neu-${process.pid}-${crypto.randomBytes(4).toString('hex')}`);
    try {
        writeNew(fresh, bytes, mode);
        fs.renameSync(fresh, file);
    } catch (error) {
        fs.rmSync(fresh, { force: true });
        throw error;
    }
    syncFolder(folder);
    const backups = backupsOf(folder, name);
    for (const { entry } of backups.slice(0, Math.max(0, backups.length - BACKUPS_KEPT))) {
        fs.rmSync(path.join(folder, entry), { force: true });
    }
    return { backup };
}

/**
 * Makes a new set from its files: written into a hidden folder first, then
 * renamed to its name, so that no half set is ever seen, and a set of that
 * name that came meanwhile is never written into.
 * @param {string} root
 * @param {string} name checked by setFolder with mustExist false
 * @param {Map<string, Buffer>} files
 */
function makeSet(root, name, files) {
    const target = setFolder(root, name, { mustExist: false });
    const staging = fs.mkdtempSync(path.join(root, '.neu-'));
    let claimed = false;
    try {
        fs.chmodSync(staging, 0o755);
        for (const [file, bytes] of files) {
            if (!SET_FILES.includes(file)) throw new Error(`not a set's file: ${file}`);
            writeNew(path.join(staging, file), bytes, 0o644);
        }
        // A rename onto an empty folder replaces it: the name is claimed
        // first, so that a set made meanwhile under it is never replaced.
        fs.mkdirSync(target, { mode: 0o755 });
        claimed = true;
        fs.renameSync(staging, target);
        syncFolder(root);
    } catch (error) {
        fs.rmSync(staging, { recursive: true, force: true });
        if (claimed) fs.rmSync(target, { recursive: true, force: true });
        if (codeOf(error) === 'EEXIST') throw new SetError(`Eine Sammlung „${name}“ gibt es schon.`, 409);
        throw error;
    }
}

module.exports = {
    SET_FILES, DESCRIPTION, MEANINGS, BACKUPS_KEPT, SetError, setNameProblem, setFolder, setNames, readSetFile,
    readSetFiles, versionOf, replaceSetFile, makeSet,
};
