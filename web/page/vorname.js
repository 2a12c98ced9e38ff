// @ts-check
// The rules for a pupil's first name, for the start page and the server
// alike: the page says at once what is wrong, the server takes nothing else.
'use strict';

(function (root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory();
    } else {
        Object.assign(root, { Vorname: factory() });
    }
})(globalThis, () => {
    const NAME_MAX_CHARACTERS = 30;
    // Control characters, lone surrogates, line and paragraph separators,
    // and the marks, embeddings and isolates that turn the direction of the
    // text after them: a name on the teacher's screen must not reorder it.
    const FORBIDDEN_IN_NAME = /[\p{Cc}\p{Cs}\u2028\u2029\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/u;

    // Characters that show nothing: zero-width spaces and joiners, the
    // Hangul fillers (which count as letters), soft hyphens.
    const INVISIBLE = /\p{Default_Ignorable_Code_Point}/gu;
    // Symbols that are blanks: the empty Braille cell.
    const BLANK_SIGNS = /\u2800/gu;
    // The teacher's page names a pupil without a name by the seat.
    const LIKE_A_SEAT = /^platz\p{Nd}*$/u;

    // Why a first name (already trimmed) cannot be taken, or undefined. No
    // name at all is fine; one that shows no letter, digit or symbol (an
    // emoji is a name a teacher can tell apart), or would pass for another
    // pupil's seat, is not.
    /** @param {string} name */
    function nameProblem(name) {
        if ([...name].length > NAME_MAX_CHARACTERS) return `Der Vorname darf höchstens ${NAME_MAX_CHARACTERS} Zeichen lang sein.`;
        if (FORBIDDEN_IN_NAME.test(name)) return 'Der Vorname darf keine Steuerzeichen enthalten.';
        if (name === '') return undefined;
        const shown = name.normalize('NFKC').replace(INVISIBLE, '');
        if (!/[\p{L}\p{N}\p{S}]/u.test(shown.replace(BLANK_SIGNS, ''))) return 'Der Vorname braucht mindestens einen sichtbaren Buchstaben.';
        if (LIKE_A_SEAT.test(shown.replace(/[\s\p{M}\p{P}]/gu, '').toLowerCase())) {
            return 'Der Vorname darf nicht wie ein Platz auf der Lehrerseite aussehen („Platz 3“). Lass ihn leer oder nimm deinen Vornamen.';
        }
        return undefined;
    }

    return { NAME_MAX_CHARACTERS, nameProblem };
});
