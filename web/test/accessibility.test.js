// @ts-check
'use strict';
// The start page, the pupil's page with a task on it and the teacher's page
// with pupils on it, audited in headless Chromium with axe-core against the
// real trainer; and each page worked by keyboard alone. Without a Chromium
// that starts, every test here is skipped and says why.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const { after, describe } = require('node:test');
const h = require('./helpers');
const { unprivilegedAccount } = require('../account');
const { openDataFolder } = require('../data-folder');
const { createTeacherStore } = require('../teachers');

let browser;

const suite = h.browserSuite('die,Tür', (taken) => ({ browser } = taken));

const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

// Serious and critical findings, each with the elements it names; the
// lesser ones are told as diagnostics. The 80 x 25 screen's colours are the
// program's own: contrast is checked everywhere else.
async function auditFindings(page, t) {
    // Through the protocol, not a script tag: the pages' policy allows no inline script.
    await page.evaluate(axeSource);
    const result = await page.evaluate(() => globalThis.axe.run(document, {
        rules: { 'color-contrast': { enabled: true } },
    }).then((found) => found.violations.map((v) => ({
        id: v.id,
        impact: v.impact,
        nodes: v.nodes.filter((n) => !(v.id === 'color-contrast' && n.target.join(' ').includes('.xterm-rows')))
            .map((n) => n.target.join(' ')),
    }))));
    const serious = (v) => v.impact === 'serious' || v.impact === 'critical';
    for (const v of result.filter((one) => !serious(one) && one.nodes.length > 0)) {
        t?.diagnostic(`axe (${v.impact}): ${v.id} ${v.nodes.join(', ')}`);
    }
    return result.filter((v) => serious(v) && v.nodes.length > 0);
}

// A page of several in a busy browser may lose the window's focus, and
// with it :focus and :focus-visible: the page is told it always has it.
async function focusAlways(page) {
    const session = await page.createCDPSession();
    await session.send('Emulation.setFocusEmulationEnabled', { enabled: true });
    return page;
}

// What has the focus, by id, class or text, for a readable failure.
function focused(page) {
    return page.evaluate(() => {
        const at = document.activeElement;
        if (!at || at === document.body) return 'body';
        return at.id ? `#${at.id}` : `${at.tagName.toLowerCase()}.${at.className}`.trim();
    });
}

// Whether the focused element shows that it has the focus: an outline or
// a shadow other than none.
function focusShown(page) {
    return page.evaluate(() => {
        const style = getComputedStyle(document.activeElement);
        return (style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0) || style.boxShadow !== 'none';
    });
}

/**
 * The full-page view for the room, opened by keyboard: no serious
 * findings, Tab stays in it, Escape gives the focus back to its button.
 * @param {import('puppeteer-core').Page} page
 * @param {import('node:test').TestContext} t
 */
async function roomViewByKeyboard(page, t) {
    await page.focus('#klasse-zeigen');
    await page.keyboard.press('Enter');
    await h.waitFor('the room view', () => page.$eval('#raumcode', (view) => !(/** @type {HTMLElement} */ (view).hidden)));
    assert.equal(await focused(page), '#raumcode-zu');
    assert.deepEqual(await auditFindings(page, t), [], 'the room view');
    await page.keyboard.press('Tab');
    assert.equal(await focused(page), '#raumcode-zu', 'the focus stays in the room view');
    await page.keyboard.press('Escape');
    assert.equal(await focused(page), '#klasse-zeigen');
}

async function tabOrder(page, count) {
    const order = [];
    for (let i = 0; i < count; i += 1) {
        await page.keyboard.press('Tab');
        order.push(await focused(page));
    }
    return order;
}

describe('Barrierefreiheit der Seiten', () => {
    suite.serverTest('the start page: no serious findings, every field named, a sensible order by Tab, signed in by keyboard alone', [],
        async (t, server, keep) => {
            const page = await focusAlways(keep(await h.openPupilPage(browser, server, false)));
            await page.waitForSelector('#anmeldung:not([hidden])');
            assert.deepEqual(await auditFindings(page, t), []);
            assert.equal(await focused(page), '#code', 'the code field has the focus at first');
            // Sent without a code: the error, in its colour, audited too.
            await page.$eval('#anmeldung', (form) => form.requestSubmit());
            await h.waitFor('the error', () => page.$eval('#anmeldung-fehler', (p) => p.textContent !== ''));
            assert.deepEqual(await auditFindings(page, t), [], 'with the error shown');
            await page.focus('#code');
            assert.equal(await focusShown(page), true, 'the focus is shown');
            await page.keyboard.type(h.CLASS_CODE);
            // Past the button the focus leaves the page and comes back to the
            // code, never to the screen behind the start page.
            assert.deepEqual(await tabOrder(page, 10), ['#vorname', '#sprache', '#reader-mode', '#anmeldung-knopf', 'body', '#code', '#vorname',
                '#sprache', '#reader-mode', '#anmeldung-knopf']);
            for (const id of ['#vorname', '#sprache', '#reader-mode', '#anmeldung-knopf']) {
                await page.focus(id);
                assert.equal(await focusShown(page), true, `the focus on ${id} is shown`);
            }
            await page.focus('#anmeldung-knopf');
            await page.keyboard.press('Enter');
            await h.waitForRow(page, 20, ' Deine Wahl  ');
        });

    suite.serverTest('the pupil\'s page with a task on it: no serious findings, the switches and keys named, reached by keyboard and left again', [],
        async (t, server, keep) => {
            const page = await focusAlways(keep(await h.openPupilPage(browser, server)));
            await h.chooseExercise(page, '1', '3');
            await h.waitForRow(page, 12, 'Tür');
            assert.deepEqual(await auditFindings(page, t), []);
            // Every button has a name a screen reader says.
            const unnamed = await page.$$eval('button', (buttons) => buttons
                .filter((b) => b.offsetParent !== null && (b.getAttribute('aria-label') || b.textContent).trim() === '')
                .map((b) => b.outerHTML));
            assert.deepEqual(unnamed, []);

            // By keyboard alone: Shift+Tab leaves the screen for the switches,
            // Tab past the last and Escape go back to it.
            const shiftTab = async () => {
                await page.keyboard.down('Shift');
                await page.keyboard.press('Tab');
                await page.keyboard.up('Shift');
                return focused(page);
            };
            const screenFocus = 'textarea.xterm-helper-textarea';
            assert.equal(await focused(page), screenFocus);
            assert.equal(await shiftTab(), '#ton');
            assert.equal(await shiftTab(), '#tasten-schalter');
            assert.equal(await focusShown(page), true, 'the focus on the switch is shown');
            await page.keyboard.press('Enter');
            assert.equal(await page.$eval('#tasten', (keys) => keys.hidden), false, 'the keys shown by keyboard');
            assert.deepEqual(await auditFindings(page, t), [], 'with the keys shown');
            assert.equal(await shiftTab(), 'button.taste breit');
            assert.deepEqual(await tabOrder(page, 3), ['#tasten-schalter', '#ton', screenFocus]);
            // What a screen reader hears of the tone switch matches what it does.
            const toneSwitch = async () => (await page.accessibility.snapshot({ interestingOnly: true }))
                .children.filter((node) => node.role === 'button' && /^Ton /.test(node.name))
                .map(({ role, name, pressed, focused: hasFocus }) => ({ role, name, pressed, focused: hasFocus }));
            assert.deepEqual(await toneSwitch(), [{ role: 'button', name: 'Ton aus', pressed: undefined, focused: undefined }]);
            await page.focus('#ton');
            await page.keyboard.press('Enter');
            assert.deepEqual(await toneSwitch(), [{ role: 'button', name: 'Ton an', pressed: undefined, focused: true }]);
            await page.keyboard.press('Enter');
            await page.keyboard.press('Escape');
            assert.equal(await focused(page), screenFocus, 'Escape on a switch goes back to the screen');
            await h.typeLine(page, 'die');
            await h.waitForText(page, 'RICHTIG !');

            // A notice over the screen (a paste too long to send): audited,
            // and the focus kept on it until its button takes the pupil back.
            await page.$eval('.xterm-helper-textarea', (area) => {
                const data = new DataTransfer();
                data.setData('text/plain', 'x'.repeat(5000));
                area.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
            });
            await h.waitFor('the notice', () => page.$eval('#hinweis', (box) => !box.hidden));
            assert.equal(await focused(page), '#hinweis-knopf');
            assert.deepEqual(await auditFindings(page, t), [], 'with the notice shown');
            assert.deepEqual(await tabOrder(page, 2), ['body', '#hinweis-knopf']);
            await page.keyboard.press('Enter');
            assert.equal(await focused(page), screenFocus, 'back on the screen');
        });

    suite.serverTest('the teacher\'s page with pupils on it: no serious findings, the tiles reached by Tab and opened by Enter', [],
        async (t, server, keep) => {
            // Ada gets five wrong: her tile stands out, with its reason.
            for (const name of ['Ada', '']) {
                const pupil = keep(await h.openPupilPage(browser, server, { name }));
                await h.chooseExercise(pupil, '1', '9');
                const wrongTasks = name ? 5 : 0;
                for (let task = 1; task <= wrongTasks; task += 1) {
                    await h.waitForRow(pupil, 2, `Aufgaben : ${task - 1} `);
                    await h.waitForRow(pupil, 12, 'Tür');
                    await h.typeLine(pupil, 'der');
                    await h.waitForRow(pupil, 21, '- Taste -');
                    await pupil.keyboard.press('Space');
                }
                await h.waitForRow(pupil, 12, 'Tür');
            }
            const teacher = await focusAlways(keep(await browser.newPage()));
            await teacher.goto(await h.teacherUrl(server));
            await h.waitFor('two tiles, one standing out', () => teacher.$$eval('.platz', (tiles) => tiles.length === 2
                && tiles.some((tile) => tile.classList.contains('fest'))));
            assert.deepEqual(await auditFindings(teacher, t), []);

            // In this window the list of what the class gets wrong is folded behind its button.
            const order = await tabOrder(teacher, 14);
            assert.deepEqual(order, ['#bedeutungen-schalter', '#woerter-wahl', '#woerter-waehlen', '#csv', '#sammlungen-link', '#klasse-zeigen',
                '#nachricht', '#nachricht-senden', '#stunde-beenden', '#fehler-schalter', '#zusammenfassung-drucken', '#link-neu',
                'button.name', 'button.name']);
            assert.equal(await focusShown(teacher), true, 'the focus on a tile is shown');
            const tileOf = () => teacher.evaluate(() => /** @type {HTMLElement | null} */ (document.activeElement.closest('.platz'))?.dataset.id);
            const opened = await tileOf();
            await teacher.keyboard.press('Enter');
            await h.waitFor('the large view', () => teacher.$eval('#gross', (box) => !box.hidden));
            assert.equal(await focused(teacher), '#gross-zu');
            assert.deepEqual(await auditFindings(teacher, t), []);
            await teacher.keyboard.press('Tab');
            assert.equal(await focused(teacher), '#gross-beenden', 'the focus stays in the dialog');
            await teacher.keyboard.press('Tab');
            assert.equal(await focused(teacher), '#gross-zu', 'and goes round in it');
            await teacher.keyboard.press('Escape');
            await h.waitFor('the large view closed', () => teacher.$eval('#gross', (box) => box.hidden));
            assert.equal(await tileOf(), opened, 'the focus back on the tile it came from');
        });

    // With teachers' accounts: a data folder with one teacher, made before
    // the server starts, who may have two classes open.
    const os = require('node:os');
    const path = require('node:path');
    const daten = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-daten-'));
    fs.chmodSync(daten, 0o700);
    // A server started as root reads it as the user it becomes.
    if (process.getuid?.() === 0) {
        const { uid, gid } = unprivilegedAccount('nobody');
        fs.chownSync(daten, uid, gid);
    }
    const anna = /** @type {{ secret: string }} */ (createTeacherStore(openDataFolder(daten)).add('Anna'));
    after(() => fs.rmSync(daten, { recursive: true, force: true }));
    suite.serverTest('the teacher\'s page with classes: the list, opening by keyboard, the bound said, a class with a pupil, closing asked',
        ['--daten', daten, '--klassen-je-lehrkraft', '2'], async (t, server, keep) => {
            const teacher = await focusAlways(keep(await browser.newPage()));
            await teacher.goto(`${new URL('/lehrer', server.url).href}?t=${encodeURIComponent(anna.secret)}`);
            await teacher.waitForSelector('#klassen:not([hidden])');
            await h.waitFor('the teacher\'s socket', async () => (await teacher.$eval('#verbindung', (p) => p.textContent ?? '')).startsWith('Verbunden'));
            assert.deepEqual(await auditFindings(teacher, t), [], 'no class open');

            // Each class opened by keyboard alone: its name typed, Enter.
            const problem = () => teacher.$eval('#klasse-problem', (p) => (/** @type {HTMLElement} */ (p).hidden ? '' : p.textContent));
            for (const name of ['5a', '5b', '5c']) {
                await teacher.focus('#klasse-name');
                await teacher.$eval('#klasse-name', (input) => { /** @type {HTMLInputElement} */ (input).value = ''; });
                await teacher.keyboard.type(name);
                await teacher.keyboard.press('Enter');
                if (name !== '5c') {
                    await h.waitFor(`${name} watched`, async () => (await teacher.$eval('#verbindung', (p) => p.textContent ?? '')).includes(`(Klasse ${name})`));
                }
            }
            assert.match(await h.waitFor('the bound said', problem), /^Sie haben schon 2 Klassen offen, .*Bitte erst eine schließen\.$/);
            assert.equal(await teacher.$$eval('.klasse', (boxes) => boxes.length), 2);
            assert.deepEqual(await auditFindings(teacher, t), [], 'two classes, the bound said');

            assert.equal(await teacher.$eval('#klasse-name', (input) => /** @type {HTMLInputElement} */ (input).value), '5c', 'the name not taken');
            const watchedBox = '.klasse:has(.ansehen[aria-disabled="true"])';
            const code = await teacher.$eval(watchedBox, (box) => /** @type {HTMLElement} */ (box).dataset.code);
            keep(await h.openPupilPage(browser, server, { code, name: 'Ada' }));
            await h.waitFor('Ada\'s tile', () => teacher.$$eval('.platz', (tiles) => tiles.length === 1));
            assert.deepEqual(await auditFindings(teacher, t), [], 'a watched class with a pupil');
            await roomViewByKeyboard(teacher, t);

            // Closing asks first; the question takes the focus, "Nein" gives it back.
            await teacher.focus(`.klasse[data-code="${code}"] .schliessen`);
            await teacher.keyboard.press('Enter');
            assert.equal(await focused(teacher), 'button.ja');
            assert.deepEqual(await auditFindings(teacher, t), [], 'the question to close');
            await teacher.keyboard.press('Tab');
            assert.equal(await focused(teacher), 'button.nein');
            await teacher.keyboard.press('Enter');
            assert.equal(await focused(teacher), 'button.schliessen');

            // Each button names its class; the other class shown by keyboard keeps the focus on its button.
            const other = await teacher.$eval(`.klasse:not(${watchedBox})`, (box) => /** @type {HTMLElement} */ (box).dataset.code);
            assert.deepEqual(await teacher.$$eval('.klasse button.ansehen, .klasse button.schliessen', (buttons) => buttons.map((b) => b.getAttribute('aria-label'))),
                ['Unten zeigen: Klasse 5a', 'Klasse schließen: 5a', 'Wird unten gezeigt: Klasse 5b', 'Klasse schließen: 5b']);
            await teacher.focus(`.klasse[data-code="${other}"] .ansehen`);
            await teacher.keyboard.press('Enter');
            await h.waitFor('the other class watched', async () => (await teacher.$eval(watchedBox, (box) => /** @type {HTMLElement} */ (box).dataset.code)) === other);
            assert.deepEqual([await focused(teacher), await teacher.evaluate(() => /** @type {HTMLElement} */ (document.activeElement?.closest('.klasse'))?.dataset.code)],
                ['button.ansehen', other]);
            // Closed after the question: the focus on the name of a new class.
            await h.waitFor('connected to 5a', async () => (await teacher.$eval('#verbindung', (p) => p.textContent ?? '')).startsWith('Verbunden (Klasse 5a)'));
            await teacher.keyboard.press('Tab');
            await teacher.keyboard.press('Enter');
            await teacher.keyboard.press('Enter');
            await h.waitFor('the class closed', () => teacher.$$eval('.klasse', (boxes) => boxes.length === 1));
            assert.equal(await focused(teacher), '#klasse-name');
            assert.deepEqual(await auditFindings(teacher, t), [], 'one class left');
        });

    suite.serverTest('the one-class teacher\'s page: the room view and the question for a new link, by keyboard', [], async (t, server, keep) => {
        const teacher = await focusAlways(keep(await browser.newPage()));
        await teacher.goto(await h.teacherUrl(server));
        await h.waitFor('the teacher\'s socket', async () => (await teacher.$eval('#verbindung', (p) => p.textContent ?? '')).startsWith('Verbunden'));
        await roomViewByKeyboard(teacher, t);
        // Last in the header, after the lesson's controls and the desk's buttons.
        await teacher.focus('#zusammenfassung-drucken');
        assert.deepEqual(await tabOrder(teacher, 1), ['#link-neu']);
        await teacher.keyboard.press('Enter');
        assert.equal(await focused(teacher), '#link-ja');
        assert.deepEqual(await auditFindings(teacher, t), [], 'the question for a new link');
        assert.deepEqual(await tabOrder(teacher, 1), ['#link-nein']);
        await teacher.keyboard.press('Enter');
        assert.equal(await focused(teacher), '#link-neu');
    });
});
