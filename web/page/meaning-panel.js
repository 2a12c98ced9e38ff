// @ts-check
// The meaning of the task's word in the pupil's own language, beside the
// screen: the language chosen on the start page (for this tab only, since
// pupils share devices), and the panel that shows what the server tells in
// the stream's `meaning` (web/protocol.md). The server never tells the word
// itself, nor a meaning that would spell the answer.
'use strict';

(function (root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory();
    } else {
        /** @type {any} */ (root).MeaningPanel = factory();
    }
})(typeof self !== 'undefined' ? self : this, () => {
    const STORAGE_KEY = 'grammatikus-sprache';

    /**
     * @param {{ choice: HTMLSelectElement, panel: HTMLElement, text: HTMLElement, languages: { tag: string, name: string, dir: string }[],
     *     relayout: () => void }} parts
     *   `choice` the start page's list, `panel` and `text` the panel beside
     *   the screen, `relayout` lays the page out anew when it comes or goes
     */
    function attach({ choice, panel, text, languages, relayout }) {
        for (const { tag, name, dir } of languages) {
            const option = document.createElement('option');
            option.value = tag;
            option.lang = tag;
            option.dir = dir;
            option.textContent = name;
            choice.appendChild(option);
        }
        try {
            const stored = sessionStorage.getItem(STORAGE_KEY);
            if (stored && languages.some(({ tag }) => tag === stored)) choice.value = stored;
        } catch {
            // Storage refused (a private window): the choice holds until the page goes.
        }
        choice.addEventListener('change', () => {
            try {
                if (choice.value === '') sessionStorage.removeItem(STORAGE_KEY);
                else sessionStorage.setItem(STORAGE_KEY, choice.value);
            } catch {
                // As above.
            }
        });

        /** @param {boolean} shown */
        function showPanel(shown) {
            if (panel.hidden === !shown) return;
            panel.hidden = !shown;
            relayout();
        }

        return {
            /** The language for the sign-in, '' for none. */
            language: () => choice.value,
            /**
             * What the server told: an empty `lang` takes the panel away (no
             * help for the class), an empty text leaves it empty.
             * @param {{ lang: string, dir: string, text: string }} meaning
             */
            take({ lang, dir, text: words }) {
                text.lang = lang;
                text.dir = dir;
                text.textContent = words;
                showPanel(lang !== '');
            },
            /** A new trainer: nothing to show until the server tells. */
            reset() {
                text.textContent = '';
                showPanel(false);
            },
        };
    }

    return { attach };
});
