// @ts-check
'use strict';
// The screen-reader mode with the real trainer, in headless Chromium: what
// the live region says for a right, a wrong and a late answer and for the
// results, each once, and that the page gets the verdict but never the
// task's word or the teacher's outcomes. Without a Chromium every test is
// skipped and says why.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { describe, test } = require('node:test');
const h = require('./helpers');

let browser;
let noBrowser;
let ordner;

h.browserSuite('der,Löffel', (suite) => {
    ({ browser, noBrowser, ordner } = suite);
    // One verb, so that every conjugation task draws it.
    const forms = ['spiele,spielst,spielt,spielen,spielt,spielen', 'spielte,spieltest,spielte,spielten,spieltet,spielten',
        'habe gespielt,hast gespielt,hat gespielt,haben gespielt,habt gespielt,haben gespielt',
        'werde spielen,wirst spielen,wird spielen,werden spielen,werdet spielen,werden spielen', 'spielen'];
    fs.writeFileSync(path.join(ordner, 'konjug.txt'), forms.map((line) => `${line}\r\n`).join(''), { mode: 0o644 });
});

// Every line the live region is given, as it is added, every classroom
// sequence the page is sent, by its kind, and what the page sends.
function recordSaidAndSent() {
    window.said = [];
    window.kindsSent = [];
    window.keysSent = '';
    document.addEventListener('DOMContentLoaded', () => {
        new MutationObserver((changes) => {
            for (const change of changes) {
                for (const node of change.addedNodes) window.said.push(node.textContent);
                if (change.type === 'characterData') window.said.push(`(geändert) ${change.target.textContent}`);
            }
        }).observe(document.getElementById('reader-log'), { childList: true, subtree: true, characterData: true });
    });
    const Original = window.WebSocket;
    window.WebSocket = class extends Original {
        /** @param {ConstructorParameters<typeof WebSocket>} args */
        constructor(...args) {
            super(...args);
            this.addEventListener('message', (event) => {
                const text = typeof event.data === 'string' ? event.data : new TextDecoder().decode(event.data);
                for (const match of text.matchAll(/\x1b\]7437;([a-z]+);/g)) window.kindsSent.push(match[1]);
            });
        }

        /**
         * @override
         * @param {string | BufferSource} data what the page sends: text or bytes
         */
        send(data) {
            window.keysSent += typeof data === 'string' ? data : new TextDecoder().decode(data);
            super.send(data);
        }
    };
}

const said = (page) => page.evaluate(() => window.said);

// Waits until the text has been said `times` times in all.
async function saidUntil(page, text, times = 1) {
    return h.waitFor(`"${text}" said ${times} times`, async () => {
        const lines = await said(page);
        return lines.filter((line) => line === text).length >= times && lines;
    });
}

// As a pupil who listens: the question is heard, then answered.
async function answerWhenAsked(page, asked, times, text) {
    await saidUntil(page, asked, times);
    await h.typeLine(page, text);
}

// The main menu, the number of tasks and the seconds, each answered once said.
async function chooseArticles(page, tasks, seconds, times) {
    await answerWhenAsked(page, 'Deine Wahl', times, '1');
    await answerWhenAsked(page, 'Wieviel Aufgaben:', times, tasks);
    await answerWhenAsked(page, 'Zeit pro Aufgabe:', times, seconds);
}

// F9 as the terminal sends it to the trainer.
const F9 = '\x1b[20~';

// What is said of the tasks, the verdicts, the score and the results.
const aboutTasks = (lines) => lines.filter((line) => /^(Artikel:|Richtig|Falsch|Zu spät|Stand:|Ergebnis:)/.test(line));

describe('Vorlesemodus mit dem Trainer', () => {
    test('a right, a wrong and a late answer and the results, each said once, in German', async (t) => {
        if (!browser) {
            t.skip(noBrowser);
            return;
        }
        const server = await h.startServer(['--ordner', ordner]);
        await h.withServerPages(server, async (keep) => {
            const page = keep(h.acceptLeaving(await browser.newPage()));
            await page.evaluateOnNewDocument(recordSaidAndSent);
            await page.goto(server.url);
            await page.waitForSelector('#anmeldung:not([hidden])');
            assert.equal(await page.$eval('#read-screen', (b) => b.hidden), true, 'no button without the mode');
            await page.click('#reader-mode');
            await h.signIn(page);
            assert.equal(await page.$eval('#read-screen', (b) => b.hidden), false);

            // Two tasks without a time limit: right, then wrong.
            await chooseArticles(page, '2', '', 1);
            await saidUntil(page, 'Artikel: Löffel');
            // The key and the button read the whole screen; the trainer never gets the key.
            await page.keyboard.press('F9');
            const screen = await h.waitFor('the screen read', async () => (await said(page)).find((line) => line.startsWith('Aufgaben : 0')));
            assert.match(screen, /Setze die fehlenden Artikel ein ! der - die - das\. Löffel\./);
            assert.doesNotMatch(screen, /[║═▒░]/);
            await page.click('#read-screen');
            await h.waitFor('the screen read twice', async () => (await said(page)).filter((line) => line === screen).length === 2);
            assert.equal(await page.evaluate(() => document.activeElement?.tagName), 'TEXTAREA', 'the keys stay with the screen');
            await h.typeLine(page, 'der');
            await h.waitForText(page, 'RICHTIG !');
            await saidUntil(page, 'Artikel: Löffel', 2);
            await h.typeLine(page, 'die');
            await h.waitForRow(page, 21, '- Taste -');
            await saidUntil(page, 'Weiter mit einer Taste.', 1);
            await page.keyboard.press('Space');
            await answerWhenAsked(page, 'Drucken (J/N)', 1, 'N');

            // One task with a time limit of one second, answered after three.
            await chooseArticles(page, '1', '1', 2);
            await saidUntil(page, 'Artikel: Löffel', 3);
            await new Promise((resolve) => setTimeout(resolve, 3000));
            await h.typeLine(page, 'der');
            await h.waitForText(page, 'ZEITÜBERSCHREITUNG !');
            await h.waitForRow(page, 23, '- Taste -');
            await saidUntil(page, 'Weiter mit einer Taste.', 2);
            await page.keyboard.press('Space');
            const results = 'Ergebnis: 1 Aufgabe, 0 richtig, 0 falsch, 1 zu spät, 0 Prozent.';
            const lines = await saidUntil(page, results);
            assert.deepEqual(aboutTasks(lines), [
                'Artikel: Löffel',
                'Richtig.',
                'Stand: 1 Aufgabe, 1 richtig, 0 falsch, 0 zu spät, 100 Prozent.',
                'Artikel: Löffel',
                'Falsch. Richtig ist: der Löffel.',
                'Stand: 2 Aufgaben, 1 richtig, 1 falsch, 0 zu spät, 50 Prozent.',
                'Ergebnis: 2 Aufgaben, 1 richtig, 1 falsch, 0 zu spät, 50 Prozent.',
                'Artikel: Löffel',
                'Zu spät.',
                'Stand: 1 Aufgabe, 0 richtig, 0 falsch, 1 zu spät, 0 Prozent.',
                results,
            ], lines.join('\n'));
            assert.equal(lines[0], 'Vorlesemodus. F9 liest den ganzen Bildschirm vor.');
            assert.equal(lines.filter((line) => line.startsWith('Vorlesemodus')).length, 1);
            // The questions on the way, each once where it is asked, and
            // no echo of what was typed.
            for (const asked of ['Deine Wahl', 'Wieviel Aufgaben:', 'Zeit pro Aufgabe:']) {
                assert.equal(lines.filter((line) => line === asked).length, 2, `${asked}\n${lines.join('\n')}`);
            }
            for (const typed of ['der', 'die', 'Deine Wahl 1', 'Wieviel Aufgaben: 2']) assert.ok(!lines.includes(typed), typed);
            // The wrong answer's screen and the late one's wait for a key.
            assert.equal(lines.filter((line) => line === 'Weiter mit einer Taste.').length, 2, lines.join('\n'));
            assert.equal(lines.filter((line) => line.startsWith('(geändert)')).length, 0, 'a line said was changed');
            assert.ok(!(await page.evaluate(() => window.keysSent)).includes(F9), 'F9 reached the trainer');

            // The live region is the only voice: the terminal speaks nothing itself.
            assert.equal(await page.$('.xterm-accessibility'), null);
            const region = await page.$eval('#reader-log', (log) => [log.getAttribute('role'), log.getAttribute('aria-live')]);
            assert.deepEqual(region, ['log', 'polite']);

            const kinds = new Set(await page.evaluate(() => window.kindsSent));
            assert.ok(kinds.has('verdict'), [...kinds].join());
            for (const kept of ['lookup', 'outcome', 'results']) assert.ok(!kinds.has(kept), `${kept} reached the page`);

            // The mode holds for the tab, across a reload.
            await page.reload();
            await page.waitForSelector('#anmeldung:not([hidden])');
            assert.equal(await page.$eval('#reader-mode', (box) => box.checked), true);
        });
    });

    test('a conjugation: the verb, each person, each form marked as it is typed, and the verdict', async (t) => {
        if (!browser) {
            t.skip(noBrowser);
            return;
        }
        const server = await h.startServer(['--ordner', ordner]);
        await h.withServerPages(server, async (keep) => {
            const page = keep(h.acceptLeaving(await browser.newPage()));
            await page.evaluateOnNewDocument(recordSaidAndSent);
            await page.goto(server.url);
            await page.waitForSelector('#anmeldung:not([hidden])');
            await page.click('#reader-mode');
            await h.signIn(page);
            await answerWhenAsked(page, 'Deine Wahl', 1, '2');
            await answerWhenAsked(page, 'Wieviel Aufgaben:', 1, '1');
            await answerWhenAsked(page, 'Zeit pro Aufgabe:', 1, '');
            // The tense menu asks as the main menu does.
            await answerWhenAsked(page, 'Deine Wahl', 2, '1');
            await saidUntil(page, 'Konjugation: spielen, Gegenwart');
            const typed = [['Ich', 'spiele'], ['Du', 'spielt'], ['Er (Sie,Es)', 'spielt'], ['Wir', 'spielen'], ['Ihr', 'spielt'], ['Sie', 'spielen']];
            for (const [person, form] of typed) await answerWhenAsked(page, person, 1, form);
            await saidUntil(page, 'Weiter mit einer Taste.');
            await page.keyboard.press('Space');
            const lines = await saidUntil(page, 'Ergebnis: 1 Aufgabe, 1 richtig, 0 falsch, 0 zu spät, 100 Prozent.');
            const task = lines.slice(lines.indexOf('Konjugation: spielen, Gegenwart'));
            assert.deepEqual(task, [
                'Konjugation: spielen, Gegenwart',
                'Ich', 'Richtig.',
                'Du', 'Falsch. Richtig: Du spielst.',
                'Er (Sie,Es)', 'Richtig.',
                'Wir', 'Richtig.',
                'Ihr', 'Richtig.',
                'Sie', 'Richtig.',
                'Weiter mit einer Taste.',
                // One wrong form of six: the task is right, with its correction.
                'Richtig. Verbessert: Du spielst.',
                'Stand: 1 Aufgabe, 1 richtig, 0 falsch, 0 zu spät, 100 Prozent.',
                'Ergebnis: 1 Aufgabe, 1 richtig, 0 falsch, 0 zu spät, 100 Prozent.',
            ], lines.join('\n'));
        });
    });

    test('without the mode nothing is said and F9 is the trainer\'s', async (t) => {
        if (!browser) {
            t.skip(noBrowser);
            return;
        }
        const server = await h.startServer(['--ordner', ordner]);
        await h.withServerPages(server, async (keep) => {
            const page = keep(h.acceptLeaving(await browser.newPage()));
            await page.evaluateOnNewDocument(recordSaidAndSent);
            await page.goto(server.url);
            await h.signIn(page);
            await h.chooseExercise(page, '1', '1');
            await h.waitForRow(page, 12, 'Löffel');
            await page.keyboard.press('F9');
            await h.typeLine(page, 'der');
            await h.waitForText(page, 'RICHTIG !');
            await h.waitForRow(page, 21, 'Drucken (J/N)');
            assert.deepEqual(await said(page), []);
            assert.ok((await page.evaluate(() => window.keysSent)).includes(F9));
        });
    });
});
