// @ts-check
// The languages a pupil may have the task's word explained in: each by its
// tag (the column of `bedeutungen.txt`), its own name in its own script and
// its direction. The start page offers them; the server takes no other.
'use strict';

(function (/** @type {any} */ root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory();
    } else {
        root.Languages = factory();
    }
})(globalThis, () => {
    /** @typedef {{ tag: string, name: string, dir: 'ltr' | 'rtl' }} Language */
    /** @type {Language[]} */
    const LANGUAGES = [
        { tag: 'en', name: 'English', dir: 'ltr' },
        { tag: 'tr', name: 'Türkçe', dir: 'ltr' },
        { tag: 'ar', name: 'العربية', dir: 'rtl' },
        { tag: 'uk', name: 'Українська', dir: 'ltr' },
        { tag: 'ru', name: 'Русский', dir: 'ltr' },
        { tag: 'pl', name: 'Polski', dir: 'ltr' },
        { tag: 'ro', name: 'Română', dir: 'ltr' },
        { tag: 'fa', name: 'فارسی', dir: 'rtl' },
        { tag: 'bg', name: 'Български', dir: 'ltr' },
        { tag: 'kmr', name: 'Kurmancî', dir: 'ltr' },
    ];

    /**
     * Whether the tag is one of them ('' is none, and so no help).
     * @param {unknown} tag
     */
    function isLanguage(tag) {
        return LANGUAGES.some((language) => language.tag === tag);
    }

    return { LANGUAGES, isLanguage };
});
