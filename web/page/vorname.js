// The rules for a pupil's first name, for the start page and the server
// alike: the page says at once what is wrong, the server takes nothing else.
'use strict';

(function (root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory();
    } else {
        root.Vorname = factory();
    }
})(typeof self !== 'undefined' ? self : this, () => {
    const NAME_MAX_CHARACTERS = 30;
    // Control characters, lone surrogates, line and paragraph separators,
    // and the marks, embeddings and isolates that turn the direction of the
    // text after them: a name on the teacher's screen must not reorder it.
    const FORBIDDEN_IN_NAME = /[\p{Cc}\p{Cs}\u2028\u2029\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/u;

    // Why a first name (already trimmed) cannot be taken, or undefined.
    function nameProblem(name) {
        if ([...name].length > NAME_MAX_CHARACTERS) return `Der Vorname darf höchstens ${NAME_MAX_CHARACTERS} Zeichen lang sein.`;
        if (FORBIDDEN_IN_NAME.test(name)) return 'Der Vorname darf keine Steuerzeichen enthalten.';
        return undefined;
    }

    return { NAME_MAX_CHARACTERS, nameProblem };
});
