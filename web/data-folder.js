// @ts-check
'use strict';
// The server's data folder (--daten): what it keeps between lessons, the
// teachers' access among it. Only the server's user may enter it (0700)
// and read its files (0600); a folder others could write, or a link to
// one that someone else laid, is refused, since whoever can put a file
// there can give themselves a teacher's access. Every file is replaced
// whole: a new file beside it, on the disk, then one rename, so that a
// reader (the running server) sees the old text or the new one, never half.

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

// A setting that stays wrong until someone changes it, as the server's own.
const EXIT_SETTING = 78;
// What may pass by itself: a full disk, another command holding the lock.
const EXIT_AGAIN = 1;

const FILE_NAME = /^[a-z0-9][a-z0-9.-]*$/;
const LOCK_WAIT_MS = 10000;
const LOCK_POLL_MS = 50;

class DataFolderError extends Error {
    /**
     * @param {string} message German, for whoever set the folder up
     * @param {number} status the exit status it calls for
     */
    constructor(message, status) {
        super(message);
        this.name = 'DataFolderError';
        this.status = status;
    }
}

/** @param {unknown} error */
const codeOf = (error) => /** @type {NodeJS.ErrnoException} */ (error).code;

/**
 * In German, why the disk would not take a file, and whether that may pass.
 * @param {unknown} error
 * @returns {{ why: string, status: number }}
 */
function writeFailure(error) {
    switch (codeOf(error)) {
        case 'ENOSPC': return { why: 'der Datenträger ist voll', status: EXIT_AGAIN };
        case 'EDQUOT': return { why: 'das Kontingent ist erschöpft', status: EXIT_AGAIN };
        case 'EIO': return { why: 'der Datenträger meldet einen Lesefehler', status: EXIT_AGAIN };
        case 'EROFS': return { why: 'der Datenträger ist schreibgeschützt', status: EXIT_SETTING };
        case 'EACCES':
        case 'EPERM': return { why: 'das ist nicht erlaubt', status: EXIT_SETTING };
        default: return { why: String(codeOf(error) ?? /** @type {Error} */ (error).message), status: EXIT_AGAIN };
    }
}

/** @param {number} uid */
function userName(uid) {
    return uid === 0 ? 'root' : `Nummer ${uid}`;
}

/** @param {number} ms */
function sleep(ms) {
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
}

/** @param {number} pid */
function processLives(pid) {
    try {
        process.kill(pid, 0);
        return true;
    } catch (error) {
        return codeOf(error) === 'EPERM';
    }
}

/**
 * The process that holds a lock, 0 while it has not yet written its number,
 * undefined when the lock has gone meanwhile.
 * @param {string} lock
 */
function lockHolder(lock) {
    let fd;
    try {
        fd = fs.openSync(lock, fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW);
    } catch (error) {
        if (codeOf(error) === 'ENOENT') return undefined;
        throw new DataFolderError(`${lock} lässt sich nicht lesen: ${writeFailure(error).why}.`, EXIT_SETTING);
    }
    try {
        const pid = Number.parseInt(fs.readFileSync(fd, 'utf8'), 10);
        return Number.isInteger(pid) && pid > 0 ? pid : 0;
    } finally {
        fs.closeSync(fd);
    }
}

/**
 * @typedef {object} DataFolder
 * @property {string} path the folder, links resolved
 * @property {string[]} notes what was set right on opening, in German, for the log
 * @property {(name: string) => string | undefined} read a file's text, or undefined when there is none
 * @property {(name: string) => string | undefined} stamp changes with every replace of the file; undefined when there is none
 * @property {(name: string, text: string) => void} write replaces the file whole
 * @property {<T>(name: string, work: () => T) => T} locked runs work while no other process holds the lock of that name
 */

/**
 * Opens the data folder, making it if it is not there (its parent must be)
 * unless told that someone else makes it. Throws a DataFolderError whose
 * status says how the program should end.
 * @param {string} folder
 * @param {{ uid?: number, lockWaitMs?: number, missing?: string }} [settings]
 *   uid: whose the folder must be (the process's own); root may open
 *   anyone's, and what it writes there becomes the folder owner's.
 *   missing: not made here; this says, in German, who makes it.
 * @returns {DataFolder}
 */
function openDataFolder(folder, { uid = process.getuid?.() ?? 0, lockWaitMs = LOCK_WAIT_MS, missing } = {}) {
    /** @type {string[]} */
    const notes = [];
    const real = checkedFolder(folder, uid, notes, missing);
    const owner = fs.statSync(real);

    /** @param {string} name */
    function fileOf(name) {
        if (!FILE_NAME.test(name)) throw new Error(`not a data file's name: ${name}`);
        return path.join(real, name);
    }

    /** @param {string} name */
    function read(name) {
        const file = fileOf(name);
        let fd;
        try {
            fd = fs.openSync(file, fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW);
        } catch (error) {
            if (codeOf(error) === 'ENOENT') return undefined;
            if (codeOf(error) === 'ELOOP') {
                throw new DataFolderError(`${file} ist ein Verweis (symbolischer Link). Im Datenordner liegen nur `
                    + 'Dateien des Servers: bitte den Verweis entfernen.', EXIT_SETTING);
            }
            if (codeOf(error) === 'EACCES') {
                throw new DataFolderError(`${file} ist für den Benutzer ${userName(uid)} nicht lesbar. Bitte mit `
                    + `„chown ${owner.uid}:${owner.gid} ${file}“ dem Besitzer des Datenordners geben.`, EXIT_SETTING);
            }
            throw new DataFolderError(`${file} lässt sich nicht öffnen: ${writeFailure(error).why}.`, EXIT_AGAIN);
        }
        try {
            const info = fs.fstatSync(fd);
            if (!info.isFile()) {
                throw new DataFolderError(`${file} ist keine gewöhnliche Datei. Bitte entfernen.`, EXIT_SETTING);
            }
            if (info.uid !== owner.uid && info.uid !== uid) {
                throw new DataFolderError(`${file} gehört dem Benutzer ${userName(info.uid)}, nicht dem Besitzer des `
                    + `Datenordners. Bitte prüfen, wer sie hingelegt hat, und sie entfernen.`, EXIT_SETTING);
            }
            if ((info.mode & 0o077) !== 0) {
                fs.fchmodSync(fd, 0o600);
                notes.push(`${file} war für andere lesbar; jetzt nur noch für den Server (0600).`);
            }
            return fs.readFileSync(fd, 'utf8');
        } finally {
            fs.closeSync(fd);
        }
    }

    /** @param {string} name */
    function stamp(name) {
        try {
            const info = fs.lstatSync(fileOf(name), { bigint: true });
            return `${info.ino}:${info.size}:${info.mtimeNs}:${info.ctimeNs}`;
        } catch (error) {
            if (codeOf(error) === 'ENOENT') return undefined;
            throw new DataFolderError(`${fileOf(name)} lässt sich nicht prüfen: ${writeFailure(error).why}.`, EXIT_AGAIN);
        }
    }

    /**
     * @param {string} name
     * @param {string} text
     */
    function write(name, text) {
        const file = fileOf(name);
        const fresh = `${file}.neu-${process.pid}-${crypto.randomBytes(4).toString('hex')}`;
        let fd;
        try {
            fd = fs.openSync(fresh, fs.constants.O_WRONLY | fs.constants.O_CREAT | fs.constants.O_EXCL
                | fs.constants.O_NOFOLLOW, 0o600);
            // Root acts for the service: the file must be its to read.
            if (uid === 0 && owner.uid !== 0) fs.fchownSync(fd, owner.uid, owner.gid);
            fs.fchmodSync(fd, 0o600);
            fs.writeFileSync(fd, text, 'utf8');
            fs.fsyncSync(fd);
            fs.closeSync(fd);
            fd = undefined;
            fs.renameSync(fresh, file);
        } catch (error) {
            if (fd !== undefined) fs.closeSync(fd);
            fs.rmSync(fresh, { force: true });
            const { why, status } = writeFailure(error);
            throw new DataFolderError(`${file} lässt sich nicht schreiben: ${why}. Sie bleibt, wie sie war.`, status);
        }
        // The rename itself on the disk, so that a crash cannot bring back the old file.
        try {
            const dir = fs.openSync(real, fs.constants.O_RDONLY | fs.constants.O_DIRECTORY);
            try {
                fs.fsyncSync(dir);
            } finally {
                fs.closeSync(dir);
            }
        } catch (error) {
            const { why, status } = writeFailure(error);
            throw new DataFolderError(`${file} ist geschrieben, aber noch nicht sicher auf dem Datenträger: ${why}.`, status);
        }
    }

    /**
     * @template T
     * @param {string} name
     * @param {() => T} work
     * @returns {T}
     */
    function locked(name, work) {
        const lock = fileOf(`${name}.lock`);
        const giveUpAt = Date.now() + lockWaitMs;
        for (;;) {
            try {
                const fd = fs.openSync(lock, fs.constants.O_WRONLY | fs.constants.O_CREAT | fs.constants.O_EXCL
                    | fs.constants.O_NOFOLLOW, 0o600);
                fs.writeFileSync(fd, `${process.pid}\n`);
                fs.closeSync(fd);
                break;
            } catch (error) {
                if (codeOf(error) !== 'EEXIST') {
                    const { why, status } = writeFailure(error);
                    throw new DataFolderError(`${lock} lässt sich nicht anlegen: ${why}.`, status);
                }
            }
            // A lock whose process has gone was left by a crash.
            const holder = lockHolder(lock);
            if (holder === undefined) continue;
            if (holder > 0 && !processLives(holder)) {
                fs.rmSync(lock, { force: true });
                continue;
            }
            if (Date.now() >= giveUpAt) {
                throw new DataFolderError(`Ein anderer Aufruf (Prozess ${holder}) ändert gerade den Datenordner. Bitte `
                    + `noch einmal versuchen; läuft keiner mehr, ${lock} entfernen.`, EXIT_AGAIN);
            }
            sleep(LOCK_POLL_MS);
        }
        try {
            return work();
        } finally {
            fs.rmSync(lock, { force: true });
        }
    }

    return { path: real, notes, read, stamp, write, locked };
}

/**
 * The folder, made if need be, as its real path; refused when others could
 * put files into it.
 * @param {string} folder
 * @param {number} uid
 * @param {string[]} notes
 * @param {string | undefined} missing
 */
function checkedFolder(folder, uid, notes, missing) {
    const tellWrong = (/** @type {string} */ text) => new DataFolderError(`Der Datenordner ${folder} ${text}`, EXIT_SETTING);
    let link;
    try {
        link = fs.lstatSync(folder);
    } catch (error) {
        if (codeOf(error) !== 'ENOENT') throw tellWrong(`lässt sich nicht prüfen: ${writeFailure(error).why}.`);
        if (missing !== undefined) throw tellWrong(`fehlt noch. ${missing}`);
        try {
            fs.mkdirSync(folder, { mode: 0o700 });
            fs.chmodSync(folder, 0o700);
        } catch (made) {
            if (codeOf(made) === 'ENOENT') throw tellWrong(`lässt sich nicht anlegen: den Ordner ${path.dirname(folder)} gibt es nicht.`);
            const { why, status } = writeFailure(made);
            throw new DataFolderError(`Der Datenordner ${folder} lässt sich nicht anlegen: ${why}.`, status);
        }
        notes.push(`Datenordner ${folder} angelegt.`);
        link = fs.lstatSync(folder);
    }
    let real = folder;
    if (link.isSymbolicLink()) {
        // The service's own folder is such a link, laid by root.
        if (link.uid !== 0 && link.uid !== uid) {
            throw tellWrong(`ist ein Verweis (symbolischer Link) des Benutzers ${userName(link.uid)}: wer ihn umlegt, `
                + 'bestimmt, welche Lehrkräfte es gibt. Bitte den Ordner selbst angeben.');
        }
        try {
            real = fs.realpathSync(folder);
        } catch {
            throw tellWrong('ist ein Verweis (symbolischer Link) auf einen Ordner, den es nicht gibt.');
        }
    }
    const info = fs.statSync(real);
    if (!info.isDirectory()) throw tellWrong('ist kein Ordner.');
    if (uid !== 0 && info.uid !== uid) {
        throw tellWrong(`gehört dem Benutzer ${userName(info.uid)}, nicht dem Benutzer ${userName(uid)}, unter dem `
            + 'dieser Aufruf läuft. Bitte als dessen Besitzer (oder als root) aufrufen.');
    }
    if ((info.mode & 0o022) !== 0) {
        throw tellWrong(`ist auch für andere beschreibbar (${(info.mode & 0o777).toString(8)}): jemand könnte dort `
            + `Dateien hingelegt haben. Bitte prüfen, was darin liegt, und dann „chmod 0700 ${real}“.`);
    }
    if ((info.mode & 0o077) !== 0) {
        fs.chmodSync(real, 0o700);
        notes.push(`Der Datenordner ${real} war für andere lesbar; jetzt nur noch für den Server (0700).`);
    }
    try {
        fs.accessSync(real, fs.constants.R_OK | fs.constants.W_OK | fs.constants.X_OK);
    } catch (error) {
        throw tellWrong(`ist nicht beschreibbar: ${writeFailure(error).why}.`);
    }
    return real;
}

module.exports = { openDataFolder, DataFolderError, EXIT_SETTING, EXIT_AGAIN };
