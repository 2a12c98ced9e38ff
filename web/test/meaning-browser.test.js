// @ts-check
'use strict';
// The meaning of the task's word beside the screen, with the real trainer in
// headless Chromium: in the language chosen on the start page, right to left
// where the language is; every frame a page receives, its sequences decoded,
// holds no expected answer before the pupil has answered; a meaning that
// would spell the answer is not shown; the teacher's switch takes the panel
// away and brings it back, and the teacher's page counts languages without
// naming a pupil's. Without a Chromium every test is skipped and says why.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { describe, test } = require('node:test');
const h = require('./helpers');

/** @type {any} */
let browser;
/** @type {string | undefined} */
let noBrowser;
/** @type {string} */
let ordner;

// One entry a list, so that every task draws it; the shipped set's meanings
// hold every one of these words.
h.browserSuite('die,Tür', (suite) => {
    ({ browser, noBrowser, ordner } = suite);
    const lists = {
        'konjug.txt': ['spiele,spielst,spielt,spielen,spielt,spielen', 'spielte,spieltest,spielte,spielten,spieltet,spielten',
            'habe gespielt,hast gespielt,hat gespielt,haben gespielt,habt gespielt,haben gespielt',
            'werde spielen,wirst spielen,wird spielen,werden spielen,werdet spielen,werden spielen', 'spielen'],
        'plural.txt': ['Hund,Hunde'],
        'steigern.txt': ['klein,kleiner,am kleinsten'],
        'gegensa.txt': ['Tag,Nacht'],
        'lautschr.txt': ['Schbiel,Spiel'],
    };
    for (const [file, lines] of Object.entries(lists)) {
        fs.writeFileSync(path.join(ordner, file), lines.map((line) => `${line}\r\n`).join(''), { mode: 0o644 });
    }
});

/**
 * Every WebSocket frame the page receives and sends, in their order, as the
 * browser's network layer sees them: nothing the page's own script does
 * can hide one.
 * @param {import('puppeteer-core').Page} page
 */
async function recordFrames(page) {
    /** @type {{ way: 'in' | 'out', text: string }[]} */
    const frames = [];
    const session = await page.createCDPSession();
    await session.send('Network.enable');
    session.on('Network.webSocketFrameReceived', ({ response }) => {
        frames.push({ way: 'in', text: response.opcode === 2 ? Buffer.from(response.payloadData, 'base64').toString('utf8') : response.payloadData });
    });
    session.on('Network.webSocketFrameSent', ({ response }) => {
        frames.push({ way: 'out', text: response.opcode === 2 ? Buffer.from(response.payloadData, 'base64').toString('utf8') : response.payloadData });
    });
    return frames;
}

const SEQUENCE = /\x1b\]7437;([a-z]+);([A-Za-z0-9+/=]*)\x07/g;

/**
 * The texts of a frame: the screen's text without the sequences, and each
 * sequence's kind and every text in its decoded payload.
 * @param {string} text
 */
function fieldsOf(text) {
    /** @type {{ kind: string, texts: string[] }[]} */
    const sequences = [];
    for (const [, kind, payload] of text.matchAll(SEQUENCE)) {
        const decoded = Buffer.from(payload, 'base64').toString('utf8');
        /** @type {string[]} */
        const texts = [decoded];
        /** @param {unknown} value */
        const collect = (value) => {
            if (typeof value === 'string') texts.push(value);
            else if (value && typeof value === 'object') Object.values(value).forEach(collect);
        };
        try {
            collect(JSON.parse(decoded));
        } catch {
            // A report is text, already collected.
        }
        sequences.push({ kind, texts });
    }
    return { screen: text.replace(SEQUENCE, ''), sequences };
}

/** @param {string} text @param {string} word */
const holdsWord = (text, word) => new RegExp(`(^|[^\\p{L}])${word}($|[^\\p{L}])`, 'iu').test(text.normalize('NFC'));

/**
 * No frame received in frames[from, to) holds an answer: not on the screen
 * (with `screenToo`), not in any field of a sequence.
 * @param {{ way: string, text: string }[]} frames
 * @param {number} from @param {number} to
 * @param {string[]} answers
 * @param {string} what
 * @param {boolean} screenToo
 */
function assertNoAnswer(frames, from, to, answers, what, screenToo) {
    for (const frame of frames.slice(from, to)) {
        if (frame.way !== 'in') continue;
        const { screen, sequences } = fieldsOf(frame.text);
        for (const answer of answers) {
            if (screenToo) assert.ok(!holdsWord(screen, answer), `${what}: "${answer}" on the screen before the answer: ${JSON.stringify(screen)}`);
            for (const { kind, texts } of sequences) {
                assert.notEqual(kind, 'lookup', `${what}: a lookup reached the page`);
                for (const field of texts) assert.ok(!holdsWord(field, answer), `${what}: "${answer}" in a ${kind}: ${JSON.stringify(field)}`);
            }
        }
    }
}

/** @param {import('puppeteer-core').Page} page */
const panel = (page) => page.evaluate(() => {
    const box = /** @type {HTMLElement} */ (document.getElementById('bedeutung'));
    const text = /** @type {HTMLElement} */ (document.getElementById('bedeutung-text'));
    return {
        shown: !box.hidden && box.offsetParent !== null, text: text.textContent, lang: text.lang, dir: text.dir,
        direction: getComputedStyle(text).direction,
    };
});

/**
 * @param {import('puppeteer-core').Page} page
 * @param {(seen: Awaited<ReturnType<typeof panel>>) => boolean} wanted
 * @param {string} what
 */
async function panelShows(page, wanted, what) {
    /** @type {any} */
    let seen;
    try {
        return await h.waitFor(what, async () => {
            seen = await panel(page);
            return wanted(seen) && seen;
        });
    } catch (error) {
        /** @type {Error} */ (error).message += `\n--- Feld ---\n${JSON.stringify(seen)}\n--- Bildschirm ---\n${(await h.screenRows(page)).join('\n')}`;
        throw error;
    }
}

/**
 * @param {import('puppeteer-core').Page} page
 * @param {string} lang
 */
async function chooseLanguage(page, lang) {
    await page.waitForSelector('#anmeldung:not([hidden])');
    await page.select('#sprache', lang);
}

// Every exercise with one task: what the screen shows once the task is set,
// the meaning of its word in Turkish, the answers it asks, and how the pupil
// gives them (all right; a conjugation's infinitive is on its screen, and the
// article task's screen offers all three articles, so only its sequences
// are searched).
const EXERCISES = [
    { choice: '1', name: 'Artikel', shown: [12, 'Tür'], meaning: 'kapı', answers: ['die'], typed: ['die'], screenOffersAll: true },
    {
        choice: '2', name: 'Konjugation', menu: [' Bitte Zeit auswählen! ', '1'], shown: [10, 'Ich '], meaning: 'oynamak',
        answers: ['spiele', 'spielst', 'spielt'], typed: ['spiele', 'spielst', 'spielt', 'spielen', 'spielt', 'spielen'],
        // Each form once its row asks for it.
        rows: [[10, 'Ich '], [11, 'Du '], [12, 'Er (Sie,Es) '], [14, 'Wir '], [15, 'Ihr '], [16, 'Sie ']],
    },
    // From the plural to the singular: the word looked up is the answer.
    {
        choice: '3', name: 'Mehrzahl - Einzahl', menu: [' Bitte Übungsform auswählen! ', '2'], shown: [8, 'Hunde'], meaning: 'köpek',
        answers: ['Hund'], typed: ['Hund'],
    },
    { choice: '4', name: 'Steigern', shown: [11, '2.Form: '], meaning: 'küçük', answers: ['kleiner', 'am kleinsten'], typed: ['kleiner', 'am kleinsten'] },
    { choice: '5', name: 'Gegensätze', shown: [8, 'Tag'], meaning: 'gün', answers: ['Nacht'], typed: ['Nacht'] },
    // The right word is looked up, and is the answer.
    { choice: '6', name: 'Kniffel', shown: [8, 'Schbiel'], meaning: 'oyun', answers: ['Spiel'], typed: ['Spiel'] },
];

describe('Bedeutungen neben dem Bildschirm', () => {
    test('a Turkish pupil sees each task\'s meaning, and no frame holds an answer before it is given', async (t) => {
        if (!browser) {
            t.skip(noBrowser);
            return;
        }
        const server = await h.startServer(['--ordner', ordner]);
        await h.withServerPages(server, async (keep) => {
            const page = keep(await browser.newPage());
            const frames = await recordFrames(page);
            await page.goto(server.url);
            await chooseLanguage(page, 'tr');
            await h.signIn(page);
            await h.waitForRow(page, 20, ' Deine Wahl  ');
            assert.equal((await panel(page)).text, '', 'a meaning at the menu');
            for (const exercise of EXERCISES) {
                await h.chooseExercise(page, exercise.choice, '1');
                if (exercise.menu) {
                    await h.waitForRow(page, 6, exercise.menu[0]);
                    await h.typeLine(page, exercise.menu[1]);
                }
                const from = frames.length;
                await h.waitForRow(page, ...(/** @type {[number, string]} */ (exercise.shown)));
                const seen = await panelShows(page, (p) => p.shown && p.text === exercise.meaning, `${exercise.name}: "${exercise.meaning}"`);
                assert.deepEqual([seen.lang, seen.dir, seen.direction], ['tr', 'ltr', 'ltr']);
                const asked = frames.length;
                assertNoAnswer(frames, from, asked, exercise.answers, exercise.name, !exercise.screenOffersAll);
                for (const [index, answer] of exercise.typed.entries()) {
                    const row = exercise.rows?.[index];
                    if (row) await h.waitForRow(page, .../** @type {[number, string]} */ (row));
                    await h.typeLine(page, answer);
                }
                // The conjugation's verdict comes once its forms have been looked at.
                if (exercise.rows) {
                    await h.waitForRow(page, 20, '- Weiter?    Bitte Taste drücken -');
                    await page.keyboard.press('Space');
                }
                // Until its verdict, the fields of the task's sequences hold none of its answers.
                const verdict = await h.waitFor(`${exercise.name}: the verdict`, () => {
                    const index = frames.findIndex((frame, at) => at >= asked && fieldsOf(frame.text).sequences.some(({ kind }) => kind === 'verdict'));
                    return index >= 0 && index + 1;
                }) - 1;
                assertNoAnswer(frames, asked, verdict, exercise.answers, exercise.name, false);
                await h.waitForRow(page, 21, 'Drucken (J/N)');
                await panelShows(page, (p) => p.text === '', `${exercise.name}: the panel empty after the run`);
                await h.typeLine(page, 'n');
            }
        });
    });

    test('Arabic and Persian right to left; the teacher counts languages, names none on a tile, and switches the help off and on', async (t) => {
        if (!browser) {
            t.skip(noBrowser);
            return;
        }
        const server = await h.startServer(['--ordner', ordner]);
        await h.withServerPages(server, async (keep) => {
            const teacher = keep(await browser.newPage());
            await teacher.goto(await h.teacherUrl(server));
            const pupils = [];
            for (const [lang, name] of [['ar', 'Ada'], ['fa', 'Ben']]) {
                const page = keep(await browser.newPage());
                await page.goto(server.url);
                await chooseLanguage(page, lang);
                await h.signIn(page, { name });
                pupils.push({ page, lang });
            }
            /** @param {import('puppeteer-core').Page} page */
            const articleTask = async (page) => {
                await page.bringToFront();
                await h.chooseExercise(page, '1', '1');
                await h.waitForRow(page, 12, 'Tür');
            };
            /** @param {import('puppeteer-core').Page} page */
            const finishRun = async (page) => {
                await h.typeLine(page, 'die');
                await h.waitForRow(page, 21, 'Drucken (J/N)');
                await h.typeLine(page, 'n');
            };
            const meanings = { ar: 'باب', fa: 'در' };
            for (const { page, lang } of pupils) {
                await articleTask(page);
                const seen = await panelShows(page, (p) => p.shown && p.text !== '', `${lang}: the meaning`);
                assert.deepEqual([seen.text, seen.lang, seen.dir, seen.direction], [meanings[lang], lang, 'rtl', 'rtl']);
                await finishRun(page);
            }

            await teacher.bringToFront();
            const counts = await h.waitFor('the counts on the teacher\'s page', async () => {
                const text = await teacher.$eval('#bedeutungen-sprachen', (node) => node.textContent);
                return text.includes('العربية 1') && text.includes('فارسی 1') && text;
            });
            assert.equal(counts, 'Sprachen: العربية 1, فارسی 1');
            const tiles = await teacher.$$eval('.platz', (nodes) => nodes.map((node) => node.textContent));
            assert.equal(tiles.length, 2);
            for (const tile of tiles) assert.ok(!/العربية|فارسی|\bar\b|\bfa\b/.test(tile), `a language on a tile: ${tile}`);

            await teacher.click('#bedeutungen-schalter');
            await h.waitFor('the switch off', () => teacher.$eval('#bedeutungen-schalter', (node) => node.getAttribute('aria-pressed') === 'false'));
            const [{ page }] = pupils;
            await articleTask(page);
            await panelShows(page, (p) => !p.shown, 'no panel with the help off');
            await finishRun(page);

            await teacher.bringToFront();
            await teacher.click('#bedeutungen-schalter');
            await h.waitFor('the switch on', () => teacher.$eval('#bedeutungen-schalter', (node) => node.getAttribute('aria-pressed') === 'true'));
            await articleTask(page);
            await panelShows(page, (p) => p.shown && p.text === 'باب', 'the panel back with the help on');
        });
    });

    test('a meaning that would spell the answer is not shown; one that does not is', async (t) => {
        if (!browser) {
            t.skip(noBrowser);
            return;
        }
        const own = fs.mkdtempSync(path.join(path.dirname(ordner), 'gk-bedeutungen-'));
        fs.chmodSync(own, 0o755);
        for (const name of fs.readdirSync(ordner)) fs.copyFileSync(path.join(ordner, name), path.join(own, name));
        fs.writeFileSync(path.join(own, 'plural.txt'), 'Hotel,Hotels\r\n', { mode: 0o644 });
        // A careless row whose Turkish gloss is the opposite asked for: only
        // the trainer's list of the task's answers tells the server so.
        fs.writeFileSync(path.join(own, 'bedeutungen.txt'), 'wort\ten\ttr\nHotel\thôtel; inn\totel\nTag\tday\tgün; Nacht\n', { mode: 0o644 });
        for (const name of fs.readdirSync(own)) fs.chmodSync(path.join(own, name), 0o644);
        const server = await h.startServer(['--ordner', own]);
        try {
            await h.withServerPages(server, async (keep) => {
                // The language, the exercise and the word shown, the meaning shown.
                /** @type {[string, string, string, string][]} */
                const cases = [['en', '3', 'Hotels', ''], ['tr', '3', 'Hotels', 'otel'], ['tr', '5', 'Tag', ''], ['en', '5', 'Tag', 'day']];
                for (const [lang, choice, shown, wanted] of cases) {
                    const page = keep(await browser.newPage());
                    await page.goto(server.url);
                    await chooseLanguage(page, lang);
                    await h.signIn(page);
                    await h.chooseExercise(page, choice, '1');
                    if (choice === '3') {
                        // From the plural to the singular.
                        await h.waitForRow(page, 6, ' Bitte Übungsform auswählen! ');
                        await h.typeLine(page, '2');
                    }
                    // The meaning stands in the stream before the task's screen: by now the page has it.
                    await h.waitForRow(page, 8, shown);
                    const seen = await panel(page);
                    assert.deepEqual([seen.shown, seen.text], [true, wanted], `${lang} ${shown}`);
                    await page.close();
                }
            });
        } finally {
            fs.rmSync(own, { recursive: true, force: true });
        }
    });
});
