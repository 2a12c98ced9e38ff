// @ts-check
'use strict';
// The account the trainers run under when the server was started as
// root: found in the system's list of users, given a copy of what it
// cannot read, and taken on once the server listens.

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

/** @typedef {{ name: string, uid: number, gid: number }} Account */

/**
 * @param {string} name
 * @returns {Account}
 */
function unprivilegedAccount(name) {
    const line = fs.readFileSync('/etc/passwd', 'utf8').split('\n').find((entry) => entry.split(':')[0] === name);
    if (!line) throw new Error(`Benutzer „${name}“ gibt es auf diesem Rechner nicht.`);
    const fields = line.split(':');
    return { name, uid: Number(fields[2]), gid: Number(fields[3]) };
}

/**
 * Whether the account passes test(1)'s check on the target.
 * @param {Account} account
 * @param {'-x' | '-r'} testFlag
 * @param {string} target
 */
function canReach(account, testFlag, target) {
    return spawnSync('/usr/bin/test', [testFlag, target], { uid: account.uid, gid: account.gid }).status === 0;
}

/**
 * A checkout in root's home is closed to nobody: the trainer and the word
 * lists then go to a folder of their own that nobody may read but not
 * change. `options.programm` and `options.ordner` then name the copies.
 * Throws, in German, when the copy cannot be made.
 * @param {{ account: Account, programm: string, ordner: string }} options
 * @param {(text: string) => void} log
 */
function stageForAccount(options, log) {
    const needProgram = !canReach(options.account, '-x', options.programm);
    const needFolder = !canReach(options.account, '-x', options.ordner)
        || fs.readdirSync(options.ordner).some((name) => !canReach(options.account, '-r', path.join(options.ordner, name)));
    if (!needProgram && !needFolder) return;
    let staging;
    try {
        staging = fs.mkdtempSync(path.join(os.tmpdir(), 'grammatikus-klasse-'));
        copyForAccount(options, staging, needProgram, needFolder);
    } catch (error) {
        // Half a copy helps nobody: the folder goes, and the teacher learns why.
        if (staging) fs.rmSync(staging, { recursive: true, force: true });
        throw new Error(stagingFailure(options.account, /** @type {NodeJS.ErrnoException} */ (error)));
    }
    log(`Für Benutzer ${options.account.name} kopiert nach ${staging}.`);
}

/**
 * @param {Account} account
 * @param {NodeJS.ErrnoException} error
 */
function stagingFailure(account, error) {
    /** @type {Record<string, string>} */
    const reasons = {
        ENOSPC: 'ist voll', EDQUOT: 'ist voll (Kontingent erschöpft)', EFBIG: 'nimmt so große Dateien nicht an', EROFS: 'ist schreibgeschützt',
    };
    const why = reasons[error.code ?? ''] ?? `ist nicht beschreibbar (${error.code ?? error.message})`;
    return `Der Benutzer ${account.name} darf den Trainer oder die Wortlisten nicht lesen, deshalb kopiert der Server sie `
        + `in den temporären Ordner ${os.tmpdir()}; der ${why}. Bitte dort Platz schaffen, mit TMPDIR einen anderen Ordner angeben `
        + `oder Trainer und Wortlisten dorthin legen, wo ${account.name} sie lesen kann.`;
}

/**
 * @param {{ programm: string, ordner: string }} options
 * @param {string} staging
 * @param {boolean} needProgram
 * @param {boolean} needFolder
 */
function copyForAccount(options, staging, needProgram, needFolder) {
    fs.chmodSync(staging, 0o755);
    // Root's copies cannot be removed once root is given up; they stay
    // read-only in the temporary folder until it is cleared.
    if (needProgram) {
        const copy = path.join(staging, path.basename(options.programm));
        fs.copyFileSync(options.programm, copy);
        fs.chmodSync(copy, 0o755);
        options.programm = copy;
    }
    if (needFolder) {
        const folder = path.join(staging, 'wortlisten');
        fs.mkdirSync(folder, { mode: 0o755 });
        for (const name of fs.readdirSync(options.ordner)) {
            const source = path.join(options.ordner, name);
            if (!fs.statSync(source).isFile()) continue;
            fs.copyFileSync(source, path.join(folder, name));
            fs.chmodSync(path.join(folder, name), 0o644);
        }
        options.ordner = folder;
    }
}

/** @param {Account} account */
function dropPrivileges(account) {
    // Only where there is root to give up; never skipped without a word.
    if (!process.setgroups || !process.setgid || !process.setuid) throw new Error('Dieses System kann den Benutzer nicht wechseln.');
    process.setgroups([account.gid]);
    process.setgid(account.gid);
    process.setuid(account.uid);
}

module.exports = { unprivilegedAccount, stageForAccount, dropPrivileges };
