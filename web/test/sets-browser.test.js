// @ts-check
'use strict';
// Choosing the class's word set, in headless Chromium with the real
// trainer: the teacher chooses another shipped set while a pupil's trainer
// runs; the pupil's run that started before asked the old set, the next
// article run in the same trainer asks the new one, and the pupil's page
// names the set. Without a Chromium the test is skipped and says why.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { describe } = require('node:test');
const h = require('./helpers');

/** @type {any} */
let browser;

const suite = h.browserSuite('die,Tür', (given) => {
    ({ browser } = given);
    // A shipped set of its own in the server's folder, whose one article task differs.
    fs.renameSync(h.fixtureWordLists('der,Hund'), path.join(given.ordner, 'tiere'));
});

/** @param {import('puppeteer-core').Page} page */
const setLine = (page) => page.$eval('#sammlung', (line) => (/** @type {HTMLElement} */ (line).hidden ? '' : line.textContent));

/**
 * One article task from the main menu back to it, answered right.
 * @param {import('puppeteer-core').Page} page
 * @param {string} noun what the task must ask
 * @param {string} article
 */
async function articleRun(page, noun, article) {
    await h.chooseExercise(page, '1', '1');
    await h.waitForRow(page, 12, noun);
    await h.typeLine(page, article);
    await h.waitFor('the results or a key to press', async () => {
        const row = (await h.screenRows(page))[20] ?? '';
        if (row.includes('- Taste -')) await page.keyboard.press('Enter');
        return row.includes('Drucken (J/N)');
    });
    await h.typeLine(page, 'n');
    await h.waitForRow(page, 20, ' Deine Wahl  ');
}

describe('Die Wörter der Klasse', () => {
    suite.serverTest('the teacher chooses another set while a trainer runs: its next run asks that set, and the page names it', [],
        async (_t, server, keep) => {
            const pupil = keep(await h.openPupilPage(browser, server));
            await h.waitFor('the set\'s name on the pupil\'s page', async () => (await setLine(pupil)) === 'Wörter: vorgabe');
            await articleRun(pupil, 'Tür', 'die');
            const [trainer] = h.trainersOf(server);
            assert.ok(trainer, 'a trainer runs');

            const teacher = keep(await browser.newPage());
            await teacher.goto(await h.teacherUrl(server));
            await teacher.waitForSelector('#woerter:not([hidden]) option[value="shipped:tiere"]');
            await teacher.select('#woerter-wahl', 'shipped:tiere');
            await teacher.click('#woerter-waehlen');
            await h.waitFor('the choice confirmed', async () => (await teacher.$eval('#woerter-status', (s) => s.textContent)) === 'Ab der nächsten Übung: tiere');

            await h.waitFor('the new set\'s name on the pupil\'s page', async () => (await setLine(pupil)) === 'Wörter: tiere');
            await pupil.bringToFront();
            await articleRun(pupil, 'Hund', 'der');
            assert.deepEqual(h.trainersOf(server), [trainer], 'the same trainer, still running');
        });
});
