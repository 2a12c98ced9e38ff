// @ts-check
'use strict';
// What the pupil's page does with the classroom stream and the start page,
// in headless Chromium: the tones it schedules, the report it offers for
// printing, and who gets in. Without a Chromium every test is skipped and says why.

const assert = require('node:assert/strict');
const path = require('node:path');
const { describe, test } = require('node:test');
const h = require('./helpers');
const expectedTones = require('./fixtures/toene');
const fixtureReport = require('./fixtures/bericht');
const { recordAudioAndPrint, assertTones } = require('./seitenaufnahme');

const streamTrainer = path.join(__dirname, 'fixtures', 'klassenstrom-trainer.js');

let browser;
let noBrowser;
let ordner;

h.browserSuite('die,Tür', (suite) => ({ browser, noBrowser, ordner } = suite));

function browserTest(name, serverArgs, body, startOptions) {
    test(name, async (t) => {
        if (!browser) {
            t.skip(noBrowser);
            return;
        }
        const server = await h.startServer(['--ordner', ordner, ...serverArgs], startOptions);
        await h.withServerPages(server, (keep) => body(t, server, async (signInAs) => {
            const page = keep(await browser.newPage());
            await page.evaluateOnNewDocument(recordAudioAndPrint);
            await page.goto(server.url);
            await page.waitForSelector('.xterm-rows > div');
            if (signInAs !== false) await h.signIn(page, signInAs);
            return page;
        }));
    });
}

const recorded = (page) => page.evaluate(() => window.recorded);

// Presses the key that makes the trainer play a verdict (its n-th action)
// and waits until it has sent all of it.
async function verdict(page, key, n) {
    const before = (await recorded(page)).tones.length;
    await page.keyboard.press(key);
    await h.waitForText(page, `FERTIG ${key} ${n}`);
    return (await recorded(page)).tones.slice(before);
}

describe('Klassenseite: Töne, Bericht und Klassencode', () => {
    browserTest('the tones of a right answer, a wrong answer with its sweep and a late answer\'s alarm, as the program plays them',
        ['--programm', streamTrainer], async (t, server, open) => {
            const page = await open();
            await h.waitForText(page, 'BEREIT KLASSE=seite');
            const verdicts = [['r', expectedTones.right, 'right'], ['f', expectedTones.wrong, 'wrong'], ['z', expectedTones.late, 'late']];
            for (const [i, [key, expected, what]] of verdicts.entries()) assertTones(await verdict(page, key, i + 1), expected, what);
            const { contexts, gains } = await recorded(page);
            assert.equal(contexts, 1);
            assert.deepEqual(gains.map((g) => Math.round(g * 1000) / 1000), [0.1]);
        });

    browserTest('tones before the first key press or click are dropped; the switch turns them off and on for the page',
        ['--programm', streamTrainer], async (t, server, open) => {
            const page = await open();
            await h.waitForText(page, 'BEREIT');
            // A paste is no gesture: the trainer plays, the page may not.
            await page.$eval('.xterm-helper-textarea', (area) => {
                const data = new DataTransfer();
                data.setData('text/plain', 'r');
                area.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
            });
            await h.waitForText(page, 'FERTIG r 1');
            assert.deepEqual(await recorded(page), { contexts: 0, tones: [], gains: [], printed: [] });

            assert.equal(await page.$eval('#ton', (button) => button.textContent), 'Ton aus');
            await page.click('#ton');
            assert.equal(await page.$eval('#ton', (button) => button.textContent), 'Ton an');
            assert.deepEqual(await verdict(page, 'r', 2), [], 'switched off');
            await page.click('#ton');
            assert.equal(await page.$eval('#ton', (button) => button.textContent), 'Ton aus');
            // The keys went to the trainer all along, not to the switch.
            assertTones(await verdict(page, 'r', 3), expectedTones.right, 'switched on again');
        });

    browserTest('J offers the report for printing as plain text, byte for byte, on paper only',
        ['--programm', streamTrainer], async (t, server, open) => {
            const page = await open();
            await h.waitForText(page, 'BEREIT');
            await page.keyboard.press('j');
            await h.waitForText(page, 'FERTIG j 1');
            const { printed } = await recorded(page);
            assert.equal(printed.length, 1);
            assert.equal(Buffer.from(printed[0].text).toString('hex'), Buffer.from(fixtureReport.report).toString('hex'));
            assert.equal(printed[0].elements, 0, 'no markup became elements');
            assert.equal(await page.evaluate(() => window.eingeschleust), undefined, 'no script of the name ran');
            // On paper only the report; on the screen never.
            assert.equal(printed[0].shownOnPaper, 'none', 'the print view is not on the screen');
            await page.emulateMediaType('print');
            await page.$eval('#druck', (view, text) => { view.textContent = text; }, fixtureReport.report);
            // The screen, its keys and switches are all in #seite.
            const onPaper = await page.evaluate(() => ['#druck', '#seite', '#hinweis', '#anmeldung']
                .map((selector) => getComputedStyle(document.querySelector(selector)).display));
            assert.deepEqual(onPaper, ['block', 'none', 'none', 'none']);
            assert.equal(await page.$eval('#seite', (area) => area.contains(document.querySelector('#bildschirm'))
                && area.contains(document.querySelector('#ton'))), true);
        });

    browserTest('a wrong class code gets a German notice and the start page again; the right one a trainer', [], async (t, server, open) => {
        const page = await open({ code: 'FALSCH' });
        await h.waitFor('the wrong-code notice', () => page.$eval('#hinweis', (box) => !box.hidden && box.textContent.includes('Der Klassencode stimmt nicht.')));
        assert.deepEqual(h.trainersOf(server), []);
        await page.click('#hinweis-knopf');
        // The code typed before is gone; the name stays.
        assert.equal(await page.$eval('#code', (input) => input.value), '');
        await h.signIn(page, { name: 'Anna' });
        await h.waitForRow(page, 20, ' Deine Wahl  ');
        assert.equal(h.trainersOf(server).length, 1);
        assert.match(server.output, /Schüler verbunden: 127\.0\.0\.1 "Anna"/);
    });

    browserTest('the start page refuses a name with control characters, without a visible letter or like a seat, before anything is sent', [], async (t, server, open) => {
        const page = await open(false);
        const cases = [
            ['An\x07na', 'Der Vorname darf keine Steuerzeichen enthalten.'],
            ['\u3164\u200b', 'Der Vorname braucht mindestens einen sichtbaren Buchstaben.'],
            ['Platz 3', 'Der Vorname darf nicht wie ein Platz auf der Lehrerseite aussehen („Platz 3“). Lass ihn leer oder nimm deinen Vornamen.'],
        ];
        for (const [name, message] of cases) {
            await h.signIn(page, { name });
            await h.waitFor(`the name message for ${JSON.stringify(name)}`, () => page.$eval('#anmeldung-fehler', (p, text) => p.textContent === text, message));
        }
        assert.deepEqual(h.trainersOf(server), []);
        await h.signIn(page, { name: '<b>Anna</b> & Ben' });
        await h.waitForRow(page, 20, ' Deine Wahl  ');
        assert.match(server.output, /Schüler verbunden: 127\.0\.0\.1 "<b>Anna<\/b> & Ben"/);
    });

    browserTest('without a class code the start page asks only for the name', ['--ohne-code'], async (t, server, open) => {
        const page = await open(false);
        assert.equal(await page.$eval('#code-feld', (field) => field.hidden), true);
        await h.signIn(page, { code: false });
        await h.waitForRow(page, 20, ' Deine Wahl  ');
    }, { env: {} });
});
