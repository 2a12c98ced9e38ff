// @ts-check
'use strict';
// Whether the folder of word lists is one the trainers can work with,
// checked before the first pupil comes and again when a trainer ends
// with an error, so that the teacher learns which list is broken and why
// instead of the pupils seeing only that their trainer ended.

const fs = require('node:fs');
const path = require('node:path');

// The lists the trainer's exercises load, each when its exercise starts.
const LIST_NAMES = ['artikel.txt', 'konjug.txt', 'plural.txt', 'steigern.txt', 'gegensa.txt', 'lautschr.txt'];

// Where a folder may lie so that the service's user reaches it.
const FOLDER_ADVICE = 'Bitte einen Ordner nehmen, den jeder lesen darf (etwa unter /srv, Rechte 755 für den Ordner '
    + 'und jeden Ordner darüber, 644 für die Listen), oder die Rechte dieses Ordners so setzen.';

/**
 * Why the folder itself cannot serve, in German, or undefined. Asked as
 * the user the trainers run as.
 * @param {string} folder
 * @param {string} user who is asking, for the message
 */
function folderProblem(folder, user) {
    let info;
    try {
        info = fs.statSync(folder);
    } catch (error) {
        const code = /** @type {NodeJS.ErrnoException} */ (error).code;
        if (code === 'ENOENT' || code === 'ENOTDIR') {
            return `Den Wortlisten-Ordner ${folder} gibt es nicht. Bitte mit --ordner (oder KLASSE_ORDNER) einen vorhandenen Ordner angeben.`;
        }
        if (code === 'EACCES' || code === 'EPERM') {
            const blocked = firstClosedAncestor(folder);
            return `Der Benutzer ${user} kann den Wortlisten-Ordner ${folder} nicht erreichen: `
                + `${blocked ? `der Ordner ${blocked}` : 'ein Ordner auf dem Weg dorthin'} ist für ihn gesperrt `
                + `(so ist es etwa mit den Ordnern unter /home). ${FOLDER_ADVICE}`;
        }
        return `Der Wortlisten-Ordner ${folder} ist nicht lesbar (${code}).`;
    }
    if (!info.isDirectory()) return `${folder} ist kein Ordner. Bitte mit --ordner den Ordner der Wortlisten angeben.`;
    try {
        fs.accessSync(folder, fs.constants.R_OK | fs.constants.X_OK);
    } catch {
        return `Der Benutzer ${user} darf den Wortlisten-Ordner ${folder} nicht lesen. ${FOLDER_ADVICE}`;
    }
    return undefined;
}

/**
 * The first folder on the way to `folder` that this user may not pass.
 * @param {string} folder
 */
function firstClosedAncestor(folder) {
    const parts = path.resolve(folder).split(path.sep).filter(Boolean);
    for (let i = 0; i < parts.length; i += 1) {
        const ancestor = path.sep + parts.slice(0, i).join(path.sep);
        try {
            fs.accessSync(ancestor, fs.constants.X_OK);
        } catch {
            return ancestor;
        }
    }
    return undefined;
}

/**
 * The file the trainer opens for a list: the name itself, or else the one
 * entry that differs only in case (lists made elsewhere often come in
 * capitals). Undefined when there is none, or two.
 * @param {string} folder
 * @param {string} name
 * @param {string[]} entries
 */
function fileFor(folder, name, entries) {
    if (entries.includes(name)) return name;
    const matches = entries.filter((entry) => entry.toLowerCase() === name);
    return matches.length === 1 ? matches[0] : undefined;
}

/**
 * The lists that are there but cannot be loaded, each with why in German.
 * A missing list is not among them: a collection may leave exercises out,
 * and the trainer says so on the screen itself.
 * @param {string} folder
 * @param {string} user
 * @returns {{ name: string, reason: string }[]}
 */
function brokenLists(folder, user) {
    let entries;
    try {
        entries = fs.readdirSync(folder);
    } catch {
        return [];
    }
    const broken = [];
    for (const name of LIST_NAMES) {
        const file = fileFor(folder, name, entries);
        if (file === undefined) continue;
        const full = path.join(folder, file);
        let info;
        try {
            info = fs.statSync(full);
        } catch (error) {
            const code = /** @type {NodeJS.ErrnoException} */ (error).code;
            broken.push({ name: file, reason: code === 'ENOENT' ? 'ist eine Verknüpfung, deren Ziel fehlt' : `ist nicht lesbar (${code})` });
            continue;
        }
        if (info.isDirectory()) broken.push({ name: file, reason: 'ist ein Ordner, keine Datei' });
        else if (info.isFIFO()) broken.push({ name: file, reason: 'ist eine Pipe (FIFO), keine Datei; der Trainer würde auf sie warten' });
        else if (!info.isFile()) broken.push({ name: file, reason: 'ist keine gewöhnliche Datei' });
        else if (!canRead(full)) broken.push({ name: file, reason: `darf vom Benutzer ${user} nicht gelesen werden (Rechte 644 setzen)` });
    }
    return broken;
}

/** @param {string} file */
function canRead(file) {
    try {
        fs.accessSync(file, fs.constants.R_OK);
        return true;
    } catch {
        return false;
    }
}

/**
 * The broken lists as one German line each, naming the folder.
 * @param {string} folder
 * @param {{ name: string, reason: string }[]} broken
 */
function describeBroken(folder, broken) {
    return broken.map(({ name, reason }) => `Wortliste ${name} im Ordner ${folder} ${reason}.`);
}

module.exports = { LIST_NAMES, folderProblem, brokenLists, describeBroken };
