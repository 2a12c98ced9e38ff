// @ts-check
'use strict';
// The help beside the pupils' screens as the teacher sees it: whether it is
// on for the class, and how many pupils use each language. Which pupil chose
// which language can point to a family's origin: it is kept for no place,
// only counted, and the tiles never show it.

const { LANGUAGES } = require('./page/languages');

/**
 * @param {{ switched: (shown: boolean) => void, shown?: boolean }} settings switched(shown)
 *     tells the processes of seats; shown: whether the help is on at first
 */
function createTeacherMeanings({ switched, shown: atFirst = true }) {
    let shown = atFirst;
    let changed = false;
    /** @type {Map<string, number>} */
    const counts = new Map();

    /** @param {string} lang @param {number} by */
    function count(lang, by) {
        if (lang === '') return;
        const next = (counts.get(lang) ?? 0) + by;
        if (next > 0) counts.set(lang, next);
        else counts.delete(lang);
        changed = true;
    }

    return {
        /** @param {string} lang a place's language, '' for none */
        opened: (lang) => count(lang, 1),
        /** @param {string} lang */
        closed: (lang) => count(lang, -1),
        /** @param {boolean} yes */
        show(yes) {
            if (yes === shown) return;
            shown = yes;
            changed = true;
            switched(yes);
        },
        /** What the teacher's pages show: the switch, and the languages by their own names, in the start page's order. */
        picture() {
            const languages = LANGUAGES.filter(({ tag }) => counts.has(tag))
                .map(({ tag, name, dir }) => ({ tag, name, dir, pupils: counts.get(tag) ?? 0 }));
            return { shown, languages };
        },
        /** Whether the picture changed since it was last taken with this. */
        takeChange() {
            const was = changed;
            changed = false;
            return was;
        },
    };
}

/** @typedef {ReturnType<typeof createTeacherMeanings>} TeacherMeanings */

module.exports = { createTeacherMeanings };
