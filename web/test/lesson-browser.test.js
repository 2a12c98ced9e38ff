// @ts-check
'use strict';
// The teacher's lesson in headless Chromium with the real trainer: the code
// for the room, a message to every pupil's page, one pupil's run ended and
// then the lesson, each reaching the pages it is for and no other. Without
// a Chromium that starts, the test is skipped and says why.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const jsQR = require('jsqr').default;
const h = require('./helpers');

let browser;
let noBrowser;
let ordner;

h.browserSuite('die,Tür', (suite) => ({ browser, noBrowser, ordner } = suite));

// Not a click by the mouse: a tab in the background takes none.
const press = (page, selector) => page.$eval(selector, (button) => /** @type {HTMLElement} */ (button).click());
const shown = (page, selector) => page.$eval(selector, (element) => !/** @type {HTMLElement} */ (element).hidden);

// The QR code as the page drew it, read back: its path's modules, four pixels each.
async function readQr(page) {
    const { d, size } = await page.$eval('#raumcode-qr svg', (svg) => ({
        d: svg.querySelector('path')?.getAttribute('d') ?? '', size: Number(svg.getAttribute('viewBox')?.split(' ')[2]),
    }));
    const scale = 4;
    const width = size * scale;
    const pixels = new Uint8ClampedArray(width * width * 4).fill(255);
    for (const [, x, y] of d.matchAll(/M(\d+) (\d+)h1v1h-1z/g)) {
        for (let dy = 0; dy < scale; dy += 1) {
            for (let dx = 0; dx < scale; dx += 1) {
                const at = ((Number(y) * scale + dy) * width + Number(x) * scale + dx) * 4;
                pixels.fill(0, at, at + 3);
            }
        }
    }
    return jsQR(pixels, width, width)?.data;
}

// What a pupil's page shows of the teacher: the message bar and the notice.
const pupilSees = (page) => page.evaluate(() => {
    const bar = /** @type {HTMLElement} */ (document.getElementById('lehrer-nachricht'));
    const rows = /** @type {HTMLElement} */ (document.querySelector('.xterm-screen'));
    return {
        message: bar.hidden ? null : document.getElementById('lehrer-nachricht-text')?.textContent,
        markup: bar.querySelector('img') !== null,
        covers: !bar.hidden && bar.getBoundingClientRect().bottom > rows.getBoundingClientRect().top + 0.5,
        notice: /** @type {HTMLElement} */ (document.getElementById('hinweis')).hidden ? null : document.getElementById('hinweis-text')?.textContent,
    };
});

describe('Die Stunde in der Hand der Lehrkraft', () => {
    test('the code for the room, a message, one run ended, then the lesson: each where it belongs', async (t) => {
        if (!browser) {
            t.skip(noBrowser);
            return;
        }
        const server = await h.startServer(['--ordner', ordner]);
        await h.withServerPages(server, async (keep) => {
            const pupils = {};
            for (const name of ['Ada', 'Ben', 'Cem']) {
                pupils[name] = keep(await h.openPupilPage(browser, server, { name }));
                await h.waitForRow(pupils[name], 20, ' Deine Wahl  ');
            }
            const teacher = keep(await browser.newPage());
            await teacher.goto(await h.teacherUrl(server));
            await h.waitFor('three tiles', async () => (await teacher.$$('.platz')).length === 3);

            // The code for the room: the class code, the address, its QR code, no pupil.
            await press(teacher, '#klasse-zeigen');
            await h.waitFor('the room view', () => shown(teacher, '#raumcode'));
            const room = await teacher.$eval('#raumcode', (view) => view.textContent ?? '');
            assert.match(room, new RegExp(`Klassencode: ${h.CLASS_CODE}`));
            assert.ok(room.includes(server.url), room);
            assert.ok(!/Ada|Ben|Cem/.test(room), room);
            assert.equal(await readQr(teacher), server.url);
            assert.equal(await teacher.evaluate(() => document.activeElement?.id), 'raumcode-zu');
            await teacher.keyboard.press('Escape');
            await h.waitFor('the room view gone', async () => !await shown(teacher, '#raumcode'));
            assert.equal(await teacher.evaluate(() => document.activeElement?.id), 'klasse-zeigen');

            // A message, as text, above every pupil's screen, once confirmed.
            const words = 'Noch fünf Minuten! <img src=x>';
            await teacher.$eval('#nachricht', (input, value) => { /** @type {HTMLInputElement} */ (input).value = value; }, words);
            await teacher.$eval('#nachricht-form', (form) => /** @type {HTMLFormElement} */ (form).requestSubmit());
            assert.ok(await shown(teacher, '#nachricht-frage'), 'asked first');
            for (const page of Object.values(pupils)) assert.equal((await pupilSees(page)).message, null, 'nothing before the teacher says yes');
            await press(teacher, '#nachricht-ja');
            for (const [name, page] of Object.entries(pupils)) {
                await h.waitFor(`${name} sees the message`, async () => (await pupilSees(page)).message === words);
                assert.deepEqual(await pupilSees(page), { message: words, markup: false, covers: false, notice: null }, name);
            }
            await press(pupils.Ada, '#lehrer-nachricht-knopf');
            assert.equal((await pupilSees(pupils.Ada)).message, null);
            assert.equal((await pupilSees(pupils.Ben)).message, words, 'dismissed on one page only');

            // Ben's run ended from his tile shown large: his page says so, the others go on.
            await teacher.evaluate(() => [...document.querySelectorAll('.platz')]
                .find((tile) => tile.querySelector('.name')?.textContent === 'Ben')?.querySelector('button')?.click());
            await h.waitFor('Ben shown large', () => shown(teacher, '#gross'));
            await press(teacher, '#gross-beenden');
            await press(teacher, '#gross-ja');
            await h.waitFor('Ben told', async () => (await pupilSees(pupils.Ben)).notice === 'Die Lehrkraft hat deine Übung beendet.');
            await h.waitFor('Ben\'s tile greyed', () => teacher.evaluate(() => [...document.querySelectorAll('.platz.beendet')]
                .map((tile) => tile.querySelector('.name')?.textContent).join() === 'Ben'));
            await press(teacher, '#gross-zu');
            for (const name of ['Ada', 'Cem']) {
                assert.equal((await pupilSees(pupils[name])).notice, null, name);
                // Still the trainer's: a key goes on to the next screen.
                await pupils[name].bringToFront();
                await h.typeLine(pupils[name], '1');
                await h.waitForText(pupils[name], 'Wieviel Aufgaben: ');
            }

            // The lesson ended for everyone: each page told, every tile kept.
            await teacher.bringToFront();
            await press(teacher, '#stunde-beenden');
            await press(teacher, '#stunde-ja');
            for (const name of ['Ada', 'Cem']) {
                await h.waitFor(`${name} told`, async () => (await pupilSees(pupils[name])).notice === 'Die Lehrkraft hat die Stunde beendet.');
            }
            assert.equal((await pupilSees(pupils.Ben)).notice, 'Die Lehrkraft hat deine Übung beendet.', 'Ben was told once');
            await h.waitFor('three tiles greyed', () => teacher.evaluate(() => document.querySelectorAll('.platz.beendet').length === 3
                && document.querySelectorAll('.platz').length === 3));
            await h.waitFor('every trainer gone', () => h.trainersOf(server).length === 0);
        });
    });
});
