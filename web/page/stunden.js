// @ts-check
// The earlier lessons of the teacher's classes, read from the server's
// record: each lesson's figures per pupil and its most missed items, one
// name across lessons with a small chart, what the class cannot do yet, and
// the deletions, each asked first. Every change goes as a POST with the
// page's token. Pupils' words are set as text, never as markup.
'use strict';

(() => {
    const API = '/lehrer/aufzeichnung/';
    const SVG = 'http://www.w3.org/2000/svg';
    const pageToken = /** @type {HTMLMetaElement} */ (document.querySelector('meta[name="grammatikus-token"]')).content;

    /** @param {string} id */
    const byId = (id) => /** @type {HTMLElement} */ (document.getElementById(id));
    const classChoice = /** @type {HTMLSelectElement} */ (byId('klasse'));
    const status = byId('status');
    const problem = byId('problem');

    /**
     * @typedef {{ exercise: string, task: string, expected: string, pupils: number, wrong: number,
     *     given: [string, number][], otherGiven: number }} Missed
     * @typedef {{ id: number, startedAt: number, endedAt: number, durationMs: number, pupils: number,
     *     open?: boolean }} Lesson
     * @typedef {{ name: string, place: number, runs: number, answers: number, right: number, wrong: number,
     *     late: number, percent: number }} Figures
     * @typedef {{ at: number, lesson: number, exercise: string, tasks: number, right: number, wrong: number,
     *     late: number, percent: number }} Run
     */

    /**
     * @template {keyof HTMLElementTagNameMap} K
     * @param {K} tag
     * @param {string} [text]
     */
    function element(tag, text) {
        const node = document.createElement(tag);
        if (text !== undefined) node.textContent = text;
        return node;
    }

    /** @param {string} text */
    function showProblem(text) {
        problem.textContent = text;
        problem.hidden = text === '';
    }

    /**
     * A route's JSON; a refusal shows its German reason and throws.
     * @param {string} route
     * @param {Record<string, string>} [params]
     */
    async function read(route, params = {}) {
        const response = await fetch(`${API}${route}?${new URLSearchParams(params)}`, { credentials: 'same-origin' });
        const body = await response.json().catch(() => ({}));
        if (!response.ok) throw new Error(body.fehler ?? `Der Server antwortet mit ${response.status}.`);
        return body;
    }

    /**
     * A change, as a POST with the page's token.
     * @param {string} route
     * @param {Record<string, unknown>} fields
     */
    async function change(route, fields) {
        const response = await fetch(`${API}${route}`, {
            method: 'POST', credentials: 'same-origin',
            headers: { 'Content-Type': 'application/json', 'X-Grammatikus-Token': pageToken },
            body: JSON.stringify(fields),
        });
        const body = await response.json().catch(() => ({}));
        if (!response.ok) throw new Error(body.fehler ?? `Der Server antwortet mit ${response.status}.`);
        return body;
    }

    /** @param {string} route @param {Record<string, string>} params */
    const csvAddress = (route, params) => `${API}${route}?${new URLSearchParams(params)}`;

    const two = (/** @type {number} */ number) => String(number).padStart(2, '0');
    /** @param {number} ms */
    const dateText = (ms) => {
        const d = new Date(ms);
        return `${two(d.getDate())}.${two(d.getMonth() + 1)}.${d.getFullYear()}`;
    };
    /** @param {number} ms */
    const timeText = (ms) => {
        const d = new Date(ms);
        return `${two(d.getHours())}:${two(d.getMinutes())}`;
    };
    /** @param {number} ms */
    const durationText = (ms) => {
        const minutes = Math.round(ms / 60000);
        return minutes < 60 ? `${minutes} min` : `${Math.floor(minutes / 60)} h ${minutes % 60} min`;
    };

    /** @param {Missed} item */
    function givenText(item) {
        const parts = item.given.map(([text, count]) => `${text} ×${count}`);
        if (item.otherGiven > 0) parts.push(`andere ×${item.otherGiven}`);
        return parts.join(', ');
    }

    /**
     * Fills a table's body with rows of cells (text, or an element of its own), or hides it for the empty text.
     * @param {string} tableId
     * @param {string} emptyId
     * @param {(string | Node)[][]} rows
     */
    function fillTable(tableId, emptyId, rows) {
        const table = /** @type {HTMLTableElement} */ (byId(tableId));
        table.tBodies[0].replaceChildren(...rows.map((cells) => {
            const row = element('tr');
            for (const cell of cells) {
                const td = element('td');
                td.append(cell);
                row.appendChild(td);
            }
            return row;
        }));
        table.hidden = rows.length === 0;
        if (emptyId) byId(emptyId).hidden = rows.length > 0;
    }

    /** @param {Missed[]} items */
    const missedRows = (items) => items.map((item) => [item.exercise, item.task, item.expected, String(item.pupils), givenText(item)]);

    /**
     * A button that opens one name's view.
     * @param {string} name
     */
    function nameButton(name) {
        const button = element('button', name);
        button.type = 'button';
        button.className = 'name-knopf';
        button.addEventListener('click', () => { showName(name).catch((error) => showProblem(error.message)); });
        return button;
    }

    // ---- What the class cannot do yet, and its lessons.
    const className = () => classChoice.value;

    async function showClass() {
        showProblem('');
        byId('stunde').hidden = true;
        byId('name').hidden = true;
        const [gaps, { lessons }] = await Promise.all([read('luecken', { klasse: className() }), read('stunden', { klasse: className() })]);
        fillTable('luecken-tabelle', 'luecken-leer', missedRows(gaps.items));
        fillTable('stunden-tabelle', 'stunden-leer', lessons.map((/** @type {Lesson} */ lesson) => {
            const button = element('button', 'Ansehen');
            button.type = 'button';
            button.className = 'stunde-knopf';
            button.dataset.stunde = String(lesson.id);
            button.setAttribute('aria-label', `Stunde vom ${dateText(lesson.startedAt)}, ${timeText(lesson.startedAt)} ansehen`);
            button.addEventListener('click', () => { showLesson(lesson).catch((error) => showProblem(error.message)); });
            return [dateText(lesson.startedAt), timeText(lesson.startedAt),
                lesson.open ? `${durationText(lesson.durationMs)} (läuft)` : durationText(lesson.durationMs), String(lesson.pupils), button];
        }));
        status.textContent = `Klasse ${className()}: ${lessons.length} ${lessons.length === 1 ? 'Stunde' : 'Stunden'}.`;
    }

    // ---- One lesson.
    /** @type {Lesson | undefined} */
    let shownLesson;

    /** @param {Lesson} lesson */
    async function showLesson(lesson) {
        showProblem('');
        const figures = await read('stunde', { klasse: className(), stunde: String(lesson.id) });
        shownLesson = lesson;
        byId('stunde-titel').textContent = `Stunde vom ${dateText(lesson.startedAt)}, ${timeText(lesson.startedAt)} `
            + `(${durationText(lesson.durationMs)})`;
        /** @type {HTMLAnchorElement} */ (byId('stunde-csv')).href = csvAddress('stunde.csv', { klasse: className(), stunde: String(lesson.id) });
        fillTable('stunde-schueler', '', figures.pupils.map((/** @type {Figures} */ pupil) => [
            pupil.name === '' ? `Platz ${pupil.place}` : nameButton(pupil.name), String(pupil.runs), String(pupil.answers),
            String(pupil.right), String(pupil.wrong), String(pupil.late), `${pupil.percent} %`,
        ]));
        fillTable('stunde-fehler', 'stunde-fehler-leer', missedRows(figures.missed));
        byId('stunde-frage').hidden = true;
        byId('stunde').hidden = false;
        byId('stunde-titel').scrollIntoView({ block: 'nearest' });
    }

    byId('stunde-loeschen').addEventListener('click', () => {
        byId('stunde-frage').hidden = false;
        byId('stunde-nein').focus();
    });
    byId('stunde-nein').addEventListener('click', () => { byId('stunde-frage').hidden = true; });
    byId('stunde-ja').addEventListener('click', async () => {
        byId('stunde-frage').hidden = true;
        if (!shownLesson) return;
        try {
            await change('stunde-loeschen', { klasse: className(), stunde: shownLesson.id });
            await showClass();
            status.textContent = 'Die Stunde ist gelöscht.';
        } catch (error) {
            showProblem(/** @type {Error} */ (error).message);
        }
    });

    // ---- One name across lessons.
    /** @type {string | undefined} */
    let shownName;

    /**
     * The runs' percentages as a line over time, drawn here: the page loads no picture.
     * @param {Run[]} runs
     */
    function chart(runs) {
        const width = 600;
        const height = 200;
        const left = 52;
        const bottom = 24;
        const top = 10;
        const svg = document.createElementNS(SVG, 'svg');
        svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
        svg.setAttribute('role', 'img');
        svg.setAttribute('aria-label', `Prozent richtig in ${runs.length} ${runs.length === 1 ? 'Übung' : 'Übungen'}: `
            + runs.map((run) => `${run.percent} %`).join(', '));
        /** @param {string} tag @param {Record<string, string | number>} attributes */
        const add = (tag, attributes, text = '') => {
            const node = document.createElementNS(SVG, tag);
            for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, String(value));
            if (text) node.textContent = text;
            svg.appendChild(node);
            return node;
        };
        const y = (/** @type {number} */ percent) => top + ((100 - percent) / 100) * (height - top - bottom);
        for (const mark of [0, 50, 100]) {
            add('line', { x1: left, x2: width, y1: y(mark), y2: y(mark), class: 'gitter' });
            add('text', { x: left - 6, y: y(mark) + 4, 'text-anchor': 'end', class: 'achse' }, `${mark} %`);
        }
        const step = runs.length > 1 ? (width - left - 20) / (runs.length - 1) : 0;
        const x = (/** @type {number} */ index) => left + 10 + index * step;
        if (runs.length > 1) {
            add('polyline', { points: runs.map((run, index) => `${x(index)},${y(run.percent)}`).join(' '), class: 'linie' });
        }
        runs.forEach((run, index) => {
            const dot = add('circle', { cx: x(index), cy: y(run.percent), r: 4, class: 'punkt' });
            const title = document.createElementNS(SVG, 'title');
            title.textContent = `${dateText(run.at)} ${timeText(run.at)}, ${run.exercise}: ${run.percent} %`;
            dot.appendChild(title);
        });
        // The first and the last day under the line.
        if (runs.length > 0) {
            add('text', { x: x(0), y: height - 6, 'text-anchor': 'start', class: 'achse' }, dateText(runs[0].at));
            if (runs.length > 1) {
                add('text', { x: x(runs.length - 1), y: height - 6, 'text-anchor': 'end', class: 'achse' }, dateText(runs[runs.length - 1].at));
            }
        }
        return svg;
    }

    /** @param {string} name */
    async function showName(name) {
        showProblem('');
        const history = await read('name', { klasse: className(), name });
        shownName = name;
        byId('name-titel').textContent = `${name} (Klasse ${className()})`;
        const runs = /** @type {Run[]} */ (history.runs);
        const nothing = runs.length === 0 && history.stillMissed.length === 0;
        byId('name-leer').hidden = !nothing;
        byId('name-bild-rahmen').hidden = runs.length === 0;
        byId('name-bild').replaceChildren(...(runs.length === 0 ? [] : [chart(runs)]));
        fillTable('name-uebungen', '', runs.map((run) => [`${dateText(run.at)} ${timeText(run.at)}`, run.exercise, String(run.tasks),
            String(run.right), String(run.wrong), String(run.late), `${run.percent} %`]));
        fillTable('name-fehler', 'name-fehler-leer', history.stillMissed.map((/** @type {Missed} */ item) => [item.exercise, item.task,
            item.expected, String(item.wrong), givenText(item)]));
        byId('name-fehler-titel').textContent = `Was ${name} noch falsch macht`;
        /** @type {HTMLAnchorElement} */ (byId('name-csv')).href = csvAddress('name.csv', { klasse: className(), name });
        byId('name-csv').hidden = nothing;
        byId('name-loeschen').hidden = nothing;
        byId('name-frage').hidden = true;
        byId('name').hidden = false;
        byId('name-titel').scrollIntoView({ block: 'nearest' });
    }

    byId('name-suche').addEventListener('submit', (event) => {
        event.preventDefault();
        const name = /** @type {HTMLInputElement} */ (byId('name-eingabe')).value.trim();
        if (name !== '') showName(name).catch((error) => showProblem(error.message));
    });
    byId('name-loeschen').addEventListener('click', () => {
        byId('name-frage-text').textContent = `Alle Einträge von „${shownName}“ in der Klasse ${className()} löschen, aus allen `
            + 'Stunden? Das lässt sich nicht rückgängig machen.';
        byId('name-frage').hidden = false;
        byId('name-nein').focus();
    });
    byId('name-nein').addEventListener('click', () => { byId('name-frage').hidden = true; });
    byId('name-ja').addEventListener('click', async () => {
        byId('name-frage').hidden = true;
        if (shownName === undefined) return;
        const name = shownName;
        try {
            const { rows } = await change('name-loeschen', { klasse: className(), name });
            await showClass();
            status.textContent = `Alle Einträge von „${name}“ sind gelöscht (${rows} Zeilen).`;
        } catch (error) {
            showProblem(/** @type {Error} */ (error).message);
        }
    });

    // ---- The teacher's classes in the record.
    classChoice.addEventListener('change', () => { showClass().catch((error) => showProblem(error.message)); });

    async function start() {
        const { classes } = await read('klassen');
        classChoice.replaceChildren(...classes.map((/** @type {string} */ name) => {
            const option = element('option', name);
            option.value = name;
            return option;
        }));
        if (classes.length === 0) {
            status.textContent = 'Noch keine Klasse aufgezeichnet.';
            return;
        }
        // The class the teacher's page watched, when it links here with it.
        const asked = new URLSearchParams(window.location.search).get('klasse');
        if (asked !== null && classes.includes(asked)) classChoice.value = asked;
        await showClass();
    }
    start().catch((error) => showProblem(error.message));
})();
