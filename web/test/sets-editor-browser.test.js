// @ts-check
'use strict';
// The editor of word sets in headless Chromium, on a real server with the
// real list checker: a set copied, a list edited as a table and saved as
// the trainer reads it, the checker's refusals at their cells, two pages
// saving the same list, sets passed on as zip files. Without a Chromium
// that starts, every test here is skipped and says why.

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { describe, test } = require('node:test');
const fflate = require('fflate');
const { unprivilegedAccount } = require('../account');
const { openDataFolder } = require('../data-folder');
const { createTeacherStore } = require('../teachers');
const h = require('./helpers');

const checker = path.resolve(process.env.GRAMMATIKUS_PRUEFEN_BIN || path.join(path.dirname(h.trainerBinary), 'grammatikus-pruefen'));
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

let browser;
let noBrowser;
let ordner;
const suite = h.browserSuite('die,Tür', (taken) => ({ browser, noBrowser, ordner } = taken));

/**
 * A test with a server that keeps own sets in a folder of its own, removed after it.
 * @param {string} name
 * @param {(t: import('node:test').TestContext, server: h.TestServer, keep: (page: any) => any, own: string) => Promise<void>} body
 */
let setsFolders = 0;

/**
 * A folder for the server, made when the test runs so that a skipped test
 * leaves nothing behind.
 * @param {string} name
 * @param {number} mode
 */
function serverFolder(name, mode) {
    setsFolders += 1;
    const folder = path.join(os.tmpdir(), `gk-${name}-${process.pid}-${setsFolders}`);
    return {
        folder,
        make() {
            fs.mkdirSync(folder, { mode });
            fs.chmodSync(folder, mode);
            // A server started as root writes it as the user it becomes.
            if (process.getuid?.() === 0) {
                const { uid, gid } = unprivilegedAccount('nobody');
                fs.chownSync(folder, uid, gid);
            }
            return folder;
        },
    };
}

function setsTest(name, body) {
    // Readable by the trainers' user, as the service's folder is.
    const { folder: own, make } = serverFolder('sammlungen', 0o755);
    suite.serverTest(name, ['--sammlungen', own], async (t, server, keep) => {
        make();
        try {
            await body(t, server, keep, own);
        } finally {
            fs.rmSync(own, { recursive: true, force: true });
        }
    });
}

/**
 * The editor's page with the teacher's cookie, in a browser context of its
 * own, once it lists the sets.
 * @param {h.TestServer} server
 * @param {(page: any) => any} keep
 * @param {import('puppeteer-core').BrowserContext} [context] to share a cookie with another page
 */
async function editorPage(server, keep, context) {
    const shared = context ?? await browser.createBrowserContext();
    const page = keep(h.acceptLeaving(await shared.newPage()));
    if (context) await page.goto(new URL('/lehrer/sammlungen.html', server.url).href);
    else await followLink(page, await h.teacherUrl(server));
    await page.waitForSelector('#sammlungen-tabelle tbody tr');
    return page;
}

/** The teacher's page by its link, then the editor by the teacher's page's link to it. */
async function followLink(page, link) {
    await page.goto(link);
    await Promise.all([page.waitForNavigation(), page.$eval('#sammlungen-link', (a) => a.click())]);
    assert.equal(new URL(page.url()).pathname, '/lehrer/sammlungen.html');
}

/** "Neue Sammlung": a copy of the shipped lists under `name`, then open in the editor. */
async function copySet(page, name) {
    await page.select('#neu-von', 'shipped/vorgabe');
    await page.type('#neu-name', name);
    await page.$eval('#neu-form', (form) => form.requestSubmit());
    await h.waitFor(`the editor of ${name}`, () => page.$eval('#editor-titel', (title, wanted) => title.textContent.includes(wanted), name));
}

/** A list of the open set in the editor's table. */
async function openList(page, file) {
    await page.click(`#listen button[data-datei="${file}"]`);
    await h.waitFor(`the table of ${file}`, () => page.$eval('#liste-titel', (title, f) => title.textContent.includes(f), file));
}

const cell = (row, field) => `input[data-zeile="${row}"][data-feld="${field}"]`;

/** Replaces what a cell holds, as typing would. */
async function typeInto(page, row, field, text) {
    const selector = cell(row, field);
    await page.$eval(selector, (input) => {
        input.focus();
        input.select();
    });
    await page.keyboard.press('Backspace');
    if (text) await page.keyboard.type(text);
}

/** Once the last change is checked: what the list's state line says. */
async function checked(page) {
    let state = '';
    try {
        return await h.waitFor('the check of the list', async () => {
            state = await page.$eval('#liste-zustand', (p) => p.textContent);
            return !state.includes('Wird geprüft') && state;
        });
    } catch (error) {
        error.message += `\n--- Zustand der Liste ---\n${state}`;
        throw error;
    }
}

/** A cell's messages as a screen reader reaches them, and whether it is marked invalid. */
function cellMessages(page, row, field) {
    return page.$eval(cell(row, field), (input) => ({
        invalid: input.getAttribute('aria-invalid') === 'true',
        text: (input.getAttribute('aria-describedby') ?? '').split(' ').filter(Boolean)
            .map((id) => document.getElementById(id).textContent).join(' '),
    }));
}

const saveDisabled = (page) => page.$eval('#speichern', (button) => button.disabled);

/** What the page says once a save has been answered. */
function saved(page) {
    return h.waitFor('the save', async () => {
        const state = await page.$eval('#liste-zustand', (p) => p.textContent);
        const conflict = await page.$eval('#konflikt', (box) => (box.hidden ? '' : box.textContent));
        return (/^Gespeichert|^Nicht gespeichert:/.test(state) && state) || conflict;
    });
}

/** The checker's own verdict on a folder, as a teacher would run it. */
function checkerSays(folder) {
    try {
        return JSON.parse(execFileSync(checker, ['--json', folder], { encoding: 'utf8' }));
    } catch (error) {
        return JSON.parse(error.stdout);
    }
}

async function auditFindings(page) {
    await page.evaluate(axeSource);
    const found = await page.evaluate(() => globalThis.axe.run(document).then((result) => result.violations
        .filter((v) => v.impact === 'serious' || v.impact === 'critical')
        .map((v) => ({ id: v.id, nodes: v.nodes.map((n) => n.target.join(' ')) }))));
    return found;
}

describe('Wortsammlungen bearbeiten', () => {
    setsTest('a copy of the shipped set gets a noun with its article by keyboard alone; the file is CP437 with CRLF and usable',
        async (_t, server, keep, own) => {
            const page = await editorPage(server, keep);
            assert.deepEqual(await auditFindings(page), [], 'the list of sets');
            const shipped = await page.$$eval('#sammlungen-tabelle tbody tr', (rows) => rows.map((row) => row.textContent));
            assert.match(shipped[0], /vorgabe.*brauchbar.*mitgeliefert, nur lesen/);

            // A shipped set is shown, not changed.
            await page.click('button[aria-label="Ansehen: vorgabe (mitgeliefert)"]');
            await openList(page, 'plural.txt');
            assert.deepEqual(await page.$$eval('#zeilen input', (inputs) => [...new Set(inputs.map((i) => i.readOnly))]), [true]);
            assert.equal(await page.$$eval('#zeile-neu, #speichern, #zeilen button', (buttons) => buttons.filter((b) => !b.closest('[hidden]')).length), 0);
            assert.deepEqual(await auditFindings(page), [], 'a shipped list');

            // The name's rule is told at the field, and a wrong name is refused there.
            await page.select('#neu-von', 'shipped/vorgabe');
            await page.type('#neu-name', 'Tiere 5b');
            await page.$eval('#neu-form', (form) => form.requestSubmit());
            assert.equal(await page.$eval('#neu-name', (input) => input.getAttribute('aria-invalid')), 'true');
            assert.match(await page.$eval('#neu-problem', (p) => p.textContent), /1 bis 40 Zeichen: kleine Buchstaben a bis z/);
            await page.$eval('#neu-name', (input) => { input.value = ''; });
            await copySet(page, 'tiere-5b');
            assert.ok(fs.statSync(path.join(own, 'tiere-5b', 'artikel.txt')).isFile());

            await openList(page, 'artikel.txt');
            assert.deepEqual(await page.$$eval('#zeilen thead th', (heads) => heads.map((th) => th.textContent)),
                ['Nr.', 'Artikel', 'Nomen', 'Zeile']);
            assert.equal(await page.$eval(cell(0, 'noun'), (input) => input.value), 'Tür');
            assert.match(await page.$eval('#liste-umfang', (p) => p.textContent), /1 von höchstens 15 Zeilen/);

            // By keyboard: the new row's first cell takes the focus.
            await page.focus('#zeile-neu');
            await page.keyboard.press('Enter');
            assert.equal(await page.evaluate(() => /** @type {HTMLElement} */ (document.activeElement).dataset.feld), 'article');
            await page.keyboard.type('der');
            await page.keyboard.press('Tab');
            await page.keyboard.type('Hund');
            assert.match(await checked(page), /Nicht gespeichert/);
            assert.equal(await saveDisabled(page), false);
            assert.deepEqual(await auditFindings(page), [], 'the table of a list');
            await page.focus('#speichern');
            await page.keyboard.press('Enter');
            assert.match(await saved(page), /^Gespeichert/);

            const folder = path.join(own, 'tiere-5b');
            assert.deepEqual(fs.readFileSync(path.join(folder, 'artikel.txt')), Buffer.from('die,T\x81r\r\nder,Hund\r\n', 'latin1'));
            const verdict = checkerSays(folder);
            assert.equal(verdict.usable, true, JSON.stringify(verdict.lists.map((l) => l.messages)));
            assert.equal(verdict.lists.find((l) => l.file === 'artikel.txt').entries, 2);
        });

    setsTest('a missing form, a noun without its article, a character outside CP437, a word too long and an answer with a comma: each at its cell, none saved; a warning passes',
        async (_t, server, keep, own) => {
            const page = await editorPage(server, keep);
            await copySet(page, 'fehler');
            const folder = path.join(own, 'fehler');
            const before = new Map(fs.readdirSync(folder).map((file) => [file, fs.readFileSync(path.join(folder, file))]));
            const cases = [
                { file: 'artikel.txt', row: 1, field: 'article', text: '', noun: 'Hund', quiet: 'noun', says: /Fehler: Dieses Feld ist leer/ },
                { file: 'konjug.txt', row: 0, field: 'forms.0.0', text: '', quiet: 'forms.0.1', says: /Fehler: Dieses Feld ist leer/ },
                { file: 'artikel.txt', row: 0, field: 'noun', text: 'T€r', quiet: 'article', says: /„€“ \(U\+20AC\) gibt es in Codepage 437 nicht/ },
                // Refused by the checker itself, not by the file's form.
                { file: 'plural.txt', row: 0, field: 'singular', text: 'Wort'.repeat(13), quiet: 'plural', says: /passt er nicht auf den Bildschirm/ },
                { file: 'gegensa.txt', row: 0, field: 'opposite', text: 'klein, winzig', quiet: 'word', says: /Komma in einer Antwort/ },
            ];
            for (const one of cases) {
                const where = JSON.stringify(one);
                await openList(page, one.file);
                if (one.noun !== undefined) {
                    await page.click('#zeile-neu');
                    await typeInto(page, one.row, 'noun', one.noun);
                }
                await typeInto(page, one.row, one.field, one.text);
                assert.match(await checked(page), /[0-9] Fehler: so lässt sich die Liste nicht speichern/, where);
                const at = await cellMessages(page, one.row, one.field);
                assert.equal(at.invalid, true, where);
                assert.match(at.text, one.says, where);
                assert.equal(await saveDisabled(page), true, where);
                assert.deepEqual(await cellMessages(page, one.row, one.quiet), { invalid: false, text: '' }, `${where}: another cell`);
            }

            // Saved before the check has answered: the server's refusal is shown at the cell.
            await typeInto(page, 0, 'opposite', 'klein');
            assert.doesNotMatch(await checked(page), /Fehler/);
            await page.$eval(cell(0, 'opposite'), (input) => {
                input.value = 'winzig, klein';
                input.dispatchEvent(new Event('input'));
                document.getElementById('speichern').click();
            });
            assert.match(await saved(page), /Nicht gespeichert: So nicht gespeichert/);
            assert.match((await cellMessages(page, 0, 'opposite')).text, /Komma in einer Antwort/);
            for (const [file, bytes] of before) assert.deepEqual(fs.readFileSync(path.join(folder, file)), bytes, `${file} unchanged`);

            // A warning is told at its cell and saved all the same.
            await openList(page, 'artikel.txt');
            const long = 'Wort'.repeat(8);
            await typeInto(page, 0, 'noun', long);
            assert.match(await checked(page), /1 Hinweis; speichern geht/);
            assert.deepEqual(await cellMessages(page, 0, 'noun').then(({ invalid, text }) => ({ invalid, warned: /^Hinweis: .*Aufgabenkasten/.test(text) })),
                { invalid: false, warned: true });
            await page.click('#speichern');
            assert.match(await saved(page), /^Gespeichert/);
            assert.equal(fs.readFileSync(path.join(folder, 'artikel.txt'), 'latin1'), `die,${long}\r\n`);
        });

    setsTest('two pages save the same list: the second is told, sees the newer rows and may put its own back', async (_t, server, keep, own) => {
        const first = await editorPage(server, keep);
        await copySet(first, 'zwei');
        const second = await editorPage(server, keep, first.browserContext());
        await second.$eval('#sammlungen-tabelle button[aria-label="Bearbeiten: zwei"]', (button) => button.click());
        // A tab in the background paints nothing, and a click waits for its paint.
        for (const page of [first, second]) {
            await page.bringToFront();
            await openList(page, 'artikel.txt');
        }

        await first.bringToFront();
        await first.click('#zeile-neu');
        await typeInto(first, 1, 'article', 'der');
        await typeInto(first, 1, 'noun', 'Hund');
        await checked(first);
        await first.click('#speichern');
        assert.match(await saved(first), /^Gespeichert/);

        await second.bringToFront();
        await typeInto(second, 0, 'noun', 'Türe');
        await checked(second);
        await second.click('#speichern');
        assert.match(await saved(second), /inzwischen anders gespeichert/);
        assert.equal(await second.evaluate(() => document.activeElement.id), 'konflikt-meine');
        const rows = () => second.$$eval('#zeilen tbody tr', (lines) => lines.map((line) => [...line.querySelectorAll('input')].map((i) => i.value)));
        assert.deepEqual(await rows(), [['die', 'Tür'], ['der', 'Hund']], 'the newer rows');

        await second.keyboard.press('Enter');
        assert.deepEqual(await rows(), [['die', 'Türe']], 'its own rows back');
        await checked(second);
        await second.click('#speichern');
        assert.match(await saved(second), /^Gespeichert/);
        assert.deepEqual(fs.readFileSync(path.join(own, 'zwei', 'artikel.txt')), Buffer.from('die,T\x81re\r\n', 'latin1'));
    });

    setsTest('a set downloaded and uploaded again; an oversized file and a zip with a path outside the set are refused with a message',
        async (_t, server, keep, own) => {
            const page = await editorPage(server, keep);
            await copySet(page, 'weiter');
            const href = await page.$eval('#sammlungen-tabelle a[aria-label="Herunterladen: weiter"]', (a) => a.href);
            const zip = Buffer.from(await page.evaluate(async (url) => [...new Uint8Array(await (await fetch(url)).arrayBuffer())], href));
            const entries = Object.keys(fflate.unzipSync(new Uint8Array(zip))).sort();
            assert.ok(entries.includes('weiter/artikel.txt') && entries.includes('weiter/konjug.txt'), entries.join(' '));

            const files = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-hochladen-'));
            try {
                const upload = async (name, bytes, setName) => {
                    const file = path.join(files, name);
                    fs.writeFileSync(file, bytes);
                    const input = await page.$('#hoch-datei');
                    await input.uploadFile(file);
                    await page.$eval('#hoch-name', (field, value) => { field.value = value; }, setName);
                    await page.$eval('#hoch-problem', (p) => { p.textContent = ''; });
                    await page.$eval('#hoch-form', (form) => form.requestSubmit());
                };
                const problem = () => h.waitFor('the upload\'s message', () => page.$eval('#hoch-problem', (p) => p.textContent));

                await upload('weiter.zip', zip, 'zurueck');
                await h.waitFor('the uploaded set', () => page.$eval('#editor-titel', (title) => title.textContent.includes('zurueck')));
                assert.equal(await page.$eval('#hoch-problem', (p) => p.textContent), '');
                assert.deepEqual(fs.readFileSync(path.join(own, 'zurueck', 'artikel.txt')), fs.readFileSync(path.join(own, 'weiter', 'artikel.txt')));

                const zipOf = (entries) => Buffer.from(fflate.zipSync(Object.fromEntries(Object.entries(entries)
                    .map(([entry, text]) => [entry, new Uint8Array(Buffer.from(text, 'latin1'))]))));
                const refused = [
                    { file: 'gross.zip', bytes: Buffer.alloc(70 * 1024), says: /^Die Datei ist 70 KB groß; .*höchstens 64 KB/ },
                    { file: 'draussen.zip', bytes: zipOf({ '../artikel.txt': 'der,Hund\r\n' }), says: /^Nicht hochgeladen: Das Archiv enthält „\.\.\/artikel\.txt“/ },
                    { file: 'absolut.zip', bytes: zipOf({ '/etc/artikel.txt': 'der,Hund\r\n' }), says: /^Nicht hochgeladen: Das Archiv enthält „\/etc\/artikel\.txt“/ },
                    { file: 'halb.zip', bytes: zipOf({ 'halb/artikel.txt': 'der,Hund\r\n' }), says: /^Nicht hochgeladen: Die Sammlung ist so nicht brauchbar/ },
                    { file: 'kein-zip.zip', bytes: Buffer.from('nur Text'), says: /^Nicht hochgeladen: Die Datei ist kein lesbares Zip-Archiv/ },
                ];
                for (const { file, bytes, says } of refused) {
                    await upload(file, bytes, 'abgelehnt');
                    assert.match(await problem(), says, file);
                    assert.equal(await page.$eval('#hoch-datei', (input) => input.getAttribute('aria-invalid')), 'true', file);
                }
                assert.deepEqual(fs.readdirSync(own).sort(), ['weiter', 'zurueck']);
            } finally {
                fs.rmSync(files, { recursive: true, force: true });
            }
        });

    setsTest('rows moved and removed by keyboard with their messages, no row past what the trainer asks; a verb as a grid; words as text',
        async (_t, server, keep, own) => {
            const page = await editorPage(server, keep);
            const markup = '<img src=x onerror="document.title=1">';
            await page.$eval('#neu-beschreibung', (input, text) => { input.value = text; }, markup);
            await copySet(page, 'ordnen');
            assert.equal(await page.$eval('#sammlungen-tabelle tbody tr:last-child td', (td) => td.textContent), markup);
            assert.equal(await page.$$eval('#sammlungen-tabelle img', (images) => images.length), 0);

            await openList(page, 'lautschr.txt');
            const rows = () => page.$$eval('#zeilen tbody tr', (lines) => lines.map((line) => [...line.querySelectorAll('input')].map((i) => i.value)));
            const focusedLabel = () => page.evaluate(() => document.activeElement.getAttribute('aria-label'));
            assert.equal((await rows()).length, 5);
            assert.equal(await page.$eval('#zeile-neu', (button) => button.disabled), true, 'the trainer asks 5 pairs at most');
            assert.match(await page.$eval('#liste-grenze', (p) => (p.hidden ? '' : p.textContent)), /höchstens 5 Einträge dieser Liste/);

            // A refusal in row 4 goes with its row at once, before the next check.
            await typeInto(page, 3, 'sounds', '');
            await checked(page);
            const movedAtOnce = await page.$eval('button[aria-label="Zeile 4 nach oben"]', (button) => {
                button.click();
                return document.querySelector('input[data-zeile="2"][data-feld="sounds"]').getAttribute('aria-invalid');
            });
            assert.equal(movedAtOnce, 'true');
            await typeInto(page, 2, 'sounds', 'Waser');

            await page.focus('button[aria-label="Zeile 2 nach oben"]');
            await page.keyboard.press('Enter');
            assert.equal(await focusedLabel(), 'Zeile 1 nach unten', 'at the top the focus stays on the row, never on Entfernen');
            await page.focus('button[aria-label="Zeile 5 entfernen"]');
            await page.keyboard.press('Enter');
            assert.equal(await focusedLabel(), 'Zeile 4: wie es klingt');
            assert.deepEqual(await rows(), [['Schpiel', 'Spiel'], ['Fogel', 'Vogel'], ['Waser', 'Wasser'], ['Himel', 'Himmel']]);
            assert.equal(await page.$eval('#zeile-neu', (button) => button.disabled), false);
            assert.doesNotMatch(await checked(page), /Fehler/);
            await page.click('#speichern');
            assert.match(await saved(page), /^Gespeichert/);
            assert.equal(fs.readFileSync(path.join(own, 'ordnen', 'lautschr.txt'), 'latin1'),
                'Schpiel,Spiel\r\nFogel,Vogel\r\nWaser,Wasser\r\nHimel,Himmel\r\n');

            await openList(page, 'konjug.txt');
            const grid = await page.$eval('fieldset.verb', (verb) => ({
                legend: verb.querySelector('legend').textContent,
                infinitive: /** @type {HTMLInputElement} */ (verb.querySelector('input[data-feld="infinitive"]')).value,
                tenses: [...verb.querySelectorAll('thead th')].map((th) => th.textContent),
                persons: [...verb.querySelectorAll('tbody th')].map((th) => th.textContent),
                firstRow: [...verb.querySelectorAll('tbody tr:first-child input')].map((i) => /** @type {HTMLInputElement} */ (i).value),
            }));
            assert.deepEqual(grid, {
                legend: 'Verb 1', infinitive: 'spielen', tenses: ['Präsens', 'Imperfekt', 'Perfekt', 'Futur I'],
                persons: ['ich', 'du', 'er/sie/es', 'wir', 'ihr', 'sie'], firstRow: ['spiele', 'spielte', 'habe gespielt', 'werde spielen'],
            });
            await typeInto(page, 1, 'forms.2.3', '');
            assert.match(await checked(page), /1 Fehler/);
            assert.deepEqual(await auditFindings(page), [], 'the verbs with a refusal shown');
        });

    test('with teachers\' accounts each teacher edits their own sets, reached from their own page, and sees no other\'s', async (t) => {
        if (!browser) {
            t.skip(noBrowser);
            return;
        }
        const daten = serverFolder('daten', 0o700);
        const sets = serverFolder('sammlungen', 0o755);
        const own = sets.make();
        const store = createTeacherStore(openDataFolder(daten.make()));
        const anna = /** @type {{ teacher: { id: string }, secret: string }} */ (store.add('Anna'));
        const bert = /** @type {{ teacher: { id: string }, secret: string }} */ (store.add('Bert'));
        const server = await h.startServer(['--ordner', ordner, '--daten', daten.folder, '--sammlungen', own], { env: {} });
        try {
            await h.withServerPages(server, async (keep) => {
                const link = (secret) => `${new URL('/lehrer', server.url).href}?t=${encodeURIComponent(secret)}`;
                const editorOf = async (who) => {
                    const page = keep(h.acceptLeaving(await (await browser.createBrowserContext()).newPage()));
                    await followLink(page, link(who.secret));
                    await page.waitForSelector('#sammlungen-tabelle tbody tr');
                    return page;
                };
                const annasPage = await editorOf(anna);
                await copySet(annasPage, 'annas-woerter');
                await openList(annasPage, 'artikel.txt');
                await typeInto(annasPage, 0, 'noun', 'Tor');
                await checked(annasPage);
                await annasPage.click('#speichern');
                assert.match(await saved(annasPage), /^Gespeichert/);
                assert.equal(fs.readFileSync(path.join(own, anna.teacher.id, 'annas-woerter', 'artikel.txt'), 'latin1'), 'die,Tor\r\n');

                const bertsPage = await editorOf(bert);
                const names = await bertsPage.$$eval('#sammlungen-tabelle tbody th', (heads) => heads.map((th) => th.firstChild.textContent));
                assert.deepEqual(names, ['vorgabe']);
                const status = await bertsPage.evaluate(async () => (await fetch('/lehrer/sammlungen/liste?quelle=own&name=annas-woerter&datei=artikel.txt')).status);
                assert.equal(status, 404);
            });
        } finally {
            for (const folder of [daten.folder, own]) fs.rmSync(folder, { recursive: true, force: true });
        }
    });

    setsTest('the teacher makes a set with a new noun and chooses it for the class; a pupil\'s next article run asks it and the trainer judges it',
        async (_t, server, keep) => {
            const editor = await editorPage(server, keep);
            await copySet(editor, 'hund');
            await openList(editor, 'artikel.txt');
            await editor.click('#zeile-neu');
            await typeInto(editor, 1, 'article', 'der');
            await typeInto(editor, 1, 'noun', 'Hund');
            // Only the new noun, so that the run cannot draw another.
            await editor.click('button[aria-label="Zeile 1 entfernen"]');
            await checked(editor);
            await editor.click('#speichern');
            assert.match(await saved(editor), /^Gespeichert/);

            const teacher = keep(await editor.browserContext().newPage());
            await teacher.goto(new URL('/lehrer', server.url).href);
            await teacher.waitForSelector('#woerter:not([hidden]) option[value="own:hund"]');
            await teacher.select('#woerter-wahl', 'own:hund');
            await teacher.click('#woerter-waehlen');
            await h.waitFor('the set chosen', () => teacher.$eval('#woerter-status', (p) => p.textContent.includes('hund')));

            const pupil = keep(await h.openPupilPage(browser, server));
            await h.waitFor('the set\'s name on the pupil\'s page', () => pupil.$eval('#sammlung', (p) => !p.hidden && p.textContent.includes('hund')));
            await h.chooseExercise(pupil, '1', '1');
            await h.waitForRow(pupil, 12, 'Hund');
            await h.typeLine(pupil, 'das');
            await h.waitForRow(pupil, 21, '- Taste -');
            await teacher.bringToFront();
            await h.waitFor('the wrong answer on the teacher\'s page', () => teacher.$$eval('#fehler-tabelle tbody tr',
                (lines) => lines.some((line) => line.cells[1].textContent === 'Hund' && line.cells[2].textContent === 'der'
                    && line.cells[4].textContent.includes('das'))));
        });

    suite.serverTest('without a folder for own sets the shipped ones are shown and offered for download, and nothing to make one', [],
        async (_t, server, keep) => {
            const page = await editorPage(server, keep);
            assert.equal(await page.$eval('#keine-eigenen', (p) => p.hidden), false);
            assert.equal(await page.$eval('#eigene', (part) => part.hidden), true);
            assert.deepEqual(await page.$$eval('#sammlungen-tabelle tbody tr', (rows) => rows.map((row) => [...row.querySelectorAll('button, a')]
                .map((control) => control.getAttribute('aria-label')))), [['Ansehen: vorgabe (mitgeliefert)', 'Herunterladen: vorgabe (mitgeliefert)']]);
        });
});
