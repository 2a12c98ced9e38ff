// @ts-check
// Takes the classroom stream's private sequences (web/protocol.md) out of a
// trainer's terminal output, for the server and for the page alike: what is
// left goes to the terminal emulator, what was taken out to a callback.
'use strict';

(function (root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory();
    } else {
        Object.assign(root, { Klassenstrom: factory() });
    }
})(globalThis, () => {
    const INTRODUCER = '\x1b]7437;';
    const BELL = '\x07';
    const SEQUENCE_CAP = 16384;
    const KINDS = new Set(['tone', 'report', 'outcome', 'results', 'verdict', 'lookup', 'where', 'meaning']);
    const JSON_KINDS = new Set(['tone', 'outcome', 'results', 'verdict', 'lookup', 'where', 'meaning']);
    // Where a pupil may be; only the menu belongs to no run.
    const PLACES = ['menu', 'settings', 'task', 'verdict', 'results', 'print'];
    const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;
    // A tone longer than this is no tone the trainer plays.
    const LONGEST_TONE_MS = 10000;

    /**
     * @typedef {{ tasks: number, right: number, wrong: number, late: number, percent: number }} Figures
     * @typedef {{ number: number, exercise: number, name: string, choice: number }} Run
     * @typedef {{ exercise: string, task: string, expected: string, given: string,
     *     verdict: 'right' | 'wrong' | 'late', run: Run, score: Figures, form?: string }} Outcome
     * @typedef {Figures & { exercise: string, run: Run }} Results
     * @typedef {{ verdict: 'right' | 'wrong' | 'late' | 'results', corrections: string[], score: Figures }} Verdict
     * @typedef {{ word: string, run: Run, answers?: string[] }} Lookup
     * @typedef {{ at: 'menu' | 'settings' | 'task' | 'verdict' | 'results' | 'print', run?: Run }} Where
     * @typedef {{ kind: 'tone', data: { hz: number, ms: number } } | { kind: 'report', data: string }
     *     | { kind: 'outcome', data: Outcome } | { kind: 'results', data: Results }
     *     | { kind: 'verdict', data: Verdict } | { kind: 'lookup', data: Lookup } | { kind: 'where', data: Where }
     *     | { kind: 'meaning', data: { lang: string, dir: 'ltr' | 'rtl', text: string } }} Sequence
     */

    // The bytes that may stand between the introducer and BEL.
    /** @param {string} ch */
    function allowedInBody(ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
            ch === '+' || ch === '/' || ch === '=' || ch === ';';
    }

    /** @param {string} base64 */
    function decodeUtf8(base64) {
        if (!BASE64.test(base64)) return null;
        const binary = atob(base64);
        const bytes = new Uint8Array(binary.length);
        for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
        try {
            return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
        } catch {
            return null;
        }
    }

    // The checks take what JSON.parse gave, of any shape.
    /** @param {any} value */
    const isCount = (value) => Number.isInteger(value) && value >= 0;
    /** @param {any} value */
    const isText = (value) => typeof value === 'string';
    /** @param {any} value */
    const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
    /** @param {any} v */
    const isFigures = (v) => isObject(v) && isCount(v.tasks) && isCount(v.right) && isCount(v.wrong) &&
        isCount(v.late) && isCount(v.percent);
    /** @param {any} v */
    const isRun = (v) => isObject(v) && isCount(v.number) && v.number > 0 && isCount(v.exercise) && isText(v.name) &&
        isCount(v.choice);
    /** @type {Record<string, (v: any) => boolean>} */
    const validators = {
        tone: (v) => Number.isFinite(v.hz) && v.hz >= 0 && Number.isFinite(v.ms) && v.ms > 0 && v.ms <= LONGEST_TONE_MS,
        outcome: (v) => isText(v.exercise) && isText(v.task) && isText(v.expected) && isText(v.given) &&
            ['right', 'wrong', 'late'].includes(v.verdict) && isRun(v.run) && isFigures(v.score) &&
            (v.form === undefined || isText(v.form)),
        results: (v) => isText(v.exercise) && isFigures(v) && isRun(v.run),
        verdict: (v) => ['right', 'wrong', 'late', 'results'].includes(v.verdict) && Array.isArray(v.corrections) &&
            v.corrections.every(isText) && isFigures(v.score),
        lookup: (v) => isText(v.word) && isRun(v.run) && (v.answers === undefined || (Array.isArray(v.answers) && v.answers.every(isText))),
        where: (v) => PLACES.includes(v.at) && (v.at === 'menu' ? v.run === undefined : isRun(v.run)),
        meaning: (v) => isText(v.lang) && ['ltr', 'rtl'].includes(v.dir) && isText(v.text),
    };

    // One sequence's body ("kind;base64") as { kind, data }, or null.
    /**
     * @param {string} body
     * @returns {Sequence | null}
     */
    function decodeBody(body) {
        const semicolon = body.indexOf(';');
        if (semicolon < 0) return null;
        const kind = body.slice(0, semicolon);
        if (!KINDS.has(kind)) return null;
        const text = decodeUtf8(body.slice(semicolon + 1));
        if (text === null) return null;
        if (!JSON_KINDS.has(kind)) return /** @type {Sequence} */ ({ kind, data: text });
        let data;
        try {
            data = JSON.parse(text);
        } catch {
            return null;
        }
        if (data === null || typeof data !== 'object' || Array.isArray(data) || !validators[kind](data)) return null;
        return /** @type {Sequence} */ ({ kind, data });
    }

    // feed(chunk) returns the chunk without the sequences, and calls
    // onSequence({ kind, data }) for each whole, valid one; where it returns
    // true, the sequence stays in the output as it came (`whole`), where it
    // returns a text, that text stands in its place. A sequence split
    // across chunks is held until its end arrives. Invalid ones never stay.
    /** @param {(sequence: Sequence, whole: string) => boolean | string | void} onSequence */
    function createParser(onSequence) {
        let state = 'text'; // text | introducer | body | skip
        let held = '';

        /** @param {string} chunk */
        function feed(chunk) {
            let out = '';
            let start = 0; // first char of plain text not yet copied to out
            for (let i = 0; i < chunk.length; i += 1) {
                const ch = chunk[i];
                if (state === 'text') {
                    if (ch === '\x1b') {
                        out += chunk.slice(start, i);
                        state = 'introducer';
                        held = ch;
                    }
                    continue;
                }
                if (state === 'introducer') {
                    if (ch === INTRODUCER[held.length]) {
                        held += ch;
                        if (held.length === INTRODUCER.length) {
                            state = 'body';
                            held = '';
                        }
                        continue;
                    }
                    // Another escape sequence: it passes as it came, and this
                    // char is looked at afresh (it may start the next one).
                    out += held;
                    held = '';
                    state = 'text';
                    start = i;
                    i -= 1;
                    continue;
                }
                if (ch === BELL) {
                    if (state === 'body') {
                        const sequence = decodeBody(held);
                        // The server keeps what is meant for the page.
                        const whole = INTRODUCER + held + BELL;
                        const kept = sequence ? onSequence(sequence, whole) : false;
                        if (kept === true) out += whole;
                        else if (typeof kept === 'string') out += kept;
                    }
                    held = '';
                    state = 'text';
                    start = i + 1;
                    continue;
                }
                if (!allowedInBody(ch)) {
                    // Malformed: what was collected is dropped, the char is output.
                    held = '';
                    state = 'text';
                    start = i;
                    i -= 1;
                    continue;
                }
                if (state === 'body') {
                    held += ch;
                    if (INTRODUCER.length + held.length + 1 > SEQUENCE_CAP) {
                        held = '';
                        state = 'skip';
                    }
                }
            }
            if (state === 'text') out += chunk.slice(start);
            return out;
        }

        return { feed };
    }

    /**
     * A sequence as the server writes one for the page.
     * @param {string} kind
     * @param {unknown} data
     */
    function encode(kind, data) {
        const bytes = new TextEncoder().encode(JSON.stringify(data));
        let binary = '';
        for (const byte of bytes) binary += String.fromCharCode(byte);
        return `${INTRODUCER}${kind};${btoa(binary)}${BELL}`;
    }

    return { createParser, encode, SEQUENCE_CAP };
});
