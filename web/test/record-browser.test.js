// @ts-check
'use strict';
// The record through the teacher's pages in headless Chromium with the real
// trainer: a pupil's run in one lesson, the server started again, "Neue
// Stunde", and the earlier lesson on "Frühere Stunden" with her figures,
// her missed item, her chart and the lesson's CSV; her name deleted, then
// in no view.
// Without a Chromium that starts, the test is skipped and says why.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, describe, test } = require('node:test');
const h = require('./helpers');

const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

let browser;
let noBrowser;
let ordner;

h.browserSuite('die,Tür', (suite) => ({ browser, noBrowser, ordner } = suite));

// Not a click by the mouse: a tab in the background takes none.
const press = (page, selector) => page.$eval(selector, (button) => /** @type {HTMLElement} */ (button).click());
const shown = (page, selector) => page.$eval(selector, (element) => !(/** @type {HTMLElement} */ (element).closest('[hidden]')));
const tableRows = (page, selector) => page.$$eval(`${selector} tbody tr`, (rows) => rows.map((row) => [...row.cells].map((cell) => cell.textContent)));

// The serious and critical findings of an accessibility audit, with the elements each names.
async function auditFindings(page) {
    // Through the protocol, not a script tag: the page's policy allows no inline script.
    await page.evaluate(axeSource);
    return page.evaluate(() => globalThis.axe.run(document, { rules: { 'color-contrast': { enabled: true } } })
        .then((found) => found.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
            .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)));
}

// The CSV behind a link of the page, fetched as the page would, its byte order mark kept.
const csvOf = (page, selector) => page.$eval(selector, async (link) => {
    const response = await fetch(/** @type {HTMLAnchorElement} */ (link).href);
    return new TextDecoder('utf-8', { ignoreBOM: true }).decode(await response.arrayBuffer());
});

describe('Frühere Stunden', () => {
    const base = fs.mkdtempSync(path.join(os.tmpdir(), 'grammatikus-fruehere-'));
    // Started as root, the server is nobody when it opens the record.
    fs.chmodSync(base, 0o755);
    after(() => fs.rmSync(base, { recursive: true, force: true }));

    test('a pupil\'s run, a restart, the earlier lesson with her figures, chart and CSV; her name deleted from every view', async (t) => {
        if (!browser) {
            t.skip(noBrowser);
            return;
        }
        const args = ['--ordner', ordner, '--daten', path.join(base, 'daten'), '--klasse', '5a'];
        const first = await h.startServer(args);
        await h.withServerPages(first, async (keep) => {
            const anna = keep(await h.openPupilPage(browser, first, { name: 'Anna' }));
            await h.chooseExercise(anna, '1', '2');
            await h.waitForRow(anna, 12, 'Tür');
            await h.typeLine(anna, 'der');
            await h.waitForRow(anna, 21, '- Taste -');
            await anna.keyboard.press('Space');
            await h.waitForRow(anna, 12, 'Tür');
            await h.typeLine(anna, 'die');
            await h.waitForRow(anna, 21, 'Drucken (J/N)');
        });

        const second = await h.startServer(args);
        await h.withServerPages(second, async (keep) => {
            const teacher = keep(await browser.newPage());
            /** @type {string[]} */
            const problems = [];
            teacher.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
            teacher.on('pageerror', (error) => problems.push(String(error)));
            await teacher.goto(await h.teacherUrl(second));
            await h.waitFor('the record\'s links', () => shown(teacher, '#fruehere-stunden'));
            await press(teacher, '#neue-stunde');
            assert.deepEqual(await auditFindings(teacher), [], 'the teacher\'s page with the record\'s links and question');
            await press(teacher, '#neue-stunde-ja');
            await h.waitFor('the new lesson told', async () => (await teacher.$eval('#neue-stunde-status', (p) => p.textContent ?? ''))
                .startsWith('Neue Stunde seit '));
            await Promise.all([teacher.waitForNavigation(), press(teacher, '#fruehere-stunden')]);
            assert.equal(new URL(teacher.url()).pathname, '/lehrer/stunden');

            // The new lesson and the earlier one, the latest first; the one of this start before
            // "Neue Stunde" had no answer and is not kept.
            await h.waitFor('two lessons', async () => (await tableRows(teacher, '#stunden-tabelle')).length === 2);
            const lessons = await tableRows(teacher, '#stunden-tabelle');
            assert.deepEqual(lessons.map((row) => row[2].endsWith('(läuft)')), [true, false]);
            assert.deepEqual(lessons.map((row) => row[3]), ['0', '1'], JSON.stringify(lessons));
            await press(teacher, '#stunden-tabelle tbody tr:last-child button');
            await h.waitFor('the earlier lesson', () => shown(teacher, '#stunde'));
            assert.deepEqual(await tableRows(teacher, '#stunde-schueler'), [['Anna', '1', '2', '1', '1', '0', '50 %']]);
            const missed = await tableRows(teacher, '#stunde-fehler');
            assert.deepEqual(missed.map((row) => row.slice(1)), [['Tür', 'die', '1', 'der ×1']]);
            const csv = (await csvOf(teacher, '#stunde-csv')).split('\r\n');
            assert.equal(csv[0], '\ufeffZeit;Platz;Name;Übung;Aufgabe;Erwartet;Gegeben;Urteil');
            assert.deepEqual(csv.slice(1, -1).map((line) => {
                const cells = line.split(';');
                return [cells[2], cells[3], ...cells.slice(4)];
            }), [['Anna', missed[0][0], 'Tür', 'die', 'der', 'falsch'], ['Anna', missed[0][0], 'Tür', 'die', 'die', 'richtig']]);

            // Her name across lessons: the run in the chart, the item she still misses.
            await press(teacher, '#stunde-schueler .name-knopf');
            await h.waitFor('Anna\'s view', () => shown(teacher, '#name'));
            const chart = await teacher.$eval('#name-bild svg', (svg) => ({
                dots: [...svg.querySelectorAll('circle')].map((dot) => dot.querySelector('title')?.textContent),
                label: svg.getAttribute('aria-label'),
            }));
            assert.equal(chart.dots.length, 1);
            assert.match(String(chart.dots[0]), /: 50 %$/);
            assert.equal(chart.label, 'Prozent richtig in 1 Übung: 50 %');
            assert.deepEqual((await tableRows(teacher, '#name-fehler')).map((row) => row.slice(1, 4)), [['Tür', 'die', '1']]);
            assert.equal((await csvOf(teacher, '#name-csv')).split('\r\n').length - 2, 2);
            assert.deepEqual(await auditFindings(teacher), [], 'the page with a lesson and a name shown');

            // Deleted after the question, and then in no view.
            await press(teacher, '#name-loeschen');
            assert.ok(await shown(teacher, '#name-frage'), 'asked first');
            await press(teacher, '#name-ja');
            await h.waitFor('the deletion told', async () => (await teacher.$eval('#status', (p) => p.textContent ?? '')).includes('gelöscht'));
            assert.deepEqual((await tableRows(teacher, '#stunden-tabelle')).map((row) => row[3]), ['0', '0']);
            assert.deepEqual(await tableRows(teacher, '#luecken-tabelle'), []);
            await press(teacher, '#stunden-tabelle tbody tr:last-child button');
            await h.waitFor('the earlier lesson again', () => shown(teacher, '#stunde'));
            assert.deepEqual(await tableRows(teacher, '#stunde-schueler'), []);
            assert.deepEqual(await tableRows(teacher, '#stunde-fehler'), []);
            assert.ok(!(await csvOf(teacher, '#stunde-csv')).includes('Anna'));
            await teacher.$eval('#name-eingabe', (input) => { /** @type {HTMLInputElement} */ (input).value = 'Anna'; });
            await teacher.$eval('#name-suche', (form) => /** @type {HTMLFormElement} */ (form).requestSubmit());
            await h.waitFor('Anna\'s empty view', () => shown(teacher, '#name-leer'));
            assert.equal(await teacher.$$eval('#name-bild svg', (svgs) => svgs.length), 0);
            assert.deepEqual(problems, [], 'no error on the page, no refusal by its security policy');
        });
    });
});
