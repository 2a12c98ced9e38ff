// @ts-check
// The pupil's page for a screen reader: a polite live region says in words
// what matters (the task, each verdict, the score, a run's results), and a
// key and a button read the whole screen. Browsers do not tell a page that
// a screen reader runs, so the pupil turns the mode on at the start page;
// it holds for this tab only, since pupils share devices.
//
// The task is read off the screen, as the pupil would see it. The verdict
// and the right answer come from the stream's verdict (web/protocol.md),
// which the trainer writes only once the answer has been judged.
'use strict';

(function (root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory();
    } else {
        /** @type {any} */ (root).Reader = factory();
    }
})(typeof self !== 'undefined' ? self : this, () => {
    /**
     * @typedef {{ tasks: number, right: number, wrong: number, late: number, percent: number }} Figures
     * @typedef {{ verdict: 'right' | 'wrong' | 'late' | 'results', corrections: string[], score: Figures }} Verdict
     * @typedef {{ row: number, column: number }} Cursor
     */

    // The screen's frames, shading and blocks say nothing in words.
    const DRAWING = /[\u2500-\u259f]/g;
    const DRAWING_RUN = /[\u2500-\u259f]+/;
    // The conjugation's mark for a form typed right.
    const CHECK_MARK = '\u221a';
    // Where the conjugation marks a form, from the left (0-based).
    const FORM_MARK_COLUMN = 34;
    // The output is read once it has been still this long: a screen is
    // drawn in pieces.
    const SETTLE_MS = 150;
    // The log keeps the last announcements only: a screen reader has read
    // them by then.
    const KEPT_ANNOUNCEMENTS = 40;
    // A screen that waits for any key says so on a row of its own.
    const WAITS_FOR_KEY = /^- (Weiter\? Bitte )?Taste( drücken)? -$/;
    const STORAGE_KEY = 'grammatikus.vorlesen';
    const READ_SCREEN_KEY = 'F9';

    /** @param {string} text */
    function words(text) {
        return text.replace(DRAWING, ' ').replace(/\s+/g, ' ').trim();
    }

    // Each task by its heading (row 6; the conjugation's on row 5) and the
    // words it is about, as they stand on its screen. Rows count from 0 here.
    /** @type {{ row: number, heading: string, say: (rows: string[]) => string | null }[]} */
    const TASKS = [
        { row: 5, heading: 'Setze die fehlenden Artikel ein', say: (rows) => `Artikel: ${words(rows[11].slice(39))}` },
        { row: 5, heading: 'Bilde die Mehrzahl (Plural) von', say: (rows) => `Mehrzahl von: ${words(rows[7])}` },
        { row: 5, heading: 'Bilde die Einzahl (Singular) von', say: (rows) => `Einzahl von: ${words(rows[7])}` },
        { row: 5, heading: 'Steigere folgendes Adjektiv', say: (rows) => `Steigern: ${words(rows[7])}` },
        { row: 5, heading: 'Wie heißt der Gegensatz zu', say: (rows) => `Gegensatz zu: ${words(rows[7])}` },
        { row: 5, heading: 'Wie könnte dieses Wort wohl richtig heißen', say: (rows) => `Richtig schreiben: ${words(rows[7])}` },
        {
            row: 4,
            heading: 'K O N J U G A T I O N',
            say: (rows) => {
                const drill = /Beuge das Verb:\s*(.*?)\s+Zeit:\s*(.*)$/.exec(words(rows[6]));
                return drill && `Konjugation: ${drill[1]}, ${drill[2]}`;
            },
        },
    ];

    /**
     * The task on the screen, or null where none is.
     * @param {string[]} rows
     * @returns {{ key: string, text: string, conjugation: boolean } | null}
     */
    function taskOn(rows) {
        for (const task of TASKS) {
            if (!(rows[task.row] || '').includes(task.heading)) continue;
            const text = task.say(rows);
            // The status line counts the tasks of a run, so that two tasks
            // alike are told apart.
            if (!text) return null;
            return { key: `${rows[1]}\n${rows[task.row]}`, text, conjugation: task.row === 4 };
        }
        return null;
    }

    /**
     * What the screen asks for where the cursor stands: the words just left
     * of it, back to the nearest frame or shading ("Deine Wahl",
     * "Wieviel Aufgaben:", "Ich", "2.Form:").
     * @param {string[]} rows
     * @param {Cursor} cursor
     */
    function promptAt(rows, cursor) {
        const left = (rows[cursor.row] || '').slice(0, cursor.column).split(DRAWING_RUN);
        return words(left[left.length - 1] || '');
    }

    /**
     * How the conjugation marked the form on a row, once typed.
     * @param {string} row
     */
    function formMark(row) {
        const mark = words(row.slice(FORM_MARK_COLUMN));
        if (mark === CHECK_MARK) return 'Richtig.';
        const corrected = /^f Richtig: (.+)$/.exec(mark);
        return corrected ? `Falsch. Richtig: ${corrected[1]}.` : null;
    }

    /**
     * Whether the screen waits for a key ("- Taste -").
     * @param {string[]} rows
     */
    function waitsForKey(rows) {
        return rows.some((row) => WAITS_FOR_KEY.test(words(row)));
    }

    /** @param {Figures} f */
    function figuresInWords(f) {
        const tasks = f.tasks === 1 ? '1 Aufgabe' : `${f.tasks} Aufgaben`;
        return `${tasks}, ${f.right} richtig, ${f.wrong} falsch, ${f.late} zu spät, ${f.percent} Prozent.`;
    }

    /**
     * What is said for a verdict of the stream: the verdict, then the score.
     * @param {Verdict} verdict
     * @returns {string[]}
     */
    function verdictInWords(verdict) {
        const corrections = verdict.corrections.join('; ');
        switch (verdict.verdict) {
        case 'right':
            // A conjugation task is right with one form corrected.
            return [corrections ? `Richtig. Verbessert: ${corrections}.` : 'Richtig.', `Stand: ${figuresInWords(verdict.score)}`];
        case 'wrong':
            return [corrections ? `Falsch. Richtig ist: ${corrections}.` : 'Falsch.', `Stand: ${figuresInWords(verdict.score)}`];
        case 'late':
            return ['Zu spät.', `Stand: ${figuresInWords(verdict.score)}`];
        case 'results':
            return [`Ergebnis: ${figuresInWords(verdict.score)}`];
        default:
            throw new Error(`a checked verdict of kind ${verdict.verdict} has no words`);
        }
    }

    /**
     * The whole screen in words, row by row, without its drawing.
     * @param {string[]} rows
     */
    function screenInWords(rows) {
        const said = rows.map((row) => words(row.replaceAll(CHECK_MARK, ' richtig '))).filter((row) => row !== '');
        return said.map((row) => (/[.!?:]$/.test(row) ? row : `${row}.`)).join(' ');
    }

    /**
     * Sets the mode up on the page: the switch of the start page, the live
     * region, the button and key that read the screen. `take` is given each
     * verdict of the stream; `reset` is called for a new trainer.
     * @param {import('@xterm/xterm').Terminal} term
     */
    function attach(term) {
        const modeSwitch = /** @type {HTMLInputElement} */ (document.getElementById('reader-mode'));
        const log = /** @type {HTMLElement} */ (document.getElementById('reader-log'));
        const readButton = /** @type {HTMLButtonElement} */ (document.getElementById('read-screen'));

        let on = false;
        /** @param {boolean} wanted */
        function setMode(wanted) {
            on = wanted;
            readButton.hidden = !on;
            // The terminal's own announcements would speak every echo and
            // every redraw a second time.
            if (on) term.options.screenReaderMode = false;
            try {
                if (on) sessionStorage.setItem(STORAGE_KEY, '1');
                else sessionStorage.removeItem(STORAGE_KEY);
            } catch {
                // Storage refused (a private window): the mode holds until the page goes.
            }
        }
        let stored = false;
        try {
            stored = sessionStorage.getItem(STORAGE_KEY) === '1';
        } catch {
            // As above.
        }
        modeSwitch.checked = stored;
        setMode(stored);
        modeSwitch.addEventListener('change', () => setMode(modeSwitch.checked));

        /** @param {string} text */
        function say(text) {
            if (!on || text === '') return;
            const line = document.createElement('p');
            line.textContent = text;
            log.append(line);
            while (log.childElementCount > KEPT_ANNOUNCEMENTS) log.firstElementChild?.remove();
        }

        function rows() {
            const buffer = term.buffer.active;
            const out = [];
            for (let y = 0; y < term.rows; y += 1) out.push(buffer.getLine(buffer.viewportY + y)?.translateToString(true) ?? '');
            return out;
        }

        // What was said last about the screen, so that nothing is said twice.
        /** @type {string | null} */
        let taskKey = null;
        let promptRow = -1;
        let prompt = '';
        // The trainer shows its cursor only while it reads a line: then the
        // words before it are a question.
        let cursorShown = true;
        let waiting = false;
        // Each new trainer's first screen begins with how to hear the rest.
        let greeted = false;
        function reset() {
            greeted = false;
            taskKey = null;
            waiting = false;
            promptRow = -1;
            prompt = '';
            cursorShown = true;
        }
        /** @param {boolean} shown */
        const watchCursor = (shown) => (/** @type {(number | number[])[]} */ params) => {
            if (params.includes(25)) cursorShown = shown;
            return false;
        };
        term.parser.registerCsiHandler({ prefix: '?', final: 'h' }, watchCursor(true));
        term.parser.registerCsiHandler({ prefix: '?', final: 'l' }, watchCursor(false));

        function screenSettled() {
            if (!on) return;
            if (!greeted) say(`Vorlesemodus. ${READ_SCREEN_KEY} liest den ganzen Bildschirm vor.`);
            greeted = true;
            const shown = rows();
            const cursor = { row: term.buffer.active.cursorY, column: term.buffer.active.cursorX };
            const task = taskOn(shown);
            if (task && task.key !== taskKey) {
                taskKey = task.key;
                say(task.text);
            }
            const rowChanged = !cursorShown || cursor.row !== promptRow;
            // A conjugated form is marked on its row once typed.
            if (rowChanged && task?.conjugation && promptRow >= 0) say(formMark(shown[promptRow]) ?? '');
            const waitingNow = waitsForKey(shown);
            if (waitingNow && !waiting) say('Weiter mit einer Taste.');
            waiting = waitingNow;
            if (!cursorShown) {
                promptRow = -1;
                prompt = '';
                return;
            }
            const asked = promptAt(shown, cursor);
            // Typing and rubbing out lengthen and shorten the words before
            // the cursor; only other words are another question.
            if (rowChanged || !(asked.startsWith(prompt) || prompt.startsWith(asked))) say(asked);
            promptRow = cursor.row;
            prompt = asked;
        }
        /** @type {ReturnType<typeof setTimeout> | undefined} */
        let settleTimer;
        term.onWriteParsed(() => {
            clearTimeout(settleTimer);
            settleTimer = setTimeout(screenSettled, SETTLE_MS);
        });

        function readScreen() {
            say(screenInWords(rows()));
        }
        // The button never keeps the focus: the keys stay with the screen.
        readButton.addEventListener('mousedown', (event) => event.preventDefault());
        readButton.addEventListener('click', () => {
            readScreen();
            term.focus();
        });
        readButton.setAttribute('aria-keyshortcuts', READ_SCREEN_KEY);
        // Before the terminal sees it: the trainer takes this key for nothing
        // but a "- Taste -" wait, which any other key answers too.
        window.addEventListener('keydown', (event) => {
            if (!on || event.key !== READ_SCREEN_KEY) return;
            event.preventDefault();
            event.stopImmediatePropagation();
            readScreen();
        }, { capture: true });

        /** @param {Verdict} verdict */
        function take(verdict) {
            if (!on) return;
            for (const text of verdictInWords(verdict)) say(text);
            // A new run counts its tasks from the start again.
            if (verdict.verdict === 'results') taskKey = null;
        }

        return { take, reset };
    }

    return { attach, taskOn, promptAt, formMark, waitsForKey, verdictInWords, screenInWords };
});
