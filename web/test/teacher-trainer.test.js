// @ts-check
'use strict';
// The real trainer driven through pupils' pages in headless Chromium, and
// the teacher's page beside them: for every exercise the tile counts the run
// as the trainer's own status line and results screen do, and the list of
// what the class gets wrong names each missed item once. Without a Chromium
// that starts, the test is skipped and says why.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { describe, test } = require('node:test');
const h = require('./helpers');

let browser;
let noBrowser;
let ordner;

h.browserSuite('die,Tür', (suite) => {
    ({ browser, noBrowser, ordner } = suite);
    // One entry a list, so that every task draws it; ASCII, so that the
    // bytes are the same in the code page of the lists.
    const lists = {
        'konjug.txt': ['spiele,spielst,spielt,spielen,spielt,spielen', 'spielte,spieltest,spielte,spielten,spieltet,spielten',
            'habe gespielt,hast gespielt,hat gespielt,haben gespielt,habt gespielt,haben gespielt',
            'werde spielen,wirst spielen,wird spielen,werden spielen,werdet spielen,werden spielen', 'spielen'],
        'plural.txt': ['Hund,Hunde'],
        'steigern.txt': ['klein,kleiner,am kleinsten'],
        'gegensa.txt': ['Tag,Nacht'],
        'lautschr.txt': ['Schbiel,Spiel'],
    };
    for (const [file, lines] of Object.entries(lists)) {
        fs.writeFileSync(path.join(ordner, file), lines.map((line) => `${line}\r\n`).join(''), { mode: 0o644 });
    }
});

// ---- The trainer's own figures, read off its screen.

const STATUS_LINE = /Aufgaben :\s*(\d+)\s+Richtig :\s*(\d+)\s+Falsch :\s*(\d+)\s+Z-Fehler:\s*(\d+)\s+% -Richtig :\s*(\d+)/;
const RESULTS_LINE = /AUFGABEN:\s*(\d+)\s+RICHTIG:\s*(\d+)\s+FALSCH:\s*(\d+)\s+Z-Fehler:\s*(\d+)/;
const figures = (match) => {
    const [tasks, right, wrong, late, percent] = match.slice(1).map(Number);
    return { tasks, right, wrong, late, percent };
};

// The status line once it shows the given count of tasks.
async function statusLine(page, shownTasks) {
    let rows = [];
    try {
        return await h.waitFor(`the status line at ${shownTasks} tasks`, async () => {
            rows = await h.screenRows(page);
            const match = STATUS_LINE.exec(rows[1] ?? '');
            return match && Number(match[1]) === shownTasks && figures(match);
        });
    } catch (error) {
        error.message += `\n--- Bildschirm ---\n${rows.join('\n')}`;
        throw error;
    }
}

async function resultsScreen(page) {
    await h.waitForRow(page, 21, 'Drucken (J/N)');
    const rows = await h.screenRows(page);
    const [, tasks, right, wrong, late] = RESULTS_LINE.exec(rows[9]).map(Number);
    const percent = Number(/(\d+) % aller Aufgaben/.exec(rows[11])[1]);
    // The box's shading goes on after the title.
    const title = /Trainierte Übung: {4}([^░]*)/.exec(rows[13])[1];
    return { figures: { tasks, right, wrong, late, percent }, title };
}

// ---- The teacher's tile of a pupil.

const TILE_LINE = /^(läuft|zuletzt): (\d+) Aufgaben? · (\d+) richtig · (\d+) falsch · (\d+) zu spät · (\d+) %$/;

function tile(page, name) {
    return page.evaluate((wanted) => {
        const found = [...document.querySelectorAll('.platz')].find((t) => t.querySelector('.name').textContent === wanted);
        return found && {
            exercise: found.querySelector('.uebung').textContent,
            lines: [...found.querySelectorAll('.zahlen > div')].map((d) => d.textContent),
        };
    }, name);
}

// Waits until the tile shows the run in progress with these figures, or,
// with a title, no run in progress and the last one with these figures
// under that title: the last run before may have had the same figures.
async function tileShows(teacher, name, kind, wanted, title) {
    await teacher.bringToFront();
    let seen;
    try {
        return await h.waitFor(`${name}'s tile: ${kind} ${JSON.stringify(wanted)}${title ? ` (${title})` : ''}`, async () => {
            seen = await tile(teacher, name);
            const lines = (seen?.lines ?? []).map((text) => TILE_LINE.exec(text));
            const line = lines.find((match) => match?.[1] === kind);
            if (!line || JSON.stringify(figures(line.slice(1))) !== JSON.stringify(wanted)) return false;
            return (title === undefined || (seen.exercise === title && !lines.some((match) => match?.[1] === 'läuft'))) && seen;
        });
    } catch (error) {
        error.message += `\n--- Platz ---\n${JSON.stringify(seen, null, 1)}`;
        throw error;
    }
}

const missedRows = (page) => page.$$eval('#fehler-tabelle tbody tr', (rows) => rows.map((row) => [...row.cells].map((c) => c.textContent)));

// ---- A pupil's answers. Each task returns the answers that were wrong, as
// the pupil saw the task, once its verdict has been dealt with.

async function afterWrong(page) {
    await h.waitForRow(page, 21, '- Taste -');
    await page.keyboard.press('Space');
}

// One word shown on row 8, one answer typed under it.
function pairTask(shown, expected, given) {
    return async (page) => {
        await h.waitForRow(page, 8, shown);
        await h.typeLine(page, given);
        if (given === expected) return [];
        await afterWrong(page);
        return [{ task: shown, expected, given }];
    };
}

function articleTask(given) {
    return async (page) => {
        await h.waitForRow(page, 12, 'Tür');
        await h.typeLine(page, given);
        if (given === 'die') return [];
        await afterWrong(page);
        return [{ task: 'Tür', expected: 'die', given }];
    };
}

const PERSONS = [[10, 'Ich', 'spiele'], [11, 'Du', 'spielst'], [12, 'Er (Sie,Es)', 'spielt'], [14, 'Wir', 'spielen'],
    [15, 'Ihr', 'spielt'], [16, 'Sie', 'spielen']];

// The six present forms of "spielen"; `given` holds the wrong ones by person.
function conjugationTask(given = {}) {
    return async (page) => {
        await h.waitForRow(page, 7, ' Zeit: Gegenwart');
        const wrong = [];
        for (const [row, person, form] of PERSONS) {
            await h.waitForRow(page, row, `${person} `);
            await h.typeLine(page, given[person] ?? form);
            if (person in given) wrong.push({ task: `spielen, Gegenwart, ${person}`, expected: form, given: given[person] });
        }
        await h.waitForRow(page, 20, '- Weiter?    Bitte Taste drücken -');
        await page.keyboard.press('Space');
        return wrong;
    };
}

// A mixed run draws the direction: the question on row 6 says which.
function pluralTask(right) {
    return async (page) => {
        await h.waitForRow(page, 6, ' Bilde die ');
        const toPlural = (await h.screenRows(page))[5].includes('Mehrzahl');
        const [shown, expected] = toPlural ? ['Hund', 'Hunde'] : ['Hunde', 'Hund'];
        return pairTask(shown, expected, right ? expected : 'Hunds')(page);
    };
}

function comparisonTask(second, third) {
    return async (page) => {
        await h.waitForRow(page, 8, 'klein');
        await h.waitForRow(page, 11, '2.Form: ');
        await h.typeLine(page, second);
        await h.waitForRow(page, 12, '3.Form: ');
        await h.typeLine(page, third);
        if (second === 'kleiner' && third === 'am kleinsten') return [];
        await afterWrong(page);
        return [{ task: 'klein', expected: 'kleiner, am kleinsten', given: `${second}, ${third}` }];
    };
}

// Every exercise, by its number and name in the main menu. `countsItsTask`:
// the exercise's status line counts the task it shows.
const conjugation = (tasks) => ({ choice: 2, name: 'Konjugation', menu: [' Bitte Zeit auswählen! ', '1'], tasks });
const EXERCISES = [
    { choice: 1, name: 'Artikel bestimmen', tasks: [articleTask('der'), articleTask('die')] },
    // Right with one form wrong, wrong with two, right.
    conjugation([conjugationTask({ Ihr: 'spielst' }), conjugationTask({ Du: 'spielt', Ihr: 'spielst' }), conjugationTask()]),
    {
        choice: 3, name: 'Einzahl/Mehrzahl', menu: [' Bitte Übungsform auswählen! ', '3'], countsItsTask: true,
        tasks: [pluralTask(false), pluralTask(true)],
    },
    {
        choice: 4, name: 'Steigern',
        tasks: [comparisonTask('kleiner', 'am kleinstn'), comparisonTask('kleiner', 'am kleinsten')],
    },
    { choice: 5, name: 'Gegensätze', tasks: [pairTask('Tag', 'Nacht', 'Nacht'), pairTask('Tag', 'Nacht', 'Mond')] },
    { choice: 6, name: 'Kniffel', tasks: [pairTask('Schbiel', 'Spiel', 'Schpiel'), pairTask('Schbiel', 'Spiel', 'Spiel')] },
];

// One run from the main menu to the menu again. Before each task after the
// first, and on the results screen, the tile must show what the trainer
// shows. Returns the wrong answers with the exercise's name.
async function runExercise(pupil, teacher, pupilName, exercise) {
    await pupil.bringToFront();
    await h.chooseExercise(pupil, String(exercise.choice), String(exercise.tasks.length));
    if (exercise.menu) {
        const [heading, choice] = exercise.menu;
        await h.waitForRow(pupil, 6, heading);
        await h.typeLine(pupil, choice);
    }
    const wrong = [];
    for (const [done, task] of exercise.tasks.entries()) {
        const status = await statusLine(pupil, done + (exercise.countsItsTask ? 1 : 0));
        if (done > 0) {
            await tileShows(teacher, pupilName, 'läuft', { ...status, tasks: done });
            await pupil.bringToFront();
        }
        wrong.push(...(await task(pupil)).map((answer) => ({ ...answer, exercise: exercise.name, pupil: pupilName })));
    }
    const results = await resultsScreen(pupil);
    assert.equal(results.figures.tasks, exercise.tasks.length);
    // The title as the results screen shows it, without the blanks it may have there.
    await tileShows(teacher, pupilName, 'zuletzt', results.figures, results.title.trim());
    await pupil.bringToFront();
    await h.typeLine(pupil, 'n');
    return wrong;
}

describe('Lehrerseite mit dem Trainer', () => {
    test('every exercise counted on the tile as the trainer counts it, each missed item listed once', async (t) => {
        if (!browser) {
            t.skip(noBrowser);
            return;
        }
        const server = await h.startServer(['--ordner', ordner]);
        await h.withServerPages(server, async (keep) => {
            const ada = keep(await h.openPupilPage(browser, server, { name: 'Ada' }));
            const ben = keep(await h.openPupilPage(browser, server, { name: 'Ben' }));
            const teacher = keep(await browser.newPage());
            await teacher.goto(await h.teacherUrl(server));

            const wrong = [];
            for (const exercise of EXERCISES) wrong.push(...await runExercise(ada, teacher, 'Ada', exercise));
            // A second pupil misses a form the first one missed.
            wrong.push(...await runExercise(ben, teacher, 'Ben', conjugation([conjugationTask({ Ihr: 'spielst' }), conjugationTask()])));

            // Each item once, with the pupils who missed it and their answers.
            const items = new Map();
            for (const answer of wrong) {
                const key = JSON.stringify([answer.exercise, answer.task, answer.expected]);
                const item = items.get(key) ?? { pupils: new Set(), given: new Map() };
                item.pupils.add(answer.pupil);
                item.given.set(answer.given, (item.given.get(answer.given) ?? 0) + 1);
                items.set(key, item);
            }
            const expected = [...items].map(([key, item]) => [...JSON.parse(key), String(item.pupils.size),
                // The most frequent first, as the page names them.
                [...item.given].sort((a, b) => b[1] - a[1]).map(([given, count]) => `${given} ×${count}`).join(', ')]);
            const asSet = (rows) => rows.map((row) => JSON.stringify(row)).sort();
            await teacher.bringToFront();
            let shown = [];
            try {
                await h.waitFor('the missed list', async () => {
                    shown = await missedRows(teacher);
                    return JSON.stringify(asSet(shown)) === JSON.stringify(asSet(expected));
                });
            } catch (error) {
                error.message += `\n--- erwartet ---\n${asSet(expected).join('\n')}\n--- gezeigt ---\n${asSet(shown).join('\n')}`;
                throw error;
            }
            assert.ok(expected.some(([exercise, task, , pupils]) => exercise === 'Konjugation' && task === 'spielen, Gegenwart, Ihr' && pupils === '2'),
                'the form both pupils missed is one item');

            // The download names a conjugation run by one title.
            const csv = await teacher.evaluate(async () => (await fetch(/** @type {HTMLAnchorElement} */ (document.getElementById('csv')).href)).text());
            const exercises = new Set(csv.split('\r\n').slice(1).map((line) => line.split(';')[3]).filter((cell) => cell?.includes('Präsens')));
            assert.deepEqual([...exercises], ['Gegenwart (Präsens)']);
        });
    });
});
