// @ts-check
'use strict';
// The classes open on the server: each a teacher's, with its name, its
// word lists and its own class code, and a bound on its pupils no higher
// than the server's (--hoechstens). Pupils find a class by its code; a
// teacher sees and closes only their own, and has at most so many open at
// once (--klassen-je-lehrkraft): each open class holds its codes, desk
// and lesson until it is closed. The server's own bounds (all
// pupils, pupils per address) and the bound on guessing stay with the
// server: a class only counts its places.

const crypto = require('node:crypto');
const { newClassCode, normalizeCode } = require('./sign-in');
const { CLOSE_CLASS_FULL, CLOSE_WRONG_CODE } = require('./close-codes');
const { cleanLabel, labelProblem, labelKey } = require('./label');

const NAME_MOST = 30;
// Codes are drawn from 31^6; a code already open is drawn again. Far more
// draws than this mean the code generator is broken, not unlucky.
const DRAWS_MOST = 1000;

/**
 * @typedef {object} OpenClass
 * @property {string} code six characters, as pupils type it
 * @property {string} teacherId whose class it is
 * @property {string} name as the teacher gave it ("5a")
 * @property {string} listFolder the word lists its trainers run in
 * @property {number} bound places at most
 * @property {number} pupils places taken now
 * @property {Date} openedAt
 * @property {boolean} open false once closed: its pupils' places are ending
 * @property {boolean} meanings whether its pupils' pages show the meanings beside the screen
 */

/**
 * Looked up by the code's digest: how long the look-up takes tells
 * nothing of the codes that are open.
 * @param {string} code
 */
function keyOf(code) {
    return crypto.createHash('sha256').update(code, 'utf8').digest('hex');
}

/**
 * @param {{ most: number, perTeacher?: number, newCode?: () => string, now?: () => Date }} settings
 *   most: the server's --hoechstens; perTeacher: its --klassen-je-lehrkraft, without it no bound
 */
function createClassRegistry({ most, perTeacher = Infinity, newCode = newClassCode, now = () => new Date() }) {
    /** @type {Map<string, OpenClass>} */
    const byCode = new Map();

    /** @param {string} teacherId */
    const ofTeacher = (teacherId) => [...byCode.values()].filter((entry) => entry.teacherId === teacherId);

    /** @param {OpenClass} entry */
    function shut(entry) {
        entry.open = false;
        byCode.delete(keyOf(entry.code));
    }

    return {
        /**
         * Opens a class for the teacher, with a code no open class has.
         * @param {{ teacherId: string, name: string, listFolder: string, bound?: number }} wanted
         * @returns {{ class: OpenClass } | { problem: string }}
         */
        open({ teacherId, name: given, listFolder, bound = most }) {
            const name = cleanLabel(given);
            const problem = labelProblem(name, 'Der Name der Klasse', NAME_MOST);
            if (problem) return { problem };
            if (!Number.isInteger(bound) || bound < 1 || bound > most) {
                return { problem: `Eine Klasse hat 1 bis ${most} Plätze, so viele, wie der Server zugleich erlaubt.` };
            }
            const key = labelKey(name);
            const same = ofTeacher(teacherId).find((entry) => labelKey(entry.name) === key);
            if (same) return { problem: `Die Klasse „${same.name}“ ist schon offen.` };
            if (ofTeacher(teacherId).length >= perTeacher) {
                return {
                    problem: `Sie haben schon ${perTeacher} ${perTeacher === 1 ? 'Klasse' : 'Klassen'} offen, so viele, wie der Server `
                        + 'einer Lehrkraft zugleich erlaubt. Bitte erst eine schließen.',
                };
            }
            let code = newCode();
            for (let draws = 1; byCode.has(keyOf(code)); draws += 1) {
                if (draws >= DRAWS_MOST) throw new Error(`no free class code after ${draws} draws`);
                code = newCode();
            }
            /** @type {OpenClass} */
            const entry = { code, teacherId, name, listFolder, bound, pupils: 0, openedAt: now(), open: true, meanings: true };
            byCode.set(keyOf(code), entry);
            return { class: entry };
        },

        /**
         * The open class a pupil's code names (typed as pupils type it), or undefined.
         * @param {string} typed
         */
        find(typed) {
            return byCode.get(keyOf(normalizeCode(typed)));
        },

        /**
         * A place in the class of that code for a pupil, or why not, as the
         * close code the pupil's page turns into its notice.
         * @param {string} typed
         * @returns {{ class: OpenClass } | { closeCode: number, reason: string }}
         */
        admit(typed) {
            const entry = byCode.get(keyOf(normalizeCode(typed)));
            if (entry === undefined) return { closeCode: CLOSE_WRONG_CODE, reason: 'Der Klassencode stimmt nicht.' };
            if (entry.pupils >= entry.bound) return { closeCode: CLOSE_CLASS_FULL, reason: 'Die Klasse ist voll.' };
            entry.pupils += 1;
            return { class: entry };
        },

        /**
         * A place of the class has ended; of a closed class too.
         * @param {OpenClass} entry
         */
        leave(entry) {
            if (entry.pupils <= 0) throw new Error(`class ${entry.name} has no pupil to leave`);
            entry.pupils -= 1;
        },

        /**
         * The teacher's open classes, the first opened first.
         * @param {string} teacherId
         */
        ofTeacher,

        /**
         * Closes the teacher's class of that code; another teacher's stays
         * open and is not found.
         * @param {string} teacherId
         * @param {string} code
         * @returns {OpenClass | undefined}
         */
        close(teacherId, code) {
            const entry = byCode.get(keyOf(code));
            if (entry === undefined || entry.teacherId !== teacherId) return undefined;
            shut(entry);
            return entry;
        },

        /**
         * Closes every class of a teacher, one who was removed; returns them.
         * @param {string} teacherId
         */
        closeAllOf(teacherId) {
            const closing = ofTeacher(teacherId);
            for (const entry of closing) shut(entry);
            return closing;
        },

        /** Every open class. */
        all: () => [...byCode.values()],
    };
}

module.exports = { createClassRegistry, CLASS_NAME_MOST: NAME_MOST };
