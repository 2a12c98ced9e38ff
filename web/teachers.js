// @ts-check
'use strict';
// The teachers who may open classes, kept in the data folder: each by
// name, with the secret of their personal link (its hash only) and when
// they last signed in.
//
// Two files, each with one writer: teachers.json belongs to the command
// (`lehrer neu|weg`, under the data folder's lock, so that two commands at
// once lose no teacher), sign-ins.json to the running server. The server
// never keeps a copy it trusts: every look-up first compares the file's
// stamp, so that a teacher the command has just removed is gone for the
// server's very next sign-in or request, at the price of one stat.

const crypto = require('node:crypto');
const { DataFolderError, EXIT_SETTING } = require('./data-folder');
const { cleanLabel, labelProblem, labelKey } = require('./label');

const TEACHERS_FILE = 'teachers.json';
const SIGN_INS_FILE = 'sign-ins.json';
const FORMAT_VERSION = 1;
const NAME_MOST = 40;
// The link's secret: 256 random bits, as many as its digest has.
const SECRET_BYTES = 32;
const ID_BYTES = 9;
const DIGEST = /^[A-Za-z0-9_-]{43}$/;
// Longer than any secret we hand out: nobody needs it hashed.
const SECRET_MOST = 200;

/**
 * @typedef {import('./data-folder').DataFolder} DataFolder
 * @typedef {{ id: string, name: string, created: string }} Teacher
 * @typedef {Teacher & { secretHash: string }} StoredTeacher
 * @typedef {Teacher & { lastSignIn: string | undefined }} ListedTeacher
 */

/**
 * A secret's SHA-256. Not a slow password hash: those make guessing a
 * person's password expensive, and a secret of 256 random bits is not
 * guessed at any speed; a quick digest lets the server check a link at
 * every sign-in. Hashed at all so that a copy of the data folder (a
 * backup, say) opens no teacher's page.
 * @param {string} secret
 */
function secretDigest(secret) {
    return crypto.createHash('sha256').update(secret, 'utf8').digest();
}

/**
 * Why a teacher's name (cleaned) will not do, in German, or undefined.
 * @param {string} name
 */
function teacherNameProblem(name) {
    return labelProblem(name, 'Der Name der Lehrkraft', NAME_MOST);
}

/**
 * @param {string} file
 * @param {string} why
 */
function damaged(file, why) {
    return new DataFolderError(`${file} im Datenordner ist beschädigt (${why}). Bitte aus einer Sicherung `
        + 'zurückholen; ohne die Datei gibt es keine Lehrkräfte mehr, und jede bekommt mit „lehrer neu“ einen neuen Zugang.',
    EXIT_SETTING);
}

/**
 * @param {string} text
 * @param {string} file
 * @returns {unknown}
 */
function versioned(text, file) {
    let data;
    try {
        data = JSON.parse(text);
    } catch {
        throw damaged(file, 'kein JSON');
    }
    if (data === null || typeof data !== 'object') throw damaged(file, 'kein Objekt');
    if (data.version !== FORMAT_VERSION) {
        throw typeof data.version === 'number' && data.version > FORMAT_VERSION
            ? new DataFolderError(`${file} im Datenordner stammt von einer neueren Fassung des Servers (Format `
                + `${data.version}). Bitte diese Fassung wieder einspielen.`, EXIT_SETTING)
            : damaged(file, 'ohne Formatnummer');
    }
    return data;
}

/**
 * @param {string} text
 * @returns {StoredTeacher[]}
 */
function parseTeachers(text) {
    const data = /** @type {{ teachers?: unknown }} */ (versioned(text, TEACHERS_FILE));
    if (!Array.isArray(data.teachers)) throw damaged(TEACHERS_FILE, 'ohne Liste der Lehrkräfte');
    for (const entry of data.teachers) {
        const fine = entry !== null && typeof entry === 'object' && typeof entry.id === 'string'
            && typeof entry.name === 'string' && typeof entry.created === 'string'
            && typeof entry.secretHash === 'string' && DIGEST.test(entry.secretHash);
        if (!fine) throw damaged(TEACHERS_FILE, `ein Eintrag ist unvollständig: ${JSON.stringify(entry)?.slice(0, 80)}`);
    }
    return data.teachers;
}

/**
 * @param {string} text
 * @returns {Record<string, string>}
 */
function parseSignIns(text) {
    const data = /** @type {{ lastSignIn?: unknown }} */ (versioned(text, SIGN_INS_FILE));
    const times = data.lastSignIn;
    if (times === null || typeof times !== 'object' || Object.values(times).some((time) => typeof time !== 'string')) {
        throw damaged(SIGN_INS_FILE, 'ohne Zeiten der Anmeldungen');
    }
    return /** @type {Record<string, string>} */ (times);
}

/**
 * @param {DataFolder} folder
 * @param {{ now?: () => Date }} [settings]
 */
function createTeacherStore(folder, { now = () => new Date() } = {}) {
    /** @type {{ stamp: string | undefined, teachers: StoredTeacher[] } | undefined} */
    let cache;

    /** The teachers as the file holds them now. */
    function current() {
        const stamp = folder.stamp(TEACHERS_FILE);
        if (cache === undefined || cache.stamp !== stamp) {
            const text = stamp === undefined ? undefined : folder.read(TEACHERS_FILE);
            cache = { stamp, teachers: text === undefined ? [] : parseTeachers(text) };
        }
        return cache.teachers;
    }

    /** @param {StoredTeacher[]} teachers */
    function save(teachers) {
        folder.write(TEACHERS_FILE, `${JSON.stringify({ version: FORMAT_VERSION, teachers }, null, 1)}\n`);
    }

    /** @param {StoredTeacher} stored @returns {Teacher} */
    const shown = ({ id, name, created }) => ({ id, name, created });

    /** @param {string} name */
    function byName(name) {
        const key = labelKey(cleanLabel(name));
        return current().find((teacher) => labelKey(teacher.name) === key);
    }

    /** @returns {Record<string, string>} */
    function signIns() {
        const text = folder.read(SIGN_INS_FILE);
        return text === undefined ? {} : parseSignIns(text);
    }

    return {
        /**
         * A new teacher; the secret of their link is returned this once and
         * kept nowhere.
         * @param {string} given
         * @returns {{ teacher: Teacher, secret: string } | { problem: string }}
         */
        add(given) {
            const name = cleanLabel(given);
            const problem = teacherNameProblem(name);
            if (problem) return { problem };
            return folder.locked(TEACHERS_FILE, () => {
                const known = byName(name);
                if (known) return { problem: `Es gibt schon eine Lehrkraft „${known.name}“.` };
                const secret = crypto.randomBytes(SECRET_BYTES).toString('base64url');
                /** @type {StoredTeacher} */
                const teacher = {
                    id: crypto.randomBytes(ID_BYTES).toString('base64url'),
                    name,
                    created: now().toISOString(),
                    secretHash: secretDigest(secret).toString('base64url'),
                };
                save([...current(), teacher]);
                return { teacher: shown(teacher), secret };
            });
        },

        /**
         * Removes the teacher of that name; returns them, or undefined when
         * there is none.
         * @param {string} name
         * @returns {Teacher | undefined}
         */
        remove(name) {
            return folder.locked(TEACHERS_FILE, () => {
                const gone = byName(name);
                if (gone) save(current().filter((teacher) => teacher !== gone));
                return gone && shown(gone);
            });
        },

        /**
         * Every teacher with their last sign-in, by name; never a secret.
         * @returns {ListedTeacher[]}
         */
        list() {
            const times = signIns();
            return current().map((teacher) => ({ ...shown(teacher), lastSignIn: times[teacher.id] }))
                .sort((a, b) => a.name.localeCompare(b.name, 'de'));
        },

        /**
         * The teacher whose link carries this secret, or undefined. Every
         * teacher's digest is compared, each without a shortcut.
         * @param {unknown} secret
         * @returns {Teacher | undefined}
         */
        verify(secret) {
            if (typeof secret !== 'string' || secret.length > SECRET_MOST) return undefined;
            const digest = secretDigest(secret);
            /** @type {StoredTeacher | undefined} */
            let found;
            for (const teacher of current()) {
                if (crypto.timingSafeEqual(digest, Buffer.from(teacher.secretHash, 'base64url'))) found = teacher;
            }
            return found && shown(found);
        },

        /**
         * The teacher with this id as the file holds them now: for a cookie
         * or socket of a teacher who may have been removed since.
         * @param {string} id
         * @returns {Teacher | undefined}
         */
        get(id) {
            const teacher = current().find((entry) => entry.id === id);
            return teacher && shown(teacher);
        },

        /**
         * The server notes a sign-in; teachers removed meanwhile drop out.
         * @param {string} id
         */
        noteSignIn(id) {
            const ids = new Set(current().map((teacher) => teacher.id));
            const lastSignIn = Object.fromEntries(Object.entries(signIns()).filter(([known]) => ids.has(known)));
            if (ids.has(id)) lastSignIn[id] = now().toISOString();
            folder.write(SIGN_INS_FILE, `${JSON.stringify({ version: FORMAT_VERSION, lastSignIn }, null, 1)}\n`);
        },
    };
}

module.exports = { createTeacherStore, teacherNameProblem, TEACHERS_FILE, SIGN_INS_FILE, NAME_MOST };
