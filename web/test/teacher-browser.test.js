// @ts-check
'use strict';
// The teacher's page in headless Chromium: pupils' pages against a stand-in
// trainer that writes the classroom stream, and the teacher's page beside
// them. Without a Chromium that starts, every test here is skipped and says why.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { describe, test } = require('node:test');
const { createPlaceScreen } = require('../place-screen');
const { createTeacherView } = require('../teacher');
const h = require('./helpers');

const standIn = path.join(__dirname, 'fixtures', 'uebungs-attrappe.js');
const MARKUP = '<img src=x onerror=alert(1)>';

let browser;
let noBrowser;
let ordner;

h.browserSuite('die,Tür', (suite) => ({ browser, noBrowser, ordner } = suite));

// A page that records every dialog it would have opened.
async function teacherPage(url) {
    const page = await browser.newPage();
    page.dialogs = [];
    page.on('dialog', async (dialog) => {
        page.dialogs.push(dialog.message());
        await dialog.dismiss();
    });
    await page.goto(url);
    return page;
}

// A place's tile as text: name, exercise, figures, reasons and its 25 rows.
function tile(page, title) {
    return page.evaluate((wanted) => {
        const found = [...document.querySelectorAll('.platz')].find((t) => t.querySelector('.name').textContent === wanted);
        if (!found) return null;
        return {
            exercise: found.querySelector('.uebung').textContent,
            figures: [...found.querySelectorAll('.zahlen > div')].map((d) => d.textContent),
            stuck: found.querySelector('.grund').textContent,
            rows: [...found.querySelectorAll('.zeile')].map((r) => r.textContent),
        };
    }, title);
}

async function waitForTile(page, title, what, probe) {
    let last;
    try {
        return await h.waitFor(what, async () => {
            last = await tile(page, title);
            return last && probe(last) && last;
        });
    } catch (error) {
        error.message += `\n--- Platz ---\n${JSON.stringify(last, null, 1)}`;
        throw error;
    }
}

const missedRows = (page) => page.$$eval('#fehler-tabelle tbody tr', (rows) => rows.map((row) => [...row.cells].map((c) => c.textContent)));

describe('Lehrerseite im Browser', () => {
    test('two pupils and the teacher: screens, figures, the missed list and the CSV, with pupils\' words as text', async (t) => {
        if (!browser) {
            t.skip(noBrowser);
            return;
        }
        const server = await h.startServer(['--ordner', ordner, '--programm', standIn]);
        await h.withServerPages(server, async (keep) => {
            // Without the token the page is not there, not even to a browser.
            const stranger = await browser.createBrowserContext();
            try {
                const page = await stranger.newPage();
                const response = await page.goto(new URL('/lehrer', server.url).href);
                assert.equal(response.status(), 404);
                assert.equal((await page.goto(`${new URL('/lehrer', server.url).href}?t=falsch`)).status(), 404);
            } finally {
                await stranger.close();
            }

            const first = await h.openPupilPage(browser, server);
            keep(first);
            await h.waitForText(first, 'Aufgabe 1 von 3');
            const second = await h.openPupilPage(browser, server);
            keep(second);
            await h.waitForText(second, 'Aufgabe 1 von 3');

            const teacher = await teacherPage(await h.teacherUrl(server));
            keep(teacher);
            // The token has left the address bar.
            assert.equal(teacher.url(), new URL('/lehrer', server.url).href);
            await waitForTile(teacher, 'Platz 2', 'the second place', (s) => s.rows[2].includes('Aufgabe 1 von 3'));

            await first.bringToFront();
            await h.typeLine(first, 'die');
            await h.waitForText(first, 'RICHTIG !');
            await h.typeLine(first, MARKUP);
            await h.waitForText(first, 'LEIDER F A L S C H !');
            await first.keyboard.type('da');
            await h.waitForText(first, 'Artikel: da');

            await teacher.bringToFront();
            const seen = await waitForTile(teacher, 'Platz 1', 'the answers counted and the screen as it is now',
                (s) => s.figures.length > 0 && s.rows[19].includes('Artikel: da'));
            assert.equal(seen.exercise, 'Artikel bestimmen');
            assert.deepEqual(seen.figures, ['läuft: 2 Aufgaben · 1 richtig · 1 falsch · 0 zu spät · 50 %']);
            assert.match(seen.rows[7], /LEIDER F A L S C H !/);
            assert.match(seen.rows[2], /Aufgabe 3 von 3/);
            assert.equal(seen.rows.length, 25);
            assert.ok(seen.rows.every((row) => row.length === 80), 'every row 80 cells');
            const other = await tile(teacher, 'Platz 2');
            assert.deepEqual(other.figures, []);
            assert.match(other.rows[2], /Aufgabe 1 von 3/);

            // In the pupil's colours: the title white on blue, the verdict blinking.
            const colours = await teacher.$eval('.platz .zeile span', (span) => [getComputedStyle(span).color, getComputedStyle(span).backgroundColor]);
            assert.deepEqual(colours, ['rgb(255, 255, 255)', 'rgb(0, 0, 170)']);
            const blinking = await teacher.$$eval('.platz .k', (spans) => spans.map((s) => s.textContent));
            assert.ok(blinking.some((text) => text.includes('F A L S C H')), `blinking: ${JSON.stringify(blinking)}`);
            const phases = new Set();
            await h.waitFor('the verdict hidden and shown in turn', async () => {
                phases.add(await teacher.$eval('.platz .k', (span) => getComputedStyle(span).color));
                return phases.size >= 2;
            }, 20000);

            assert.deepEqual(await missedRows(teacher), [['Artikel bestimmen', 'Tür', 'die', '1', `${MARKUP} ×1`]]);
            assert.equal(await teacher.$$eval('img', (images) => images.length), 0, 'no markup of a pupil\'s in the page');
            assert.deepEqual(teacher.dialogs, []);

            // A click shows the place large; Escape closes it.
            await teacher.click('.platz[data-id] .bild');
            await h.waitFor('the large view', () => teacher.$eval('#gross', (box) => !box.hidden));
            const large = await teacher.$$eval('#gross-bild .zeile', (rows) => rows.map((r) => r.textContent));
            assert.match(large[19], /Artikel: da/);
            assert.match(await teacher.$eval('#gross-zahlen', (box) => box.textContent), /2 Aufgaben · 1 richtig · 1 falsch/);
            await teacher.keyboard.press('Escape');
            await h.waitFor('the large view closed', () => teacher.$eval('#gross', (box) => box.hidden));

            // The download, as the page's link fetches it.
            const csv = await teacher.evaluate(async () => {
                const response = await fetch(/** @type {HTMLAnchorElement} */ (document.getElementById('csv')).href);
                return { status: response.status, bytes: [...new Uint8Array(await response.arrayBuffer())] };
            });
            assert.equal(csv.status, 200);
            assert.deepEqual(csv.bytes.slice(0, 3), [0xef, 0xbb, 0xbf]);
            const lines = Buffer.from(csv.bytes.slice(3)).toString('utf8').split('\r\n');
            assert.equal(lines[0], 'Zeit;Platz;Name;Übung;Aufgabe;Erwartet;Gegeben;Urteil');
            assert.deepEqual(lines.slice(1).map((line) => line.split(';').slice(1)), [
                ['1', '', 'Artikel bestimmen', 'Tür', 'die', 'die', 'richtig'],
                ['1', '', 'Artikel bestimmen', 'Tür', 'die', MARKUP, 'falsch'],
                [],
            ]);
        });
    });

    test('the teacher\'s link works when clicked on another site\'s page, and so does a reload', async (t) => {
        if (!browser) {
            t.skip(noBrowser);
            return;
        }
        const server = await h.startServer(['--ordner', ordner, '--programm', standIn]);
        const link = await h.teacherUrl(server);
        // A learning platform or a web mail: another site, since localhost is not 127.0.0.1.
        const elsewhere = http.createServer((request, response) => {
            response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
            response.end(`<!DOCTYPE html><a id="lehrer" href="${link}">Lehrerseite</a>`);
        });
        const elsewherePort = await h.listenOnLoopback(elsewhere);
        try {
            await h.withServerPages(server, async (keep) => {
                const page = keep(await browser.newPage());
                await page.goto(`http://localhost:${elsewherePort}/`);
                await Promise.all([page.waitForNavigation(), page.click('#lehrer')]);
                const opened = async (what) => {
                    assert.equal(page.url(), new URL('/lehrer', server.url).href, what);
                    await h.waitFor(`the teacher's page connected (${what})`,
                        () => page.$eval('#verbindung', (p) => p.textContent.startsWith('Verbunden.')));
                };
                await opened('after the click');
                assert.equal(await page.$eval('#hinweis', (p) => p.hidden), true, 'no notice while nobody guesses');
                await page.reload();
                await opened('after a reload');
            });
        } finally {
            // The browser keeps its connection to the other site for minutes.
            elsewhere.closeAllConnections();
            await new Promise((resolve) => elsewhere.close(resolve));
        }
    });

    test('a pupil\'s name is shown as text, never as markup', async (t) => {
        if (!browser) {
            t.skip(noBrowser);
            return;
        }
        const view = createTeacherView({ options: { lehrerToken: 'ein-Schluessel-nur-fuer-diesen-Test' } });
        const server = http.createServer((request, response) => {
            if (!view.handleRequest(request, response)) response.writeHead(404).end();
        });
        server.on('upgrade', (request, socket, head) => {
            if (!view.handleUpgrade(request, socket, head)) socket.destroy();
        });
        const port = await h.listenOnLoopback(server);
        const page = await teacherPage(`http://127.0.0.1:${port}/lehrer?t=ein-Schluessel-nur-fuer-diesen-Test`);
        try {
            const place = view.placeOpened({ name: MARKUP });
            // Drawn as the process that holds the place draws it.
            const screen = createPlaceScreen();
            view.placeScreen(place, screen.takeChanges());
            screen.feed(`\x1b[1;1H${MARKUP}`);
            view.placeScreen(place, await h.waitFor('the place\'s screen', () => screen.takeChanges()));
            screen.dispose();
            view.placeSequence(place, {
                kind: 'outcome',
                data: {
                    exercise: MARKUP, task: MARKUP, expected: MARKUP, given: MARKUP, verdict: 'wrong',
                    run: { number: 1, exercise: 1, name: MARKUP, choice: 0 }, score: { tasks: 1, right: 0, wrong: 1, late: 0, percent: 0 },
                },
            });
            const seen = await waitForTile(page, MARKUP, 'the place under its name', (s) => s.figures.length > 0 && s.rows[0].startsWith(MARKUP));
            assert.equal(seen.exercise, MARKUP);
            assert.deepEqual(await missedRows(page), [[MARKUP, MARKUP, MARKUP, '1', `${MARKUP} ×1`]]);
            await page.click('.platz .bild');
            await h.waitFor('the large view', () => page.$eval('#gross', (box) => !box.hidden));
            assert.match(await page.$eval('#gross-titel', (title) => title.textContent), /<img src=x onerror=alert\(1\)> \(Platz 1\)/);
            assert.equal(await page.$$eval('img', (images) => images.length), 0);
            assert.deepEqual(page.dialogs, []);
        } finally {
            await page.close().catch(() => {});
            view.close();
            server.closeAllConnections?.();
            await new Promise((resolve) => server.close(resolve));
        }
    });

    test('a list that breaks during the lesson is named on the teacher\'s page, and the pupils go on with the last good one', async (t) => {
        if (!browser) {
            t.skip(noBrowser);
            return;
        }
        const broken = h.fixtureWordLists('die,Tür');
        const server = await h.startServer(['--ordner', broken]);
        try {
            await h.withServerPages(server, async (keep) => {
                const teacher = keep(await teacherPage(await h.teacherUrl(server)));
                await h.waitFor('the teacher\'s page connected', () => teacher.$eval('#verbindung', (p) => p.textContent.startsWith('Verbunden.')));
                assert.equal(await teacher.$eval('#server-hinweis', (p) => p.hidden), true);
                fs.rmSync(path.join(broken, 'artikel.txt'));
                fs.mkdirSync(path.join(broken, 'artikel.txt'));
                const notice = await h.waitFor('the notice on the teacher\'s page', () => teacher.$eval('#server-hinweis', (p) => !p.hidden && p.textContent));
                assert.match(notice, /^Wortliste artikel\.txt im Ordner .* ist ein Ordner, keine Datei\.$/);
                const pupil = keep(await h.openPupilPage(browser, server));
                await h.chooseExercise(pupil, '1', '1');
                await h.waitForRow(pupil, 12, 'Tür');
            });
        } finally {
            fs.rmSync(broken, { recursive: true, force: true });
        }
    });
});
