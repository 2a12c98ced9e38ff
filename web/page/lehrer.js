// The teacher's page: every seat's screen in miniature with its figures, one
// seat large on a click, and what the class gets wrong. It only shows: it
// sends nothing to any trainer. Pupils' words are set as text, never as markup.
'use strict';

(() => {
    const ROWS = 25;
    const COLUMNS = 80;
    // A PC text mode shows blinking text for 16 frames and hides it for 16,
    // at 70 frames a second.
    const BLINK_HALF_PERIOD_MS = Math.round((16 * 1000) / 70);
    const RECONNECT_MS = 2000;

    const grid = document.getElementById('plaetze');
    const status = document.getElementById('verbindung');
    const serverNotice = document.getElementById('server-hinweis');
    const notice = document.getElementById('hinweis');
    const rulesText = document.getElementById('regeln');
    const missedTable = document.getElementById('fehler-tabelle');
    const missedEmpty = document.getElementById('fehler-leer');
    const large = document.getElementById('gross');
    const largeTitle = document.getElementById('gross-titel');
    const largeScreen = document.getElementById('gross-bild');
    const largeFigures = document.getElementById('gross-zahlen');

    // Seat id -> { info, screen (rows of runs), cursor, tile parts }.
    const seats = new Map();
    let shownLarge;

    function element(tag, className, text) {
        const node = document.createElement(tag);
        if (className) node.className = className;
        if (text !== undefined) node.textContent = text;
        return node;
    }

    // ---- Screens: rows of [text, fg, bg, blink?] runs; a colour is a PC
    // palette number or an RGB colour.
    function runSpan([text, fg, bg, blink]) {
        const span = element('span', '', text);
        if (typeof fg === 'number') span.classList.add(`f${fg}`);
        else span.style.color = fg;
        if (typeof bg === 'number') span.classList.add(`h${bg}`);
        else span.style.backgroundColor = bg;
        if (blink) span.classList.add('k');
        return span;
    }

    function makeScreen(host) {
        const rows = [];
        for (let y = 0; y < ROWS; y += 1) rows.push(host.appendChild(element('div', 'zeile')));
        return rows;
    }

    function drawRow(rowElement, runs) {
        rowElement.replaceChildren(...runs.map(runSpan));
    }

    function drawCursor(host, cursor) {
        let mark = host.querySelector('.zeiger');
        if (!mark) mark = host.appendChild(element('span', 'zeiger'));
        mark.style.left = `${cursor[0]}ch`;
        mark.style.top = `${cursor[1]}em`;
    }

    // ---- Figures.
    // A run's figures as the trainer's status line counts them.
    function runLine(run) {
        const count = `${run.tasks} ${run.tasks === 1 ? 'Aufgabe' : 'Aufgaben'}`;
        return `${count} · ${run.right} richtig · ${run.wrong} falsch · ${run.late} zu spät · ${run.percent} %`;
    }

    function seatTitle(info) {
        return info.name || `Platz ${info.number}`;
    }

    function drawInfo(seat) {
        const { info, parts } = seat;
        parts.name.textContent = seatTitle(info);
        parts.exercise.textContent = info.exercise || '–';
        const lines = [];
        if (info.run) lines.push(`läuft: ${runLine(info.run)}`);
        const last = info.runs[info.runs.length - 1];
        if (last) lines.push(`zuletzt: ${runLine(last)}`);
        parts.figures.replaceChildren(...lines.map((line) => element('div', '', line)));
        parts.stuck.textContent = info.stuck.join(' · ');
        parts.tile.classList.toggle('fest', info.stuck.length > 0);
    }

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
        const described = [[exercise, 'uebung'], [figures, 'zahlen'], [stuck, 'grund']].map(([part, what]) => {
            part.id = `platz-${id}-${what}`;
            return part.id;
        });
        name.setAttribute('aria-describedby', described.join(' '));
        const seat = {
            info: { id, number: 0, name: '', exercise: '', run: null, runs: [], stuck: [] },
            screen: Array.from({ length: ROWS }, () => []),
            cursor: [0, 0],
            parts: { tile, name, exercise, rows, figures, stuck },
        };
        tile.addEventListener('click', () => showLarge(id));
        seats.set(id, seat);
        return seat;
    }

    function placeInOrder() {
        const ordered = [...seats.values()].sort((a, b) => a.info.number - b.info.number).map((seat) => seat.parts.tile);
        if (ordered.some((tile, i) => grid.children[i] !== tile)) grid.replaceChildren(...ordered);
    }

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
                seat.screen[y] = runs;
                drawRow(seat.parts.rows[y], runs);
                if (shownLarge === entry.id) drawRow(largeRows[y], runs);
            }
        }
        if (entry.cursor) {
            seat.cursor = entry.cursor;
            if (shownLarge === entry.id) drawCursor(largeScreen, seat.cursor);
        }
        if (shownLarge === entry.id && entry.number !== undefined) drawLargeInfo(seat);
    }

    function removeSeat(id) {
        const seat = seats.get(id);
        if (!seat) return;
        seat.parts.tile.remove();
        seats.delete(id);
        if (shownLarge === id) {
            largeTitle.textContent += ' – beendet';
        }
    }

    // ---- One seat large.
    const largeRows = makeScreen(largeScreen);

    function showLarge(id) {
        const seat = seats.get(id);
        if (!seat) return;
        shownLarge = id;
        seat.screen.forEach((runs, y) => drawRow(largeRows[y], runs));
        drawCursor(largeScreen, seat.cursor);
        drawLargeInfo(seat);
        large.hidden = false;
        fitScreens();
        document.getElementById('gross-zu').focus();
    }

    function closeLarge() {
        const id = shownLarge;
        shownLarge = undefined;
        large.hidden = true;
        seats.get(id)?.parts.name.focus();
    }
    document.getElementById('gross-zu').addEventListener('click', closeLarge);
    large.addEventListener('click', (event) => {
        if (event.target === large) closeLarge();
    });
    window.addEventListener('keydown', (event) => {
        if (large.hidden) return;
        if (event.key === 'Escape') closeLarge();
        // The dialog is modal: its one button keeps the focus.
        if (event.key === 'Tab') {
            event.preventDefault();
            document.getElementById('gross-zu').focus();
        }
    });

    // ---- What the class gets wrong.
    function givenText(item) {
        const parts = item.given.map(([text, count]) => `${text} ×${count}`);
        if (item.otherGiven > 0) parts.push(`andere ×${item.otherGiven}`);
        return parts.join(', ');
    }

    function drawMissed(items) {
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

    function drawRules(rules) {
        rulesText.textContent = `Hervorgehoben: seit ${rules.silenceMinutes} min keine Antwort, `
            + `oder unter ${rules.belowPercent} % richtig ab ${rules.minTasks} Aufgaben im laufenden (sonst letzten) Durchgang.`;
    }

    // ---- Sizes: the largest font at which a screen fits its box.
    let characterRatio;
    function measureRatio() {
        const probe = document.body.appendChild(element('span', 'bild messen', 'M'.repeat(COLUMNS)));
        characterRatio = probe.getBoundingClientRect().width / COLUMNS / 100;
        probe.remove();
    }

    function fitScreens() {
        if (!characterRatio) measureRatio();
        const first = grid.querySelector('.platz');
        if (first) {
            // The tile's width inside its 3 px padding.
            const width = first.clientWidth - 6;
            grid.style.setProperty('--mini', `${Math.max(2, Math.floor((width / COLUMNS / characterRatio) * 100) / 100)}px`);
        }
        if (!large.hidden) {
            const size = Math.min((window.innerWidth * 0.92) / COLUMNS / characterRatio, (window.innerHeight * 0.72) / ROWS);
            largeScreen.style.fontSize = `${Math.floor(size * 2) / 2}px`;
        }
    }
    window.addEventListener('resize', fitScreens);
    if (document.fonts) document.fonts.ready.then(() => { characterRatio = undefined; fitScreens(); });

    setInterval(() => document.body.classList.toggle('blinkaus'), BLINK_HALF_PERIOD_MS);

    // ---- Connection: the server sends the whole picture, then what changes.
    function connect() {
        const url = new URL('/lehrer/strom', window.location.href);
        url.protocol = url.protocol === 'https:' ? 'wss:' : 'ws:';
        const socket = new WebSocket(url);
        socket.onopen = () => { status.textContent = 'Verbunden.'; };
        socket.onmessage = (event) => {
            const message = JSON.parse(event.data);
            if (message.type === 'all') {
                for (const id of [...seats.keys()]) removeSeat(id);
                drawRules(message.rules);
                for (const entry of message.seats) applySeat(entry);
            } else {
                for (const entry of message.seats) applySeat(entry);
                for (const id of message.gone) removeSeat(id);
            }
            if (message.missed) drawMissed(message.missed);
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
            status.textContent = `Verbunden. ${seats.size} ${seats.size === 1 ? 'Platz' : 'Plätze'}, ${message.rows} Antworten.`;
        };
        socket.onclose = () => {
            status.textContent = 'Keine Verbindung zum Server. Neuer Versuch in Kürze … '
                + '(Nach einem Neustart des Servers gilt nur die neue Adresse der Lehrerseite.)';
            setTimeout(connect, RECONNECT_MS);
        };
    }
    connect();
})();
