// @ts-check
// The teacher's page: every seat's screen in miniature with its figures, one
// seat large on a click, and what the class gets wrong. It sends nothing to
// any trainer; what it asks of the server goes as an action with the page's
// token. Pupils' words are set as text, never as markup.
'use strict';

(() => {
    const ROWS = 25;
    const COLUMNS = 80;
    // A PC text mode shows blinking text for 16 frames and hides it for 16,
    // at 70 frames a second.
    const BLINK_HALF_PERIOD_MS = Math.round((16 * 1000) / 70);
    const RECONNECT_MS = 2000;

    const grid = /** @type {HTMLElement} */ (document.getElementById('plaetze'));
    const status = /** @type {HTMLElement} */ (document.getElementById('verbindung'));
    const serverNotice = /** @type {HTMLElement} */ (document.getElementById('server-hinweis'));
    const notice = /** @type {HTMLElement} */ (document.getElementById('hinweis'));
    const rulesText = /** @type {HTMLElement} */ (document.getElementById('regeln'));
    const missedTable = /** @type {HTMLTableElement} */ (document.getElementById('fehler-tabelle'));
    const missedEmpty = /** @type {HTMLElement} */ (document.getElementById('fehler-leer'));
    const large = /** @type {HTMLElement} */ (document.getElementById('gross'));
    const largeTitle = /** @type {HTMLElement} */ (document.getElementById('gross-titel'));
    const largeScreen = /** @type {HTMLElement} */ (document.getElementById('gross-bild'));
    const largeFigures = /** @type {HTMLElement} */ (document.getElementById('gross-zahlen'));
    const meaningsSwitch = /** @type {HTMLButtonElement} */ (document.getElementById('bedeutungen-schalter'));
    const meaningsLanguages = /** @type {HTMLElement} */ (document.getElementById('bedeutungen-sprachen'));

    /**
     * What the server tells of a seat: all of it at first, then what changed.
     * @typedef {number | string} Colour a PC palette number or an RGB colour
     * @typedef {[string, Colour, Colour] | [string, Colour, Colour, 1]} Run
     * @typedef {{ number: number, exercise: string, tasks: number, right: number, wrong: number, late: number,
     *     percent: number }} RunFigures
     * @typedef {{ id: number, number: number, name: string, exercise: string, run: RunFigures | null,
     *     runs: RunFigures[], stuck: string[], ended?: boolean, away?: number, finished?: boolean }} Info
     * @typedef {Partial<Info> & { id: number, screen?: Run[][], rows?: Record<string, Run[]>, cursor?: number[] }} Entry
     * @typedef {{ tile: HTMLElement, name: HTMLButtonElement, exercise: HTMLElement, rows: HTMLElement[],
     *     figures: HTMLElement, stuck: HTMLElement, state: HTMLElement }} Parts
     * @typedef {{ info: Info, screen: Run[][], cursor: number[], parts: Parts, awaySince?: number }} Seat
     * @typedef {{ exercise: string, task: string, expected: string, pupils: number, given: [string, number][],
     *     otherGiven: number }} Missed
     * @typedef {{ silenceMinutes: number, belowPercent: number, minTasks: number }} Rules
     */

    // Handed to this page at load; every action carries it.
    const pageToken = /** @type {HTMLMetaElement} */ (document.querySelector('meta[name="grammatikus-token"]')).content;
    /** @type {WebSocket | undefined} */
    let socket;

    /**
     * An action for the server, on the teacher's socket; false while there is none.
     * @param {string} action
     * @param {Record<string, unknown>} fields
     */
    function sendAction(action, fields) {
        if (!socket || socket.readyState !== WebSocket.OPEN) return false;
        socket.send(JSON.stringify({ ...fields, action, csrf: pageToken }));
        return true;
    }

    // ---- Classes (with teachers' accounts): opened and closed here, each
    // shown big with its code, the address and its QR code for the room.
    const manyClasses = document.body.dataset.klassen === 'ja';
    const classesPart = /** @type {HTMLElement} */ (document.getElementById('klassen'));
    const classList = /** @type {HTMLElement} */ (document.getElementById('klassen-liste'));
    const classProblem = /** @type {HTMLElement} */ (document.getElementById('klasse-problem'));
    const csvLink = /** @type {HTMLAnchorElement} */ (document.getElementById('csv'));
    classesPart.hidden = !manyClasses;
    // The class whose places, answers and CSV the page shows; one at a time.
    /** @type {string | undefined} */
    let watchedCode;
    csvLink.hidden = manyClasses;

    /**
     * A class as the server tells of it.
     * @typedef {{ code: string, name: string, url: string, qr: string[], bound: number, set?: string }} ClassEntry
     */

    /** @param {string[]} rows the QR code's modules, '1' for dark */
    function qrPicture(rows) {
        const svgNs = 'http://www.w3.org/2000/svg';
        const size = rows.length + 8;
        const svg = document.createElementNS(svgNs, 'svg');
        svg.setAttribute('viewBox', `0 0 ${size} ${size}`);
        svg.setAttribute('role', 'img');
        svg.setAttribute('aria-label', 'QR-Code der Adresse');
        const light = svg.appendChild(document.createElementNS(svgNs, 'rect'));
        light.setAttribute('width', String(size));
        light.setAttribute('height', String(size));
        light.setAttribute('fill', '#fff');
        let path = '';
        rows.forEach((row, y) => {
            for (let x = 0; x < row.length; x += 1) if (row[x] === '1') path += `M${x + 4} ${y + 4}h1v1h-1z`;
        });
        const dark = svg.appendChild(document.createElementNS(svgNs, 'path'));
        dark.setAttribute('d', path);
        dark.setAttribute('fill', '#000');
        return svg;
    }

    /**
     * Drawn anew, the focus stays where it was: on the same button of the
     * same class, or, once that class has gone, on the name of a new one.
     * @param {ClassEntry[]} classes
     */
    function drawClasses(classes) {
        const at = document.activeElement instanceof HTMLElement && classList.contains(document.activeElement)
            ? { code: /** @type {HTMLElement | null} */ (document.activeElement.closest('.klasse'))?.dataset.code, part: document.activeElement.className }
            : undefined;
        drawClassBoxes(classes);
        if (!at) return;
        const box = [...classList.querySelectorAll('.klasse')].find((shown) => /** @type {HTMLElement} */ (shown).dataset.code === at.code);
        // The question to close is asked afresh: its buttons are hidden now.
        const part = at.part === 'ja' || at.part === 'nein' ? 'schliessen' : at.part;
        const again = box && /** @type {HTMLElement | null} */ (box.querySelector(`button.${part}`));
        (again ?? /** @type {HTMLElement} */ (document.getElementById('klasse-name'))).focus();
    }

    /** @param {ClassEntry[]} classes */
    function drawClassBoxes(classes) {
        classList.replaceChildren(...classes.map((entry) => {
            const box = element('section', 'klasse');
            box.dataset.code = entry.code;
            box.appendChild(element('h2', '', `Klasse ${entry.name}`));
            box.appendChild(element('div', 'adresse', entry.url));
            box.appendChild(element('div', 'code', entry.code));
            box.appendChild(qrPicture(entry.qr));
            box.appendChild(element('div', '', `höchstens ${entry.bound} ${entry.bound === 1 ? 'Platz' : 'Plätze'}`
                + `${entry.set ? `, Wörter: ${entry.set}` : ''}`));
            const watched = entry.code === watchedCode;
            const watch = box.appendChild(element('button', 'ansehen', watched ? 'Wird unten gezeigt' : 'Unten zeigen'));
            watch.type = 'button';
            // Unavailable, not disabled: it keeps the focus of a keyboard that pressed it.
            watch.setAttribute('aria-disabled', String(watched));
            // Each button says which class it is for, among several alike.
            watch.setAttribute('aria-label', `${watch.textContent}: Klasse ${entry.name}`);
            watch.addEventListener('click', () => watchClass(entry.code));
            const close = box.appendChild(element('button', 'schliessen', 'Klasse schließen'));
            close.type = 'button';
            close.setAttribute('aria-label', `Klasse schließen: ${entry.name}`);
            const question = box.appendChild(element('div', 'frage'));
            question.hidden = true;
            question.appendChild(element('span', '', `Klasse ${entry.name} wirklich schließen? Die Trainer ihrer Schüler enden, `
                + 'und ihre Antworten gehen mit ihr (vorher als CSV sichern). '));
            const yes = question.appendChild(element('button', 'ja', 'Ja, schließen'));
            yes.type = 'button';
            const no = question.appendChild(element('button', 'nein', 'Nein'));
            no.type = 'button';
            close.addEventListener('click', () => { question.hidden = false; yes.focus(); });
            no.addEventListener('click', () => { question.hidden = true; close.focus(); });
            yes.addEventListener('click', () => {
                if (sendAction('closeClass', { code: entry.code })) return;
                classProblem.textContent = 'Keine Verbindung zum Server: die Klasse ist noch offen.';
                classProblem.hidden = false;
            });
            return box;
        }));
    }

    let opening = false;

    // The page's socket goes to the class's desk; the CSV link names the class.
    /** @param {string | undefined} code */
    function watchClass(code) {
        if (code === watchedCode) return;
        watchedCode = code;
        csvLink.hidden = code === undefined;
        csvLink.href = code === undefined ? '/lehrer/antworten.csv' : `/lehrer/antworten.csv?klasse=${encodeURIComponent(code)}`;
        drawClasses(shownClasses);
        if (socket) {
            socket.onclose = null;
            socket.close();
            connect();
        }
    }

    /** @param {string} id */
    const fieldValue = (id) => /** @type {HTMLInputElement | HTMLSelectElement} */ (document.getElementById(id)).value;
    /** @type {HTMLFormElement} */ (document.getElementById('klasse-neu')).addEventListener('submit', (event) => {
        event.preventDefault();
        const name = fieldValue('klasse-name');
        const places = fieldValue('klasse-plaetze');
        /** @type {Record<string, unknown>} */
        const fields = { name };
        if (places !== '') fields.bound = Number(places);
        const set = fieldValue('klasse-sammlung');
        if (set.startsWith('own:')) Object.assign(fields, { set: set.slice(4), source: 'own' });
        else if (set !== '') fields.set = set;
        opening = true;
        if (!sendAction('openClass', fields)) {
            classProblem.textContent = 'Keine Verbindung zum Server.';
            classProblem.hidden = false;
        }
    });

    /** @type {ClassEntry[]} */
    let shownClasses = [];
    // The word sets a class may run on; the chosen one stays chosen.
    /** @param {string[]} sets @param {string[]} ownSets the teacher's own, as `own:NAME` */
    function drawSets(sets, ownSets = []) {
        const select = /** @type {HTMLSelectElement} */ (document.getElementById('klasse-sammlung'));
        const chosen = select.value;
        const options = [['', 'die Wortlisten des Servers'], ...sets.map((set) => [set, set]),
            ...ownSets.map((set) => [`own:${set}`, `${set} (eigene)`])].map(([value, text]) => {
            const option = element('option', '', text);
            option.value = value;
            return option;
        });
        select.replaceChildren(...options);
        select.value = options.some((option) => option.value === chosen) ? chosen : '';
    }

    /** @param {{ type: string, classes?: ClassEntry[], sets?: string[], ownSets?: string[], problem?: string }} message */
    function classNews(message) {
        if (message.type === 'classes' && message.classes && message.sets) {
            classProblem.hidden = true;
            shownClasses = message.classes;
            drawSets(message.sets, message.ownSets);
            // A class just opened, or the one watched closed: the newest is watched.
            const codes = message.classes.map((entry) => entry.code);
            const newest = codes[codes.length - 1];
            if (watchedCode === undefined || !codes.includes(watchedCode) || (opening && newest !== undefined)) watchClass(newest);
            // Opened: the form is ready for the next class.
            if (opening) {
                for (const id of ['klasse-name', 'klasse-plaetze']) /** @type {HTMLInputElement} */ (document.getElementById(id)).value = '';
            }
            opening = false;
            drawClasses(message.classes);
        } else {
            // Not opened: the next list is no new class's.
            opening = false;
            classProblem.textContent = message.problem ?? '';
            classProblem.hidden = false;
        }
    }

    // Seat id -> { info, screen (rows of runs), cursor, tile parts }.
    /** @type {Map<number, Seat>} */
    const seats = new Map();
    /** @type {number | undefined} */
    let shownLarge;

    /**
     * @template {keyof HTMLElementTagNameMap} K
     * @param {K} tag
     * @param {string} [className]
     * @param {string} [text]
     */
    function element(tag, className, text) {
        const node = document.createElement(tag);
        if (className) node.className = className;
        if (text !== undefined) node.textContent = text;
        return node;
    }

    // ---- Screens: rows of [text, fg, bg, blink?] runs; a colour is a PC
    // palette number or an RGB colour.
    /** @param {Run} run */
    function runSpan([text, fg, bg, blink]) {
        const span = element('span', '', text);
        if (typeof fg === 'number') span.classList.add(`f${fg}`);
        else span.style.color = fg;
        if (typeof bg === 'number') span.classList.add(`h${bg}`);
        else span.style.backgroundColor = bg;
        if (blink) span.classList.add('k');
        return span;
    }

    /** @param {HTMLElement} host */
    function makeScreen(host) {
        const rows = [];
        for (let y = 0; y < ROWS; y += 1) rows.push(host.appendChild(element('div', 'zeile')));
        return rows;
    }

    /**
     * @param {HTMLElement} rowElement
     * @param {Run[]} runs
     */
    function drawRow(rowElement, runs) {
        rowElement.replaceChildren(...runs.map(runSpan));
    }

    /**
     * The cursor as a line at the foot of its cell: on the row's own box,
     * since a row's height is the font's and no whole number of em.
     * @param {HTMLElement} host
     * @param {number[]} cursor
     */
    function drawCursor(host, cursor) {
        let mark = /** @type {HTMLElement | null} */ (host.querySelector('.zeiger'));
        if (!mark) mark = host.appendChild(element('span', 'zeiger'));
        const row = /** @type {HTMLElement | undefined} */ (host.children[Math.min(Math.max(cursor[1], 0), ROWS - 1)]);
        mark.style.left = `${cursor[0]}ch`;
        if (row) mark.style.top = `calc(${row.offsetTop + row.offsetHeight}px - 0.15em)`;
    }

    // ---- Figures.
    // A run's figures as the trainer's status line counts them.
    /** @param {RunFigures} run */
    function runLine(run) {
        const count = `${run.tasks} ${run.tasks === 1 ? 'Aufgabe' : 'Aufgaben'}`;
        return `${count} · ${run.right} richtig · ${run.wrong} falsch · ${run.late} zu spät · ${run.percent} %`;
    }

    /**
     * A line of figures that breaks between them, never inside one.
     * @param {string} className
     * @param {string} text
     */
    function figuresLine(className, text) {
        const line = element('div', className);
        text.split(' · ').forEach((part, index) => {
            if (index > 0) line.append(' · ');
            line.appendChild(element('span', '', part));
        });
        return line;
    }

    /** @param {Info} info */
    function seatTitle(info) {
        return info.name || `Platz ${info.number}`;
    }

    // How long a pupil's page has been away, counted on by this page's clock.
    /** @param {Seat} seat */
    function awayText(seat) {
        const seconds = Math.floor((Date.now() - /** @type {number} */ (seat.awaySince)) / 1000);
        return `getrennt seit ${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
    }

    /** @param {Seat} seat */
    function drawState(seat) {
        const { info, parts } = seat;
        parts.state.textContent = info.ended ? 'beendet' : seat.awaySince !== undefined ? awayText(seat) : info.finished ? 'fertig' : '';
        parts.tile.classList.toggle('beendet', Boolean(info.ended));
        parts.tile.classList.toggle('getrennt', !info.ended && seat.awaySince !== undefined);
    }
    setInterval(() => {
        for (const seat of seats.values()) if (seat.awaySince !== undefined) drawState(seat);
    }, 1000);

    /** @param {Seat} seat */
    function drawInfo(seat) {
        const { info, parts } = seat;
        seat.awaySince = typeof info.away === 'number' && !info.ended ? Date.now() - info.away : undefined;
        drawState(seat);
        parts.name.textContent = seatTitle(info);
        parts.exercise.textContent = info.exercise || '–';
        const lines = [];
        if (info.run) lines.push(figuresLine('laeuft', `läuft: ${runLine(info.run)}`));
        const last = info.runs[info.runs.length - 1];
        if (last) lines.push(figuresLine('zuletzt', `zuletzt: ${runLine(last)}`));
        parts.figures.replaceChildren(...lines);
        parts.stuck.textContent = info.stuck.join(' · ');
        parts.tile.classList.toggle('fest', info.stuck.length > 0);
    }

    /** @param {Seat} seat */
    function drawLargeInfo(seat) {
        const { info } = seat;
        largeTitle.textContent = `${seatTitle(info)}${info.name ? ` (Platz ${info.number})` : ''} – ${info.exercise || 'noch keine Übung'}`;
        const lines = [];
        if (info.stuck.length) lines.push(element('div', 'grund', info.stuck.join(' · ')));
        if (info.run) lines.push(element('div', '', `läuft (${info.run.exercise}): ${runLine(info.run)}`));
        for (const run of [...info.runs].reverse()) lines.push(element('div', '', `${run.exercise}: ${runLine(run)}`));
        largeFigures.replaceChildren(...lines);
    }

    // ---- Seats.
    // The name is the tile's button: what a screen reader says for it is
    // what the teacher sees on it, and the exercise, figures and reasons
    // are read as its description. A click anywhere on the tile does the same.
    /** @param {number} id */
    function addSeat(id) {
        const tile = element('section', 'platz');
        tile.dataset.id = String(id);
        const head = tile.appendChild(element('div', 'kopf'));
        const name = head.appendChild(element('button', 'name'));
        name.type = 'button';
        const exercise = head.appendChild(element('span', 'uebung'));
        const picture = tile.appendChild(element('div', 'bild mini'));
        picture.setAttribute('aria-hidden', 'true');
        const rows = makeScreen(picture);
        const figures = tile.appendChild(element('div', 'zahlen'));
        const stuck = tile.appendChild(element('div', 'grund'));
        const state = tile.appendChild(element('div', 'zustand'));
        const described = /** @type {[HTMLElement, string][]} */ ([[exercise, 'uebung'], [figures, 'zahlen'], [stuck, 'grund'], [state, 'zustand']]).map(([part, what]) => {
            part.id = `platz-${id}-${what}`;
            return part.id;
        });
        name.setAttribute('aria-describedby', described.join(' '));
        /** @type {Seat} */
        const seat = {
            info: { id, number: 0, name: '', exercise: '', run: null, runs: [], stuck: [] },
            screen: Array.from({ length: ROWS }, () => []),
            cursor: [0, 0],
            awaySince: undefined,
            parts: { tile, name, exercise, rows, figures, stuck, state },
        };
        tile.addEventListener('click', () => showLarge(id));
        seats.set(id, seat);
        return seat;
    }

    function placeInOrder() {
        const ordered = [...seats.values()].sort((a, b) => a.info.number - b.info.number).map((seat) => seat.parts.tile);
        if (ordered.some((tile, i) => grid.children[i] !== tile)) grid.replaceChildren(...ordered);
    }

    /** @param {Entry} entry */
    function applySeat(entry) {
        let seat = seats.get(entry.id);
        if (!seat) seat = addSeat(entry.id);
        if (entry.number !== undefined) {
            const { screen, rows, cursor, ...info } = entry;
            seat.info = { ...seat.info, ...info };
            drawInfo(seat);
        }
        const rowsChanged = entry.screen ? Object.fromEntries(entry.screen.map((row, y) => [y, row])) : entry.rows;
        if (rowsChanged) {
            for (const [y, runs] of Object.entries(rowsChanged)) {
                seat.screen[Number(y)] = runs;
                drawRow(seat.parts.rows[Number(y)], runs);
                if (shownLarge === entry.id) drawRow(largeRows[Number(y)], runs);
            }
        }
        if (entry.cursor) {
            seat.cursor = entry.cursor;
            if (shownLarge === entry.id) drawCursor(largeScreen, seat.cursor);
        }
        if (shownLarge === entry.id && entry.number !== undefined) {
            drawLargeInfo(seat);
            if (seat.info.ended) drawEndRun(seat);
        }
    }

    /** @param {number} id */
    function removeSeat(id) {
        const seat = seats.get(id);
        if (!seat) return;
        seat.parts.tile.remove();
        seats.delete(id);
        if (shownLarge === id) {
            largeTitle.textContent += ' – beendet';
            drawEndRun(undefined);
        }
    }

    // ---- One seat large.
    const largeRows = makeScreen(largeScreen);

    /** @param {number} id */
    function showLarge(id) {
        const seat = seats.get(id);
        if (!seat) return;
        shownLarge = id;
        seat.screen.forEach((runs, y) => drawRow(largeRows[y], runs));
        drawCursor(largeScreen, seat.cursor);
        drawLargeInfo(seat);
        drawEndRun(seat);
        large.hidden = false;
        fitScreens();
        /** @type {HTMLElement} */ (document.getElementById('gross-zu')).focus();
    }

    function closeLarge() {
        const id = shownLarge;
        shownLarge = undefined;
        large.hidden = true;
        if (id !== undefined) seats.get(id)?.parts.name.focus();
    }
    /** @type {HTMLElement} */ (document.getElementById('gross-zu')).addEventListener('click', closeLarge);
    large.addEventListener('click', (event) => {
        if (event.target === large) closeLarge();
    });
    /**
     * The dialog is modal: Tab goes round its own buttons.
     * @param {KeyboardEvent} event @param {HTMLElement} dialog
     */
    function keepFocusIn(event, dialog) {
        const buttons = [...dialog.querySelectorAll('button')].filter((button) => button.offsetParent !== null && !button.disabled);
        if (buttons.length === 0) return;
        const at = buttons.indexOf(/** @type {HTMLButtonElement} */ (document.activeElement));
        event.preventDefault();
        buttons[(at + (event.shiftKey ? -1 : 1) + buttons.length) % buttons.length].focus();
    }
    window.addEventListener('keydown', (event) => {
        if (!roomView.hidden) {
            if (event.key === 'Escape') closeRoomView();
            if (event.key === 'Tab') keepFocusIn(event, roomView);
            return;
        }
        if (large.hidden) return;
        if (event.key === 'Escape') closeLarge();
        if (event.key === 'Tab') keepFocusIn(event, large);
    });

    // ---- Ending one pupil's run, from the seat shown large, once confirmed.
    const endRunButton = /** @type {HTMLButtonElement} */ (document.getElementById('gross-beenden'));
    const endRunQuestion = /** @type {HTMLElement} */ (document.getElementById('gross-frage'));
    /** @param {Seat | undefined} seat */
    function drawEndRun(seat) {
        endRunQuestion.hidden = true;
        endRunButton.hidden = !seat || Boolean(seat.info.ended);
    }
    endRunButton.addEventListener('click', () => {
        endRunQuestion.hidden = false;
        /** @type {HTMLElement} */ (document.getElementById('gross-ja')).focus();
    });
    /** @type {HTMLElement} */ (document.getElementById('gross-nein')).addEventListener('click', () => {
        endRunQuestion.hidden = true;
        endRunButton.focus();
    });
    /** @type {HTMLElement} */ (document.getElementById('gross-ja')).addEventListener('click', () => {
        if (shownLarge !== undefined) sendAction('endRun', { place: shownLarge });
        endRunQuestion.hidden = true;
        /** @type {HTMLElement} */ (document.getElementById('gross-zu')).focus();
    });

    // ---- The lesson: a short message to every pupil's page, and its end.
    const lessonStatus = /** @type {HTMLElement} */ (document.getElementById('stunde-status'));
    const messageInput = /** @type {HTMLInputElement} */ (document.getElementById('nachricht'));
    const messageQuestion = /** @type {HTMLElement} */ (document.getElementById('nachricht-frage'));
    /** @type {HTMLFormElement} */ (document.getElementById('nachricht-form')).addEventListener('submit', (event) => {
        event.preventDefault();
        const text = messageInput.value.trim();
        if (text === '') return;
        /** @type {HTMLElement} */ (document.getElementById('nachricht-frage-text')).textContent = `„${text}“ an alle Schüler senden?`;
        messageQuestion.hidden = false;
        /** @type {HTMLElement} */ (document.getElementById('nachricht-ja')).focus();
    });
    /** @type {HTMLElement} */ (document.getElementById('nachricht-nein')).addEventListener('click', () => {
        messageQuestion.hidden = true;
        messageInput.focus();
    });
    /** @type {HTMLElement} */ (document.getElementById('nachricht-ja')).addEventListener('click', () => {
        messageQuestion.hidden = true;
        const sent = sendAction('tellPupils', { text: messageInput.value.trim() });
        lessonStatus.textContent = sent ? 'Nachricht gesendet.' : 'Keine Verbindung: nicht gesendet.';
        if (sent) messageInput.value = '';
        messageInput.focus();
    });
    const endLessonButton = /** @type {HTMLElement} */ (document.getElementById('stunde-beenden'));
    const endLessonQuestion = /** @type {HTMLElement} */ (document.getElementById('stunde-frage'));
    endLessonButton.addEventListener('click', () => {
        endLessonQuestion.hidden = false;
        /** @type {HTMLElement} */ (document.getElementById('stunde-ja')).focus();
    });
    /** @type {HTMLElement} */ (document.getElementById('stunde-nein')).addEventListener('click', () => {
        endLessonQuestion.hidden = true;
        endLessonButton.focus();
    });
    /** @type {HTMLElement} */ (document.getElementById('stunde-ja')).addEventListener('click', () => {
        endLessonQuestion.hidden = true;
        lessonStatus.textContent = sendAction('endLesson', {}) ? 'Stunde beendet.' : 'Keine Verbindung: nicht beendet.';
        endLessonButton.focus();
    });

    // ---- A new link for this page, in the one-class mode: the old link and
    // the other pages' cookies stop working; this page gets the new cookie
    // with the answer and shows the new link this once.
    const linkPart = /** @type {HTMLElement} */ (document.getElementById('neuer-link'));
    const linkButton = /** @type {HTMLElement} */ (document.getElementById('link-neu'));
    const linkQuestion = /** @type {HTMLElement} */ (document.getElementById('link-frage'));
    const linkStatus = /** @type {HTMLElement} */ (document.getElementById('link-status'));
    linkPart.hidden = manyClasses;
    // A link the server's settings fix: said at once, and no button that cannot work.
    if (!manyClasses) {
        fetch('/lehrer/neuer-link').then((answer) => answer.json()).then((/** @type {{ fehler?: string }} */ said) => {
            if (!said.fehler) return;
            linkButton.hidden = true;
            linkStatus.textContent = said.fehler;
        }).catch(() => {});
    }
    // While this page's own request for a new link runs: its socket is closed too, and comes back after.
    /** @type {Promise<void> | undefined} */
    let renewal;
    linkButton.addEventListener('click', () => {
        linkQuestion.hidden = false;
        /** @type {HTMLElement} */ (document.getElementById('link-ja')).focus();
    });
    /** @type {HTMLElement} */ (document.getElementById('link-nein')).addEventListener('click', () => {
        linkQuestion.hidden = true;
        linkButton.focus();
    });
    /** @type {HTMLElement} */ (document.getElementById('link-ja')).addEventListener('click', () => {
        linkQuestion.hidden = true;
        linkButton.focus();
        linkStatus.textContent = 'Neuer Link wird gemacht …';
        renewal = (async () => {
            try {
                const answer = await fetch('/lehrer/neuer-link', { method: 'POST', headers: { 'X-Grammatikus-Token': pageToken } });
                // Not JSON: the server no longer knows this page's cookie.
                const body = await answer.json().catch(() => ({ fehler: 'Diese Lehrerseite gilt nicht mehr: bitte mit dem gültigen Link öffnen.' }));
                if (!answer.ok) renewal = undefined;
                linkStatus.textContent = answer.ok
                    ? `Neuer Link (nur jetzt gezeigt; der alte gilt nicht mehr): ${new URL(body.link, window.location.href).href}`
                    : body.fehler;
            } catch {
                renewal = undefined;
                linkStatus.textContent = 'Keine Verbindung zum Server: kein neuer Link.';
            }
        })();
    });

    // ---- For the room: the code, the address and its QR code, full page,
    // and nothing of any pupil.
    const roomView = /** @type {HTMLElement} */ (document.getElementById('raumcode'));
    const roomButton = /** @type {HTMLElement} */ (document.getElementById('klasse-zeigen'));
    /** @param {{ code: string, url: string, qr: string[] }} shown */
    function showRoomView({ code, url, qr }) {
        /** @type {HTMLElement} */ (document.getElementById('raumcode-adresse')).textContent = url;
        const codeLine = /** @type {HTMLElement} */ (document.getElementById('raumcode-code'));
        codeLine.textContent = code ? `Klassencode: ${code}` : '';
        codeLine.hidden = !code;
        /** @type {HTMLElement} */ (document.getElementById('raumcode-qr')).replaceChildren(qrPicture(qr));
        roomView.hidden = false;
        /** @type {HTMLElement} */ (document.getElementById('raumcode-zu')).focus();
    }
    function closeRoomView() {
        roomView.hidden = true;
        roomButton.focus();
    }
    /** @type {HTMLElement} */ (document.getElementById('raumcode-zu')).addEventListener('click', closeRoomView);
    roomButton.addEventListener('click', () => {
        if (!manyClasses) {
            if (!sendAction('roomCode', {})) lessonStatus.textContent = 'Keine Verbindung zum Server.';
            return;
        }
        const entry = shownClasses.find((shown) => shown.code === watchedCode);
        if (entry) showRoomView(entry);
        else lessonStatus.textContent = 'Erst eine Klasse öffnen und unten zeigen.';
    });

    // ---- What the class gets wrong.
    /** @param {Missed} item */
    function givenText(item) {
        const parts = item.given.map(([text, count]) => `${text} ×${count}`);
        if (item.otherGiven > 0) parts.push(`andere ×${item.otherGiven}`);
        return parts.join(', ');
    }

    // What the class got wrong as last told, for the printed summary.
    /** @type {Missed[]} */
    let missedNow = [];

    /** @param {Missed[]} items */
    function drawMissed(items) {
        missedNow = items;
        const body = missedTable.tBodies[0];
        body.replaceChildren(...items.map((item) => {
            const row = element('tr');
            for (const text of [item.exercise, item.task, item.expected, String(item.pupils), givenText(item)]) {
                row.appendChild(element('td', '', text));
            }
            return row;
        }));
        missedTable.hidden = items.length === 0;
        missedEmpty.hidden = items.length > 0;
    }

    /** @param {Rules} rules */
    function drawRules(rules) {
        rulesText.textContent = `Hervorgehoben: seit ${rules.silenceMinutes} min keine Antwort in einer Aufgabe, `
            + `oder unter ${rules.belowPercent} % richtig ab ${rules.minTasks} Aufgaben im laufenden (sonst letzten) Durchgang.`;
    }

    // ---- Sizes: a screen's cell per px of font, wide and high.
    // 0 until measured.
    let characterRatio = 0;
    let rowRatio = 0;
    function measureRatio() {
        const probe = document.body.appendChild(element('div', 'bild messen'));
        const row = probe.appendChild(element('div', 'zeile', 'M'.repeat(COLUMNS)));
        characterRatio = row.getBoundingClientRect().width / COLUMNS / 100;
        rowRatio = row.getBoundingClientRect().height / 100;
        probe.remove();
    }

    function fitScreens() {
        if (!characterRatio) measureRatio();
        layDesk();
        fitLarge();
    }
    window.addEventListener('resize', () => {
        deskShape = '';
        fitScreens();
    });
    if (document.fonts) document.fonts.ready.then(() => { characterRatio = 0; deskShape = ''; fitScreens(); });

    // ---- The desk: the tiles fill the window below the header. The page
    // takes the number of columns at which the miniatures come out largest
    // with each tile's text in full at the page's size. The list of what the
    // class gets wrong stays beside the tiles while their screens can be
    // read with it there; where it would leave them too small to read it
    // folds away behind a button, and comes over the tiles when opened.
    const TILE_GAP_PX = 8;
    // A column of the miniature this wide is read without a click.
    const READABLE_COLUMN_PX = 6;
    // Below this a miniature is no picture any more: the page scrolls instead.
    const SMALLEST_MINI_PX = 1.5;
    // Narrower, a tile's figures stand a word to a line.
    const NARROWEST_TILE_PX = 170;
    // A screen's rows are whole pixels each: what a row may have above its share.
    const ROW_ROUNDING_PX = 1;
    const desk = /** @type {HTMLElement} */ (document.getElementById('inhalt'));
    const missedPart = /** @type {HTMLElement} */ (document.getElementById('fehler'));
    const missedSwitch = /** @type {HTMLButtonElement} */ (document.getElementById('fehler-schalter'));
    // The longest texts a tile may show, for a stand-in tile that measures them.
    const TEMPLATE_RUN = { number: 1, exercise: '', tasks: 88, right: 88, wrong: 88, late: 88, percent: 100 };
    const textProbe = document.body.appendChild(element('div', 'messkachel'));
    textProbe.setAttribute('aria-hidden', 'true');
    const probeHead = textProbe.appendChild(element('div', 'kopf'));
    const probeFigures = textProbe.appendChild(element('div', 'zahlen'));
    const probeFoot = textProbe.appendChild(element('div', 'fuss'));
    // What the last layout was made for; the same again changes nothing.
    let deskShape = '';
    let missedFolded = false;

    /** @param {Element} node @param {string} property */
    const pixels = (node, property) => parseFloat(getComputedStyle(node).getPropertyValue(property)) || 0;

    /** @param {string} longest @param {string | null} text */
    const longer = (longest, text) => (text && text.length > longest.length ? text : longest);

    // The longest name and exercise, the two longest figure lines and the
    // longest reasons of any tile, or the longest a run usually gives where
    // none is longer yet.
    function longestTexts() {
        const lines = [`zuletzt: ${runLine(TEMPLATE_RUN)}`, `läuft: ${runLine(TEMPLATE_RUN)}`];
        let foot = 'getrennt seit 88:88';
        let name = 'Platz 88';
        let exercise = '';
        for (const { parts } of seats.values()) {
            name = longer(name, parts.name.textContent);
            exercise = longer(exercise, parts.exercise.textContent);
            for (const line of parts.figures.children) lines.push(line.textContent ?? '');
            const reasons = [parts.stuck.textContent, parts.state.textContent].filter(Boolean).join(' · ');
            if (reasons.length > foot.length) foot = reasons;
        }
        lines.sort((a, b) => b.length - a.length);
        return { name, exercise, lines: lines.slice(0, 2), foot };
    }

    /**
     * A tile's height without its miniature, at this inner width.
     * @param {number} inner
     */
    function textHeight(inner) {
        textProbe.style.width = `${inner}px`;
        return textProbe.offsetHeight;
    }

    /**
     * The columns, tile sizes and miniature font that give the largest
     * miniatures for so many tiles in this room.
     * @param {number} count
     * @param {number} width
     * @param {number} height
     */
    function bestLayout(count, width, height) {
        const chrome = pixels(textProbe, 'border-left-width') * 2 + pixels(textProbe, 'padding-left') * 2;
        const pictureMargins = 6;
        let best = { columns: 1, rows: count, tileHeight: 0, font: 0 };
        // Where no layout fits, the most columns a tile's text allows, the
        // miniature as wide as its tile, and the page scrolls.
        let widest = best;
        let lastRows = 0;
        for (let columns = 1; columns <= count; columns += 1) {
            const rows = Math.ceil(count / columns);
            // More columns for as many rows only makes each narrower.
            if (rows === lastRows) continue;
            lastRows = rows;
            const tileWidth = (width - (columns - 1) * TILE_GAP_PX) / columns;
            const tileHeight = Math.floor((height - (rows - 1) * TILE_GAP_PX) / rows);
            const inner = Math.floor(tileWidth - chrome);
            if (columns > 1 && tileWidth < NARROWEST_TILE_PX) break;
            const byWidth = inner / COLUMNS / characterRatio;
            widest = { columns, rows, tileHeight: 0, font: Math.floor(byWidth * 100) / 100 };
            const byHeight = (tileHeight - textHeight(inner) - pictureMargins - ROWS * ROW_ROUNDING_PX) / ROWS / rowRatio;
            const font = Math.floor(Math.min(byWidth, byHeight) * 100) / 100;
            // No taller than its text and miniature need.
            const needed = Math.ceil(textHeight(inner) + pictureMargins + ROWS * (rowRatio * font + ROW_ROUNDING_PX));
            if (font > best.font) best = { columns, rows, tileHeight: Math.min(tileHeight, needed), font };
        }
        return best.font >= SMALLEST_MINI_PX ? best : widest;
    }

    function layDesk() {
        const count = grid.children.length;
        const texts = longestTexts();
        const top = grid.getBoundingClientRect().top + window.scrollY;
        const pageWidth = document.documentElement.clientWidth;
        const shape = JSON.stringify([count, texts, top, pageWidth, window.innerHeight]);
        if (shape === deskShape) return;
        deskShape = shape;
        probeHead.replaceChildren(element('span', 'name', texts.name), element('span', 'uebung', texts.exercise));
        probeFoot.replaceChildren(element('span', 'grund', texts.foot));
        const height = window.innerHeight - top - pixels(desk, 'padding-bottom') - 1;
        const fullWidth = pageWidth - pixels(desk, 'padding-left') - pixels(desk, 'padding-right');
        const besideWidth = fullWidth - pixels(missedPart, 'width') - pixels(desk, 'column-gap');
        /** @param {number} lines @param {number} width */
        const layout = (lines, width) => {
            probeFigures.replaceChildren(...texts.lines.slice(0, lines).map((line) => figuresLine('', line)));
            return count > 0 ? bestLayout(count, width, height) : undefined;
        };
        // Crowded, a tile shows the run under way or else the last one, not both.
        const beside = layout(2, besideWidth);
        const readable = beside && beside.tileHeight > 0 && beside.font * characterRatio >= READABLE_COLUMN_PX;
        const folded = beside && !readable ? layout(1, fullWidth) : undefined;
        // A layout that keeps every tile on the screen first, then the larger
        // miniatures; where none does, as many tiles on it as go.
        /** @param {{ tileHeight: number }} laid */
        const fits = (laid) => laid.tileHeight > 0;
        missedFolded = Boolean(beside && folded && (!fits(beside) || (fits(folded) && folded.font > beside.font)));
        document.body.classList.toggle('pult-eng', missedFolded);
        document.body.classList.toggle('fehler-gefaltet', missedFolded);
        document.body.style.setProperty('--pult-oben', `${top - window.scrollY}px`);
        if (!missedFolded) openMissed(false);
        const chosen = missedFolded ? folded : beside;
        if (!chosen) return;
        grid.style.setProperty('--spalten', String(chosen.columns));
        grid.style.setProperty('--kachel-hoehe', chosen.tileHeight > 0 ? `${chosen.tileHeight}px` : 'auto');
        grid.style.setProperty('--mini', `${Math.max(chosen.font, SMALLEST_MINI_PX)}px`);
    }
    // The header grows and shrinks with its notices and the classes shown.
    new ResizeObserver(() => fitScreens()).observe(/** @type {HTMLElement} */ (document.querySelector('header')));
    new ResizeObserver(() => fitScreens()).observe(classesPart);

    /** @param {boolean} opened */
    function openMissed(opened) {
        document.body.classList.toggle('fehler-offen', opened);
        missedSwitch.setAttribute('aria-expanded', String(opened || !missedFolded));
        missedSwitch.textContent = opened ? 'Fehlerliste schließen' : 'Was die Klasse falsch macht';
    }
    missedSwitch.addEventListener('click', () => openMissed(!document.body.classList.contains('fehler-offen')));

    // ---- One seat large: its screen as large as the window takes it with
    // the box's title and figures, every row whole.
    function fitLarge() {
        if (large.hidden) return;
        const box = /** @type {HTMLElement} */ (document.getElementById('gross-kasten'));
        const margin = 16;
        for (let attempt = 0; attempt < 4; attempt += 1) {
            const aroundWidth = box.offsetWidth - largeScreen.offsetWidth;
            const aroundHeight = box.offsetHeight - largeScreen.offsetHeight;
            const byWidth = (window.innerWidth - aroundWidth - margin) / COLUMNS / characterRatio;
            const byHeight = (window.innerHeight - aroundHeight - margin - ROWS * ROW_ROUNDING_PX) / ROWS / rowRatio;
            const size = Math.max(4, Math.floor(Math.min(byWidth, byHeight) * 2) / 2);
            if (largeScreen.style.fontSize === `${size}px`) break;
            largeScreen.style.fontSize = `${size}px`;
        }
        const seat = shownLarge === undefined ? undefined : seats.get(shownLarge);
        if (seat) drawCursor(largeScreen, seat.cursor);
    }

    setInterval(() => document.body.classList.toggle('blinkaus'), BLINK_HALF_PERIOD_MS);

    // ---- The class's summary for printing: a page for the lesson with each
    // pupil's runs and percentage, and the ten items missed most. Text
    // only: the print shows nothing else of the page.
    const SUMMARY_MISSED = 10;
    const summary = /** @type {HTMLElement} */ (document.getElementById('zusammenfassung'));

    /**
     * A table of text cells.
     * @param {string[]} head
     * @param {string[][]} rows
     */
    function textTable(head, rows) {
        const table = element('table');
        const headRow = table.createTHead().insertRow();
        for (const text of head) headRow.appendChild(element('th', '', text));
        const body = table.createTBody();
        for (const cells of rows) {
            const row = body.insertRow();
            for (const text of cells) row.appendChild(element('td', '', text));
        }
        return table;
    }

    /**
     * A row for each run, the pupil's name and percentage of all runs once
     * beside them: a line a run keeps a full class on one sheet.
     * @param {Info[]} pupils
     */
    function pupilsTable(pupils) {
        const table = element('table', 'schueler-druck');
        const headRow = table.createTHead().insertRow();
        for (const text of ['Schüler', 'Übung', 'Aufgaben', 'richtig', 'falsch', 'zu spät', 'Prozent', 'alle Durchgänge']) {
            headRow.appendChild(element('th', '', text));
        }
        const body = table.createTBody();
        for (const info of pupils) {
            const runs = [...info.runs, ...(info.run ? [info.run] : [])];
            const lines = runs.map((run) => [run === info.run ? `${run.exercise} (läuft)` : run.exercise,
                String(run.tasks), String(run.right), String(run.wrong), String(run.late), `${run.percent} %`]);
            if (lines.length === 0) lines.push(['noch kein Durchgang', '', '', '', '', '']);
            lines.forEach((cells, index) => {
                const row = body.insertRow();
                if (index === 0) {
                    const name = row.appendChild(element('th', '', seatTitle(info)));
                    name.scope = 'row';
                    name.rowSpan = lines.length;
                }
                cells.forEach((text, column) => row.appendChild(element('td', column > 0 ? 'zahl' : '', text)));
                if (index === 0) row.appendChild(element('td', 'zahl', overallPercent(runs))).rowSpan = lines.length;
            });
        }
        return table;
    }

    // A percentage of all the pupil's tasks, counted as the trainer counts a run's.
    /** @param {RunFigures[]} runs */
    function overallPercent(runs) {
        const tasks = runs.reduce((sum, run) => sum + run.tasks, 0);
        const right = runs.reduce((sum, run) => sum + run.right, 0);
        return tasks === 0 ? '–' : `${Math.floor((right * 100) / tasks)} %`;
    }

    function drawSummary() {
        const lesson = element('section', 'stunde-druck');
        const watchedName = shownClasses.find((entry) => entry.code === watchedCode)?.name;
        lesson.appendChild(element('h1', '', `Zusammenfassung der Stunde${watchedName ? ` – Klasse ${watchedName}` : ''}`));
        const ordered = [...seats.values()].sort((a, b) => a.info.number - b.info.number);
        const when = new Date().toLocaleString('de-DE', { dateStyle: 'long', timeStyle: 'short' });
        lesson.appendChild(element('p', '', `${when} · ${ordered.length} Schüler`));
        lesson.appendChild(element('h2', '', 'Die Schüler'));
        lesson.appendChild(pupilsTable(ordered.map((seat) => seat.info)));
        lesson.appendChild(element('h2', '', `Die ${SUMMARY_MISSED} häufigsten Fehler`));
        const missed = missedNow.slice(0, SUMMARY_MISSED);
        if (missed.length === 0) lesson.appendChild(element('p', '', 'Keine falschen Antworten.'));
        else {
            lesson.appendChild(textTable(['Übung', 'Aufgabe', 'Erwartet', 'Schüler', 'Falsch gegeben'],
                missed.map((item) => [item.exercise, item.task, item.expected, String(item.pupils), givenText(item)])));
        }
        summary.replaceChildren(lesson);
    }
    // Printed from the browser's own menu too, it is the summary that is printed.
    window.addEventListener('beforeprint', drawSummary);
    /** @type {HTMLElement} */ (document.getElementById('zusammenfassung-drucken')).addEventListener('click', () => {
        drawSummary();
        window.print();
    });

    // ---- The meanings beside the pupils' screens: the switch for the class,
    // and how many pupils use each language (which pupil, never).
    let meaningsShown = true;
    /**
     * @param {{ shown: boolean, languages: { tag: string, name: string, dir: string, pupils: number }[] }} meanings
     */
    function drawMeanings({ shown, languages }) {
        meaningsShown = shown;
        meaningsSwitch.textContent = `Bedeutungen für die Klasse: ${shown ? 'an' : 'aus'}`;
        meaningsSwitch.setAttribute('aria-pressed', String(shown));
        const parts = languages.map(({ tag, name, dir, pupils }) => {
            const span = element('span', 'sprache', name);
            span.lang = tag;
            span.dir = dir;
            return /** @type {[HTMLElement, string]} */ ([span, ` ${pupils}`]);
        });
        meaningsLanguages.replaceChildren(languages.length === 0 ? 'Niemand lässt sich Bedeutungen zeigen.' : 'Sprachen: ',
            ...parts.flatMap(([span, count], index) => (index === 0 ? [span, count] : [', ', span, count])));
    }
    meaningsSwitch.addEventListener('click', () => {
        sendAction('showMeanings', { shown: !meaningsShown });
    });

    // ---- The record (with a data folder): the earlier lessons on a page of
    // their own, and "Neue Stunde", which ends the lesson in the record
    // and begins the next one now. Shown only when the server records.
    const recordPart = /** @type {HTMLElement} */ (document.getElementById('aufgezeichnet'));
    const earlierLink = /** @type {HTMLAnchorElement} */ (document.getElementById('fruehere-stunden'));
    const newLessonQuestion = /** @type {HTMLElement} */ (document.getElementById('neue-stunde-frage'));
    const newLessonStatus = /** @type {HTMLElement} */ (document.getElementById('neue-stunde-status'));
    fetch('/lehrer/aufzeichnung/klassen', { credentials: 'same-origin' })
        .then((response) => { recordPart.hidden = !response.ok; }, () => {});
    // The watched class's lessons first, with teachers' accounts.
    earlierLink.addEventListener('click', () => {
        const watchedName = shownClasses.find((entry) => entry.code === watchedCode)?.name;
        earlierLink.href = watchedName === undefined ? '/lehrer/stunden' : `/lehrer/stunden?${new URLSearchParams({ klasse: watchedName })}`;
    });
    /** @type {HTMLElement} */ (document.getElementById('neue-stunde')).addEventListener('click', () => {
        newLessonQuestion.hidden = false;
        /** @type {HTMLElement} */ (document.getElementById('neue-stunde-nein')).focus();
    });
    /** @type {HTMLElement} */ (document.getElementById('neue-stunde-nein')).addEventListener('click', () => {
        newLessonQuestion.hidden = true;
    });
    /** @type {HTMLElement} */ (document.getElementById('neue-stunde-ja')).addEventListener('click', () => {
        newLessonQuestion.hidden = true;
        if (!sendAction('newLesson', {})) newLessonStatus.textContent = 'Keine Verbindung zum Server.';
    });
    /** @param {{ started: boolean, at: number }} message */
    function newLessonNews({ started, at }) {
        const time = new Date(at).toLocaleTimeString('de-DE', { hour: '2-digit', minute: '2-digit' });
        if (started) newLessonStatus.textContent = `Neue Stunde seit ${time}.`;
        else newLessonStatus.textContent = manyClasses ? 'Erst eine Klasse öffnen und unten zeigen.' : 'Die neue Stunde ließ sich nicht anlegen.';
    }

    // ---- The word set the class runs on: the sets the server knows, those
    // the checker calls unusable shown but not to be chosen. A choice holds
    // from each pupil's next exercise run on.
    const setsPart = /** @type {HTMLElement} */ (document.getElementById('woerter'));
    const setChoice = /** @type {HTMLSelectElement} */ (document.getElementById('woerter-wahl'));
    const setStatus = /** @type {HTMLElement} */ (document.getElementById('woerter-status'));
    /**
     * @typedef {{ source: string, name: string, description: string, usable: boolean }} SetEntry
     */
    async function loadSets() {
        const url = new URL('/lehrer/sammlungen', window.location.href);
        if (watchedCode !== undefined) url.searchParams.set('klasse', watchedCode);
        let answer;
        try {
            const response = await fetch(url);
            answer = await response.json();
            if (!response.ok) throw new Error(answer.fehler);
        } catch {
            setsPart.hidden = true;
            return;
        }
        const { sets, chosen } = /** @type {{ sets: SetEntry[], chosen?: { source: string, name: string } }} */ (answer);
        setChoice.replaceChildren(...sets.map((set) => {
            const option = element('option', '', `${set.name}${set.source === 'own' ? ' (eigene)' : ''}`
                + `${set.description ? ` – ${set.description}` : ''}${set.usable ? '' : ' (nicht brauchbar)'}`);
            option.value = `${set.source}:${set.name}`;
            option.disabled = !set.usable;
            return option;
        }));
        if (chosen) setChoice.value = `${chosen.source}:${chosen.name}`;
        // With classes, only for the class the page shows.
        setsPart.hidden = manyClasses && watchedCode === undefined;
    }
    /** @type {HTMLButtonElement} */ (document.getElementById('woerter-waehlen')).addEventListener('click', () => {
        const [source, ...name] = setChoice.value.split(':');
        if (!source) return;
        setStatus.textContent = sendAction('chooseSet', { source, name: name.join(':') }) ? 'Wird gewählt …' : 'Keine Verbindung zum Server.';
    });
    /** @param {{ type: string, name?: string, problem?: string }} message */
    function setNews(message) {
        setStatus.textContent = message.type === 'setChosen' ? `Ab der nächsten Übung: ${message.name}` : message.problem ?? '';
        if (message.type === 'setChosen') loadSets();
    }

    // ---- Connection: the server sends the whole picture, then what changes.
    function connect() {
        const url = new URL('/lehrer/strom', window.location.href);
        if (watchedCode !== undefined) url.searchParams.set('klasse', watchedCode);
        url.protocol = url.protocol === 'https:' ? 'wss:' : 'ws:';
        socket = new WebSocket(url);
        socket.onopen = () => {
            status.textContent = 'Verbunden.';
            if (manyClasses) sendAction('listClasses', {});
            loadSets();
        };
        socket.onmessage = (event) => {
            const message = JSON.parse(event.data);
            if (message.type === 'roomCode') {
                showRoomView(message);
                return;
            }
            if (message.type === 'newLesson') {
                newLessonNews(message);
                return;
            }
            if (message.type === 'classes' || message.type === 'classProblem') {
                classNews(message);
                return;
            }
            if (message.type === 'setChosen' || message.type === 'setProblem') {
                setNews(message);
                return;
            }
            if (message.type === 'all') {
                for (const id of [...seats.keys()]) removeSeat(id);
                drawRules(message.rules);
                for (const entry of message.seats) applySeat(entry);
            } else {
                for (const entry of message.seats) applySeat(entry);
                for (const id of message.gone) removeSeat(id);
            }
            if (message.missed) drawMissed(message.missed);
            if (message.meanings) drawMeanings(message.meanings);
            // What the server wants the teacher to know; text, like everything shown here.
            if (message.listNotice !== undefined) {
                serverNotice.textContent = message.listNotice;
                serverNotice.hidden = message.listNotice === '';
            }
            if (typeof message.notice === 'string') {
                notice.textContent = message.notice;
                notice.hidden = message.notice === '';
            }
            placeInOrder();
            fitScreens();
            const watchedName = shownClasses.find((entry) => entry.code === watchedCode)?.name;
            status.textContent = `Verbunden${watchedName ? ` (Klasse ${watchedName})` : ''}. ${seats.size} ${seats.size === 1 ? 'Platz' : 'Plätze'}, ${message.rows} Antworten.`;
        };
        socket.onclose = (event) => {
            // A new link: this page's own comes back with its new cookie, another's stays closed.
            if (event.code === 4030) {
                const own = renewal;
                renewal = undefined;
                if (own) own.then(connect);
                else status.textContent = 'Die Lehrerseite hat einen neuen Link bekommen; diese Seite gilt nicht mehr.';
                return;
            }
            // The watched class was closed (on another page, or the teacher was removed).
            if (event.code === 4009) {
                watchedCode = undefined;
                csvLink.hidden = true;
                connect();
                return;
            }
            status.textContent = 'Keine Verbindung zum Server. Neuer Versuch in Kürze … '
                + '(Nach einem Neustart des Servers gilt nur die neue Adresse der Lehrerseite.)';
            setTimeout(connect, RECONNECT_MS);
        };
    }
    connect();
})();
