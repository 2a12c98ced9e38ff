// @ts-check
'use strict';
// What the screen-reader mode says, from the trainer's screens as the page
// holds them (rows as the trainer draws them) and from the stream's verdicts.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const { taskOn, promptAt, formMark, waitsForKey, verdictInWords, screenInWords } = require('../page/reader');

const BLANK = `║${' '.repeat(78)}║`;
const STATUS = '║Aufgaben : 3    Richtig : 2   Falsch : 1    Z-Fehler: 0     % -Richtig : 67   ║';
// The 25 rows of a task's screen: its frame, its status line, and the given
// rows (numbered from 1, as the trainer places them).
function screen(rows) {
    const out = Array.from({ length: 25 }, (_, i) => (i < 22 ? BLANK : ''));
    out[0] = `╔${'═'.repeat(78)}╗`;
    out[1] = STATUS;
    for (const [number, text] of Object.entries(rows)) out[Number(number) - 1] = text;
    return out;
}
const box = (word) => `║                       ║              ${word.padEnd(16)}║                       ║`;
const centred = (text) => `║${text.padStart(39 + Math.ceil(text.length / 2)).padEnd(78)}║`;

test('each task is said as its screen shows it, by the words it is about', () => {
    /** @type {[string, Record<number, string>, string][]} */
    const cases = [
        ['article', { 6: centred('Setze die fehlenden Artikel ein !'), 12: box('Löffel') }, 'Artikel: Löffel'],
        // Typing goes over the noun from four columns to its left.
        ['article, typed over', {
            6: centred('Setze die fehlenden Artikel ein !'),
            12: '║                       ║          die Löffel          ║                       ║',
        }, 'Artikel: Löffel'],
        ['plural', { 6: centred('Bilde die Mehrzahl (Plural) von:'), 8: centred('Frau') }, 'Mehrzahl von: Frau'],
        ['singular', { 6: centred('Bilde die Einzahl (Singular) von:'), 8: centred('Autos') }, 'Einzahl von: Autos'],
        ['comparison', { 6: centred('Steigere folgendes Adjektiv !'), 8: centred('gut') }, 'Steigern: gut'],
        ['opposites', { 6: centred('Wie heißt der Gegensatz zu :'), 8: centred('mit') }, 'Gegensatz zu: mit'],
        ['spelling', { 6: centred('Wie könnte dieses Wort wohl richtig heißen ?'), 8: centred('Schpiel') }, 'Richtig schreiben: Schpiel'],
        ['conjugation', {
            5: '║                K O N J U G A T I O N   V O N   V E R B E N                   ║',
            7: '║        Beuge das Verb:   gehen                  Zeit: Vollendete Gegenwart   ║',
        }, 'Konjugation: gehen, Vollendete Gegenwart'],
    ];
    for (const [name, rows, said] of cases) {
        const task = taskOn(screen(rows));
        assert.equal(task?.text, said, name);
        assert.equal(task.conjugation, name === 'conjugation', name);
    }
    // No task on a verdict screen, the menu or an empty screen.
    const wrong = screen({ 8: '║                        ║░░ LEIDER     F A L S C H !░░░║                        ║' });
    for (const rows of [wrong, Array(25).fill('')]) assert.equal(taskOn(rows), null);
});

test('two tasks alike are told apart by the status line', () => {
    const rows = { 6: centred('Setze die fehlenden Artikel ein !'), 12: box('Löffel') };
    const first = taskOn(screen(rows));
    const next = screen(rows);
    next[1] = STATUS.replace('Aufgaben : 3', 'Aufgaben : 4');
    assert.notEqual(taskOn(next).key, first.key);
    // The same task while the pupil types is the same task.
    assert.equal(taskOn(screen({ ...rows, 12: '║                       ║          d  Löffel           ║                       ║' })).key, first.key);
});

test('the question at the cursor is the words just left of it, back to the drawing', () => {
    const menu = '│▒▒▒ Deine Wahl  1▒▒▒▒▒▒▒▒▒Wieviel Aufgaben: 1▒▒▒▒▒▒▒Zeit pro Aufgabe: ▒▒▒▒▒▒▒▒│';
    /** @type {[string, number, string][]} */
    const cases = [
        [menu, 17, 'Deine Wahl'],
        // What the pupil typed lengthens it.
        [menu, 18, 'Deine Wahl 1'],
        [menu, 46, 'Wieviel Aufgaben: 1'],
        [menu, 71, 'Zeit pro Aufgabe:'],
        ['║   Du                                                                         ║', 17, 'Du'],
        ['║                       ║  2.Form:                     ║                       ║', 35, '2.Form:'],
        // The answer's field in a task box asks nothing in words.
        [box(''), 35, ''],
        ['       Drucken (J/N)', 20, 'Drucken (J/N)'],
    ];
    for (const [row, column, asked] of cases) assert.equal(promptAt([row], { row: 0, column }), asked, `${row} at ${column}`);
});

test('a conjugated form is said right or corrected as its row marks it', () => {
    const cases = [
        ['║   Ich          gehe             √                                            ║', 'Richtig.'],
        ['║   Er (Sie,Es)  gehen            f       Richtig: Er (Sie,Es) geht            ║', 'Falsch. Richtig: Er (Sie,Es) geht.'],
        // Not typed yet.
        ['║   Du                                                                         ║', null],
    ];
    for (const [row, said] of cases) assert.equal(formMark(row), said, row);
});

test('a screen that waits for a key is known by its row that says so', () => {
    /** @type {[string, boolean][]} */
    const cases = [
        ['                                    - Taste -', true],
        ['║                     - Weiter?    Bitte Taste drücken -                       ║', true],
        ['║         Gib bitte Deinen Namen ein: Taste                                    ║', false],
    ];
    for (const [row, waits] of cases) assert.equal(waitsForKey(screen({ 21: row })), waits, row);
    assert.equal(waitsForKey(screen({})), false);
});

test('verdicts and results in German words, with the score after each task', () => {
    const score = { tasks: 2, right: 1, wrong: 1, late: 0, percent: 50 };
    /** @type {[Parameters<typeof verdictInWords>[0], string[]][]} */
    const cases = [
        [{ verdict: 'right', corrections: [], score: { tasks: 1, right: 1, wrong: 0, late: 0, percent: 100 } },
            ['Richtig.', 'Stand: 1 Aufgabe, 1 richtig, 0 falsch, 0 zu spät, 100 Prozent.']],
        [{ verdict: 'wrong', corrections: ['der Löffel'], score },
            ['Falsch. Richtig ist: der Löffel.', 'Stand: 2 Aufgaben, 1 richtig, 1 falsch, 0 zu spät, 50 Prozent.']],
        [{ verdict: 'wrong', corrections: ['Er (Sie,Es) geht', 'Sie gehen'], score },
            ['Falsch. Richtig ist: Er (Sie,Es) geht; Sie gehen.', 'Stand: 2 Aufgaben, 1 richtig, 1 falsch, 0 zu spät, 50 Prozent.']],
        // One form of six corrected: the task is right all the same.
        [{ verdict: 'right', corrections: ['Ihr geht'], score },
            ['Richtig. Verbessert: Ihr geht.', 'Stand: 2 Aufgaben, 1 richtig, 1 falsch, 0 zu spät, 50 Prozent.']],
        [{ verdict: 'late', corrections: [], score: { tasks: 3, right: 1, wrong: 1, late: 1, percent: 33 } },
            ['Zu spät.', 'Stand: 3 Aufgaben, 1 richtig, 1 falsch, 1 zu spät, 33 Prozent.']],
        [{ verdict: 'results', corrections: [], score: { tasks: 10, right: 7, wrong: 2, late: 1, percent: 70 } },
            ['Ergebnis: 10 Aufgaben, 7 richtig, 2 falsch, 1 zu spät, 70 Prozent.']],
    ];
    for (const [verdict, said] of cases) assert.deepEqual(verdictInWords(verdict), said, JSON.stringify(verdict));
});

test('the whole screen is read row by row, without its frames and shading', () => {
    const rows = screen({
        6: centred('Setze die fehlenden Artikel ein !'),
        8: centred('der - die - das'),
        10: `║                       ╔${'═'.repeat(30)}╗                       ║`,
        12: box('Löffel'),
        16: '║   Sie          gehen            √                                            ║',
    });
    assert.equal(screenInWords(rows), 'Aufgaben : 3 Richtig : 2 Falsch : 1 Z-Fehler: 0 % -Richtig : 67. '
        + 'Setze die fehlenden Artikel ein ! der - die - das. Löffel. Sie gehen richtig.');
});
