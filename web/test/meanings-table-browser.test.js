// @ts-check
'use strict';
// The meanings' table of the editor of word sets, in headless Chromium with
// the real trainer and checker: the teacher gives a noun of an own set a
// Turkish meaning, saves, chooses the set for the class, and a pupil who
// reads Türkçe sees it beside that noun's task. Without a Chromium the test
// is skipped and says why.

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { describe } = require('node:test');
const { unprivilegedAccount } = require('../account');
const h = require('./helpers');

const checker = path.resolve(process.env.GRAMMATIKUS_PRUEFEN_BIN || path.join(path.dirname(h.trainerBinary), 'grammatikus-pruefen'));
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const own = path.join(os.tmpdir(), `gk-bedeutungen-tabelle-${process.pid}`);

/** @type {any} */
let browser;
// The class's one article task asks "Tür"; the shipped meanings hold it.
const suite = h.browserSuite('die,Tür', (given) => ({ browser } = given));

/** @param {string} folder */
function checkerSays(folder) {
    try {
        return JSON.parse(execFileSync(checker, ['--json', folder], { encoding: 'utf8' }));
    } catch (error) {
        return JSON.parse(/** @type {{ stdout: string }} */ (error).stdout);
    }
}

/** @param {import('puppeteer-core').Page} page */
async function auditFindings(page) {
    await page.evaluate(axeSource);
    return page.evaluate(() => /** @type {any} */ (globalThis).axe.run(document).then((/** @type {any} */ result) => result.violations
        .filter((/** @type {any} */ v) => v.impact === 'serious' || v.impact === 'critical')
        .map((/** @type {any} */ v) => ({ id: v.id, nodes: v.nodes.map((/** @type {any} */ n) => n.target.join(' ')) }))));
}

/**
 * Not a click at a place: a page in the background paints nothing and
 * takes none, and a table drawn anew moves its buttons.
 * @param {import('puppeteer-core').Page} page
 * @param {string} selector
 */
const press = (page, selector) => page.$eval(selector, (element) => /** @type {HTMLElement} */ (element).click());

/** @param {import('puppeteer-core').Page} page */
const tableState = (page) => page.$eval('#bedeutungen-zustand', (p) => p.textContent ?? '');

/**
 * The row of the table that holds `word`, or -1.
 * @param {import('puppeteer-core').Page} page
 * @param {string} word
 */
const rowOf = (page, word) => page.$$eval('#bedeutungen-tabelle input[data-spalte="0"]',
    (inputs, wanted) => inputs.findIndex((input) => /** @type {HTMLInputElement} */ (input).value === wanted), word);

describe('Bedeutungen im Editor der Wortsammlungen', () => {
    suite.serverTest('a Turkish meaning typed in the table, saved and chosen for the class is shown beside the pupil\'s task',
        ['--sammlungen', own, '--pruefer', checker], async (_t, server, keep) => {
            fs.mkdirSync(own, { mode: 0o755 });
            fs.chmodSync(own, 0o755);
            if (process.getuid?.() === 0) {
                const { uid, gid } = unprivilegedAccount('nobody');
                fs.chownSync(own, uid, gid);
            }
            try {
                const context = await browser.createBrowserContext();
                const teacher = keep(h.acceptLeaving(await context.newPage()));
                await teacher.goto(await h.teacherUrl(server));
                await Promise.all([teacher.waitForNavigation(), teacher.$eval('#sammlungen-link', (a) => /** @type {HTMLElement} */ (a).click())]);
                await teacher.waitForSelector('#sammlungen-tabelle tbody tr');

                // A shipped set's meanings are shown, not changed.
                await press(teacher, 'button[aria-label="Ansehen: vorgabe (mitgeliefert)"]');
                await teacher.waitForSelector('#bedeutungen-oeffnen:not([hidden])');
                await press(teacher, '#bedeutungen-oeffnen');
                await teacher.waitForSelector('#bedeutungen-tabelle tbody tr');
                assert.deepEqual(await teacher.$$eval('#bedeutungen-tabelle input', (inputs) => [...new Set(inputs.map((i) => /** @type {HTMLInputElement} */ (i).readOnly))]), [true]);
                assert.equal(await teacher.$$eval('#bedeutungen button', (buttons) => buttons.filter((b) => !b.closest('[hidden]')).length), 0);

                await teacher.select('#neu-von', 'shipped/vorgabe');
                await teacher.type('#neu-name', 'tuerkisch');
                await teacher.$eval('#neu-form', (form) => /** @type {HTMLFormElement} */ (form).requestSubmit());
                await h.waitFor('the copy in the editor', () => teacher.$eval('#bedeutungen-oeffnen', (b) => !(/** @type {HTMLElement} */ (b).hidden)
                    && b.textContent === 'Bedeutungen bearbeiten'));
                await press(teacher, '#bedeutungen-oeffnen');
                await teacher.waitForSelector('#bedeutungen-tabelle tbody tr input:not([readonly])');

                // The header's languages as columns, each cell in its language and direction.
                const heads = await teacher.$$eval('#bedeutungen-tabelle thead th', (ths) => ths.map((th) => th.firstChild?.textContent));
                assert.deepEqual(heads.slice(0, 4), ['Nr.', 'Wort', 'English (en)', 'Türkçe (tr)']);
                const directions = await teacher.$$eval('#bedeutungen-tabelle tbody tr:first-child input',
                    (inputs) => inputs.map((i) => `${/** @type {HTMLInputElement} */ (i).lang}:${/** @type {HTMLInputElement} */ (i).dir}`));
                assert.ok(directions.includes('ar:rtl') && directions.includes('fa:rtl') && directions.includes('tr:ltr'), directions.join(' '));
                assert.deepEqual(await auditFindings(teacher), [], 'the meanings\' table');

                // The noun's row removed: the checker's asked word without a row is offered, and taken.
                const row = await rowOf(teacher, 'Tür');
                assert.ok(row >= 0, 'the shipped meanings hold the noun');
                await press(teacher, `button[aria-label="Zeile ${row + 1} entfernen"]`);
                await teacher.waitForSelector('button[aria-label="Zeile für „Tür“ anlegen"]');
                await press(teacher, 'button[aria-label="Zeile für „Tür“ anlegen"]');
                const added = await rowOf(teacher, 'Tür');
                await teacher.$eval(`#bedeutungen-tabelle input[data-zeile="${added}"][lang="tr"]`, (input) => /** @type {HTMLElement} */ (input).focus());
                await teacher.keyboard.type('ön kapı');
                const checkedTable = () => h.waitFor('the table checked', async () => {
                    const now = await tableState(teacher);
                    return !now.includes('Wird geprüft') && now;
                });
                await checkedTable();

                // A word twice: the checker's refusal at that row's word, and no save until it goes.
                await press(teacher, '#bedeutung-neu');
                const twice = await teacher.$$eval('#bedeutungen-tabelle tbody tr', (rows) => rows.length - 1);
                await teacher.keyboard.type('Tür');
                assert.match(await checkedTable(), /1 Fehler/);
                const refused = await teacher.$eval(`#bedeutung-${twice}-0`, (input) => ({
                    invalid: input.getAttribute('aria-invalid'),
                    told: (input.getAttribute('aria-describedby') ?? '').split(' ').map((id) => document.getElementById(id)?.textContent).join(' '),
                }));
                assert.equal(refused.invalid, 'true');
                assert.match(refused.told, /„Tür“ steht schon in Zeile/);
                assert.equal(await teacher.$eval('#bedeutungen-speichern', (b) => /** @type {HTMLButtonElement} */ (b).disabled), true);
                assert.deepEqual(await auditFindings(teacher), [], 'the table with its messages');
                await press(teacher, `button[aria-label="Zeile ${twice + 1} entfernen"]`);
                assert.doesNotMatch(await checkedTable(), /Fehler/);
                assert.equal(await teacher.$eval('#bedeutungen-speichern', (b) => /** @type {HTMLButtonElement} */ (b).disabled), false);
                await press(teacher, '#bedeutungen-speichern');
                const outcome = await h.waitFor('the save', async () => {
                    const now = await tableState(teacher);
                    return /^(Gespeichert|Nicht gespeichert:)/.test(now) && now;
                });
                assert.match(outcome, /^Gespeichert\./);

                const folder = path.join(own, 'tuerkisch');
                const lines = fs.readFileSync(path.join(folder, 'bedeutungen.txt'), 'utf8').split('\n');
                const tr = lines[0].split('\t').indexOf('tr');
                const saved = lines.find((line) => line.startsWith('Tür\t'))?.split('\t');
                assert.equal(saved?.[tr], 'ön kapı');
                const verdict = checkerSays(folder);
                assert.equal(verdict.meanings.usable, true, JSON.stringify(verdict.meanings.messages));
                assert.deepEqual(verdict.meanings.withoutRow, []);

                // Another page saved first (here the file changed where it lies): this page is told,
                // shows the newer table, and puts its own changes back at a press.
                const file = path.join(folder, 'bedeutungen.txt');
                fs.writeFileSync(file, fs.readFileSync(file, 'utf8').replace('ön kapı', 'kapı'));
                await teacher.$eval(`#bedeutungen-tabelle input[data-zeile="${added}"][lang="en"]`, (input) => /** @type {HTMLElement} */ (input).focus());
                await teacher.keyboard.press('End');
                await teacher.keyboard.type(' x');
                await checkedTable();
                await press(teacher, '#bedeutungen-speichern');
                await h.waitFor('the other save told', () => teacher.$eval('#bedeutungen-konflikt', (box) => !/** @type {HTMLElement} */ (box).hidden));
                const trCell = `#bedeutungen-tabelle input[data-zeile="${await rowOf(teacher, 'Tür')}"][lang="tr"]`;
                assert.equal(await teacher.$eval(trCell, (input) => /** @type {HTMLInputElement} */ (input).value), 'kapı', 'the newer table shown');
                await press(teacher, '#bedeutungen-konflikt-meine');
                assert.equal(await teacher.$eval(trCell, (input) => /** @type {HTMLInputElement} */ (input).value), 'ön kapı', 'this page\'s rows back');
                await checkedTable();
                await press(teacher, '#bedeutungen-speichern');
                assert.match(await h.waitFor('the save over the newer table', async () => {
                    const now = await tableState(teacher);
                    return /^(Gespeichert|Nicht gespeichert:)/.test(now) && now;
                }), /^Gespeichert\./);
                const again = fs.readFileSync(file, 'utf8').split('\n').find((line) => line.startsWith('Tür\t'))?.split('\t');
                assert.equal(again?.[tr], 'ön kapı');
                assert.match(String(again?.[lines[0].split('\t').indexOf('en')]), / x$/);

                // Chosen for the class on the teacher's page.
                await teacher.goto(new URL('/lehrer', server.url).href);
                await teacher.waitForSelector('#woerter:not([hidden]) option[value="own:tuerkisch"]');
                await teacher.select('#woerter-wahl', 'own:tuerkisch');
                await press(teacher, '#woerter-waehlen');
                await h.waitFor('the choice confirmed', async () => (await teacher.$eval('#woerter-status', (s) => s.textContent)) === 'Ab der nächsten Übung: tuerkisch');

                const pupil = keep(h.acceptLeaving(await browser.newPage()));
                await pupil.goto(server.url);
                await pupil.waitForSelector('#anmeldung:not([hidden])');
                await pupil.select('#sprache', 'tr');
                await h.signIn(pupil);
                await h.chooseExercise(pupil, '1', '1');
                await h.waitForRow(pupil, 12, 'Tür');
                await h.waitFor('the meaning beside the task', () => pupil.$eval('#bedeutung-text', (text) => text.textContent === 'ön kapı'
                    && text.getAttribute('lang') === 'tr'));
                await h.typeLine(pupil, 'die');
                await h.waitForRow(pupil, 21, 'Drucken (J/N)');
                await h.typeLine(pupil, 'n');
            } finally {
                fs.rmSync(own, { recursive: true, force: true });
            }
        });
});
