// @ts-check
// The pupil's page: one trainer's 80 x 25 screen, in the PC's colours, with
// blinking text, scaled to the window, and every key given to the trainer.
'use strict';

(() => {
    const COLUMNS = 80;
    const ROWS = 25;

    // The PC's 16 colours in the terminal's order (red before blue): the
    // trainer asks for "yellow" where the PC shows brown.
    /** @type {Record<string, string>} */
    const pcColours = {
        black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
        blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
        brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
        brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
    };
    const paletteOrder = ['black', 'red', 'green', 'yellow', 'blue', 'magenta', 'cyan', 'white',
        'brightBlack', 'brightRed', 'brightGreen', 'brightYellow',
        'brightBlue', 'brightMagenta', 'brightCyan', 'brightWhite'];
    const palette = paletteOrder.map((name) => pcColours[name]);

    // A PC text mode shows blinking text for 16 frames and hides it for 16,
    // at 70 frames a second.
    const BLINK_HALF_PERIOD_MS = Math.round((16 * 1000) / 70);

    // The server takes at most this much input in one message.
    const MAX_INPUT_BYTES = 4096;

    // German notices by the server's close codes.
    /** @typedef {{ text: string, button: string }} Notice */
    /** @type {Record<number, Notice>} */
    const notices = {
        4000: { text: 'Der Trainer ist beendet.', button: 'Neu starten' },
        4001: { text: 'Die Klasse ist voll. Warte kurz, bis ein Platz frei wird.', button: 'Noch einmal versuchen' },
        4002: { text: 'Der Trainer konnte nicht starten. Bitte sag deiner Lehrerin oder deinem Lehrer Bescheid.', button: 'Noch einmal versuchen' },
        4003: {
            text: 'Von diesem Gerät oder Netz aus sind schon so viele Trainer offen, wie erlaubt sind. '
                + 'Schließe einen anderen Grammatikus-Tab oder warte, bis ein Platz frei wird.',
            button: 'Noch einmal versuchen',
        },
        4004: { text: 'Der Klassenserver wurde beendet.', button: 'Neu verbinden' },
        4005: { text: 'Der Klassencode stimmt nicht.', button: 'Noch einmal eingeben' },
        4006: {
            text: 'Gerade kommen sehr viele Anmeldungen mit falschem Klassencode. '
                + 'Warte einen Moment und gib ihn dann noch einmal ein.',
            button: 'Noch einmal eingeben',
        },
        4007: { text: 'Die Anmeldung wurde nicht angenommen.', button: 'Noch einmal eingeben' },
        4009: { text: 'Die Klasse wurde geschlossen.', button: 'Neu verbinden' },
        4010: { text: 'Die Lehrkraft hat deine Übung beendet.', button: 'Neu verbinden' },
        4011: { text: 'Die Lehrkraft hat die Stunde beendet.', button: 'Neu verbinden' },
        1009: { text: `Die Eingabe war zu lang (mehr als ${MAX_INPUT_BYTES} Bytes auf einmal). Der Trainer wurde beendet.`, button: 'Neu starten' },
    };
    const lostConnection = { text: 'Die Verbindung zum Server ist abgebrochen.', button: 'Neu verbinden' };
    const pasteTooLong = {
        text: `Der eingefügte Text ist zu lang (mehr als ${MAX_INPUT_BYTES} Bytes auf einmal) und wurde nicht übernommen.`,
        button: 'Weiter',
    };

    // Its font size is set here, so it is never missing.
    const term = /** @type {import('@xterm/xterm').Terminal & { options: { fontSize: number } }} */ (new Terminal({
        cols: COLUMNS,
        rows: ROWS,
        scrollback: 0,
        fontFamily: '"DejaVu Sans Mono", "Liberation Mono", "Courier New", monospace',
        fontSize: 16,
        lineHeight: 1,
        letterSpacing: 0,
        cursorBlink: true,
        cursorStyle: 'underline',
        theme: { ...pcColours, background: pcColours.black, foreground: pcColours.white, cursor: pcColours.white },
    }));
    const host = /** @type {HTMLElement} */ (document.getElementById('bildschirm'));
    term.open(host);
    const screen = /** @type {HTMLElement} */ (host.querySelector('.xterm-screen'));
    const reader = Reader.attach(term);

    // ---- Blink: a layer over the blinking cells in their background colour,
    // shown in the hidden half of each period.
    const blinkLayer = document.createElement('div');
    blinkLayer.className = 'blinkschicht aus';
    blinkLayer.setAttribute('aria-hidden', 'true');
    screen.appendChild(blinkLayer);

    /** @param {import('@xterm/xterm').IBufferCell} cell */
    function cellColour(cell) {
        // Inverse cells show their foreground behind the glyph.
        const inverse = cell.isInverse();
        const isDefault = inverse ? cell.isFgDefault() : cell.isBgDefault();
        const isPalette = inverse ? cell.isFgPalette() : cell.isBgPalette();
        const value = inverse ? cell.getFgColor() : cell.getBgColor();
        if (isDefault) return inverse ? pcColours.white : pcColours.black;
        if (isPalette) return palette[value] || pcColours.black;
        return `#${value.toString(16).padStart(6, '0')}`;
    }

    let blinkPending = false;
    function redrawBlinkLayer() {
        blinkPending = false;
        const buffer = term.buffer.active;
        const width = screen.clientWidth / COLUMNS;
        const height = screen.clientHeight / ROWS;
        const boxes = [];
        const cell = buffer.getNullCell();
        for (let y = 0; y < ROWS; y += 1) {
            const line = buffer.getLine(buffer.viewportY + y);
            if (!line) continue;
            let x = 0;
            while (x < COLUMNS) {
                if (!line.getCell(x, cell) || !cell.isBlink()) {
                    x += 1;
                    continue;
                }
                const colour = cellColour(cell);
                const start = x;
                while (x < COLUMNS && line.getCell(x, cell) && cell.isBlink() && cellColour(cell) === colour) x += 1;
                const box = document.createElement('span');
                box.style.left = `${start * width}px`;
                box.style.top = `${y * height}px`;
                box.style.width = `${(x - start) * width}px`;
                box.style.height = `${height}px`;
                box.style.background = colour;
                boxes.push(box);
            }
        }
        blinkLayer.replaceChildren(...boxes);
    }
    function scheduleBlinkLayer() {
        if (blinkPending) return;
        blinkPending = true;
        requestAnimationFrame(redrawBlinkLayer);
    }
    term.onRender(scheduleBlinkLayer);
    setInterval(() => blinkLayer.classList.toggle('aus'), BLINK_HALF_PERIOD_MS);

    // ---- Scale: the largest font at which all 80 x 25 cells fit their
    // place on the page, beside or under the keys (key-row.js).
    const pageArea = /** @type {HTMLElement} */ (document.getElementById('seite'));
    function fitToHost() {
        for (let step = 0; step < 4; step += 1) {
            const size = term.options.fontSize;
            const scale = Math.min(host.clientWidth / screen.offsetWidth, host.clientHeight / screen.offsetHeight);
            const next = Math.max(6, Math.floor(size * scale * 2) / 2);
            if (next === size) break;
            term.options.fontSize = next;
        }
        // Cells are whole pixels: rounded up, they can leave it too large by a little.
        const tooLarge = () => screen.offsetWidth > host.clientWidth || screen.offsetHeight > host.clientHeight;
        while (term.options.fontSize > 6 && tooLarge()) term.options.fontSize -= 0.5;
        return term.options.fontSize;
    }
    const layout = KeyRow.createLayout({ page: pageArea, panel: /** @type {HTMLElement} */ (document.getElementById('tastenfeld')), fit: fitToHost });
    // Where even the smallest font does not fit (a phone held across with
    // its keyboard open), the cursor's row stays in view.
    function keepCursorInView() {
        if (host.scrollHeight <= host.clientHeight) return;
        const rowHeight = screen.offsetHeight / ROWS;
        const cursorTop = screen.offsetTop + term.buffer.active.cursorY * rowHeight;
        host.scrollTop = Math.max(0, cursorTop - (host.clientHeight - rowHeight) / 2);
    }
    const teacherMessage = /** @type {HTMLElement} */ (document.getElementById('lehrer-nachricht'));
    const teacherMessageText = /** @type {HTMLElement} */ (document.getElementById('lehrer-nachricht-text'));
    function fitToWindow(again = false) {
        let area = KeyRow.visibleArea(window, window.visualViewport);
        if (!teacherMessage.hidden) {
            teacherMessage.style.left = `${area.left}px`;
            teacherMessage.style.top = `${area.top}px`;
            teacherMessage.style.width = `${area.width}px`;
            const above = teacherMessage.offsetHeight;
            area = { ...area, top: area.top + above, height: Math.max(0, area.height - above) };
        }
        layout(area, again);
        keepCursorInView();
        scheduleBlinkLayer();
    }
    window.addEventListener('resize', () => fitToWindow());
    // The device keyboard shortens the visual viewport, not the window.
    window.visualViewport?.addEventListener('resize', () => fitToWindow());
    window.visualViewport?.addEventListener('scroll', () => fitToWindow());
    term.onCursorMove(keepCursorInView);
    if (document.fonts) document.fonts.ready.then(() => fitToWindow(true));

    // ---- Keys by finger: shown at first where the pointer is a finger,
    // and the switch shows or hides them on any device.
    const keyRow = /** @type {HTMLElement} */ (document.getElementById('tasten'));
    const keySwitch = /** @type {HTMLElement} */ (document.getElementById('tasten-schalter'));
    KeyRow.buildKeys({
        keys: keyRow,
        // As if typed: the same way to the trainer as every other key.
        send: (data) => term.input(data, true),
        deviceKeyboard: () => {
            if (host.contains(document.activeElement)) term.blur();
            else term.focus();
        },
    });
    /** @param {boolean} shown */
    function showKeys(shown) {
        keyRow.hidden = !shown;
        keySwitch.setAttribute('aria-pressed', String(shown));
        fitToWindow(true);
    }
    keySwitch.addEventListener('mousedown', (event) => event.preventDefault());
    keySwitch.addEventListener('click', () => showKeys(/** @type {boolean} */ (keyRow.hidden)));
    showKeys(window.matchMedia('(pointer: coarse)').matches);
    // The word set the class runs on, as text: the teacher names it.
    const setLine = /** @type {HTMLElement} */ (document.getElementById('sammlung'));
    /** @param {string} name */
    function showSetName(name) {
        setLine.textContent = `Wörter: ${name}`;
        setLine.hidden = false;
    }

    // The teacher's message, as text, until the pupil dismisses it; the
    // screen is fitted again to the room left under it.
    /** @param {string} text */
    function showTeacherMessage(text) {
        teacherMessageText.textContent = text;
        teacherMessage.hidden = false;
        fitToWindow(true);
    }
    /** @type {HTMLElement} */ (document.getElementById('lehrer-nachricht-knopf')).addEventListener('click', () => {
        teacherMessage.hidden = true;
        fitToWindow(true);
        term.focus();
    });
    // The task's word in the pupil's language, in the panel with the keys.
    const meaning = MeaningPanel.attach({
        choice: /** @type {HTMLSelectElement} */ (document.getElementById('sprache')),
        panel: /** @type {HTMLElement} */ (document.getElementById('bedeutung')),
        text: /** @type {HTMLElement} */ (document.getElementById('bedeutung-text')), languages: Languages.LANGUAGES, relayout: () => fitToWindow(true),
    });
    // The keys and switches shown, in their order.
    const shownControls = () => [.../** @type {NodeListOf<HTMLButtonElement>} */ (pageArea.querySelectorAll('#tastenfeld button'))].filter((b) => b.offsetParent !== null);
    // From the keys and switches, Escape and Tab past the last go back to the screen.
    /** @type {HTMLElement} */ (document.getElementById('tastenfeld')).addEventListener('keydown', (event) => {
        const controls = shownControls();
        const last = event.key === 'Tab' && !event.shiftKey && document.activeElement === controls[controls.length - 1];
        if (event.key !== 'Escape' && !last) return;
        event.preventDefault();
        term.focus();
    });

    // ---- Keys: F1 to F12 belong to the trainer, not to the browser (F5
    // would reload the page and end the pupil's run).
    const functionKey = /^F([1-9]|1[0-2])$/;
    // Tab is the trainer's; Shift+Tab leaves the screen for the page's keys
    // and switches, so that they are reached by keyboard too.
    term.attachCustomKeyEventHandler((event) => {
        if (event.key === 'Tab' && event.shiftKey) {
            if (event.type === 'keydown') {
                event.preventDefault();
                shownControls().at(-1)?.focus();
            }
            return false;
        }
        if (functionKey.test(event.key)) event.preventDefault();
        return true;
    });
    // With the focus elsewhere the browser still sees the key first.
    window.addEventListener('keydown', (event) => {
        if (!functionKey.test(event.key)) return;
        event.preventDefault();
        if (startPage.hidden) term.focus();
    });
    host.addEventListener('mousedown', () => term.focus());

    // ---- Notices over the screen, and the start page in front of it.
    const notice = /** @type {HTMLElement} */ (document.getElementById('hinweis'));
    const noticeText = /** @type {HTMLElement} */ (document.getElementById('hinweis-text'));
    const noticeButton = /** @type {HTMLElement} */ (document.getElementById('hinweis-knopf'));

    // ---- Tones: the first key press or click anywhere lets the page play
    // them; the switch stays as the pupil set it for as long as the page is open.
    const tones = Klang.createTonePlayer(() => new AudioContext());
    const unlockTones = () => tones.unlock();
    for (const type of ['keydown', 'mousedown', 'pointerdown', 'touchstart']) window.addEventListener(type, unlockTones, { capture: true });
    const toneSwitch = /** @type {HTMLElement} */ (document.getElementById('ton'));
    function showToneSwitch() {
        // Its name says what a press does; a pressed state beside it would
        // have a screen reader say "Ton an, gedrückt" while the sound is off.
        toneSwitch.textContent = tones.muted ? 'Ton an' : 'Ton aus';
    }
    // The keys stay with the screen: a click or tap on the switch never
    // takes the focus (nor opens or closes the device keyboard).
    toneSwitch.addEventListener('mousedown', (event) => event.preventDefault());
    toneSwitch.addEventListener('click', () => {
        tones.setMuted(!tones.muted);
        showToneSwitch();
    });
    showToneSwitch();

    // ---- The report: on paper only, as plain text. The pupil typed the
    // name in it, so it never becomes markup.
    const printView = /** @type {HTMLElement} */ (document.getElementById('druck'));
    /** @param {string} text */
    function printReport(text) {
        printView.textContent = text;
        window.print();
    }
    window.addEventListener('afterprint', () => {
        printView.textContent = '';
        term.focus();
    });

    // ---- Start page: the class code and a first name, sent as the first
    // message. The code is kept only until it is sent.
    const startPage = /** @type {HTMLElement} */ (document.getElementById('anmeldung'));
    const codeField = /** @type {HTMLElement} */ (document.getElementById('code-feld'));
    const codeInput = /** @type {HTMLInputElement} */ (document.getElementById('code'));
    const nameInput = /** @type {HTMLInputElement} */ (document.getElementById('vorname'));
    const startError = /** @type {HTMLElement} */ (document.getElementById('anmeldung-fehler'));
    const needsCode = document.body.dataset.klassencode !== 'nein';
    codeField.hidden = !needsCode;
    let pupilName = '';

    // Under the start page or a notice, the screen and its keys are out of
    // reach, also of Tab: the focus stays on what is in front.
    function coverScreen() {
        pageArea.inert = !startPage.hidden || !notice.hidden;
    }

    function showStartPage() {
        notice.hidden = true;
        coverScreen();
        startPage.hidden = false;
        coverScreen();
        codeInput.value = '';
        nameInput.value = pupilName;
        startError.textContent = '';
        (needsCode ? codeInput : nameInput).focus();
    }
    startPage.addEventListener('submit', (event) => {
        event.preventDefault();
        const name = nameInput.value.trim();
        const code = codeInput.value.trim();
        const problem = Vorname.nameProblem(name) || (needsCode && code === '' ? 'Bitte den Klassencode eingeben.' : undefined);
        if (problem) {
            startError.textContent = problem;
            return;
        }
        pupilName = name;
        codeInput.value = '';
        startPage.hidden = true;
        coverScreen();
        connect(JSON.stringify({ code, name, lang: meaning.language() }));
    });
    // Without a code, a new connection needs nothing new from the pupil.
    function again() {
        if (needsCode) showStartPage();
        else connect(JSON.stringify({ code: '', name: pupilName, lang: meaning.language() }));
    }

    // ---- Connection: one place, one trainer; the socket to it is made
    // again when it is lost (reconnect.js).
    // What the notice's button does: connect again, or only go back to the screen.
    /** @type {() => void} */
    let noticeAction;

    /**
     * @param {Notice} notice
     * @param {() => void} action
     */
    function showNotice({ text, button }, action) {
        noticeText.textContent = text;
        noticeButton.textContent = button;
        noticeButton.hidden = button === '';
        noticeAction = action;
        notice.hidden = false;
        coverScreen();
        if (button !== '') noticeButton.focus();
    }

    const interrupted = { text: 'Die Verbindung ist unterbrochen. Ich verbinde neu …', button: '' };
    const takenOver = { text: 'Diese Übung ist jetzt in einem anderen Fenster offen.', button: 'Hier weiterüben' };
    const runOver = 'Diese Übung ist beendet.';
    const lostTooLong = {
        text: 'Die Verbindung war zu lange unterbrochen. Diese Übung ist beendet.', button: 'Neu starten',
    };
    const encoder = new TextEncoder();
    /** @type {ReturnType<typeof Klassenstrom.createParser>} */
    let stream;
    const link = Reconnect.createLink({
        storage: window.sessionStorage,
        url: () => {
            const url = new URL('/terminal', window.location.href);
            url.protocol = url.protocol === 'https:' ? 'wss:' : 'ws:';
            return url;
        },
        events: {
            // Tones and the report come in the screen's stream; xterm.js never sees them.
            connected: () => {
                stream = Klassenstrom.createParser((sequence) => {
                    if (sequence.kind === 'tone') tones.play(sequence.data);
                    else if (sequence.kind === 'report') printReport(sequence.data);
                    else if (sequence.kind === 'verdict') reader.take(sequence.data);
                    else if (sequence.kind === 'meaning') meaning.take(sequence.data);
                });
            },
            screen: (text) => {
                const screenText = stream.feed(text);
                if (screenText !== '') term.write(screenText);
            },
            closed: (event) => {
                // The trainer's own message about what stopped it, as text.
                const failed = event.code === 4008 && {
                    text: `Der Trainer ist mit einem Fehler beendet: ${event.reason} Bitte sag deiner Lehrerin oder deinem Lehrer Bescheid.`,
                    button: 'Neu starten',
                };
                showNotice(failed || notices[event.code] || lostConnection, again);
            },
            interrupted: (yes) => {
                if (yes) showNotice(interrupted, () => {});
                else backToScreen();
            },
            over: (why) => {
                if (why === 'lost') {
                    showNotice(lostTooLong, again);
                    return;
                }
                showStartPage();
                startError.textContent = runOver;
            },
            notice: (text) => showTeacherMessage(text),
            setName: (name) => showSetName(name),
            takenOver: () => showNotice(takenOver, () => {
                backToScreen();
                link.resume();
            }),
        },
    });
    term.onData((data) => {
        const bytes = encoder.encode(data);
        // Only a paste is this long; the server would end the trainer for it.
        if (bytes.length > MAX_INPUT_BYTES) {
            showNotice(pasteTooLong, backToScreen);
            return;
        }
        link.send(bytes);
    });

    /** @param {string} hello the first message: the sign-in */
    function connect(hello) {
        notice.hidden = true;
        coverScreen();
        term.reset();
        reader.reset();
        meaning.reset();
        link.start(hello);
        term.focus();
    }
    function backToScreen() {
        notice.hidden = true;
        coverScreen();
        term.focus();
    }
    noticeButton.addEventListener('click', () => noticeAction());
    // Leaving the page: the trainer waits a little for the tab to be
    // opened again, and the pupil is asked first while a run is under way.
    window.addEventListener('pagehide', () => link.leave());
    window.addEventListener('pageshow', (event) => {
        if (event.persisted) link.resume();
    });
    window.addEventListener('beforeunload', (event) => {
        if (!link.inRun()) return;
        event.preventDefault();
        event.returnValue = '';
    });
    // A tab that had a place goes back to it, without the start page.
    if (link.resume()) term.focus();
    else showStartPage();
})();
