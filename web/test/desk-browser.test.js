// @ts-check
'use strict';
// The teacher's desk in headless Chromium at 1920 x 1080: six pupils'
// screens readable on their tiles, thirty tiles all on the screen with
// their text, in the one-class mode and with teachers' accounts; one
// pupil's screen large with every row whole; the class's summary as the
// print shows it; and axe-core over the desk at thirty pupils and over the
// view for the room. Pupils sign in on sockets of their own: the desk is
// what is looked at. Without a Chromium that starts, every test here is
// skipped and says why.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { describe, test } = require('node:test');
const WebSocket = require('ws');
const { unprivilegedAccount } = require('../account');
const { openDataFolder } = require('../data-folder');
const { createPlaceScreen } = require('../place-screen');
const { createTeacherView } = require('../teacher');
const { createTeacherStore } = require('../teachers');
const h = require('./helpers');

const standIn = path.join(__dirname, 'fixtures', 'uebungs-attrappe.js');
const SCREEN = { width: 1920, height: 1080 };
// Readable without a click: so many pixels to a column of the pupil's screen, and a tile this wide.
const READABLE_COLUMN_PX = 6;
const READABLE_TILE_PX = 480;

let browser;
let noBrowser;
let ordner;

h.browserSuite('die,Tür', (suite) => ({ browser, noBrowser, ordner } = suite));

const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

// Serious and critical findings; the 80 x 25 screens' colours are the pupils' program's own.
async function seriousFindings(page) {
    await page.evaluate(axeSource);
    return page.evaluate(() => globalThis.axe.run(document, { rules: { 'color-contrast': { enabled: true } } }).then((found) => found.violations
        .filter((v) => v.impact === 'serious' || v.impact === 'critical')
        .map((v) => ({ id: v.id, nodes: v.nodes.map((n) => n.target.join(' ')).filter((target) => !target.includes('.bild')) }))
        .filter((v) => v.nodes.length > 0)));
}

/**
 * Pupils on sockets of their own, each answering the stand-in's task so that
 * its tile has a run behind it and one under way: right, wrong, right, then
 * right again in the next run.
 * @param {string} url the server's
 * @param {string} code
 * @param {number} from the first pupil's number
 * @param {number} count
 */
async function pupilsAnswering(url, code, from, count) {
    const sockets = await Promise.all(Array.from({ length: count }, (_, i) => new Promise((resolve, reject) => {
        const ws = new WebSocket(url.replace('http:', 'ws:').replace(/\/$/, '/terminal'));
        let screen = '';
        ws.on('open', () => ws.send(h.helloMessage({ code, name: `Schüler ${from + i}` })));
        ws.on('message', (data) => {
            screen += data;
            if (screen.includes('Aufgabe 1 von 3')) resolve(ws);
        });
        ws.on('error', reject);
    })));
    for (const answer of ['die', 'der', 'die', 'die']) {
        for (const ws of sockets) ws.send(Buffer.from(`${answer}\r`));
    }
    return sockets;
}

// Waits for so many tiles, each with its run under way, and the desk laid out for them.
async function tilesAnswered(page, count) {
    await h.waitFor(`${count} tiles with their runs`, () => page.evaluate((wanted) => {
        const tiles = [...document.querySelectorAll('.platz')];
        return tiles.length === wanted && tiles.every((tile) => tile.querySelector('.zahlen')?.textContent?.includes('läuft: 1 Aufgabe'));
    }, count));
    // Laid out after the last news: two frames later nothing moves.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// What the desk looks like: every tile's box and its miniature's, whether
// the page scrolls, and which of a tile's texts are cut or smaller than the page's.
function deskSizes(page) {
    return page.evaluate(() => {
        const pageFont = getComputedStyle(document.body).fontSize;
        const tiles = [...document.querySelectorAll('.platz')].map((tile) => {
            const box = tile.getBoundingClientRect();
            const picture = /** @type {HTMLElement} */ (tile.querySelector('.bild')).getBoundingClientRect();
            const texts = [...tile.querySelectorAll('.kopf .name, .kopf .uebung, .zahlen > div, .grund, .zustand')]
                .filter((part) => part.getClientRects().length > 0 && part.textContent !== '');
            return {
                name: tile.querySelector('.name')?.textContent,
                box: { left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: box.width },
                pictureWidth: picture.width,
                pictureInside: picture.left >= box.left && picture.right <= box.right && picture.bottom <= box.bottom,
                cut: texts.filter((part) => part.getBoundingClientRect().bottom > box.bottom + 0.5
                    || (part.closest('.kopf') && part.scrollWidth > part.clientWidth)).map((part) => part.textContent),
                small: texts.filter((part) => getComputedStyle(part).fontSize !== pageFont).map((part) => part.textContent),
                shown: texts.map((part) => part.textContent).join(' | '),
            };
        });
        const scroller = /** @type {Element} */ (document.scrollingElement);
        return {
            tiles,
            window: { width: window.innerWidth, height: window.innerHeight },
            scrolls: scroller.scrollHeight > window.innerHeight || scroller.scrollWidth > window.innerWidth,
            folded: document.body.classList.contains('fehler-gefaltet'),
        };
    });
}

/**
 * The figures told for the report, and what holds at any number of pupils:
 * every tile whole in the window, nothing cut, no scrolling.
 * @param {import('node:test').TestContext} t
 * @param {string} what
 * @param {Awaited<ReturnType<typeof deskSizes>>} desk
 */
function checkDesk(t, what, desk) {
    const widths = desk.tiles.map((tile) => tile.box.width);
    const columns = desk.tiles.map((tile) => tile.pictureWidth / 80);
    t.diagnostic(`${what}: ${desk.tiles.length} Kacheln, je ${Math.min(...widths).toFixed(0)} px breit, `
        + `${Math.min(...columns).toFixed(2)} px je Zeichenspalte, Fehlerliste ${desk.folded ? 'eingeklappt' : 'daneben'}`);
    assert.equal(desk.scrolls, false, `${what}: the page scrolls`);
    for (const tile of desk.tiles) {
        const { box } = tile;
        assert.ok(box.left >= 0 && box.top >= 0 && box.right <= desk.window.width && box.bottom <= desk.window.height,
            `${what}: ${tile.name} outside the window: ${JSON.stringify(box)}`);
        assert.ok(tile.pictureInside, `${what}: ${tile.name}'s miniature outside its tile`);
        assert.deepEqual(tile.cut, [], `${what}: ${tile.name}'s text cut`);
        assert.deepEqual(tile.small, [], `${what}: ${tile.name}'s text smaller than the page's`);
        assert.match(tile.shown, /^Schüler \d+ \| Artikel bestimmen \| läuft: 1 Aufgabe · 1 richtig · 0 falsch · 0 zu spät · 100 %/,
            `${what}: ${tile.name} shows its name, exercise and figures`);
    }
    return { widths, columns };
}

/**
 * Six pupils, then thirty, on the desk the page shows.
 * @param {import('node:test').TestContext} t
 * @param {string} mode
 * @param {import('puppeteer-core').Page} teacher
 * @param {string} url
 * @param {string} code
 */
async function sixThenThirty(t, mode, teacher, url, code) {
    const sockets = await pupilsAnswering(url, code, 1, 6);
    try {
        await tilesAnswered(teacher, 6);
        const six = checkDesk(t, `${mode}, 6 Schüler`, await deskSizes(teacher));
        assert.ok(Math.min(...six.widths) >= READABLE_TILE_PX, `tiles ${six.widths.join(', ')} px wide`);
        assert.ok(Math.min(...six.columns) >= READABLE_COLUMN_PX, `${six.columns.join(', ')} px to a column`);

        sockets.push(...(await pupilsAnswering(url, code, 7, 24)));
        await tilesAnswered(teacher, 30);
        checkDesk(t, `${mode}, 30 Schüler`, await deskSizes(teacher));
    } finally {
        for (const ws of sockets) ws.close();
    }
}

// How many A4 pages the browser prints of the page.
async function printedPages(page) {
    const pdf = Buffer.from(await page.pdf({ format: 'A4' })).toString('latin1');
    return (pdf.match(/\/Type\s*\/Page[^s]/g) ?? []).length;
}

async function teacherPage(url) {
    const page = await browser.newPage();
    await page.setViewport(SCREEN);
    await page.goto(url);
    return page;
}

describe('Das Pult der Lehrkraft', () => {
    test('one class at 1920 x 1080: six screens readable, thirty tiles whole on the screen, both audited, and the view for the room', async (t) => {
        if (!browser) {
            t.skip(noBrowser);
            return;
        }
        const server = await h.startServer(['--ordner', ordner, '--programm', standIn]);
        await h.withServerPages(server, async (keep) => {
            const teacher = keep(await teacherPage(await h.teacherUrl(server)));
            await sixThenThirty(t, 'eine Klasse', teacher, server.url, h.CLASS_CODE);
            assert.deepEqual(await seriousFindings(teacher), [], 'the desk at thirty pupils');

            // A whole class's summary still goes on one page.
            await teacher.evaluate(() => { window.print = () => {}; });
            await teacher.click('#zusammenfassung-drucken');
            assert.equal(await teacher.$$eval('#zusammenfassung tbody th', (names) => names.length), 30, 'thirty pupils');
            const pages = await printedPages(teacher);
            t.diagnostic(`Zusammenfassung von 30 Schülern: ${pages} Seite(n) A4`);
            assert.equal(pages, 1);

            // The folded list opens over the tiles, and closes again.
            await teacher.click('#fehler-schalter');
            assert.equal(await teacher.$eval('#fehler', (list) => list.getClientRects().length > 0), true, 'the list opened');
            assert.equal(await teacher.$eval('#fehler-schalter', (button) => button.getAttribute('aria-expanded')), 'true');
            assert.deepEqual(await seriousFindings(teacher), [], 'the desk with the list opened');
            await teacher.click('#fehler-schalter');
            assert.equal(await teacher.$eval('#fehler', (list) => list.getClientRects().length > 0), false, 'the list folded again');

            await teacher.click('#klasse-zeigen');
            await h.waitFor('the view for the room', () => teacher.$eval('#raumcode', (view) => !view.hidden));
            assert.deepEqual(await seriousFindings(teacher), [], 'the view for the room');
        });
    });

    test('with teachers\' accounts at 1920 x 1080: the class\'s desk the same', async (t) => {
        if (!browser) {
            t.skip(noBrowser);
            return;
        }
        const daten = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-daten-'));
        fs.chmodSync(daten, 0o700);
        // A server started as root reads it as the user it becomes.
        if (process.getuid?.() === 0) {
            const { uid, gid } = unprivilegedAccount('nobody');
            fs.chownSync(daten, uid, gid);
        }
        const { secret } = /** @type {{ secret: string }} */ (createTeacherStore(openDataFolder(daten)).add('Anna'));
        const server = await h.startServer(['--ordner', ordner, '--programm', standIn, '--daten', daten], { env: {} });
        try {
            await h.withServerPages(server, async (keep) => {
                await h.waitFor('the start lines', () => server.output.includes('Jede Lehrkraft öffnet ihre Klassen'));
                const teacher = keep(await teacherPage(`${new URL('/lehrer', server.url).href}?t=${encodeURIComponent(secret)}`));
                await teacher.waitForSelector('#klassen:not([hidden])');
                await h.waitFor('the teacher\'s socket', () => teacher.$eval('#verbindung', (p) => p.textContent?.startsWith('Verbunden')));
                await teacher.type('#klasse-name', '5a');
                await teacher.$eval('#klasse-neu', (form) => /** @type {HTMLFormElement} */ (form).requestSubmit());
                const code = await h.waitFor('the class\'s code', () => teacher.$eval('.klasse .code', (box) => box.textContent).catch(() => ''));
                await sixThenThirty(t, 'mit Zugängen', teacher, server.url, code);
            });
        } finally {
            fs.rmSync(daten, { recursive: true, force: true });
        }
    });

    test('one pupil\'s screen large: as large as the window takes it, and every row whole', async (t) => {
        if (!browser) {
            t.skip(noBrowser);
            return;
        }
        const server = await h.startServer(['--ordner', ordner]);
        await h.withServerPages(server, async (keep) => {
            const pupil = keep(await h.openPupilPage(browser, server, { name: 'Ada' }));
            await h.chooseExercise(pupil, '1', '3');
            await h.waitForRow(pupil, 12, 'Tür');
            const teacher = keep(await teacherPage(await h.teacherUrl(server)));
            await h.waitFor('Ada\'s tile with the task', () => teacher.$eval('.platz', (tile) => tile.textContent?.includes('Aufgaben')));
            await teacher.click('.platz .bild');
            await h.waitFor('the large view', () => teacher.$eval('#gross', (box) => !box.hidden));
            const seen = await teacher.evaluate(() => {
                const picture = /** @type {HTMLElement} */ (document.getElementById('gross-bild'));
                const rows = [...picture.querySelectorAll('.zeile')];
                const boxes = rows.map((row) => row.getBoundingClientRect());
                const area = picture.getBoundingClientRect();
                // A run's box is its font's full height, descenders included: each
                // inside its own row, and no row reaching into the next.
                const overreaching = rows.flatMap((row, y) => [...row.children].filter((span) => {
                    const box = span.getBoundingClientRect();
                    return box.top < boxes[y].top - 0.5 || box.bottom > boxes[y].bottom + 0.5;
                }).map((span) => `${y + 1}: ${span.textContent}`));
                const overlapping = boxes.slice(1).flatMap((box, y) => (box.top < boxes[y].bottom - 0.5 ? [y + 2] : []));
                return {
                    rows: rows.map((row) => row.textContent),
                    overreaching,
                    overlapping,
                    cutBelow: boxes[boxes.length - 1].bottom > area.bottom + 0.5,
                    cutRight: rows.filter((row, y) => (row.lastElementChild?.getBoundingClientRect().right ?? 0) > Math.min(boxes[y].right, area.right) + 0.5)
                        .map((row) => row.textContent),
                    inWindow: area.left >= 0 && area.top >= 0 && area.right <= window.innerWidth && area.bottom <= window.innerHeight,
                    share: Math.max(area.width / window.innerWidth, area.height / window.innerHeight),
                    columnPx: area.width / 80,
                };
            });
            t.diagnostic(`Platz groß: ${seen.columnPx.toFixed(1)} px je Zeichenspalte, ${(seen.share * 100).toFixed(0)} % des Fensters`);
            assert.match(seen.rows.join('\n'), /Aufgaben/);
            assert.deepEqual(seen.overreaching, [], 'runs reaching out of their rows');
            assert.deepEqual(seen.overlapping, [], 'rows overlapping the next');
            assert.equal(seen.cutBelow, false, 'the last row cut');
            assert.deepEqual(seen.cutRight, [], 'rows cut at the right');
            assert.equal(seen.inWindow, true, 'the screen inside the window');
            assert.ok(seen.share >= 0.7, `the screen fills ${seen.share} of the window`);
        });
    });

    test('the class summary as printed: each pupil\'s runs and percentage, the ten items missed most, text only', async (t) => {
        if (!browser) {
            t.skip(noBrowser);
            return;
        }
        const MARKUP = '<img src=x onerror=alert(1)>';
        // A clock that moves a second at every look: the items missed as often come latest first.
        let clock = Date.UTC(2027, 0, 4, 8);
        const view = createTeacherView({ options: { lehrerToken: 'ein-Schluessel-nur-fuer-diesen-Test' }, now: () => (clock += 1000) });
        const server = http.createServer((request, response) => {
            if (!view.handleRequest(request, response)) response.writeHead(404).end();
        });
        server.on('upgrade', (request, socket, head) => {
            if (!view.handleUpgrade(request, socket, head)) socket.destroy();
        });
        const port = await h.listenOnLoopback(server);
        const page = await teacherPage(`http://127.0.0.1:${port}/lehrer?t=ein-Schluessel-nur-fuer-diesen-Test`);
        try {
            const run = { number: 1, exercise: 1, name: 'Artikel bestimmen', choice: 0 };
            const outcome = (place, task, given, score) => view.placeSequence(place, {
                kind: 'outcome',
                data: { exercise: 'Artikel bestimmen', task, expected: 'die', given, verdict: given === 'die' ? 'right' : 'wrong', run, score },
            });
            // Ada misses twelve nouns, Ben the first two of them; Ada's run is done, Ben's under way.
            const ada = view.placeOpened({ name: 'Ada' });
            const ben = view.placeOpened({ name: MARKUP });
            const nouns = Array.from({ length: 12 }, (_, i) => `Wort${String(i + 1).padStart(2, '0')}`);
            nouns.forEach((noun, i) => outcome(ada, noun, 'der', { tasks: i + 1, right: 0, wrong: i + 1, late: 0, percent: 0 }));
            outcome(ada, 'Tür', 'die', { tasks: 13, right: 1, wrong: 12, late: 0, percent: 7 });
            view.placeSequence(ada, { kind: 'results', data: { exercise: 'Artikel bestimmen', run, tasks: 13, right: 1, wrong: 12, late: 0, percent: 7 } });
            outcome(ben, nouns[0], 'das', { tasks: 1, right: 0, wrong: 1, late: 0, percent: 0 });
            outcome(ben, nouns[1], 'das', { tasks: 2, right: 0, wrong: 2, late: 0, percent: 0 });
            outcome(ben, 'Tür', 'die', { tasks: 3, right: 1, wrong: 2, late: 0, percent: 33 });
            const screen = createPlaceScreen();
            screen.feed('\x1b[1;1HAufgaben');
            view.placeScreen(ada, await h.waitFor('a screen', () => screen.takeChanges()));
            screen.dispose();
            await h.waitFor('both tiles with their figures', () => page.$$eval('.platz .zahlen', (all) => all.length === 2
                && all.every((figures) => figures.textContent !== '')));
            await h.waitFor('the missed list', () => page.$$eval('#fehler-tabelle tbody tr', (rows) => rows.length === 12));

            await page.evaluate(() => {
                /** @type {any} */ (window).printed = 0;
                window.print = () => { /** @type {any} */ (window).printed += 1; };
            });
            await page.click('#zusammenfassung-drucken');
            assert.equal(await page.evaluate(() => /** @type {any} */ (window).printed), 1, 'the print dialog asked for');
            assert.equal(await page.$eval('#zusammenfassung', (part) => part.getClientRects().length), 0, 'not shown on the screen');

            await page.emulateMediaType('print');
            const printed = await page.evaluate(() => {
                const shown = (node) => node.getClientRects().length > 0;
                const summary = /** @type {HTMLElement} */ (document.getElementById('zusammenfassung'));
                const table = (index) => [...summary.querySelectorAll('table')][index];
                const cells = (index) => [...(table(index)?.tBodies[0].rows ?? [])].map((row) => [...row.cells].map((cell) => cell.textContent));
                return {
                    others: [...document.body.querySelectorAll('*')].filter((node) => !summary.contains(node) && node.tagName !== 'SCRIPT'
                        && node.tagName !== 'NOSCRIPT' && shown(node)).map((node) => node.id || node.className || node.tagName),
                    heading: summary.querySelector('h1')?.textContent,
                    pupils: cells(0),
                    missed: cells(1),
                    pictures: summary.querySelectorAll('svg, canvas, img, .bild').length,
                };
            });
            assert.deepEqual(printed.others, [], 'nothing of the page but the summary printed');
            assert.equal(printed.heading, 'Zusammenfassung der Stunde');
            assert.deepEqual(printed.pupils, [
                ['Ada', 'Artikel bestimmen', '13', '1', '12', '0', '7 %', '7 %'],
                [MARKUP, 'Artikel bestimmen (läuft)', '3', '1', '2', '0', '33 %', '33 %'],
            ]);
            // Both pupils' first: missed by two; then Ada's ten others, as far as ten go.
            assert.deepEqual(printed.missed.map((row) => row.slice(1, 4)), [
                ['Wort02', 'die', '2'], ['Wort01', 'die', '2'],
                ...nouns.slice(2).reverse().slice(0, 8).map((noun) => [noun, 'die', '1']),
            ]);
            assert.equal(printed.missed[0][4], `der ×1, das ×1`);
            assert.equal(printed.pictures, 0);
            assert.equal(await page.$$eval('img', (images) => images.length), 0, 'a pupil\'s name is text');
            assert.equal(await printedPages(page), 1, 'the lesson on one page');
        } finally {
            await page.close().catch(() => {});
            view.close();
            server.closeAllConnections?.();
            await new Promise((resolve) => server.close(resolve));
        }
    });
});
