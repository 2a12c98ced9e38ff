// @ts-check
'use strict';
// Many classes on one server, in headless Chromium with the real trainer:
// two teachers, each by their own link, each opens a class on their page
// and has one pupil in it. Each page shows only its own pupil; neither
// teacher's cookie and page token reach the other's class; closing a class
// and removing a teacher end only that class's trainer. Without a Chromium
// that starts, the test is skipped and says why.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { describe, test } = require('node:test');
const { unprivilegedAccount } = require('../account');
const { openDataFolder } = require('../data-folder');
const { createTeacherStore } = require('../teachers');
const h = require('./helpers');

let browser;
let noBrowser;
let ordner;

h.browserSuite('die,Tür', (suite) => {
    ({ browser, noBrowser, ordner } = suite);
    // A word set of its own in the server's folder, whose one article task differs.
    fs.renameSync(h.fixtureWordLists('der,Hund'), path.join(ordner, 'tiere'));
});

const noticeText = (page) => page.$eval('#hinweis', (box) => (box.hidden ? '' : box.textContent.replace(/\s+/g, ' ').trim()));
const tileNames = (page) => page.$$eval('.platz .name', (names) => names.map((name) => name.textContent));
const missedRows = (page) => page.$$eval('#fehler-tabelle tbody tr', (rows) => rows.map((row) => [...row.cells].map((c) => c.textContent)));
const csvOf = (page) => page.evaluate(async () => (await fetch(/** @type {HTMLAnchorElement} */ (document.getElementById('csv')).href)).text());
/** The status of a request from the teacher's page, with its cookie. */
const statusOf = (page, url) => page.evaluate(async (asked) => (await fetch(asked)).status, url);
/** Whether the teacher's socket opens from the page, with its cookie, at this address. */
const socketOpens = (page, url) => page.evaluate((asked) => new Promise((resolve) => {
    const socket = new WebSocket(new URL(asked, window.location.href).href.replace('http', 'ws'));
    socket.onopen = () => {
        socket.close();
        resolve(true);
    };
    socket.onerror = () => resolve(false);
}), url);

/**
 * The teacher's page by their link, in a browser context of its own (its
 * own cookies), with a class opened on it; its code as the page shows it.
 * @param {string} link
 * @param {string} className
 * @param {string} [places]
 * @param {string} [set] the word set chosen, '' for the server's lists
 */
async function teacherWithClass(link, className, places = '', set = '') {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.goto(link);
    await page.waitForSelector('#klassen:not([hidden])');
    await h.waitFor('the teacher\'s socket', async () => (await page.$eval('#verbindung', (p) => p.textContent)).startsWith('Verbunden'));
    await page.type('#klasse-name', className);
    if (places) await page.type('#klasse-plaetze', places);
    if (set) {
        await page.waitForSelector(`#klasse-sammlung option[value="${set}"]`);
        await page.select('#klasse-sammlung', set);
    }
    await page.$eval('#klasse-neu', (form) => /** @type {HTMLFormElement} */ (form).requestSubmit());
    const code = await h.waitFor(`the code of ${className}`, () => page.$eval('.klasse .code', (box) => box.textContent).catch(() => ''));
    const token = await page.$eval('meta[name="grammatikus-token"]', (meta) => /** @type {HTMLMetaElement} */ (meta).content);
    return { context, page, code, token };
}

/** A pupil who answers the one article task, on `noun`, wrong with `given`. */
async function pupilAnswers(server, code, name, noun, given) {
    const page = await h.openPupilPage(browser, server, { code, name });
    await h.chooseExercise(page, '1', '1');
    await h.waitForRow(page, 12, noun);
    await h.typeLine(page, given);
    await h.waitForRow(page, 21, '- Taste -');
    return page;
}

/**
 * What the teacher's socket answers to one action sent from the page, with
 * the page's cookie: the first reply within a while, or undefined.
 * @param {import('puppeteer-core').Page} page
 * @param {object} message
 */
function actionReply(page, message) {
    return page.evaluate((sent) => new Promise((resolve) => {
        const socket = new WebSocket(new URL('/lehrer/strom', window.location.href).href.replace('http', 'ws'));
        socket.onopen = () => socket.send(JSON.stringify(sent));
        socket.onmessage = (event) => {
            const reply = JSON.parse(event.data);
            if (reply.type === 'all') return;
            socket.close();
            resolve(reply);
        };
        setTimeout(() => {
            socket.close();
            resolve(undefined);
        }, 2000);
    }), message);
}

describe('Viele Klassen auf einem Server', () => {
    test('two teachers, a class each: each sees only their own pupil and acts only on their own class', async (t) => {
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
        const store = createTeacherStore(openDataFolder(daten));
        const anna = /** @type {{ secret: string }} */ (store.add('Anna'));
        const bert = /** @type {{ secret: string }} */ (store.add('Bert'));
        const server = await h.startServer(['--ordner', ordner, '--daten', daten], { env: {} });
        const contexts = [];
        try {
            await h.withServerPages(server, async (keep) => {
                await h.waitFor('the start lines', () => server.output.includes('Jede Lehrkraft öffnet ihre Klassen'));
                const link = (secret) => `${new URL('/lehrer', server.url).href}?t=${encodeURIComponent(secret)}`;
                const a = await teacherWithClass(link(anna.secret), '5a', '1');
                const b = await teacherWithClass(link(bert.secret), '6b', '', 'tiere');
                contexts.push(a.context, b.context);
                keep(a.page);
                keep(b.page);
                assert.notEqual(a.code, b.code);

                // Each trainer runs on its class's words: Ben's class has its own set.
                const ada = keep(await pupilAnswers(server, a.code, 'Ada', 'Tür', 'der'));
                const ben = keep(await pupilAnswers(server, b.code, 'Ben', 'Hund', 'das'));
                // Class A was opened for one pupil.
                const third = keep(await h.openPupilPage(browser, server, { code: a.code, name: 'Cem' }));
                await h.waitFor('the full-class notice', async () => (await noticeText(third)).includes('Die Klasse ist voll.'));

                /** @type {Array<[typeof a, string[], string[]]>} */
                const desks = [[a, ['Ada', 'der'], ['Ben', 'das']], [b, ['Ben', 'das'], ['Ada', 'der']]];
                for (const [teacher, own, other] of desks) {
                    await h.waitFor(`${own[0]}'s tile and answer`, async () => JSON.stringify(await tileNames(teacher.page)) === JSON.stringify([own[0]])
                        && (await missedRows(teacher.page)).some((row) => row[4].includes(own[1])));
                    const missed = JSON.stringify(await missedRows(teacher.page));
                    assert.ok(!missed.includes(`${other[1]} ×`), missed);
                    const csv = await csvOf(teacher.page);
                    assert.match(csv, new RegExp(`;${own[0]};`));
                    assert.ok(!csv.includes(other[0]) && !csv.includes(`;${other[1]};falsch`), csv);
                }

                // A's message and A's code for the room: A's class only, no pupil on it.
                await a.page.$eval('#nachricht', (input) => { /** @type {HTMLInputElement} */ (input).value = 'Nur für 5a'; });
                await a.page.$eval('#nachricht-form', (form) => /** @type {HTMLFormElement} */ (form).requestSubmit());
                await a.page.$eval('#nachricht-ja', (button) => /** @type {HTMLElement} */ (button).click());
                await h.waitFor('Ada told', () => ada.$eval('#lehrer-nachricht-text', (text) => text.textContent === 'Nur für 5a'));
                assert.equal(await ben.$eval('#lehrer-nachricht', (bar) => /** @type {HTMLElement} */ (bar).hidden), true);
                await a.page.$eval('#klasse-zeigen', (button) => /** @type {HTMLElement} */ (button).click());
                await h.waitFor('A\'s room view', () => a.page.$eval('#raumcode', (view) => !/** @type {HTMLElement} */ (view).hidden));
                const room = await a.page.$eval('#raumcode', (view) => view.textContent ?? '');
                assert.ok(room.includes(`Klassencode: ${a.code}`) && !room.includes(b.code) && !room.includes('Ada'), room);
                assert.equal(await a.page.$$eval('#raumcode-qr svg path', (paths) => paths.length), 1);
                await a.page.keyboard.press('Escape');

                // A second class of B's is shown on its own, then B goes back to the first.
                await b.page.$eval('#klasse-name', (input) => { /** @type {HTMLInputElement} */ (input).value = '6c'; });
                await b.page.$eval('#klasse-neu', (form) => /** @type {HTMLFormElement} */ (form).requestSubmit());
                await h.waitFor('6c watched', async () => (await b.page.$eval('#verbindung', (p) => p.textContent)).includes('(Klasse 6c)'));
                assert.deepEqual(await tileNames(b.page), []);
                assert.deepEqual(await missedRows(b.page), []);
                await b.page.click(`.klasse[data-code="${b.code}"] .ansehen`);
                await h.waitFor('6b watched again', async () => JSON.stringify(await tileNames(b.page)) === '["Ben"]');

                // A's cookie cannot read B's class: neither its CSV nor its places.
                const csvOfClass = (code) => `/lehrer/antworten.csv?klasse=${encodeURIComponent(code)}`;
                const socketOfClass = (code) => `/lehrer/strom?klasse=${encodeURIComponent(code)}`;
                assert.deepEqual([await statusOf(a.page, csvOfClass(a.code)), await statusOf(a.page, csvOfClass(b.code)),
                    await statusOf(a.page, '/lehrer/antworten.csv')], [200, 404, 404]);
                assert.deepEqual([await socketOpens(a.page, socketOfClass(a.code)), await socketOpens(a.page, socketOfClass(b.code)),
                    await socketOpens(b.page, socketOfClass(a.code))], [true, false, false]);
                // A's cookie with A's token cannot close B's class; A's cookie with B's token is dropped.
                assert.deepEqual(await actionReply(a.page, { action: 'closeClass', code: b.code, csrf: a.token }),
                    { type: 'classProblem', problem: 'Diese Klasse ist nicht offen.' });
                assert.equal(await actionReply(a.page, { action: 'closeClass', code: b.code, csrf: b.token }), undefined);
                assert.equal(await actionReply(a.page, { action: 'listClasses', csrf: b.token }), undefined);
                const listed = await actionReply(a.page, { action: 'listClasses', csrf: a.token });
                assert.deepEqual(listed.classes.map((entry) => entry.name), ['5a']);
                assert.equal(await noticeText(ben), '');

                // A closes 5a, after the page's question: Ada's page hears it, Ben trains on.
                const trainersBefore = h.trainersOf(server).length;
                await a.page.click('.klasse .schliessen');
                await a.page.waitForSelector('.klasse .frage:not([hidden])');
                await a.page.click('.klasse .frage .ja');
                await h.waitFor('Ada\'s notice', async () => (await noticeText(ada)).includes('Die Klasse wurde geschlossen.'));
                await h.waitFor('Ada\'s trainer gone', () => h.trainersOf(server).length === trainersBefore - 1);
                await a.page.waitForSelector('.klasse', { hidden: true });
                assert.equal(await noticeText(ben), '');
                const late = keep(await h.openPupilPage(browser, server, { code: a.code, name: 'Dora' }));
                await h.waitFor('the wrong-code notice', async () => (await noticeText(late)).includes('Der Klassencode stimmt nicht.'));

                // Bert removed: his page, link and socket stop at once; his class closes.
                store.remove('Bert');
                assert.equal((await b.page.reload()).status(), 404);
                assert.equal((await b.page.goto(link(bert.secret))).status(), 404);
                await h.waitFor('Ben\'s notice', async () => (await noticeText(ben)).includes('Die Klasse wurde geschlossen.'));
                // Anna goes on.
                assert.equal((await a.page.reload()).status(), 200);
            });
        } finally {
            for (const context of contexts) await context.close().catch(() => {});
            await server.stop();
            fs.rmSync(daten, { recursive: true, force: true });
        }
    });
});
