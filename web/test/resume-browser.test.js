// @ts-check
'use strict';
// A pupil's page that goes and comes back, in headless Chromium against the
// real trainer: a reload, a stalled network, a closed tab, a second tab,
// and the teacher's tile meanwhile. The grace times are given in seconds
// so that each wait takes a few.

const assert = require('node:assert/strict');
const net = require('node:net');
const { describe } = require('node:test');
const h = require('./helpers');

/** @type {import('./helpers').TestBrowser | undefined} */
let browser;

const suite = h.browserSuite('die,Tür', (taken) => ({ browser } = taken));

const STORAGE_KEY = 'grammatikus-platz';

/** @param {import('puppeteer-core').Page} page */
async function noticeText(page) {
    return page.$eval('#hinweis', (box) => (box instanceof HTMLElement && !box.hidden ? (box.textContent ?? '').replace(/\s+/g, ' ').trim() : ''));
}

/** @param {import('puppeteer-core').Page} page */
async function startPageShown(page) {
    return page.$eval('#anmeldung', (form) => form instanceof HTMLElement && !form.hidden);
}

/** @param {import('puppeteer-core').Page} page */
async function startPageMessage(page) {
    return page.$eval('#anmeldung-fehler', (line) => line.textContent ?? '');
}

/** @param {import('./helpers').TestServer} server */
async function onlyTrainer(server) {
    const [pid] = await h.waitFor('one trainer', () => h.trainersOf(server).length === 1 && h.trainersOf(server));
    return pid;
}

// The first task of an article run, with two letters of the answer typed.
/** @param {import('puppeteer-core').Page} page */
async function midTask(page) {
    await h.chooseExercise(page, '1', '3');
    await h.waitForRow(page, 12, 'Tür');
    await page.keyboard.type('di');
    // Both letters: the first screen that differs may hold only the first.
    await h.waitForRow(page, 12, 'di  Tür');
    return h.screenRows(page);
}

// The teacher's page, signed in through the link the server printed.
/**
 * @param {import('./helpers').TestServer} server
 * @param {(page: import('puppeteer-core').Page) => import('puppeteer-core').Page} keep
 */
async function teacherPage(server, keep) {
    const teacher = keep(await /** @type {import('./helpers').TestBrowser} */ (browser).newPage());
    await teacher.goto(await h.teacherUrl(server));
    return teacher;
}

/** @param {import('puppeteer-core').Page} teacher */
async function tiles(teacher) {
    return teacher.$$eval('.platz', (all) => all.map((tile) => ({
        name: tile.querySelector('.name')?.textContent ?? '',
        state: tile.querySelector('.zustand')?.textContent ?? '',
        ended: tile.classList.contains('beendet'),
        figures: tile.querySelector('.zahlen')?.textContent ?? '',
    })));
}

// A relay on the loopback address between the page and the server that can
// hold every byte, both ways, as a stalled Wi-Fi does, and let them go on.
/** @param {string} serverUrl */
async function stallingRelay(serverUrl) {
    const target = Number(new URL(serverUrl).port);
    let stalled = false;
    /** @type {Array<() => void>} */
    let held = [];
    /** @type {Set<net.Socket>} */
    const sockets = new Set();
    const relay = net.createServer((client) => {
        const upstream = net.connect(target, '127.0.0.1');
        for (const socket of [client, upstream]) {
            sockets.add(socket);
            socket.on('error', () => {});
        }
        /** @param {() => void} step */
        const later = (step) => (stalled ? held.push(step) : step());
        /** @param {net.Socket} from @param {net.Socket} to */
        const forward = (from, to) => {
            from.on('data', (data) => later(() => to.write(data)));
            from.on('close', () => later(() => to.destroy()));
        };
        forward(client, upstream);
        forward(upstream, client);
    });
    const port = await h.listenOnLoopback(relay);
    return {
        url: `http://127.0.0.1:${port}/`,
        stall: () => { stalled = true; },
        release: () => {
            stalled = false;
            const steps = held;
            held = [];
            for (const step of steps) step();
        },
        close: () => {
            for (const socket of sockets) socket.destroy();
            relay.close();
        },
    };
}

describe('Ein Platz wartet auf seine Seite', () => {
    suite.serverTest('a reload in the middle of a task comes back to the same trainer, task and letters, without the start page',
        ['--warten', '30', '--warten-geschlossen', '10'], async (t, server, keep) => {
            const page = keep(await h.openPupilPage(browser, server));
            const before = await midTask(page);
            const pid = await onlyTrainer(server);

            const reloadedAt = Date.now();
            await page.reload();
            await h.waitFor('the same screen after the reload', async () => (await h.screenRows(page)).join('\n') === before.join('\n'));
            t.diagnostic(`Bildschirm ${Date.now() - reloadedAt} ms nach dem Neuladen wieder da`);
            assert.equal(await startPageShown(page), false, 'no class code asked');
            assert.equal(await noticeText(page), '');
            assert.deepEqual(h.trainersOf(server), [pid]);
            // The letters typed before are the trainer's still: one more makes the answer.
            await page.keyboard.type('e');
            await page.keyboard.press('Enter');
            await h.waitForText(page, 'RICHTIG !');
            // The secret is the tab's, never in the address.
            assert.doesNotMatch(page.url(), /platz|secret/);
            const kept = await page.evaluate((key) => JSON.parse(sessionStorage.getItem(key) ?? 'null'), STORAGE_KEY);
            assert.ok(kept && kept.secret.length >= 22, 'a secret of at least 128 bits');
            assert.ok(!server.output.includes(kept.secret), 'the secret is not in the log');
        });

    suite.serverTest('with one place per address, a reload gets its own place back', ['--je-adresse', '1', '--warten', '30'],
        async (t, server, keep) => {
            const page = keep(await h.openPupilPage(browser, server));
            await h.waitForRow(page, 20, ' Deine Wahl  ');
            const pid = await onlyTrainer(server);
            await page.reload();
            await h.waitForRow(page, 20, ' Deine Wahl  ');
            assert.equal(await startPageShown(page), false);
            assert.equal(await noticeText(page), '');
            assert.deepEqual(h.trainersOf(server), [pid]);
        });

    suite.serverTest('a stalled connection: the notice, the same trainer after the stall, a clear end past the grace time',
        ['--warten', '2', '--warten-geschlossen', '1'], async (t, server, keep) => {
            const relay = await stallingRelay(server.url);
            try {
                const page = keep(await h.openPupilPage(browser, { ...server, url: relay.url }));
                await midTask(page);
                const pid = await onlyTrainer(server);

                relay.stall();
                const stalledAt = Date.now();
                await h.waitFor('the notice', async () => (await noticeText(page)).includes('Die Verbindung ist unterbrochen. Ich verbinde neu'));
                t.diagnostic(`Hinweis ${Date.now() - stalledAt} ms nach dem Anfang der Störung`);
                // Keys are not taken while it shows.
                await page.keyboard.type('x');
                // Held for a few seconds, longer than the grace time: the page was never judged gone.
                await h.waitFor('a stall of four seconds', () => Date.now() - stalledAt > 4000);
                relay.release();
                await h.waitFor('the notice gone', async () => (await noticeText(page)) === '');
                assert.deepEqual(h.trainersOf(server), [pid]);
                await page.keyboard.type('e');
                await page.keyboard.press('Enter');
                await h.waitForText(page, 'RICHTIG !');

                // Now for good: the trainer waits its grace time after the server
                // finds the page gone, then ends, and the page says so.
                relay.stall();
                await h.waitFor('the notice again', async () => (await noticeText(page)).includes('Ich verbinde neu'));
                await h.waitFor('the trainer ended', () => h.processGone(pid));
                relay.release();
                await h.waitFor('a clear end', async () => (await noticeText(page)).includes('Diese Übung ist beendet.')
                    || (await startPageShown(page) && (await startPageMessage(page)) === 'Diese Übung ist beendet.'));
            } finally {
                relay.close();
            }
        });

    suite.serverTest('a closed tab: its trainer ends after the closed page\'s grace time, not before, and its tile stays greyed',
        ['--warten', '60', '--warten-geschlossen', '3'], async (t, server, keep) => {
            const teacher = await teacherPage(server, keep);
            const page = keep(await h.openPupilPage(browser, server, { name: 'Anna' }));
            await h.waitForRow(page, 20, ' Deine Wahl  ');
            const pid = await onlyTrainer(server);
            await h.waitFor('Anna\'s tile', async () => (await tiles(teacher)).some((tile) => tile.name === 'Anna'));

            const closedAt = Date.now();
            await page.close({ runBeforeUnload: true });
            await h.waitFor('"getrennt seit" on the tile', async () => (await tiles(teacher))[0]?.state.startsWith('getrennt seit 0:0'));
            await h.waitFor('the trainer ended', () => h.processGone(pid));
            const tookMs = Date.now() - closedAt;
            t.diagnostic(`Trainer ${tookMs} ms nach dem Schließen beendet`);
            assert.ok(tookMs >= 3000, `ended ${tookMs} ms after the close, before the grace time`);
            assert.ok(tookMs < 60000, 'the closed page\'s grace time, not the longer one');
            await h.waitFor('the tile greyed', async () => {
                const [tile] = await tiles(teacher);
                return tile && tile.name === 'Anna' && tile.ended && tile.state === 'beendet';
            });

            // Its number stays its own while its tile is kept.
            const next = keep(await h.openPupilPage(browser, server));
            await h.waitForRow(next, 20, ' Deine Wahl  ');
            await h.waitFor('the next pupil\'s tile', async () => (await tiles(teacher)).length === 2);
            const names = (await tiles(teacher)).map((tile) => tile.name);
            assert.ok(names.includes('Platz 2') && !names.includes('Platz 1'), names.join());
        });

    suite.serverTest('a second tab with the secret takes the place over; an unknown secret gets only the end',
        ['--warten', '30'], async (t, server, keep) => {
            const first = keep(await h.openPupilPage(browser, server));
            const before = await midTask(first);
            const pid = await onlyTrainer(server);
            const kept = await first.evaluate((key) => sessionStorage.getItem(key), STORAGE_KEY);

            const second = keep(await h.openPupilPage(browser, server, false));
            await second.evaluate((key, value) => sessionStorage.setItem(key, value ?? ''), STORAGE_KEY, kept);
            await second.reload();
            await h.waitFor('the screen in the second tab', async () => (await h.screenRows(second)).join('\n') === before.join('\n'));
            await h.waitFor('the first tab told', async () => (await noticeText(first)).includes('Diese Übung ist jetzt in einem anderen Fenster offen.'));
            assert.deepEqual(h.trainersOf(server), [pid]);
            await second.keyboard.type('e');
            await second.keyboard.press('Enter');
            await h.waitForText(second, 'RICHTIG !');
            assert.equal(await noticeText(second), '');

            const stranger = keep(await h.openPupilPage(browser, server, false));
            const unknown = JSON.stringify({ place: 999999, secret: 'A'.repeat(43), wait: 30 });
            await stranger.evaluate((key, value) => sessionStorage.setItem(key, value), STORAGE_KEY, unknown);
            await stranger.reload();
            await h.waitFor('the start page', () => startPageShown(stranger));
            await h.waitFor('its words', async () => (await startPageMessage(stranger)) === 'Diese Übung ist beendet.');
            assert.equal(await noticeText(stranger), '');
            assert.equal((await h.screenRows(stranger)).join('').trim(), '', 'nothing of any trainer\'s screen');
            assert.equal(await stranger.evaluate((key) => sessionStorage.getItem(key), STORAGE_KEY), null);
            assert.deepEqual(h.trainersOf(server), [pid]);
            assert.doesNotMatch(server.output, /falscher Klassencode/);
        });
});
