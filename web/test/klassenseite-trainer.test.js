// @ts-check
'use strict';
// The real trainer under the classroom server, in headless Chromium: the
// tones it plays for each verdict reach the page's audio as the program
// plays them, and J offers exactly the report the trainer built.
// Without a Chromium every test is skipped and says why.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const { describe, test } = require('node:test');
const h = require('./helpers');
const expectedTones = require('./fixtures/toene');
const { recordAudioAndPrint, assertTones } = require('./seitenaufnahme');

let browser;
let noBrowser;
let ordner;

h.browserSuite('die,Tür', (suite) => ({ browser, noBrowser, ordner } = suite));

// Also every report sequence as the server sent it, to compare the print view with.
function recordReports() {
    window.reportsSent = [];
    const Original = window.WebSocket;
    window.WebSocket = class extends Original {
        /** @param {ConstructorParameters<typeof WebSocket>} args */
        constructor(...args) {
            super(...args);
            this.addEventListener('message', (event) => {
                const text = typeof event.data === 'string' ? event.data : new TextDecoder().decode(event.data);
                for (const match of text.matchAll(/\x1b\]7437;report;([A-Za-z0-9+/=]*)\x07/g)) {
                    const binary = atob(match[1]);
                    window.reportsSent.push(new TextDecoder().decode(Uint8Array.from(binary, (ch) => ch.charCodeAt(0))));
                }
            });
        }
    };
}

const recorded = (page) => page.evaluate(() => window.recorded);

async function tonesUntil(page, count) {
    return h.waitFor(`${count} tones`, async () => {
        const { tones } = await recorded(page);
        return tones.length >= count && tones;
    });
}

describe('Klassenseite mit dem Trainer', () => {
    test('the tones of a right, a wrong and a late answer, and the report offered for printing', async (t) => {
        if (!browser) {
            t.skip(noBrowser);
            return;
        }
        const server = await h.startServer(['--ordner', ordner]);
        const page = await browser.newPage();
        try {
            await page.evaluateOnNewDocument(recordAudioAndPrint);
            await page.evaluateOnNewDocument(recordReports);
            await page.goto(server.url);
            await h.signIn(page);
            // Two tasks without a time limit: right, then wrong.
            await h.chooseExercise(page, '1', '2');
            await h.waitForRow(page, 12, 'Tür');
            await h.typeLine(page, 'die');
            await h.waitForText(page, 'RICHTIG !');
            assertTones((await tonesUntil(page, 23)).slice(0, 23), expectedTones.right, 'right');
            await h.waitForRow(page, 12, 'Tür');
            await h.typeLine(page, 'der');
            await h.waitForRow(page, 21, '- Taste -');
            const wrong = expectedTones.right.length + expectedTones.wrong.length;
            assertTones((await tonesUntil(page, wrong)).slice(23, wrong), expectedTones.wrong, 'wrong');
            await page.keyboard.press('Space');

            // The report: J and a name with markup in it.
            await h.waitForRow(page, 21, 'Drucken (J/N)');
            await h.typeLine(page, 'J');
            await h.waitForText(page, 'Gib bitte Deinen Namen ein:');
            await h.typeLine(page, '<b>Ö&amp;</b>');
            await h.waitFor('the report offered', async () => (await recorded(page)).printed.length === 1);
            const [printed] = (await recorded(page)).printed;
            const [sent] = await page.evaluate(() => window.reportsSent);
            assert.equal(Buffer.from(printed.text).toString('hex'), Buffer.from(sent).toString('hex'), 'the print view holds the report byte for byte');
            assert.equal(printed.elements, 0);
            assert.match(printed.text, /^ {4}<b>Ö&amp;<\/b>/);
            assert.match(printed.text, /DEIN AKTUELLER LEISTUNGSSTAND !/);
            // The results screen goes on as after printing: the menu.
            await h.waitForRow(page, 20, ' Deine Wahl  ');

            // One task with a time limit of one second, answered after three.
            await h.typeLine(page, '1');
            await h.waitForText(page, 'Wieviel Aufgaben: ');
            await h.typeLine(page, '1');
            await h.waitForText(page, 'Zeit pro Aufgabe: ');
            await h.typeLine(page, '1');
            await h.waitForRow(page, 12, 'Tür');
            await new Promise((resolve) => setTimeout(resolve, 3000));
            await h.typeLine(page, 'die');
            await h.waitForText(page, 'ZEITÜBERSCHREITUNG !');
            await h.waitForRow(page, 23, '- Taste -');
            const late = wrong + expectedTones.late.length;
            assertTones((await tonesUntil(page, late)).slice(wrong, late), expectedTones.late, 'late');
        } catch (error) {
            error.message += `\n--- Server ---\n${server.output}`;
            throw error;
        } finally {
            await page.close().catch(() => {});
            await server.stop();
        }
    });

    test('a list that cannot be loaded: the page shows the trainer\'s own message, not only that it ended', async (t) => {
        if (!browser) {
            t.skip(noBrowser);
            return;
        }
        const broken = h.fixtureWordLists('die,Tür');
        const server = await h.startServer(['--ordner', broken]);
        const page = await browser.newPage();
        try {
            await page.goto(server.url);
            await h.signIn(page);
            const [pid] = await h.waitFor('the trainer', () => {
                const pids = h.trainersOf(server);
                return pids.length === 1 && pids;
            });
            // Broken where the trainer reads it, its class's copy of the lists.
            const folder = fs.readlinkSync(`/proc/${pid}/cwd`);
            fs.rmSync(`${folder}/artikel.txt`);
            fs.mkdirSync(`${folder}/artikel.txt`);
            await h.chooseExercise(page, '1', '1');
            const notice = await h.waitFor('the notice', () => page.$eval('#hinweis', (box) => !box.hidden && box.textContent));
            assert.match(notice, /Der Trainer ist mit einem Fehler beendet: artikel\.txt: Ist ein Verzeichnis, keine Datei/);
            assert.match(notice, /Lehrerin oder deinem Lehrer Bescheid/);
        } catch (error) {
            error.message += `\n--- Server ---\n${server.output}`;
            throw error;
        } finally {
            await page.close().catch(() => {});
            await server.stop();
            fs.rmSync(broken, { recursive: true, force: true });
        }
    });
});
