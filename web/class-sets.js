// @ts-check
'use strict';
// The set each class runs on. Every class has a folder of the server's own
// where its trainers run, holding a copy of the chosen set's files; a
// choice replaces them there one file at a time (each written beside it,
// then renamed over it), so that every exercise run that starts after it
// reads the new set, in trainers already running too: the trainer opens
// its list in its working folder each time an exercise is chosen, and a
// run in progress has read its list whole already.
//
// Copies, not links: a trainer may read only below its working folder
// (it confines itself so), and a link out of it would not open. A chosen
// set is checked before it goes in, so that pupils never get a list the
// checker calls unusable. A set's files changed where they are (a list
// edited on the server, or saved on the teacher's page) are copied again
// within a few seconds, as the trainers would have read them there.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { checkFolder } = require('./list-checker');
const { SET_FILES, SetError } = require('./set-files');

// How often the chosen sets' files are looked at for changes.
const LOOK_MS = 2000;
// Larger than any list the trainer reads whole.
const LARGEST_FILE = 1 << 20;

/** @param {string} name */
const isSetFile = (name) => SET_FILES.includes(name.toLowerCase());

/**
 * A set's files as the trainer finds them in its folder: by their names in
 * any case (lists made on other systems carry capitals), links never
 * followed (the trainer could not open one). One that is there but no
 * file to read is refused, so that the class keeps its last good copy.
 * @param {string} folder
 */
function filesOf(folder) {
    /** @type {Map<string, Buffer>} */
    const files = new Map();
    for (const name of fs.readdirSync(folder).filter(isSetFile).sort()) {
        let fd;
        try {
            fd = fs.openSync(path.join(folder, name), fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW | fs.constants.O_NONBLOCK);
        } catch (error) {
            throw new SetError(`${name} lässt sich nicht lesen (${/** @type {NodeJS.ErrnoException} */ (error).code}).`, 409);
        }
        try {
            const info = fs.fstatSync(fd);
            if (!info.isFile()) throw new SetError(`${name} ist keine gewöhnliche Datei.`, 409);
            if (info.size > LARGEST_FILE) throw new SetError(`${name} ist größer als eine Wortliste je wird.`, 409);
            files.set(name, fs.readFileSync(fd));
        } finally {
            fs.closeSync(fd);
        }
    }
    return files;
}

/** @typedef {import('./set-routes').SetRef} SetRef */
/** @typedef {ReturnType<typeof import('./word-sets').createWordSets>} WordSets */

/**
 * A class's folder, where its trainers run, is what it is known by here.
 * @typedef {object} ClassSet
 * @property {string} teacherId whose own sets it may run on
 * @property {SetRef} chosen
 * @property {string} stamp of the set's files when they were copied
 * @property {string} [refused] of the set's files when they could not be copied
 */

/**
 * What changes when any of a set's files does: each one's inode, size and
 * time, or that it is missing.
 * @param {string} folder
 */
function stampOf(folder) {
    return fs.readdirSync(folder).filter(isSetFile).sort().map((name) => {
        const info = fs.lstatSync(path.join(folder, name), { throwIfNoEntry: false });
        return `${name}:${info ? `${info.ino}:${info.size}:${info.mtimeMs}` : '-'}`;
    }).join(' ');
}

/**
 * @param {object} settings
 * @param {(teacherId: string) => WordSets} settings.setsOf the sets a teacher may choose from
 * @param {string} settings.checker grammatikus-pruefen
 * @param {string} [settings.parent] where the classes' folders go; the temporary folder without
 * @param {(line: string) => void} [settings.log]
 * @param {() => void} [settings.looked] a set's files changed where they live, and were copied
 *   or could not be: whoever tells the teacher of broken lists may look again
 */
function createClassSets({ setsOf, checker, parent = os.tmpdir(), log = () => {}, looked = () => {} }) {
    /** @type {Map<string, ClassSet>} */
    const classes = new Map();
    /** @type {string | undefined} */
    let root;
    let made = 0;
    /** @type {NodeJS.Timeout | undefined} */
    let looker;
    // One choice at a time per class, so that two quick ones land in order.
    /** @type {Map<string, Promise<unknown>>} */
    const queues = new Map();

    // Made when first needed, which is after the server has given up root:
    // the folders are the trainers' user's.
    function rootFolder() {
        if (root === undefined) {
            root = fs.mkdtempSync(path.join(parent, 'grammatikus-klasse-woerter-'));
            fs.chmodSync(root, 0o755);
        }
        return root;
    }

    /**
     * The set's files in a folder of their own, refused unless the checker
     * finds every list usable.
     * @param {string} teacherId
     * @param {SetRef} set
     * @param {boolean} [check] false: as they are (the lists the server was started with)
     * @returns {Promise<{ staging: string, stamp: string }>}
     */
    async function checkedFiles(teacherId, set, check = true) {
        const source = setsOf(teacherId).folderOfSet(set.source, set.name);
        // Taken first: a change while they are read is copied at the next look.
        const stamp = stampOf(source);
        const files = filesOf(source);
        const staging = fs.mkdtempSync(path.join(rootFolder(), '.neu-'));
        try {
            fs.chmodSync(staging, 0o755);
            for (const [name, bytes] of files) fs.writeFileSync(path.join(staging, name), bytes, { mode: 0o644 });
            const verdict = check ? await checkFolder(checker, staging) : { usable: true, lists: [] };
            if (!verdict.usable) {
                const bad = verdict.lists.filter((list) => !list.usable).map((list) => list.title).join(', ');
                throw new SetError(`Die Sammlung „${set.name}“ ist so nicht brauchbar (${bad}); der Trainer bekommt weiter die bisherige.`, 422);
            }
            return { staging, stamp };
        } catch (error) {
            fs.rmSync(staging, { recursive: true, force: true });
            throw error;
        }
    }

    /**
     * Moves a checked set's files into a class's folder, one rename each;
     * what the new set lacks goes (a set without meanings shows none).
     * @param {string} staging
     * @param {string} folder
     */
    function moveIn(staging, folder) {
        try {
            const fresh = fs.readdirSync(staging);
            for (const name of fresh) fs.renameSync(path.join(staging, name), path.join(folder, name));
            for (const name of fs.readdirSync(folder)) if (!fresh.includes(name)) fs.rmSync(path.join(folder, name), { force: true });
        } finally {
            fs.rmSync(staging, { recursive: true, force: true });
        }
    }

    /**
     * A new class's folder with the set it starts on.
     * @param {string} teacherId
     * @param {SetRef} set
     * @param {{ check?: boolean }} [how] check false: the lists the server was started with, as they are
     * @returns {Promise<string>} the folder
     */
    async function open(teacherId, set, { check = true } = {}) {
        const { staging, stamp } = await checkedFiles(teacherId, set, check);
        made += 1;
        const folder = path.join(rootFolder(), `klasse-${made}`);
        fs.mkdirSync(folder, { mode: 0o755 });
        moveIn(staging, folder);
        classes.set(folder, { teacherId, chosen: { source: set.source, name: set.name }, stamp });
        looker ??= setInterval(lookForChanges, LOOK_MS).unref();
        return folder;
    }

    /**
     * @param {string} key
     * @param {() => Promise<void>} work
     */
    function inOrder(key, work) {
        const next = (queues.get(key) ?? Promise.resolve()).catch(() => {}).then(work);
        queues.set(key, next);
        return next.finally(() => {
            if (queues.get(key) === next) queues.delete(key);
        });
    }

    /**
     * The class runs on another set from its next exercise run on.
     * @param {string | undefined} folder the class's
     * @param {SetRef} set
     */
    function choose(folder, set) {
        if (folder === undefined || !classes.has(folder)) {
            return Promise.reject(new SetError('Für diese Klasse kann der Server keine andere Sammlung wählen.', 404));
        }
        return inOrder(folder, async () => {
            const entry = classes.get(folder);
            if (!entry) throw new SetError('Diese Klasse ist nicht mehr offen.', 404);
            const { staging, stamp } = await checkedFiles(entry.teacherId, set);
            moveIn(staging, folder);
            Object.assign(entry, { chosen: { source: set.source, name: set.name }, stamp, refused: undefined });
        });
    }

    /**
     * A list of a set was saved: the classes that run on it get it too.
     * A save the checker refuses never comes here.
     * @param {string} teacherId
     * @param {SetRef} set
     */
    function saved(teacherId, set) {
        const waiting = [];
        for (const [folder, entry] of classes) {
            if (entry.teacherId === teacherId && entry.chosen.source === set.source && entry.chosen.name === set.name) {
                waiting.push(choose(folder, set));
            }
        }
        return Promise.all(waiting);
    }

    /**
     * The classes whose set's files have changed get them again, as they
     * are now: the trainers would have read them so from the set's folder.
     * A set gone meanwhile leaves the class on its copy.
     */
    function lookForChanges() {
        for (const [folder, entry] of classes) {
            if (queues.has(folder)) continue;
            let now;
            try {
                now = stampOf(setsOf(entry.teacherId).folderOfSet(entry.chosen.source, entry.chosen.name));
            } catch {
                continue;
            }
            // Tried once for each state of the files, and said once.
            if (now === entry.stamp || now === entry.refused) continue;
            const { chosen } = entry;
            inOrder(folder, async () => {
                if (entry.chosen !== chosen || !classes.has(folder)) return;
                const { staging, stamp } = await checkedFiles(entry.teacherId, chosen, false);
                moveIn(staging, folder);
                entry.stamp = stamp;
                entry.refused = undefined;
            }).catch((error) => {
                entry.refused = now;
                log(`Wörter der Klasse nicht neu kopiert: ${error.message}`);
            }).finally(looked);
        }
    }

    /** @param {string} folder a class's, which goes with it */
    function close(folder) {
        if (!classes.delete(folder)) return;
        fs.rmSync(folder, { recursive: true, force: true });
    }

    function stop() {
        if (looker) clearInterval(looker);
        looker = undefined;
        classes.clear();
        if (root !== undefined) fs.rmSync(root, { recursive: true, force: true });
        root = undefined;
    }

    return {
        open,
        choose,
        saved,
        close,
        stop,
        /** @param {string | undefined} folder a class's */
        chosen: (folder) => (folder === undefined ? undefined : classes.get(folder)?.chosen),
    };
}

/** @typedef {ReturnType<typeof createClassSets>} ClassSets */

module.exports = { createClassSets };
