// @ts-check
'use strict';
// The teacher's page beside the real trainer in headless Chromium: a pupil
// who sits at the menu or at the results past the time without an answer
// does not stand out, a pupil inside a task does, and a finished run is
// shown as finished. The time is two seconds here (--stille) instead of two
// minutes. Without a Chromium that starts, the test is skipped and says why.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const h = require('./helpers');

let browser;
let noBrowser;
let ordner;

h.browserSuite('die,Tür', (suite) => ({ browser, noBrowser, ordner } = suite));

// A pupil's tile: its reasons and its state.
function tile(page, name) {
    return page.evaluate((wanted) => {
        const found = [...document.querySelectorAll('.platz')].find((t) => t.querySelector('.name').textContent === wanted);
        return found && { stuck: found.querySelector('.grund').textContent, state: found.querySelector('.zustand').textContent };
    }, name);
}

async function tileShows(teacher, name, what, probe) {
    let seen;
    try {
        return await h.waitFor(`${name}'s tile: ${what}`, async () => {
            seen = await tile(teacher, name);
            return seen && probe(seen) && seen;
        });
    } catch (error) {
        error.message += `\n--- Platz ---\n${JSON.stringify(seen)}`;
        throw error;
    }
}

// A task shown, until it is answered.
async function intoTask(pupil) {
    await pupil.bringToFront();
    await h.chooseExercise(pupil, '1', '1');
    await h.waitForRow(pupil, 12, 'Tür');
}

describe('Lehrerseite: hervorgehoben nur in einer Aufgabe', () => {
    test('the menu and the results do not count as time without an answer, a task does; a finished run is shown as such', async (t) => {
        if (!browser) {
            t.skip(noBrowser);
            return;
        }
        const server = await h.startServer(['--ordner', ordner, '--stille', '2']);
        await h.withServerPages(server, async (keep) => {
            const ada = keep(await h.openPupilPage(browser, server, { name: 'Ada' }));
            await h.waitForRow(ada, 20, ' Deine Wahl  ');
            const ben = keep(await h.openPupilPage(browser, server, { name: 'Ben' }));
            const teacher = keep(await browser.newPage());
            await teacher.goto(await h.teacherUrl(server));

            // Ben's task began after Ada came to the menu: when Ben stands
            // out, Ada has sat at the menu longer, and both were judged at
            // the same moment.
            await intoTask(ben);
            await teacher.bringToFront();
            await tileShows(teacher, 'Ben', 'stands out inside the task', (s) => s.stuck.includes('keine Antwort'));
            assert.deepEqual(await tile(teacher, 'Ada'), { stuck: '', state: '' }, 'Ada at the menu stands out');

            // Ben answers and sits at the results; then Ada goes into a task.
            await ben.bringToFront();
            await h.typeLine(ben, 'die');
            await h.waitForRow(ben, 21, 'Drucken (J/N)');
            await teacher.bringToFront();
            await tileShows(teacher, 'Ben', 'finished, no longer standing out', (s) => s.state === 'fertig' && s.stuck === '');
            await intoTask(ada);
            await teacher.bringToFront();
            await tileShows(teacher, 'Ada', 'stands out inside the task', (s) => s.stuck.includes('keine Antwort'));
            assert.deepEqual(await tile(teacher, 'Ben'), { stuck: '', state: 'fertig' }, 'Ben at the results stands out');
        });
    });
});
