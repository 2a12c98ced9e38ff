// @ts-check
'use strict';
// The pupil's page in headless Chromium against the real trainer. Without a
// Chromium that starts, every test here is skipped and says why.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { describe, test } = require('node:test');
const h = require('./helpers');

const keyEcho = path.join(__dirname, 'fixtures', 'tasten-echo.js');

let browser;
let noBrowser;
let ordner;

    // One noun only, so that every task draws it.
h.browserSuite('die,Tür', (suite) => ({ browser, noBrowser, ordner } = suite));

// Runs body with a server of its own, skipping the test without a browser.
// startOptions go to h.startServer.
function browserTest(name, serverArgs, body, startOptions = {}) {
    test(name, async (t) => {
        if (!browser) {
            t.skip(noBrowser);
            return;
        }
        const server = await h.startServer(['--ordner', ordner, ...serverArgs()], startOptions);
        await h.withServerPages(server, (keep) => body(t, server, async () => keep(await h.openPupilPage(browser, server))));
    });
}

// A paste into the screen, as the browser hands it to the page.
async function paste(page, text) {
    await page.$eval('.xterm-helper-textarea', (area, pasted) => {
        const data = new DataTransfer();
        data.setData('text/plain', pasted);
        area.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, text);
}

async function noticeText(page) {
    return page.$eval('#hinweis', (box) => (box.hidden ? '' : box.textContent.replace(/\s+/g, ' ').trim()));
}

// The pixels of the given rows and columns (from 1) of the screen.
async function captureCells(page, row, firstColumn, lastColumn) {
    const box = await page.$eval('.xterm-screen', (screen) => {
        const r = screen.getBoundingClientRect();
        return { x: r.left, y: r.top, width: r.width, height: r.height };
    });
    const cellWidth = box.width / 80;
    const cellHeight = box.height / 25;
    return page.screenshot({
        encoding: 'base64',
        clip: { x: box.x + (firstColumn - 1) * cellWidth, y: box.y + (row - 1) * cellHeight,
            width: (lastColumn - firstColumn + 1) * cellWidth, height: cellHeight },
    });
}

describe('Klassenseite im Browser', () => {
    // The program's own build: the title with its waits, as a pupil meets it.
    browserTest('the title, then the menu, drawn in the PC colours', () => [], async (t, server, open) => {
        const page = await open();
        await h.waitForRow(page, 2, 'G   R   A   M   M   A   T   I   K   U   S');
        await h.waitForRow(page, 20, 'Version 1.3 (Mai.1992)');
        await h.waitForRow(page, 20, ' Deine Wahl  ');
        assert.match((await h.screenRows(page)).join('\n'), /Artikel bestimmen/);
        // The terminal's colour classes, as the page paints them.
        const expected = ['rgb(0, 0, 0)', 'rgb(170, 0, 0)', 'rgb(0, 170, 0)', 'rgb(170, 85, 0)', 'rgb(0, 0, 170)',
            'rgb(170, 0, 170)', 'rgb(0, 170, 170)', 'rgb(170, 170, 170)', 'rgb(85, 85, 85)', 'rgb(255, 85, 85)',
            'rgb(85, 255, 85)', 'rgb(255, 255, 85)', 'rgb(85, 85, 255)', 'rgb(255, 85, 255)', 'rgb(85, 255, 255)',
            'rgb(255, 255, 255)'];
        const painted = await page.$eval('.xterm-rows', (rows) => Array.from({ length: 16 }, (_, i) => {
            const probe = document.createElement('span');
            probe.className = `xterm-fg-${i}`;
            rows.appendChild(probe);
            const colour = getComputedStyle(probe).color;
            probe.remove();
            return colour;
        }));
        assert.deepEqual(painted, expected);
        // All 80 x 25 cells are inside the window.
        const fits = await page.$eval('.xterm-screen', (screen) => {
            const r = screen.getBoundingClientRect();
            return r.right <= window.innerWidth && r.bottom <= window.innerHeight && r.width > window.innerWidth * 0.8;
        });
        assert.ok(fits, 'screen scaled to the window');
    }, { trainer: h.programBinary });

    browserTest('an article run: umlaut typed, F5 kept from the browser, results and menu back, end and start again',
        () => [], async (t, server, open) => {
            const page = await open();
            await h.chooseExercise(page, '1', '2');

            // Task 1: a wrong answer with an umlaut in it.
            await h.waitForRow(page, 12, 'Tür');
            await h.typeLine(page, 'dü');
            await h.waitForRow(page, 8, ' LEIDER     F A L S C H !');
            // The banner blinks: two captures of its cells differ.
            const first = await captureCells(page, 8, 29, 53);
            await h.waitFor('a second capture of the banner that differs', async () => (await captureCells(page, 8, 29, 53)) !== first, 20000);
            await h.waitForRow(page, 18, 'Du hattest als Antwort:         dü Tür');
            await h.waitForRow(page, 21, '- Taste -');
            await page.keyboard.press('Space');

            // Task 2: F5 first. Whether the line input ignores it or types a
            // letter, Backspace leaves the line empty again.
            await h.waitForRow(page, 12, 'Tür');
            // Seen first of all, in the capture phase; whether it was kept
            // from the browser is read once the page has handled it.
            await page.evaluate(() => {
                window.sameDocument = true;
                window.functionKeyEvents = [];
                window.addEventListener('keydown', (event) => {
                    if (event.key === 'F5') window.functionKeyEvents.push(event);
                }, { capture: true });
            });
            await page.keyboard.press('F5');
            await page.keyboard.press('Backspace');
            await h.typeLine(page, 'die');
            await h.waitForText(page, 'RICHTIG !');

            await h.waitForRow(page, 10, 'AUFGABEN: 2      RICHTIG: 1      FALSCH: 1');
            await h.waitForRow(page, 21, 'Drucken (J/N)');
            await h.typeLine(page, 'n');
            await h.waitForRow(page, 20, ' Deine Wahl  ');
            assert.deepEqual(await page.evaluate(() => window.sameDocument && window.functionKeyEvents.map((event) => event.defaultPrevented)), [true],
                'F5 reached the page once, was kept from the browser, and the page did not reload');

            // Ending the trainer: a German notice, and a button that starts a new one.
            const [ended] = h.trainersOf(server);
            await h.typeLine(page, '7');
            await h.waitFor('the end notice', async () => (await noticeText(page)).includes('Der Trainer ist beendet.'));
            assert.ok(h.processGone(ended));
            await page.click('#hinweis-knopf');
            await h.signIn(page);
            await h.waitForRow(page, 20, ' Deine Wahl  ');
            const again = h.trainersOf(server);
            assert.equal(again.length, 1);
            assert.notEqual(again[0], ended);
        });

    browserTest('function keys and umlauts reach the program as the terminal sends them',
        () => ['--programm', keyEcho], async (t, server, open) => {
            const page = await open();
            await h.waitForText(page, 'BEREIT');
            /** @type {[string, (page: import("puppeteer-core").Page) => Promise<void>, string][]} */
            const cases = [
                ['F1', (p) => p.keyboard.press('F1'), '1b4f50'],
                ['F5', (p) => p.keyboard.press('F5'), '1b5b31357e'],
                ['F8', (p) => p.keyboard.press('F8'), '1b5b31397e'],
                ['F12', (p) => p.keyboard.press('F12'), '1b5b32347e'],
                ['ä', (p) => p.keyboard.type('ä'), 'c3a4'],
                ['ß', (p) => p.keyboard.type('ß'), 'c39f'],
            ];
            for (const [name, press, bytes] of cases) {
                await press(page);
                await h.waitForText(page, `[${bytes}]`, 20000).catch((error) => {
                    error.message = `${name}: ${error.message}`;
                    throw error;
                });
            }
        });

    // What the trainer does to itself before it reads a list or a key: no
    // other process of the user it shares with the class may reach it, and
    // it may reach none.
    for (const drucken of ['seite', 'server']) {
        browserTest(`a pupil's trainer runs confined (--drucken ${drucken})`, () => ['--drucken', drucken], async (t, server, open) => {
            const page = await open();
            await h.waitForText(page, 'Deine Wahl');
            const [trainer] = h.trainersOf(server);
            const status = fs.readFileSync(`/proc/${trainer}/status`, 'utf8');
            assert.match(status, /^Seccomp:\s+2$/m);
            assert.match(status, /^NoNewPrivs:\s+1$/m);
        });
    }

    browserTest('without a grace time, closing or reloading the page ends its trainer at once',
        () => ['--warten', '0', '--warten-geschlossen', '0'], async (t, server, open) => {
        const page = await open();
        const [first] = await h.waitFor('a trainer', () => h.trainersOf(server).length === 1 && h.trainersOf(server));

        await page.reload();
        await h.signIn(page);
        await h.waitFor('the old trainer gone after a reload', () => h.processGone(first));
        const [second] = await h.waitFor('a new trainer', () => h.trainersOf(server).length === 1 && h.trainersOf(server));
        assert.notEqual(second, first);

        const closedAt = Date.now();
        await page.close();
        await h.waitFor('the trainer gone after closing', () => h.processGone(second));
        const tookMs = Date.now() - closedAt;
        t.diagnostic(`Trainer beendet ${tookMs} ms nach dem Schließen der Seite`);
        assert.ok(tookMs < 2000, `trainer ended ${tookMs} ms after the page closed`);
    });

    browserTest('a full class gets a German notice, and a place that comes free can be taken',
        () => ['--hoechstens', '2'], async (t, server, open) => {
            const [one] = [await open(), await open()];
            await h.waitFor('two trainers', () => h.trainersOf(server).length === 2);
            const third = await open();
            await h.waitFor('the full-class notice', async () => (await noticeText(third)).includes('Die Klasse ist voll.'));
            assert.equal(h.trainersOf(server).length, 2);

            await one.close();
            await h.waitFor('a place free', () => h.trainersOf(server).length === 1);
            await third.click('#hinweis-knopf');
            await h.signIn(third);
            await h.waitFor('the third page in', async () => (await noticeText(third)) === '' && h.trainersOf(server).length === 2);
        });

    browserTest('30 pages at once each get a trainer of their own', () => [], async (t, server, open) => {
        const pupils = 30;
        const pages = await Promise.all(Array.from({ length: pupils }, () => open()));
        await h.waitFor(`${pupils} trainers`, () => h.trainersOf(server).length === pupils);
        const trainers = h.trainersOf(server);
        assert.equal(new Set(trainers).size, pupils);

        // Each page types its own number and sees only that one. A hidden tab
        // paints nothing, so each is brought to the front in turn, as if it
        // were on a pupil's device of its own.
        for (const [i, page] of pages.entries()) {
            await page.bringToFront();
            await h.waitForRow(page, 20, ' Deine Wahl  ');
            await page.keyboard.type(String(10 + i));
        }
        for (const [i, page] of pages.entries()) {
            await page.bringToFront();
            await h.waitForRow(page, 20, ` Deine Wahl  ${10 + i}`);
        }
        assert.deepEqual(h.trainersOf(server).sort(), trainers.sort(), 'still the same trainers');

        const serverMemory = h.serverMemory(server);
        const trainerMemory = trainers.map(h.memoryOf);
        const sum = (key) => trainerMemory.reduce((total, m) => total + m[key], 0);
        const report = `${pupils} Schüler: Server RSS ${(serverMemory.rss / 1024).toFixed(1)} MiB; `
            + `Trainer zusammen RSS ${(sum('rss') / 1024).toFixed(1)} MiB, PSS ${(sum('pss') / 1024).toFixed(1)} MiB; `
            + `je Trainer RSS ${(sum('rss') / pupils / 1024).toFixed(2)} MiB, PSS ${(sum('pss') / pupils / 1024).toFixed(2)} MiB`;
        t.diagnostic(report);
    });

    browserTest('a paste too long for the server is not sent, and the pupil is told so and goes on', () => [], async (t, server, open) => {
        const page = await open();
        await h.waitForRow(page, 20, ' Deine Wahl  ');
        const [trainer] = h.trainersOf(server);
        await paste(page, 'ä'.repeat(2049));
        await h.waitFor('the paste notice', async () => (await noticeText(page)).includes('Der eingefügte Text ist zu lang'));
        await page.click('#hinweis-knopf');
        await h.waitFor('the notice gone', async () => (await noticeText(page)) === '');
        await paste(page, '1');
        await h.waitForRow(page, 20, ' Deine Wahl  1');
        assert.deepEqual(h.trainersOf(server), [trainer], 'the same trainer throughout');
    });

    browserTest('a page from a device that has its places taken gets a German notice', () => ['--je-adresse', '1'], async (t, server, open) => {
        const first = await open();
        await h.waitForRow(first, 20, ' Deine Wahl  ');
        const second = await open();
        await h.waitFor('the per-address notice', async () => (await noticeText(second)).includes('schon so viele Trainer offen'));
        assert.equal(h.trainersOf(server).length, 1);
    });

    browserTest('when the server stops, the page says that the server has gone', () => [], async (t, server, open) => {
        const page = await open();
        await h.waitForRow(page, 20, ' Deine Wahl  ');
        await server.stop();
        await h.waitFor('the server-gone notice', async () => (await noticeText(page)).includes('Der Klassenserver wurde beendet.'));
        assert.doesNotMatch(await noticeText(page), /Trainer ist beendet/);
    });

    browserTest('another page cannot show the pupil page in a frame, so it starts no trainer', () => [], async (t, server) => {
        const page = await browser.newPage();
        try {
            const asked = [];
            // The blocked frame's error page fetches pictures of its own; only the server counts.
            page.on('request', (request) => {
                const url = new URL(request.url());
                if (url.origin === new URL(server.url).origin) asked.push(url.pathname);
            });
            // The frame's load event comes after the scripts of a page that was shown.
            await page.setContent(`<iframe src="${server.url}"></iframe>`, { waitUntil: 'load' });
            assert.deepEqual(asked, ['/'], 'nothing but the page itself was fetched');
            assert.deepEqual(h.trainersOf(server), []);
        } finally {
            await page.close();
        }
    });
});
