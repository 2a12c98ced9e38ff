// @ts-check
'use strict';
// The parser of the classroom stream, as the server and the page use it.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const { createParser, encode, SEQUENCE_CAP } = require('../page/klassenstrom');

function sequence(kind, text) {
    return `\x1b]7437;${kind};${Buffer.from(text, 'utf8').toString('base64')}\x07`;
}

// The stream fed in the given pieces: what is left, and what was taken out.
function run(pieces) {
    const taken = [];
    const parser = createParser((s) => {
        taken.push(s);
    });
    const left = pieces.map((piece) => parser.feed(piece)).join('');
    return { left, taken };
}

const tone = sequence('tone', '{"hz":780,"ms":16.484}');
const typed = 'der\x07\x1b\\]0;x <img src=x onerror=alert(1)> "Ä"';
const run1 = { number: 1, exercise: 2, name: 'Konjugation', choice: 1 };
const outcomeData = {
    exercise: ' Gegenwart (Präsens)', task: 'spielen, Gegenwart, Ihr', expected: 'spielt', given: typed, verdict: 'wrong',
    run: run1, form: 'Gegenwart', score: { tasks: 1, right: 1, wrong: 0, late: 0, percent: 100 },
};
const outcome = sequence('outcome', JSON.stringify(outcomeData));
const report = sequence('report', `Name: ${typed}\r\nÜbung: Gegensätze\r\n`);
const resultsData = { exercise: 'Steigern', tasks: 2, right: 1, wrong: 1, late: 0, percent: 50, run: { number: 2, exercise: 4, name: 'Steigern', choice: 0 } };
const results = sequence('results', JSON.stringify(resultsData));
const verdictData = { verdict: 'wrong', corrections: ['Ihr spielt', typed], score: { tasks: 1, right: 0, wrong: 1, late: 0, percent: 0 } };
const verdict = sequence('verdict', JSON.stringify(verdictData));
const lookupData = { word: 'Löffel', run: run1, answers: ['der'] };
const lookup = sequence('lookup', JSON.stringify(lookupData));
const whereData = { at: 'task', run: run1 };
const where = sequence('where', JSON.stringify(whereData));
const screen = '\x1b[2J\x1b[1;1H\x1b[37;40mAufgaben : 1 \x1b]0;Titel\x07┌──┐ Bär';
const stream = `${screen}${lookup}${where}${tone}Mitte ${outcome}${verdict}\x1b[5m${report}${results}Ende\x1b`;
const expectedLeft = `${screen}Mitte \x1b[5mEnde\x1b`;
const expectedTaken = [
    { kind: 'lookup', data: lookupData },
    { kind: 'where', data: whereData },
    { kind: 'tone', data: { hz: 780, ms: 16.484 } },
    { kind: 'outcome', data: outcomeData },
    { kind: 'verdict', data: verdictData },
    { kind: 'report', data: `Name: ${typed}\r\nÜbung: Gegensätze\r\n` },
    { kind: 'results', data: resultsData },
];

test('sequences are taken out and everything else passes as it came', () => {
    const { left, taken } = run([stream]);
    // The last ESC waits for what follows it.
    assert.equal(left, expectedLeft.slice(0, -1));
    assert.deepEqual(taken, expectedTaken);
});

test('a sequence split across chunks anywhere, even one char a chunk, is taken out whole', () => {
    for (let cut = 0; cut <= stream.length; cut += 1) {
        const { left, taken } = run([stream.slice(0, cut), stream.slice(cut)]);
        assert.equal(left, expectedLeft.slice(0, -1), `cut at ${cut}`);
        assert.deepEqual(taken, expectedTaken, `cut at ${cut}`);
    }
    const { left, taken } = run([...stream]);
    assert.equal(left, expectedLeft.slice(0, -1));
    assert.deepEqual(taken, expectedTaken);
});

test('malformed sequences are dropped and pass nothing on', () => {
    const b64 = (text) => Buffer.from(text, 'utf8').toString('base64');
    /** @type {[string, string, string][]} */
    const cases = [
        ['unknown kind', `\x1b]7437;beep;${b64('{}')}\x07`, ''],
        ['no kind', `\x1b]7437;${b64('x')}\x07`, ''],
        ['bad base64', '\x1b]7437;tone;abc\x07', ''],
        ['invalid UTF-8', `\x1b]7437;report;${Buffer.from([0xc3, 0x28]).toString('base64')}\x07`, ''],
        ['not JSON', `\x1b]7437;tone;${b64('hz=780')}\x07`, ''],
        ['JSON of the wrong shape', `\x1b]7437;tone;${b64('{"hz":"laut","ms":5}')}\x07`, ''],
        ['a frequency below silence', `\x1b]7437;tone;${b64('{"hz":-5,"ms":5}')}\x07`, ''],
        ['an endless tone', `\x1b]7437;tone;${b64('{"hz":440,"ms":1e9}')}\x07`, ''],
        ['a verdict of no kind', `\x1b]7437;outcome;${b64(JSON.stringify({ ...outcomeData, verdict: 'maybe' }))}\x07`, ''],
        // The teacher's view counts by the run and shows its figures.
        .../** @type {[string, object][]} */ ([
            ['an outcome of no run', { ...outcomeData, run: undefined }],
            ['a run numbered 0', { ...outcomeData, run: { ...run1, number: 0 } }],
            ['a run without its exercise\'s name', { ...outcomeData, run: { ...run1, name: 2 } }],
            ['a choice that is no count', { ...outcomeData, run: { ...run1, choice: 1.5 } }],
            ['an outcome without the run\'s figures', { ...outcomeData, score: undefined }],
            ['figures below zero', { ...outcomeData, score: { ...outcomeData.score, wrong: -1 } }],
            ['a percentage that is no whole number', { ...outcomeData, score: { ...outcomeData.score, percent: 33.3 } }],
            ['a form that is no text', { ...outcomeData, form: 4 }],
        ]).map(([name, data]) => /** @type {[string, string, string]} */ ([name, `\x1b]7437;outcome;${b64(JSON.stringify(data))}\x07`, ''])),
        .../** @type {[string, object][]} */ ([
            ['a verdict of no kind', { ...verdictData, verdict: 'maybe' }],
            ['a verdict without its corrections', { ...verdictData, corrections: undefined }],
            ['a correction that is no text', { ...verdictData, corrections: ['die Tür', 3] }],
            ['corrections as one text', { ...verdictData, corrections: 'die Tür' }],
            ['a verdict without the figures', { ...verdictData, score: undefined }],
        ]).map(([name, data]) => /** @type {[string, string, string]} */ ([name, `\x1b]7437;verdict;${b64(JSON.stringify(data))}\x07`, ''])),
        .../** @type {[string, object][]} */ ([
            ['a lookup without its word', { run: run1 }],
            ['a word that is no text', { ...lookupData, word: ['Löffel'] }],
            ['a lookup of no run', { word: 'Löffel' }],
            ['answers as one text', { ...lookupData, answers: 'der' }],
            ['an answer that is no text', { ...lookupData, answers: ['der', 1] }],
        ]).map(([name, data]) => /** @type {[string, string, string]} */ ([name, `\x1b]7437;lookup;${b64(JSON.stringify(data))}\x07`, ''])),
        .../** @type {[string, object][]} */ ([
            ['a place of no kind', { ...whereData, at: 'pause' }],
            ['a place without its run', { at: 'task' }],
            ['the menu with a run', { at: 'menu', run: run1 }],
            ['a place of no run', { at: 'verdict', run: { ...run1, number: 0 } }],
        ]).map(([name, data]) => /** @type {[string, string, string]} */ ([name, `\x1b]7437;where;${b64(JSON.stringify(data))}\x07`, ''])),
        .../** @type {[string, object][]} */ ([
            ['a meaning without its text', { lang: 'tr', dir: 'ltr' }],
            ['a meaning of no direction', { lang: 'tr', text: 'kaşık' }],
            ['a direction of neither way', { lang: 'tr', dir: 'up', text: 'kaşık' }],
            ['a language that is no text', { lang: null, dir: 'ltr', text: '' }],
        ]).map(([name, data]) => /** @type {[string, string, string]} */ ([name, `\x1b]7437;meaning;${b64(JSON.stringify(data))}\x07`, ''])),
        ['results of no run', `\x1b]7437;results;${b64('{"exercise":"a","tasks":1,"right":1,"wrong":0,"late":0,"percent":100}')}\x07`, ''],
        // A byte outside the alphabet ends it; the byte is output.
        ['a foreign byte', `\x1b]7437;tone;QUJD\x1b[1mX`, '\x1b[1mX'],
        ['a line end', `\x1b]7437;report;QUJD\r\nX`, '\r\nX'],
        ['longer than the cap', `\x1b]7437;report;${'QUJD'.repeat(SEQUENCE_CAP / 4)}\x07`, ''],
    ];
    for (const [name, bytes, left] of cases) {
        const result = run([`vor ${bytes} nach`]);
        assert.equal(result.left, `vor ${left} nach`, name);
        assert.deepEqual(result.taken, [], name);
        // The stream goes on: the next sequence is found.
        const after = run([`${bytes}${tone}`]);
        assert.deepEqual(after.taken, [{ kind: 'tone', data: { hz: 780, ms: 16.484 } }], `${name}, then a tone`);
    }
});

test('a sequence at the cap is taken, one byte more is not', () => {
    const introducer = '\x1b]7437;report;';
    const room = SEQUENCE_CAP - introducer.length - 1;
    const fits = 'A'.repeat((room / 4 | 0) * 3);
    const atCap = sequence('report', fits);
    assert.ok(atCap.length <= SEQUENCE_CAP);
    assert.equal(run([atCap]).taken.length, 1);
    const over = `${introducer}${'QUJD'.repeat(SEQUENCE_CAP / 4)}\x07`;
    assert.equal(run([over]).taken.length, 0);
});

test('a sequence the callback keeps stays in the output as it came', () => {
    const parser = createParser((s) => s.kind === 'tone');
    const pieces = [...`a${tone}b${outcome}c`];
    assert.equal(pieces.map((piece) => parser.feed(piece)).join(''), `a${tone}bc`);
});

test('a text the callback returns stands in the sequence\'s place, and a meaning the server encodes is taken as it was', () => {
    const meaning = { lang: 'ar', dir: 'rtl', text: 'ملعقة; "x"' };
    const encoded = encode('meaning', meaning);
    const parser = createParser((s, whole) => (s.kind === 'lookup' ? encoded : s.kind === 'tone' && `${whole}+`));
    const pieces = [...`a${lookup}b${tone}c${outcome}d`];
    assert.equal(pieces.map((piece) => parser.feed(piece)).join(''), `a${encoded}b${tone}+cd`);
    assert.deepEqual(run([`x${encoded}y`]), { left: 'xy', taken: [{ kind: 'meaning', data: meaning }] });
});
