// @ts-check
// The pupil's page by finger: a row of the keys a tablet's own keyboard
// lacks or hides (umlauts, Enter, Backspace, Escape) and a key that brings
// up the device's keyboard; and the screen laid out beside or under that
// row, in what the browser shows of the page.
'use strict';

(function (/** @type {any} */ root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory();
    } else {
        root.KeyRow = factory();
    }
})(typeof self !== 'undefined' ? self : this, () => {
    /**
     * A key of the row. Each sends what xterm.js sends for the same key of a
     * German keyboard, so that the trainer cannot tell them apart.
     * @typedef {{ label: string, data: string, name?: string, shifted?: string }} Key
     */

    /** @type {Key[]} */
    const LETTERS = [
        { label: 'ä', data: 'ä', shifted: 'Ä' },
        { label: 'ö', data: 'ö', shifted: 'Ö' },
        { label: 'ü', data: 'ü', shifted: 'Ü' },
        // No capital: the trainer's code page has none.
        { label: 'ß', data: 'ß' },
    ];
    /** @type {Key[]} */
    const CONTROLS = [
        { label: 'Enter', data: '\r' },
        { label: '⌫', name: 'Rücktaste', data: '\x7f' },
        { label: 'Esc', data: '\x1b' },
    ];

    // Held this long, a letter key types its capital.
    const LONG_PRESS_MS = 500;
    // Off this scale the pupil has zoomed in; the page then keeps its size.
    const ZOOM_TOLERANCE = 0.01;

    /**
     * @param {string} text
     * @param {string} className
     */
    function keyButton(text, className) {
        const node = document.createElement('button');
        node.type = 'button';
        node.className = className;
        node.textContent = text;
        // A tap never moves the focus: where the device keyboard was open,
        // it stays open, and where it was closed, it stays closed.
        node.addEventListener('mousedown', (event) => event.preventDefault());
        // A long press would otherwise open the browser's menu.
        node.addEventListener('contextmenu', (event) => event.preventDefault());
        return node;
    }

    /**
     * The keys, built into `keys`; `send` is handed each key's data as
     * typed input; `deviceKeyboard` shows or hides the device's keyboard.
     * @param {{ keys: HTMLElement, send: (data: string) => void, deviceKeyboard: () => void }} parts
     */
    function buildKeys({ keys, send, deviceKeyboard }) {
        let shift = false;
        const shiftKey = keyButton('⇧', 'taste');
        shiftKey.setAttribute('aria-label', 'Umschalttaste');
        shiftKey.setAttribute('aria-pressed', 'false');
        /** @type {{ node: HTMLButtonElement, key: Key }[]} */
        const letters = [];

        /** @param {boolean} on */
        function setShift(on) {
            shift = on;
            shiftKey.setAttribute('aria-pressed', String(on));
            for (const { node, key } of letters) node.textContent = on && key.shifted ? key.shifted : key.label;
        }
        shiftKey.addEventListener('click', () => setShift(!shift));
        keys.appendChild(shiftKey);

        for (const key of LETTERS) {
            const node = keyButton(key.label, 'taste');
            letters.push({ node, key });
            const capital = key.shifted;
            /** @type {ReturnType<typeof setTimeout> | undefined} */
            let timer;
            let longPressed = false;
            const stop = () => clearTimeout(timer);
            if (capital) {
                node.addEventListener('pointerdown', () => {
                    longPressed = false;
                    stop();
                    timer = setTimeout(() => {
                        longPressed = true;
                        send(capital);
                    }, LONG_PRESS_MS);
                });
                for (const type of ['pointerup', 'pointercancel', 'pointerleave']) node.addEventListener(type, stop);
            }
            node.addEventListener('click', () => {
                // The long press has typed its capital already.
                if (longPressed) {
                    longPressed = false;
                    return;
                }
                send(shift && capital ? capital : key.data);
                if (shift) setShift(false);
            });
            keys.appendChild(node);
        }

        for (const key of CONTROLS) {
            const node = keyButton(key.label, 'taste');
            if (key.name) node.setAttribute('aria-label', key.name);
            node.addEventListener('click', () => send(key.data));
            keys.appendChild(node);
        }

        const keyboardKey = keyButton('Tastatur', 'taste breit');
        keyboardKey.addEventListener('click', deviceKeyboard);
        keys.appendChild(keyboardKey);
    }

    /**
     * @typedef {{ left: number, top: number, width: number, height: number }} Area
     */

    /**
     * The part of the page the pupil sees: the visual viewport, which an
     * open device keyboard makes shorter, unless the pupil has zoomed in.
     * @param {{ innerWidth: number, innerHeight: number }} view
     * @param {{ width: number, height: number, offsetLeft: number, offsetTop: number, scale: number } | null | undefined} visual
     * @returns {Area}
     */
    function visibleArea(view, visual) {
        if (visual && Math.abs(visual.scale - 1) < ZOOM_TOLERANCE) {
            return { left: visual.offsetLeft, top: visual.offsetTop, width: visual.width, height: visual.height };
        }
        return { left: 0, top: 0, width: view.innerWidth, height: view.innerHeight };
    }

    /**
     * Lays the page out in what is visible: the screen, and the panel of
     * keys and switches under it or beside it, whichever lets the screen be
     * larger, of those in which the whole panel is in view. `fit` sets the
     * largest font at which the screen fits its host and returns that size.
     * Only a new size of the area, or `again`, lays it out anew; a move (the
     * browser scrolling for its keyboard) only moves it.
     * @param {{ page: HTMLElement, panel: HTMLElement, fit: () => number }} parts
     */
    function createLayout({ page, panel, fit }) {
        let laidOut = '';
        /**
         * @param {Area} area
         * @param {boolean} [again]
         */
        return function update(area, again = false) {
            page.style.left = `${area.left}px`;
            page.style.top = `${area.top}px`;
            const size = `${area.width}x${area.height}`;
            if (size === laidOut && !again) return;
            laidOut = size;
            page.style.width = `${area.width}px`;
            page.style.height = `${area.height}px`;
            /** @type {{ arrangement: string, fontSize: number, panelInView: boolean } | undefined} */
            let best;
            for (const arrangement of ['unten', 'seite']) {
                page.dataset.tasten = arrangement;
                const fontSize = fit();
                // Its content, which may stand out of its box.
                const panelInView = panel.scrollWidth <= page.clientWidth && panel.scrollHeight <= page.clientHeight;
                const better = !best || (panelInView && !best.panelInView)
                    || (panelInView === best.panelInView && fontSize > best.fontSize);
                if (better) best = { arrangement, fontSize, panelInView };
            }
            if (best && page.dataset.tasten !== best.arrangement) {
                page.dataset.tasten = best.arrangement;
                fit();
            }
        };
    }

    return { LETTERS, CONTROLS, LONG_PRESS_MS, buildKeys, visibleArea, createLayout };
});
