// @ts-check
'use strict';
// The pupil's page by finger, in headless Chromium with touch emulated: the
// key row, its sizes, what its keys send, the screen's size in both
// orientations, and the switch that shows and hides the keys. Without a
// Chromium that starts, every test here is skipped and says why.

const assert = require('node:assert/strict');
const path = require('node:path');
const { describe } = require('node:test');
const h = require('./helpers');

const keyEcho = path.join(__dirname, 'fixtures', 'tasten-echo.js');

let browser;

const suite = h.browserSuite('die,Tür', (taken) => ({ browser } = taken));

const tablets = [
    { name: 'hochkant', width: 820, height: 1180 },
    { name: 'quer', width: 1180, height: 820 },
    // A phone held across: there the keys stand beside the screen.
    { name: 'quer (Telefon)', width: 844, height: 390 },
];

// A pupil's page on a tablet: touch and no keyboard, signed in.
async function openTablet(server, keep, { width, height }, beforeLoad) {
    const page = keep(await browser.newPage());
    await page.setViewport({ width, height, isMobile: true, hasTouch: true });
    if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
    await page.goto(server.url);
    await page.waitForSelector('.xterm-rows > div');
    await h.signIn(page);
    return page;
}

// The boxes of the screen, the key panel and every button on it.
function boxes(page) {
    return page.evaluate(() => {
        const box = (element) => {
            const r = element.getBoundingClientRect();
            return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
        };
        const shown = (element) => element.offsetParent !== null;
        return {
            view: { width: window.innerWidth, height: window.innerHeight },
            screen: box(document.querySelector('.xterm-screen')),
            host: box(document.getElementById('bildschirm')),
            panel: box(document.getElementById('tastenfeld')),
            keysShown: shown(document.getElementById('tasten')),
            buttons: [...document.querySelectorAll('#tastenfeld button')].filter(shown)
                .map((b) => ({ name: b.getAttribute('aria-label') || b.textContent, ...box(b) })),
            fontSize: Number.parseFloat(getComputedStyle(document.querySelector('.xterm-rows')).fontSize),
            transform: getComputedStyle(document.querySelector('.xterm-screen')).transform,
        };
    });
}

function overlaps(a, b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Taps the key row's button of that name.
async function tapKey(page, name) {
    const found = await page.evaluateHandle((wanted) => [...document.querySelectorAll('#tasten button')]
        .find((b) => (b.getAttribute('aria-label') || b.textContent) === wanted), name);
    const element = found.asElement();
    assert.ok(element, `a key named ${name}`);
    await element.tap();
}

describe('Klassenseite mit dem Finger', () => {
    for (const tablet of tablets) {
        suite.serverTest(`a tablet held ${tablet.name} (${tablet.width} x ${tablet.height}): the keys beside or under the screen, every target 44 px, the screen as large as it fits`,
            [], async (t, server, keep) => {
                const page = await openTablet(server, keep, tablet);
                await h.waitForRow(page, 20, ' Deine Wahl  ');
                const seen = await boxes(page);
                assert.equal(seen.keysShown, true, 'the keys are there at first on a touch device');
                assert.deepEqual(seen.buttons.map((b) => b.name),
                    ['Umschalttaste', 'ä', 'ö', 'ü', 'ß', 'Enter', 'Rücktaste', 'Esc', 'Tastatur', 'Tasten', 'Ton aus']);
                const small = seen.buttons.filter((b) => b.width < 44 || b.height < 44);
                assert.deepEqual(small, [], 'every target at least 44 x 44');
                for (const b of seen.buttons) assert.ok(!overlaps(b, seen.screen), `${b.name} off the screen`);
                const { screen, view } = seen;
                assert.ok(screen.left >= 0 && screen.top >= 0 && screen.right <= view.width && screen.bottom <= view.height,
                    `the screen inside the window: ${JSON.stringify(screen)}`);
                // As large as its place allows: cells one pixel taller, in
                // proportion, would not fit.
                const grown = { height: screen.height + 25, width: (screen.width * (screen.height + 25)) / screen.height };
                assert.ok(grown.height > seen.host.height || grown.width > seen.host.width,
                    `the screen ${JSON.stringify(screen)} could be larger in ${JSON.stringify(seen.host)}`);
                // Scaled by its font, not stretched: crisp glyphs, cells as the font has them.
                assert.equal(seen.transform, 'none');
                assert.equal(seen.fontSize * 2, Math.round(seen.fontSize * 2));
                t.diagnostic(`${tablet.name}: Bildschirm ${screen.width.toFixed(1)} x ${screen.height.toFixed(1)} px `
                    + `(${(100 * screen.width / view.width).toFixed(1)} % der Breite, ${(100 * screen.height / view.height).toFixed(1)} % der Höhe), `
                    + `Schrift ${seen.fontSize} px, Tasten ${Math.min(...seen.buttons.map((b) => b.width)).toFixed(0)}`
                    + ` x ${Math.min(...seen.buttons.map((b) => b.height)).toFixed(0)} px und größer`);
                if (tablet.name === 'hochkant') assert.ok(screen.width / view.width > 0.97, 'upright, the screen takes the width');
                if (tablet.name === 'quer (Telefon)') {
                    assert.ok(screen.height / view.height > 0.95, 'across a phone, the screen takes the height');
                    assert.ok(seen.panel.left >= screen.right, 'the keys beside the screen');
                }
            });
    }

    suite.serverTest('the start page by finger: fields and button 44 px high, the code in capitals without a spelling check, signed in by taps',
        [], async (t, server, keep) => {
            const page = keep(await browser.newPage());
            await page.setViewport({ ...tablets[0], isMobile: true, hasTouch: true });
            await page.goto(server.url);
            await page.waitForSelector('#anmeldung:not([hidden])');
            const targets = await page.$$eval('#anmeldung input, #anmeldung button', (all) => all.map((e) => {
                const r = e.getBoundingClientRect();
                return { id: e.id, width: r.width, height: r.height };
            }));
            assert.deepEqual(targets.filter((e) => e.width < 44 || e.height < 44), [], JSON.stringify(targets));
            assert.deepEqual(await page.$eval('#code', (input) => [/** @type {HTMLInputElement} */ (input).autocapitalize, /** @type {HTMLInputElement} */ (input).spellcheck]), ['characters', false]);
            assert.equal(await page.$eval('#vorname', (input) => /** @type {HTMLInputElement} */ (input).spellcheck), false);
            await page.tap('#code');
            await page.keyboard.type(h.CLASS_CODE);
            await page.tap('#vorname');
            await page.keyboard.type('Ada');
            await page.tap('#anmeldung-knopf');
            await h.waitForRow(page, 20, ' Deine Wahl  ');
        });

    suite.serverTest('tapping the keys: ä, the letters, Backspace and Enter answer a task, and it is judged', [], async (t, server, keep) => {
        const page = await openTablet(server, keep, tablets[0]);
        await h.waitForRow(page, 20, ' Deine Wahl  ');
        // The device keyboard comes with the screen's focus: "Tastatur" takes it
        // away and gives it back, and so does a tap on the screen. Headless,
        // there is no device keyboard: the keys are typed.
        const screenFocused = () => page.evaluate(() => document.activeElement?.classList.contains('xterm-helper-textarea'));
        await tapKey(page, 'Tastatur');
        assert.equal(await screenFocused(), false, 'the device keyboard closed');
        await tapKey(page, 'Tastatur');
        assert.equal(await screenFocused(), true, 'the device keyboard open again');
        await page.evaluate(() => /** @type {HTMLElement} */ (document.activeElement).blur());
        await page.tap('.xterm-screen');
        await h.waitFor('the screen focused by a tap', screenFocused);
        await h.typeLine(page, '1');
        await h.waitForText(page, 'Wieviel Aufgaben: ');
        await page.keyboard.type('2');
        await tapKey(page, 'Enter');
        await h.waitForText(page, 'Zeit pro Aufgabe: ');
        await tapKey(page, 'Enter');

        // Task 1: ä typed and taken back, then the right article.
        await h.waitForRow(page, 12, 'Tür');
        await tapKey(page, 'ä');
        await h.waitForRow(page, 12, 'ä   Tür');
        await tapKey(page, 'Rücktaste');
        await page.keyboard.type('die');
        await tapKey(page, 'Enter');
        await h.waitForText(page, 'RICHTIG !');
        await h.waitForRow(page, 2, 'Aufgaben : 1 ');
        // The key row kept the focus on the screen: the device keyboard would still be open.
        assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('xterm-helper-textarea')), true);

        // Task 2: a wrong answer with ü from the row, judged with it.
        await h.waitForRow(page, 12, 'Tür');
        await page.keyboard.type('d');
        await tapKey(page, 'ü');
        await tapKey(page, 'Enter');
        await h.waitForRow(page, 8, ' LEIDER     F A L S C H !');
        await h.waitForRow(page, 18, 'Du hattest als Antwort:         dü Tür');
    });

    suite.serverTest('each key sends what the keyboard\'s key sends: umlauts, capitals by shift and by a long press, Enter, Backspace, Escape',
        ['--programm', keyEcho], async (t, server, keep) => {
            const page = await openTablet(server, keep, tablets[1]);
            await h.waitForText(page, 'BEREIT');
            const longPress = async (name) => {
                const key = await page.evaluateHandle((wanted) => [...document.querySelectorAll('#tasten button')]
                    .find((b) => b.textContent === wanted), name);
                const box = await key.asElement().boundingBox();
                await page.touchscreen.touchStart(box.x + box.width / 2, box.y + box.height / 2);
                await h.waitForText(page, '[c384]', 20000);
                await page.touchscreen.touchEnd();
            };
            /** @type {[string, () => Promise<void>, string][]} */
            const cases = [
                ['ä', () => tapKey(page, 'ä'), 'c3a4'],
                ['ö', () => tapKey(page, 'ö'), 'c3b6'],
                ['ü', () => tapKey(page, 'ü'), 'c3bc'],
                ['ß', () => tapKey(page, 'ß'), 'c39f'],
                ['Ö by shift', async () => { await tapKey(page, 'Umschalttaste'); await tapKey(page, 'Ö'); }, 'c396'],
                ['ü after the shift', () => tapKey(page, 'ü'), 'c3bc'],
                ['Enter', () => tapKey(page, 'Enter'), '0d'],
                ['Backspace', () => tapKey(page, 'Rücktaste'), '7f'],
                ['Escape', () => tapKey(page, 'Esc'), '1b'],
                ['Ä by a long press', () => longPress('ä'), 'c384'],
                // The long press typed its capital only: the tap that ends it adds nothing.
                ['ß after the long press', () => tapKey(page, 'ß'), 'c39f'],
            ];
            const echoed = async () => (await h.screenRows(page)).join('\n').match(/\[[0-9a-f]+\]/g) || [];
            for (const [name, press, bytes] of cases) {
                const before = (await echoed()).length;
                await press();
                await h.waitFor(`${name}: [${bytes}]`, async () => (await echoed()).length > before);
                assert.deepEqual((await echoed()).slice(before), [`[${bytes}]`], name);
            }
        });

    suite.serverTest('on a desktop the keys are hidden at first, and the switch shows and hides them', [], async (t, server, keep) => {
        const page = keep(await h.openPupilPage(browser, server));
        await h.waitForRow(page, 20, ' Deine Wahl  ');
        const before = await boxes(page);
        assert.equal(before.keysShown, false);
        assert.deepEqual(before.buttons.map((b) => b.name), ['Tasten', 'Ton aus']);
        assert.deepEqual(before.buttons.filter((b) => b.width < 44 || b.height < 44), [], 'the switches 44 x 44 at the least');
        assert.equal(await page.$eval('#tasten-schalter', (b) => b.getAttribute('aria-pressed')), 'false');

        await page.click('#tasten-schalter');
        const shown = await boxes(page);
        assert.equal(shown.keysShown, true);
        assert.equal(await page.$eval('#tasten-schalter', (b) => b.getAttribute('aria-pressed')), 'true');
        for (const b of shown.buttons) assert.ok(!overlaps(b, shown.screen), `${b.name} off the screen`);
        // A click on the switch leaves the keys with the screen.
        assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('xterm-helper-textarea')), true);
        await h.typeLine(page, '1');
        await h.waitForText(page, 'Wieviel Aufgaben: ');

        await page.click('#tasten-schalter');
        assert.equal((await boxes(page)).keysShown, false);
        assert.equal(await page.$eval('#tasten-schalter', (b) => b.getAttribute('aria-pressed')), 'false');
    });

    suite.serverTest('with the device keyboard open the page follows the visible part, and the answer\'s row stays in view', [], async (t, server, keep) => {
        // Headless Chromium has no device keyboard: a visual viewport the test shortens stands in.
        const page = await openTablet(server, keep, tablets[1], () => {
            const fake = new EventTarget();
            Object.assign(fake, { width: window.innerWidth, height: window.innerHeight, offsetLeft: 0, offsetTop: 0, scale: 1 });
            Object.defineProperty(window, 'visualViewport', { value: fake });
            window.openKeyboard = (height, offsetTop) => {
                Object.assign(fake, { height, offsetTop });
                fake.dispatchEvent(new Event('resize'));
            };
        });
        await h.chooseExercise(page, '1', '2');
        await h.waitForRow(page, 12, 'Tür');
        await page.keyboard.type('di');
        await h.waitForRow(page, 12, 'di  Tür');
        // At 250 px the screen would be larger beside the keys, but the keys would not fit there.
        for (const [visible, offsetTop] of [[420, 0], [420, 200], [250, 0], [160, 0]]) {
            await page.evaluate((height, top) => window.openKeyboard(height, top), visible, offsetTop);
            const row = await page.evaluate(() => {
                const rows = [...document.querySelectorAll('.xterm-rows > div')];
                const at = rows[11].getBoundingClientRect();
                const keys = [...document.querySelectorAll('#tastenfeld button:not([hidden])')].map((b) => b.getBoundingClientRect());
                return { top: at.top, bottom: at.bottom, panelTop: Math.min(...keys.map((k) => k.top)), panelBottom: Math.max(...keys.map((k) => k.bottom)) };
            });
            assert.ok(row.top >= offsetTop && row.bottom <= offsetTop + visible,
                `the answer's row in view with ${visible} px visible from ${offsetTop}: ${JSON.stringify(row)}`);
            assert.ok(row.panelTop >= offsetTop && row.panelBottom <= offsetTop + visible + 0.5, `the keys in view: ${JSON.stringify(row)}`);
        }
        await h.typeLine(page, 'e');
        await h.waitForText(page, 'RICHTIG !');
    });
});
