// @ts-check
'use strict';
// A new link for the teacher's page, in headless Chromium against the real
// server: asked for and confirmed on one page, shown there once; that page
// stays connected with its new cookie, another teacher's page open with the
// old cookie is closed and says why, and the new link opens the page again.
// Without a Chromium the test is skipped and says why.

const assert = require('node:assert/strict');
const { describe } = require('node:test');
const h = require('./helpers');

/** @type {any} */
let browser;

describe('Neuer Link auf der Lehrerseite', () => {
    const suite = h.browserSuite('die,Tür', (given) => { ({ browser } = given); });
    suite.serverTest('confirmed on the page: shown there once, that page goes on, another one closes, the new link opens it', [],
        async (_t, server, keep) => {
            const oldLink = await h.teacherUrl(server);
            const contexts = [await browser.createBrowserContext(), await browser.createBrowserContext()];
            try {
                const [asking, other] = await Promise.all(contexts.map(async (context) => {
                    const page = keep(await context.newPage());
                    await page.goto(oldLink);
                    await h.waitFor('the teacher\'s socket', async () => (await page.$eval('#verbindung', (p) => p.textContent ?? '')).startsWith('Verbunden'));
                    return page;
                }));
                /** @param {import('puppeteer-core').Page} page */
                const statusOf = (page) => page.$eval('#verbindung', (p) => p.textContent ?? '');

                await asking.click('#link-neu');
                assert.equal(await asking.$eval('#link-frage', (q) => /** @type {HTMLElement} */ (q).hidden), false);
                // "Nein" asks nothing of the server.
                await asking.click('#link-nein');
                assert.equal(await asking.$eval('#link-status', (p) => p.textContent), '');
                await asking.click('#link-neu');
                await asking.click('#link-ja');
                const shown = await h.waitFor('the new link on the page', async () => {
                    const text = await asking.$eval('#link-status', (p) => p.textContent ?? '');
                    return /^Neuer Link .*: (http:\S+)$/.exec(text)?.[1];
                });
                assert.notEqual(shown, oldLink);
                await h.waitFor('the other page closed', async () => (await statusOf(other)).includes('neuen Link bekommen'));
                await h.waitFor('the asking page connected again', async () => (await statusOf(asking)).startsWith('Verbunden'));
                // Its cookie is the new one; the other's is worth nothing, the old link too.
                assert.equal((await asking.reload())?.status(), 200);
                assert.equal((await other.reload())?.status(), 404);
                assert.equal((await other.goto(oldLink))?.status(), 404);
                assert.equal((await other.goto(shown))?.status(), 200);
                assert.equal(new URL(other.url()).search, '', 'the key left in the address bar');
                await h.waitFor('the other page with the new link', async () => (await statusOf(other)).startsWith('Verbunden'));
            } finally {
                for (const context of contexts) await context.close().catch(() => {});
            }
        });
});
