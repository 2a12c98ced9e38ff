// @ts-check
// The meanings of a set's words as a table in the editor of word sets: a
// row per German word, a column per language, checked as it is typed by
// the server's checker, whose messages this page only places at the rows
// and cells they name. The words the lists ask that have no row yet are
// offered. Every cell is set as text, never as markup; a right-to-left
// language's cells run right to left.
'use strict';

(() => {
    const API = '/lehrer/sammlungen/bedeutungen';
    // Typing pauses this long before the table is checked.
    const CHECK_DELAY_MS = 400;

    /**
     * @typedef {'shipped' | 'own'} Source
     * @typedef {{ word: string, glosses: string[] }} Row
     * @typedef {{ severity: 'refuse' | 'warn', text: string, rows: number[], header: boolean, column: number | null }} Message
     * @typedef {{ source: Source, name: string, readOnly: boolean, languages: string[], rows: Row[], version: string,
     *     usable: boolean, messages: Message[], withoutRow: string[], notAsked: string[] }} Table
     */

    const pageToken = /** @type {HTMLMetaElement} */ (document.querySelector('meta[name="grammatikus-token"]')).content;
    /** @param {string} id */
    const byId = (id) => /** @type {HTMLElement} */ (document.getElementById(id));
    const part = byId('bedeutungen');
    const openButton = /** @type {HTMLButtonElement} */ (byId('bedeutungen-oeffnen'));
    const title = byId('bedeutungen-titel');
    const size = byId('bedeutungen-umfang');
    const tableMessages = byId('bedeutungen-meldungen');
    const rowsPart = byId('bedeutungen-zeilen');
    const tools = byId('bedeutungen-knoepfe');
    const addRow = /** @type {HTMLButtonElement} */ (byId('bedeutung-neu'));
    const languageChoice = /** @type {HTMLSelectElement} */ (byId('sprache-wahl'));
    const addLanguage = /** @type {HTMLButtonElement} */ (byId('sprache-neu'));
    const saveButton = /** @type {HTMLButtonElement} */ (byId('bedeutungen-speichern'));
    const offered = byId('ohne-zeile');
    const offeredList = byId('ohne-zeile-liste');
    const state = byId('bedeutungen-zustand');
    const conflict = byId('bedeutungen-konflikt');
    const conflictText = byId('bedeutungen-konflikt-text');
    const conflictMine = /** @type {HTMLButtonElement} */ (byId('bedeutungen-konflikt-meine'));
    // What this page meant to save when another page had saved first.
    /** @type {{ languages: string[], rows: Row[] } | undefined} */
    let lost;

    /** @type {{ source: Source, name: string } | undefined} */
    let openSet;
    /** @type {{ table: Table, rows: Row[], languages: string[], version: string, messages: Message[], withoutRow: string[], changed: boolean } | undefined} */
    let editing;
    let changes = 0;
    /** @type {ReturnType<typeof setTimeout> | undefined} */
    let checkTimer;
    let checking = false;
    let saving = false;
    let outcome = '';

    const ask = SetRequests.createAsk(pageToken);
    const { failure, make } = SetRequests;

    /** @param {string} tag */
    const languageOf = (tag) => Languages.LANGUAGES.find((language) => language.tag === tag);
    /** @param {string} tag */
    const languageName = (tag) => {
        const known = languageOf(tag);
        return known ? `${known.name} (${tag})` : tag;
    };

    // The editor names the set it opens; the table follows it, closed.
    document.addEventListener('grammatikus-sammlung', (event) => {
        const set = /** @type {CustomEvent<{ source: Source, name: string }>} */ (event).detail;
        if (editing?.changed && !window.confirm('Die Änderungen an den Bedeutungen sind nicht gespeichert. Verwerfen?')) return;
        openSet = { source: set.source, name: set.name };
        editing = undefined;
        part.hidden = true;
        openButton.hidden = false;
        openButton.textContent = set.source === 'own' ? 'Bedeutungen bearbeiten' : 'Bedeutungen ansehen';
    });

    openButton.addEventListener('click', async () => {
        if (!openSet) return;
        const answer = await ask('GET', `${API}?quelle=${encodeURIComponent(openSet.source)}&name=${encodeURIComponent(openSet.name)}`);
        if (answer.status !== 200) {
            state.textContent = `Die Bedeutungen lassen sich nicht lesen: ${failure(answer)}`;
            return;
        }
        showTable(answer.data);
        title.focus();
    });

    /** @param {Table} table */
    function showTable(table) {
        clearTimeout(checkTimer);
        checkTimer = undefined;
        changes += 1;
        outcome = '';
        editing = {
            table, rows: table.rows.map((row) => ({ word: row.word, glosses: [...row.glosses] })), languages: [...table.languages],
            version: table.version, messages: table.messages, withoutRow: table.withoutRow, changed: false,
        };
        part.hidden = false;
        tools.hidden = table.readOnly;
        conflict.hidden = true;
        draw();
    }

    /** @param {number} row @param {number} column 0 the word */
    const cellId = (row, column) => `bedeutung-${row}-${column}`;

    /**
     * @param {number} row
     * @param {number} column
     */
    function cellInput(row, column) {
        if (!editing) throw new Error('no table in the editor');
        const { rows, languages, table } = editing;
        const input = /** @type {HTMLInputElement} */ (make('input'));
        input.id = cellId(row, column);
        input.value = column === 0 ? rows[row].word : rows[row].glosses[column - 1];
        const tag = column === 0 ? 'de' : languages[column - 1];
        input.setAttribute('aria-label', `Zeile ${row + 1}: ${column === 0 ? 'Wort' : languageName(tag)}`);
        input.lang = tag;
        // A known language's own direction; a word of another by its letters.
        input.dir = column === 0 ? 'ltr' : languageOf(tag)?.dir ?? 'auto';
        input.spellcheck = false;
        input.autocomplete = 'off';
        input.readOnly = table.readOnly;
        input.dataset.zeile = String(row);
        input.dataset.spalte = String(column);
        input.addEventListener('input', () => {
            if (!editing) return;
            if (column === 0) editing.rows[row].word = input.value;
            else editing.rows[row].glosses[column - 1] = input.value;
            changed();
        });
        const holder = make('div', undefined, 'zelle');
        holder.append(input);
        return holder;
    }

    /**
     * @param {string} text
     * @param {string} label
     * @param {() => void} action
     */
    function button(text, label, action) {
        const element = make('button', text);
        element.setAttribute('type', 'button');
        element.setAttribute('aria-label', label);
        element.addEventListener('click', action);
        return element;
    }

    function draw() {
        if (!editing) return;
        const { rows, languages, table } = editing;
        const grid = make('table', undefined, 'zeilen');
        grid.id = 'bedeutungen-tabelle';
        grid.setAttribute('aria-labelledby', 'bedeutungen-titel');
        const head = make('tr');
        for (const text of ['Nr.', 'Wort']) {
            const th = make('th', text);
            th.setAttribute('scope', 'col');
            head.append(th);
        }
        languages.forEach((tag, i) => {
            const th = make('th', languageName(tag));
            th.setAttribute('scope', 'col');
            th.dataset.spalte = String(i + 1);
            if (!table.readOnly) {
                th.append(' ', button('×', `Spalte ${languageName(tag)} entfernen`, () => { removeLanguage(i); }));
            }
            head.append(th);
        });
        const last = make('th', table.readOnly ? 'Hinweise' : 'Zeile');
        last.setAttribute('scope', 'col');
        head.append(last);
        const body = make('tbody');
        rows.forEach((_, row) => {
            const line = make('tr');
            const number = make('th', String(row + 1));
            number.setAttribute('scope', 'row');
            line.append(number);
            for (let column = 0; column <= languages.length; column += 1) {
                const cell = make('td');
                cell.append(cellInput(row, column));
                line.append(cell);
            }
            const rowTools = make('td');
            const holder = make('div', undefined, 'werkzeuge');
            if (!table.readOnly) holder.append(button('Entfernen', `Zeile ${row + 1} entfernen`, () => { removeRow(row); }));
            const box = make('ul', undefined, 'meldungen');
            box.id = `bedeutung-meldung-${row}`;
            box.hidden = true;
            holder.append(box);
            rowTools.append(holder);
            line.append(rowTools);
            body.append(line);
        });
        const thead = make('thead');
        thead.append(head);
        grid.append(thead, body);
        rowsPart.replaceChildren(grid);
        size.textContent = `${rows.length} ${rows.length === 1 ? 'Wort' : 'Wörter'} in ${languages.length} `
            + `${languages.length === 1 ? 'Sprache' : 'Sprachen'}.`
            + (table.readOnly ? '' : ' Mehrere Bedeutungen einer Zelle werden durch „; “ getrennt.');
        const unused = Languages.LANGUAGES.filter((language) => !languages.includes(language.tag));
        languageChoice.replaceChildren(...unused.map((language) => {
            const option = /** @type {HTMLOptionElement} */ (make('option', `${language.name} (${language.tag})`));
            option.value = language.tag;
            return option;
        }));
        addLanguage.disabled = unused.length === 0;
        showMessages();
    }

    function showMessages() {
        if (!editing) return;
        const { messages, rows, withoutRow, table } = editing;
        // Placed again over the cells as they are: typing goes on in them.
        tableMessages.replaceChildren();
        for (const box of rowsPart.querySelectorAll('ul.meldungen')) {
            box.replaceChildren();
            /** @type {HTMLElement} */ (box).hidden = true;
        }
        for (const input of rowsPart.querySelectorAll('input')) {
            input.removeAttribute('aria-invalid');
            input.removeAttribute('aria-describedby');
        }
        /** @type {Map<string, Set<string>>} */
        const described = new Map();
        for (const message of messages) {
            const item = () => make('li', `${message.severity === 'refuse' ? 'Fehler' : 'Hinweis'}: ${message.text}`,
                message.severity === 'refuse' ? 'verweigert' : 'warnung');
            const at = message.rows.filter((row) => row < rows.length);
            for (const row of at) {
                const box = byId(`bedeutung-meldung-${row}`);
                box.append(item());
                box.hidden = false;
                const columns = message.column === null ? rows[row].glosses.map((_, i) => i + 1).concat(0) : [message.column];
                for (const column of columns) {
                    const id = cellId(row, column);
                    if (!document.getElementById(id)) continue;
                    if (!described.has(id)) described.set(id, new Set());
                    described.get(id)?.add(box.id);
                    if (message.severity === 'refuse' && message.column !== null) byId(id).setAttribute('aria-invalid', 'true');
                }
            }
            if (at.length === 0) tableMessages.append(item());
        }
        tableMessages.hidden = tableMessages.childElementCount === 0;
        for (const [id, boxes] of described) byId(id).setAttribute('aria-describedby', [...boxes].join(' '));
        const present = new Set(rows.map((row) => row.word));
        const missing = table.readOnly ? [] : withoutRow.filter((word) => !present.has(word));
        offeredList.replaceChildren(...missing.map((word) => {
            const entry = make('li');
            entry.append(button(word, `Zeile für „${word}“ anlegen`, () => { addWord(word); }));
            return entry;
        }));
        offered.hidden = missing.length === 0;
        showSaveState();
    }

    const refusals = () => (editing ? editing.messages.filter((m) => m.severity === 'refuse').length : 0);

    function showSaveState() {
        if (!editing || editing.table.readOnly) {
            state.textContent = '';
            return;
        }
        const refused = refusals();
        const warned = editing.messages.length - refused;
        saveButton.disabled = refused > 0 || saving;
        const verdict = refused > 0
            ? `${refused} Fehler: so lassen sich die Bedeutungen nicht speichern.`
            : warned > 0 ? `${warned} ${warned === 1 ? 'Hinweis' : 'Hinweise'}; speichern geht.` : '';
        const now = checking || checkTimer !== undefined ? 'Wird geprüft …' : verdict;
        state.textContent = [outcome || (editing.changed ? 'Nicht gespeichert.' : ''), now].filter(Boolean).join(' ');
    }

    function changed() {
        if (!editing) return;
        editing.changed = true;
        changes += 1;
        outcome = '';
        conflict.hidden = true;
        clearTimeout(checkTimer);
        checkTimer = setTimeout(() => {
            checkTimer = undefined;
            void check();
        }, CHECK_DELAY_MS);
        showSaveState();
    }

    async function check() {
        if (!editing || !openSet) return;
        const { table } = editing;
        const at = changes;
        checking = true;
        const answer = await ask('POST', `${API}/pruefen`, { name: openSet.name, languages: editing.languages, rows: editing.rows });
        checking = false;
        if (at !== changes || editing?.table !== table) return;
        if (answer.status === 200) {
            editing.messages = answer.data.messages;
            editing.withoutRow = answer.data.withoutRow;
        } else {
            editing.messages = [{ severity: 'refuse', text: failure(answer), rows: [], header: false, column: null }];
        }
        showMessages();
    }

    /**
     * Until the check answers, a row's messages go with it; a removed row's with it.
     * @param {number} removed
     */
    function dropRowMessages(removed) {
        if (!editing) return;
        editing.messages = editing.messages.flatMap((message) => {
            if (message.rows.length === 0) return [message];
            const rows = message.rows.filter((row) => row !== removed).map((row) => (row > removed ? row - 1 : row));
            return rows.length === 0 ? [] : [{ ...message, rows }];
        });
    }

    /** @param {number} row */
    function removeRow(row) {
        if (!editing) return;
        editing.rows.splice(row, 1);
        dropRowMessages(row);
        draw();
        changed();
        const next = editing.rows.length === 0 ? addRow : document.getElementById(cellId(Math.min(row, editing.rows.length - 1), 0));
        next?.focus();
        state.textContent = `Entfernt. ${state.textContent}`;
    }

    /** @param {number} index */
    function removeLanguage(index) {
        if (!editing) return;
        const tag = editing.languages[index];
        if (editing.rows.some((row) => row.glosses[index] !== '')
            && !window.confirm(`Die Spalte ${languageName(tag)} mit ihren Bedeutungen entfernen?`)) return;
        editing.languages.splice(index, 1);
        for (const row of editing.rows) row.glosses.splice(index, 1);
        // The messages name columns that have moved; the next check places them again.
        editing.messages = editing.messages.map((message) => ({ ...message, column: null }));
        draw();
        changed();
        languageChoice.focus();
    }

    /** @param {string} word */
    function addWord(word) {
        if (!editing) return;
        editing.rows.push({ word, glosses: editing.languages.map(() => '') });
        draw();
        changed();
        document.getElementById(cellId(editing.rows.length - 1, editing.languages.length > 0 ? 1 : 0))?.focus();
    }

    addRow.addEventListener('click', () => {
        if (!editing) return;
        editing.rows.push({ word: '', glosses: editing.languages.map(() => '') });
        draw();
        changed();
        document.getElementById(cellId(editing.rows.length - 1, 0))?.focus();
    });

    addLanguage.addEventListener('click', () => {
        if (!editing || languageChoice.value === '') return;
        const tag = languageChoice.value;
        editing.languages.push(tag);
        for (const row of editing.rows) row.glosses.push('');
        draw();
        changed();
        const first = editing.rows.length > 0 ? document.getElementById(cellId(0, editing.languages.length)) : undefined;
        (first ?? languageChoice).focus();
    });

    saveButton.addEventListener('click', async () => {
        if (!editing || !openSet || refusals() > 0 || saving) return;
        const { table } = editing;
        const sent = { languages: [...editing.languages], rows: editing.rows.map((row) => ({ word: row.word, glosses: [...row.glosses] })) };
        clearTimeout(checkTimer);
        checkTimer = undefined;
        saving = true;
        const at = changes;
        showSaveState();
        const answer = await ask('POST', `${API}/speichern`, { name: openSet.name, ...sent, version: editing.version });
        saving = false;
        if (editing?.table !== table) return;
        if (answer.status === 200) {
            editing.version = answer.data.version;
            editing.messages = answer.data.messages;
            editing.withoutRow = answer.data.withoutRow;
            if (at === changes) {
                editing.changed = false;
                outcome = 'Gespeichert.';
            }
            showMessages();
        } else if (answer.status === 409 && answer.data?.newer) {
            lost = sent;
            showTable(answer.data.newer);
            conflict.hidden = false;
            conflictText.textContent = `Nicht gespeichert: ${failure(answer)} Die Tabelle zeigt jetzt die Fassung, die die andere Seite `
                + 'gespeichert hat.';
            conflictMine.focus();
        } else if (answer.status === 422 && Array.isArray(answer.data?.messages)) {
            editing.messages = answer.data.messages;
            outcome = `Nicht gespeichert: ${failure(answer)}`;
            showMessages();
        } else {
            outcome = `Nicht gespeichert: ${failure(answer)}`;
            showSaveState();
        }
    });

    conflictMine.addEventListener('click', () => {
        if (!editing || !lost) return;
        // Over the newer version: a save now replaces the other page's table.
        editing.languages = lost.languages;
        editing.rows = lost.rows;
        lost = undefined;
        draw();
        changed();
        saveButton.focus();
    });

    window.addEventListener('beforeunload', (event) => {
        if (editing?.changed) event.preventDefault();
    });
})();
