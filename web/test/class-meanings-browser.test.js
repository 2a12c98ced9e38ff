// @ts-check
'use strict';
// With teachers' accounts the switch for the meanings beside the screen is
// each class's own, in headless Chromium with the real trainer: a teacher
// who switches the help off in class A takes the panel from A's pupils,
// one who joins A afterwards included, and leaves class B's panel on.
// Without a Chromium the test is skipped and says why.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { describe, test } = require('node:test');
const { unprivilegedAccount } = require('../account');
const { openDataFolder } = require('../data-folder');
const { createTeacherStore } = require('../teachers');
const h = require('./helpers');

/** @type {any} */
let browser;
/** @type {string | undefined} */
let noBrowser;
/** @type {string} */
let ordner;

// One article entry, whose Turkish meaning the shipped meanings hold.
h.browserSuite('die,Tür', (suite) => {
    ({ browser, noBrowser, ordner } = suite);
});

const MEANING = 'kapı';

/** @param {import('puppeteer-core').Page} page */
const panel = (page) => page.evaluate(() => {
    const box = /** @type {HTMLElement} */ (document.getElementById('bedeutung'));
    const text = /** @type {HTMLElement} */ (document.getElementById('bedeutung-text'));
    return { shown: !box.hidden && box.offsetParent !== null, text: text.textContent };
});

/** @param {import('puppeteer-core').Page} page */
const switchState = (page) => page.$eval('#bedeutungen-schalter', (node) => node.getAttribute('aria-pressed'));

/**
 * A teacher's page by their link, in a browser context of its own, with a
 * class opened and watched; its code as the page shows it.
 * @param {string} link @param {string} className
 */
async function teacherWithClass(link, className) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.goto(link);
    await page.waitForSelector('#klassen:not([hidden])');
    await page.type('#klasse-name', className);
    await page.$eval('#klasse-neu', (form) => /** @type {HTMLFormElement} */ (form).requestSubmit());
    await h.waitFor(`${className} watched`, async () => (await page.$eval('#verbindung', (p) => p.textContent ?? '')).includes(`(Klasse ${className})`));
    const code = await page.$eval('.klasse .code', (box) => box.textContent ?? '');
    return { context, page, code };
}

/**
 * A pupil who chose Turkish, signed in to the class of that code.
 * @param {any} server @param {string} code @param {string} name
 */
async function turkishPupil(server, code, name) {
    const page = await browser.newPage();
    await page.goto(server.url);
    await page.waitForSelector('#anmeldung:not([hidden])');
    await page.select('#sprache', 'tr');
    await h.signIn(page, { code, name });
    return page;
}

/**
 * One article task set, what the panel then shows, and the run finished.
 * The meaning stands in the stream before the task's screen.
 * @param {import('puppeteer-core').Page} page
 */
async function panelInTask(page) {
    await page.bringToFront();
    await h.chooseExercise(page, '1', '1');
    await h.waitForRow(page, 12, 'Tür');
    const seen = await panel(page);
    await h.typeLine(page, 'die');
    await h.waitForRow(page, 21, 'Drucken (J/N)');
    await h.typeLine(page, 'n');
    return seen;
}

describe('Bedeutungen je Klasse', () => {
    test('switched off in class A: A\'s pupils, one who joins later too, lose the panel; class B keeps it; on again, A has it back', async (t) => {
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
                const link = (/** @type {string} */ secret) => `${new URL('/lehrer', server.url).href}?t=${encodeURIComponent(secret)}`;
                const a = await teacherWithClass(link(anna.secret), '5a');
                const b = await teacherWithClass(link(bert.secret), '6b');
                contexts.push(a.context, b.context);
                const ada = keep(await turkishPupil(server, a.code, 'Ada'));
                const ben = keep(await turkishPupil(server, b.code, 'Ben'));
                assert.deepEqual(await panelInTask(ada), { shown: true, text: MEANING }, 'Ada before the switch');

                await a.page.bringToFront();
                await h.waitFor('A counts Ada\'s language', async () => (await a.page.$eval('#bedeutungen-sprachen', (n) => n.textContent)) === 'Sprachen: Türkçe 1');
                await a.page.click('#bedeutungen-schalter');
                await h.waitFor('A\'s switch off', async () => (await switchState(a.page)) === 'false');
                assert.equal(await switchState(b.page), 'true', 'B\'s switch');

                const cem = keep(await turkishPupil(server, a.code, 'Cem'));
                const seen = [];
                for (const page of [ada, cem, ben]) seen.push(await panelInTask(page));
                assert.deepEqual(seen.map((one) => one.shown ? one.text : 'kein Feld'), ['kein Feld', 'kein Feld', MEANING]);
                // B's page, opened afresh, still says on.
                await b.page.reload();
                await h.waitFor('B\'s page again', async () => (await b.page.$eval('#verbindung', (p) => p.textContent ?? '')).includes('(Klasse 6b)'));
                assert.equal(await switchState(b.page), 'true');

                await a.page.bringToFront();
                await a.page.click('#bedeutungen-schalter');
                await h.waitFor('A\'s switch on', async () => (await switchState(a.page)) === 'true');
                assert.deepEqual(await panelInTask(ada), { shown: true, text: MEANING }, 'Ada with the help on again');
            });
        } finally {
            for (const context of contexts) await context.close().catch(() => {});
            await server.stop();
            fs.rmSync(daten, { recursive: true, force: true });
        }
    });
});
