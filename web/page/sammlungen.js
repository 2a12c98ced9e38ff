// @ts-check
// The teacher's editor of word sets: the sets the server knows with the
// checker's verdict, a new set as a copy of another, each list of an own set
// as a table in that list's shape, checked as it is typed. Every verdict is
// the server's checker's; this page only places its messages at the cells
// they name. Teachers' words are set as text, never as markup.
'use strict';

(() => {
    const API = '/lehrer/sammlungen';
    // Typing pauses this long before the list is checked.
    const CHECK_DELAY_MS = 400;
    const SET_NAME = /^[a-z0-9][a-z0-9-]{0,39}$/;
    // What the server takes in one request; a larger file is not sent at all.
    const MOST_UPLOAD_BYTES = 64 * 1024;
    const NAME_RULE = 'Der Name hat 1 bis 40 Zeichen: kleine Buchstaben a bis z ohne Umlaute, Ziffern und Bindestriche, '
        + 'vorn kein Bindestrich.';

    /**
     * @typedef {'shipped' | 'own'} Source
     * @typedef {{ file: string, title: string, usable: boolean, entries: number }} ListInfo
     * @typedef {{ source: Source, name: string, description: string, usable: boolean, lists: ListInfo[] }} SetInfo
     * @typedef {{ severity: 'refuse' | 'warn', text: string, cells: { row: number, field: string }[], rows: number[] }} Message
     * @typedef {{ source: Source, name: string, file: string, title: string, fields: string[], labels: string[],
     *     answerFields: string[], maxRows: number, readOnly: boolean, rows: Record<string, unknown>[], version: string,
     *     usable: boolean, messages: Message[] }} List
     */

    const pageToken = /** @type {HTMLMetaElement} */ (document.querySelector('meta[name="grammatikus-token"]')).content;

    /** @param {string} id */
    const byId = (id) => /** @type {HTMLElement} */ (document.getElementById(id));
    const pageState = byId('zustand');
    const pageProblem = byId('problem');
    const setsBody = /** @type {HTMLTableSectionElement} */ (/** @type {HTMLTableElement} */ (byId('sammlungen-tabelle')).tBodies[0]);
    const ownPart = byId('eigene');
    const noOwn = byId('keine-eigenen');
    const newForm = /** @type {HTMLFormElement} */ (byId('neu-form'));
    const newFrom = /** @type {HTMLSelectElement} */ (byId('neu-von'));
    const newName = /** @type {HTMLInputElement} */ (byId('neu-name'));
    const newDescription = /** @type {HTMLInputElement} */ (byId('neu-beschreibung'));
    const newProblem = byId('neu-problem');
    const uploadForm = /** @type {HTMLFormElement} */ (byId('hoch-form'));
    const uploadFile = /** @type {HTMLInputElement} */ (byId('hoch-datei'));
    const uploadName = /** @type {HTMLInputElement} */ (byId('hoch-name'));
    const uploadProblem = byId('hoch-problem');
    const editor = byId('editor');
    const editorTitle = byId('editor-titel');
    const editorKind = byId('editor-art');
    const listButtons = byId('listen');
    const listPart = byId('liste');
    const listTitle = byId('liste-titel');
    const listSize = byId('liste-umfang');
    const listMessages = byId('liste-meldungen');
    const rowsPart = byId('zeilen');
    const listLimit = byId('liste-grenze');
    const addRow = /** @type {HTMLButtonElement} */ (byId('zeile-neu'));
    const saveButton = /** @type {HTMLButtonElement} */ (byId('speichern'));
    const listState = byId('liste-zustand');
    const conflict = byId('konflikt');
    const conflictText = byId('konflikt-text');
    const conflictMine = /** @type {HTMLButtonElement} */ (byId('konflikt-meine'));

    /** @type {SetInfo[]} */
    let sets = [];
    /** @type {{ source: Source, name: string } | undefined} */
    let chosen;
    /** @type {SetInfo | undefined} */
    let openSet;
    /**
     * The list in the editor: as the server gave it, the rows as typed
     * (a row's items in the order of its fields), and the verdict on them.
     * @type {{ list: List, rows: string[][], version: string, messages: Message[], changed: boolean } | undefined}
     */
    let editing;
    // Every change counts up; a check's answer for an older state is dropped.
    let changes = 0;
    /** @type {ReturnType<typeof setTimeout> | undefined} */
    let checkTimer;
    let checking = false;
    let saving = false;
    // What the last save said, until the next change.
    let outcome = '';
    /** @type {string[][] | undefined} the rows a save lost to another page's */
    let lostRows;

    const ask = SetRequests.createAsk(pageToken);
    const { failure, make } = SetRequests;

    /**
     * @param {HTMLElement} element
     * @param {string} text
     */
    function say(element, text) {
        element.textContent = text;
        element.hidden = text === '';
    }

    /** @param {{ source: Source, name: string }} set */
    const setLabel = (set) => (set.source === 'own' ? set.name : `${set.name} (mitgeliefert)`);

    /** @param {{ source: Source, name: string }} set */
    function query(set) {
        return `quelle=${encodeURIComponent(set.source)}&name=${encodeURIComponent(set.name)}`;
    }

    // ---- The sets.

    /** @param {SetInfo} set */
    function verdictText(set) {
        if (set.usable) return 'brauchbar';
        const lists = set.lists.filter((l) => !l.usable).map((l) => l.title);
        return lists.length > 0 ? `nicht brauchbar: ${lists.join(', ')}` : 'nicht brauchbar';
    }

    function showSets() {
        setsBody.replaceChildren(...sets.map((set) => {
            const row = document.createElement('tr');
            const name = make('th', set.name);
            name.setAttribute('scope', 'row');
            const isChosen = chosen !== undefined && chosen.source === set.source && chosen.name === set.name;
            if (isChosen) name.append(make('span', ' (für die Klasse gewählt)', 'gewaehlt'));
            const verdict = make('td', verdictText(set), set.usable ? 'brauchbar' : 'unbrauchbar');
            const actions = make('td');
            const open = make('button', set.source === 'own' ? 'Bearbeiten' : 'Ansehen');
            open.setAttribute('type', 'button');
            open.setAttribute('aria-label', `${set.source === 'own' ? 'Bearbeiten' : 'Ansehen'}: ${setLabel(set)}`);
            open.addEventListener('click', () => { openEditor(set); });
            const download = /** @type {HTMLAnchorElement} */ (make('a', 'Herunterladen'));
            download.href = `${API}/archiv?${query(set)}`;
            download.download = `${set.name}.zip`;
            download.setAttribute('aria-label', `Herunterladen: ${setLabel(set)}`);
            actions.append(open, ' ', download);
            row.append(name, make('td', set.description), verdict,
                make('td', set.source === 'own' ? 'eigen' : 'mitgeliefert, nur lesen'), actions);
            return row;
        }));
        const before = newFrom.value;
        newFrom.replaceChildren(...sets.map((set) => {
            const option = /** @type {HTMLOptionElement} */ (make('option', setLabel(set)));
            option.value = `${set.source}/${set.name}`;
            return option;
        }));
        if (before && sets.some((set) => `${set.source}/${set.name}` === before)) newFrom.value = before;
    }

    async function loadSets() {
        const answer = await ask('GET', API);
        if (answer.status !== 200) {
            say(pageProblem, `Die Sammlungen lassen sich nicht lesen: ${failure(answer)}`);
            return false;
        }
        say(pageProblem, '');
        sets = answer.data.sets;
        chosen = answer.data.chosen;
        ownPart.hidden = !answer.data.writable;
        noOwn.hidden = Boolean(answer.data.writable);
        showSets();
        if (openSet) {
            const now = sets.find((set) => set.source === openSet?.source && set.name === openSet.name);
            if (now) {
                openSet = now;
                showListButtons();
            }
        }
        return true;
    }

    /**
     * The message at a form's field, or none.
     * @param {HTMLInputElement | undefined} field
     * @param {HTMLElement} problem
     * @param {string} text
     */
    function fieldProblem(field, problem, text) {
        problem.textContent = text;
        for (const input of [newName, uploadName, uploadFile]) {
            if (input.getAttribute('aria-describedby')?.includes(problem.id)) input.removeAttribute('aria-invalid');
        }
        if (field && text) {
            field.setAttribute('aria-invalid', 'true');
            field.focus();
        }
    }

    newForm.addEventListener('submit', async (event) => {
        event.preventDefault();
        const name = newName.value.trim();
        if (!SET_NAME.test(name)) {
            fieldProblem(newName, newProblem, NAME_RULE);
            return;
        }
        const [fromSource, ...rest] = newFrom.value.split('/');
        /** @type {Record<string, string>} */
        const body = { vonQuelle: fromSource, vonName: rest.join('/'), name };
        if (newDescription.value.trim() !== '') body.beschreibung = newDescription.value.trim();
        const answer = await ask('POST', `${API}/neu`, body);
        if (answer.status !== 201) {
            fieldProblem(answer.status === 409 || answer.status === 400 ? newName : undefined, newProblem, failure(answer));
            return;
        }
        fieldProblem(undefined, newProblem, '');
        newName.value = '';
        newDescription.value = '';
        await loadSets();
        say(pageState, `Die Sammlung „${name}“ ist angelegt.`);
        openEditor(answer.data);
    });

    uploadForm.addEventListener('submit', async (event) => {
        event.preventDefault();
        const file = uploadFile.files?.[0];
        const name = uploadName.value.trim();
        if (!file) {
            fieldProblem(uploadFile, uploadProblem, 'Bitte eine Zip-Datei wählen.');
            return;
        }
        if (file.size > MOST_UPLOAD_BYTES) {
            fieldProblem(uploadFile, uploadProblem,
                `Die Datei ist ${Math.ceil(file.size / 1024)} KB groß; eine Sammlung zum Hochladen hat höchstens 64 KB.`);
            return;
        }
        if (!SET_NAME.test(name)) {
            fieldProblem(uploadName, uploadProblem, NAME_RULE);
            return;
        }
        const answer = await ask('POST', `${API}/hochladen?name=${encodeURIComponent(name)}`, await file.arrayBuffer());
        if (answer.status !== 201) {
            const details = Array.isArray(answer.data?.messages)
                ? answer.data.messages.map((/** @type {{ text?: unknown }} */ m) => (typeof m?.text === 'string' ? ` ${m.text}` : '')).join('')
                : '';
            fieldProblem(answer.status === 409 ? uploadName : uploadFile, uploadProblem,
                `Nicht hochgeladen: ${failure(answer)}${details}`);
            return;
        }
        fieldProblem(undefined, uploadProblem, '');
        uploadForm.reset();
        await loadSets();
        say(pageState, `Die Sammlung „${name}“ ist hochgeladen und geprüft.`);
        openEditor(answer.data);
    });

    // ---- One set in the editor.

    /**
     * Whether what was typed may go: nothing unsaved, or the teacher says so.
     */
    function mayLeaveList() {
        if (!editing?.changed) return true;
        return window.confirm(`Die Änderungen an „${editing.list.title}“ sind nicht gespeichert. Verwerfen?`);
    }

    /** @param {SetInfo} set */
    function openEditor(set) {
        if (!mayLeaveList()) return;
        openSet = set;
        editing = undefined;
        editor.hidden = false;
        listPart.hidden = true;
        editorTitle.textContent = `Sammlung „${set.name}“`;
        // The meanings' table (meanings-table.js) follows the open set.
        document.dispatchEvent(new CustomEvent('grammatikus-sammlung', { detail: { source: set.source, name: set.name } }));
        editorKind.textContent = set.source === 'own'
            ? 'Eine eigene Sammlung: jede Liste lässt sich hier bearbeiten.'
            : 'Mitgeliefert und nur zu lesen; „Neue Sammlung“ legt eine Kopie an, die sich bearbeiten lässt.';
        showListButtons();
        editorTitle.focus();
    }

    function showListButtons() {
        const set = openSet;
        if (!set) return;
        listButtons.replaceChildren(...set.lists.map((info) => {
            const item = document.createElement('li');
            const button = make('button', `${info.title}: ${info.entries} ${info.entries === 1 ? 'Eintrag' : 'Einträge'}, `
                + `${info.usable ? 'brauchbar' : 'nicht brauchbar'}`);
            button.setAttribute('type', 'button');
            button.dataset.datei = info.file;
            if (editing?.list.file === info.file) button.setAttribute('aria-current', 'true');
            button.addEventListener('click', () => { openList(set, info.file); });
            item.append(button);
            return item;
        }));
    }

    /**
     * @param {SetInfo} set
     * @param {string} file
     */
    async function openList(set, file) {
        if (!mayLeaveList()) return;
        const answer = await ask('GET', `${API}/liste?${query(set)}&datei=${encodeURIComponent(file)}`);
        if (answer.status !== 200) {
            say(pageProblem, `Die Liste lässt sich nicht lesen: ${failure(answer)}`);
            return;
        }
        say(pageProblem, '');
        showList(answer.data);
        showListButtons();
        listTitle.focus();
    }

    /**
     * A row's items in the order of the list's fields.
     * @param {List} list
     * @param {Record<string, unknown>} row
     */
    function itemsOf(list, row) {
        return list.fields.map((field) => {
            /** @type {unknown} */
            let value = row;
            for (const key of field.split('.')) {
                value = value !== null && typeof value === 'object' ? /** @type {Record<string, unknown>} */ (value)[key] : undefined;
            }
            return typeof value === 'string' ? value : '';
        });
    }

    /**
     * A row as the interface takes it: "forms.1.2" is row.forms[1][2].
     * @param {List} list
     * @param {string[]} items
     */
    function rowOf(list, items) {
        /** @type {Record<string, any>} */
        const row = {};
        list.fields.forEach((field, place) => {
            const keys = field.split('.');
            let at = row;
            for (let i = 0; i < keys.length - 1; i += 1) {
                at[keys[i]] ??= /^[0-9]+$/.test(keys[i + 1]) ? [] : {};
                at = at[keys[i]];
            }
            at[keys[keys.length - 1]] = items[place];
        });
        return row;
    }

    /**
     * @param {List} list
     * @param {string[][]} [rows] as typed, else the list's own
     */
    function showList(list, rows) {
        clearTimeout(checkTimer);
        checkTimer = undefined;
        changes += 1;
        outcome = '';
        editing = { list, rows: rows ?? list.rows.map((row) => itemsOf(list, row)), version: list.version, messages: list.messages, changed: false };
        listPart.hidden = false;
        listTitle.textContent = `${list.title} (${list.file})`;
        addRow.hidden = list.readOnly;
        saveButton.hidden = list.readOnly;
        say(listState, '');
        conflict.hidden = true;
        drawRows();
    }

    /**
     * The input of a cell.
     * @param {number} row
     * @param {number} place
     */
    const cellId = (row, place) => `zelle-${row}-${place}`;

    /**
     * An input for one item of a row.
     * @param {number} row
     * @param {number} place
     * @param {string} label
     */
    function cellInput(row, place, label) {
        if (!editing) throw new Error('no list in the editor');
        const { list } = editing;
        const input = /** @type {HTMLInputElement} */ (make('input'));
        input.id = cellId(row, place);
        input.value = editing.rows[row][place];
        input.setAttribute('aria-label', label);
        input.spellcheck = false;
        input.autocomplete = 'off';
        input.readOnly = list.readOnly;
        input.dataset.zeile = String(row);
        input.dataset.feld = list.fields[place];
        input.addEventListener('input', () => {
            if (!editing) return;
            editing.rows[row][place] = input.value;
            changed();
        });
        const holder = make('div', undefined, 'zelle');
        holder.append(input, messageBox(`meldung-${row}-${place}`));
        return holder;
    }

    /** @param {string} id */
    function messageBox(id) {
        const box = make('ul', undefined, 'meldungen');
        box.id = id;
        box.hidden = true;
        return box;
    }

    /**
     * The buttons that move and remove a row, and the row's own messages.
     * @param {number} row
     * @param {string} what "Zeile 3", "Verb 2"
     */
    function rowTools(row, what) {
        const tools = make('div', undefined, 'werkzeuge');
        if (editing && !editing.list.readOnly) {
            /** @type {[string, string, string, boolean][]} */
            const buttons = [
                ['hoch', '↑', `${what} nach oben`, row === 0],
                ['runter', '↓', `${what} nach unten`, row === editing.rows.length - 1],
                ['weg', 'Entfernen', `${what} entfernen`, false],
            ];
            for (const [kind, text, label, off] of buttons) {
                const button = make('button', text, kind);
                button.setAttribute('type', 'button');
                button.setAttribute('aria-label', label);
                button.dataset.zeile = String(row);
                if (off) button.setAttribute('disabled', '');
                button.addEventListener('click', () => { rowAction(kind, row); });
                tools.append(button);
            }
        }
        tools.append(messageBox(`meldung-${row}`));
        return tools;
    }

    /** A table for a list whose entry is a few items side by side. */
    function flatTable() {
        if (!editing) throw new Error('no list in the editor');
        const { list, rows } = editing;
        const table = make('table', undefined, 'zeilen');
        const head = make('tr');
        for (const text of ['Nr.', ...list.labels, list.readOnly ? 'Hinweise' : 'Zeile']) {
            const cell = make('th', text);
            cell.setAttribute('scope', 'col');
            head.append(cell);
        }
        const body = make('tbody');
        rows.forEach((_, row) => {
            const line = make('tr');
            const number = make('th', String(row + 1));
            number.setAttribute('scope', 'row');
            line.append(number);
            list.labels.forEach((label, place) => {
                const cell = make('td');
                cell.append(cellInput(row, place, `Zeile ${row + 1}: ${label}`));
                line.append(cell);
            });
            const tools = make('td');
            tools.append(rowTools(row, `Zeile ${row + 1}`));
            line.append(tools);
            body.append(line);
        });
        const thead = make('thead');
        thead.append(head);
        table.append(thead, body);
        return table;
    }

    /**
     * A verb's 24 forms as a grid of persons by tenses, with its infinitive.
     * The labels are "Präsens, ich" and so on; the last is the infinitive's.
     */
    function verbGrids() {
        if (!editing) throw new Error('no list in the editor');
        const { list, rows } = editing;
        /** @type {string[]} */
        const tenses = [];
        /** @type {string[]} */
        const persons = [];
        /** @type {Map<string, number>} */
        const placeOf = new Map();
        let infinitive = -1;
        list.fields.forEach((field, place) => {
            const match = /^forms\.([0-9]+)\.([0-9]+)$/.exec(field);
            if (!match) {
                infinitive = place;
                return;
            }
            const [tense, person] = list.labels[place].split(', ');
            tenses[Number(match[1])] = tense;
            persons[Number(match[2])] = person;
            placeOf.set(`${match[1]}.${match[2]}`, place);
        });
        const holder = make('div', undefined, 'verben');
        rows.forEach((_, row) => {
            const verb = make('fieldset', undefined, 'verb');
            const what = `Verb ${row + 1}`;
            verb.append(make('legend', what));
            if (infinitive >= 0) {
                const label = make('div', undefined, 'infinitiv');
                label.append(make('span', `${list.labels[infinitive]}: `), cellInput(row, infinitive, `${what}: ${list.labels[infinitive]}`));
                verb.append(label);
            }
            const table = make('table', undefined, 'formen');
            const head = make('tr');
            const corner = make('td');
            head.append(corner);
            for (const tense of tenses) {
                const cell = make('th', tense);
                cell.setAttribute('scope', 'col');
                head.append(cell);
            }
            const thead = make('thead');
            thead.append(head);
            const body = make('tbody');
            persons.forEach((person, p) => {
                const line = make('tr');
                const name = make('th', person);
                name.setAttribute('scope', 'row');
                line.append(name);
                tenses.forEach((tense, t) => {
                    const cell = make('td');
                    cell.append(cellInput(row, /** @type {number} */ (placeOf.get(`${t}.${p}`)), `${what}: ${tense}, ${person}`));
                    line.append(cell);
                });
                body.append(line);
            });
            table.append(thead, body);
            verb.append(table, rowTools(row, what));
            holder.append(verb);
        });
        return holder;
    }

    function drawRows() {
        if (!editing) return;
        const { list, rows } = editing;
        const verbs = list.fields.some((field) => field.startsWith('forms.'));
        rowsPart.replaceChildren(verbs ? verbGrids() : flatTable());
        const full = rows.length >= list.maxRows;
        // A verb's typed forms are all but its infinitive: named as such, not one by one.
        const typed = verbs ? 'die Formen' : list.answerFields.map((f) => list.labels[list.fields.indexOf(f)]).join(', ');
        listSize.textContent = `${rows.length} von höchstens ${list.maxRows} ${verbs ? 'Verben' : 'Zeilen'}.`
            + (list.answerFields.length > 0 && !list.readOnly ? ` Eingetippt werden ${typed}; dort geht kein Komma.` : '');
        addRow.disabled = full;
        say(listLimit, full && !list.readOnly
            ? `Der Trainer fragt höchstens ${list.maxRows} Einträge dieser Liste; mehr Zeilen nimmt der Editor nicht an.`
            : '');
        showMessages();
    }

    /**
     * @param {HTMLElement} box
     * @param {Message} message
     */
    function addMessage(box, message) {
        const item = make('li', `${message.severity === 'refuse' ? 'Fehler' : 'Hinweis'}: ${message.text}`,
            message.severity === 'refuse' ? 'verweigert' : 'warnung');
        box.append(item);
        box.hidden = false;
    }

    // The checker's messages at the cells and rows they name; the rest for the list.
    function showMessages() {
        if (!editing) return;
        const { list, messages, rows } = editing;
        for (const box of rowsPart.querySelectorAll('ul.meldungen')) {
            box.replaceChildren();
            /** @type {HTMLElement} */ (box).hidden = true;
        }
        listMessages.replaceChildren();
        for (const input of rowsPart.querySelectorAll('input')) {
            input.removeAttribute('aria-invalid');
            input.removeAttribute('aria-describedby');
        }
        /** @type {Map<string, Set<string>>} input id -> ids of the boxes that describe it */
        const described = new Map();
        /** @param {string} inputId @param {string} boxId */
        const describe = (inputId, boxId) => {
            if (!described.has(inputId)) described.set(inputId, new Set());
            described.get(inputId)?.add(boxId);
        };
        for (const message of messages) {
            const cells = message.cells.filter((cell) => list.fields.includes(cell.field) && cell.row < rows.length);
            const rowsNamed = message.rows.filter((row) => row < rows.length && !cells.some((cell) => cell.row === row));
            for (const cell of cells) {
                const place = list.fields.indexOf(cell.field);
                const box = byId(`meldung-${cell.row}-${place}`);
                addMessage(box, message);
                describe(cellId(cell.row, place), box.id);
                if (message.severity === 'refuse') byId(cellId(cell.row, place)).setAttribute('aria-invalid', 'true');
            }
            for (const row of rowsNamed) {
                const box = byId(`meldung-${row}`);
                addMessage(box, message);
                list.fields.forEach((_, place) => describe(cellId(row, place), box.id));
            }
            if (cells.length === 0 && rowsNamed.length === 0) addMessage(listMessages, message);
        }
        listMessages.hidden = listMessages.childElementCount === 0;
        for (const [inputId, boxes] of described) byId(inputId).setAttribute('aria-describedby', [...boxes].join(' '));
        showSaveState();
    }

    function refusals() {
        return editing ? editing.messages.filter((m) => m.severity === 'refuse').length : 0;
    }

    function showSaveState() {
        if (!editing || editing.list.readOnly) return;
        const refused = refusals();
        const warned = editing.messages.length - refused;
        saveButton.disabled = refused > 0 || saving;
        const verdict = refused > 0
            ? `${refused} Fehler: so lässt sich die Liste nicht speichern.`
            : warned > 0 ? `${warned} ${warned === 1 ? 'Hinweis' : 'Hinweise'}; speichern geht.` : '';
        const state = checking || checkTimer !== undefined ? 'Wird geprüft …' : verdict;
        say(listState, [outcome || (editing.changed ? 'Nicht gespeichert.' : ''), state].filter(Boolean).join(' '));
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
        const { list } = editing;
        const at = changes;
        checking = true;
        const answer = await ask('POST', `${API}/pruefen`, {
            name: openSet.name, datei: list.file, rows: editing.rows.map((items) => rowOf(list, items)),
        });
        checking = false;
        // Typed on meanwhile: the next check is on its way.
        if (at !== changes || editing?.list !== list) return;
        if (answer.status === 200) editing.messages = answer.data.messages;
        else editing.messages = [{ severity: 'refuse', text: failure(answer), cells: [], rows: [] }];
        showMessages();
    }

    /**
     * The messages go with their rows until the check has answered; a
     * removed row's go with it.
     * @param {(row: number) => number | undefined} to
     */
    function moveMessages(to) {
        if (!editing) return;
        /** @param {number[]} rows */
        const moved = (rows) => rows.flatMap((row) => {
            const now = to(row);
            return now === undefined ? [] : [now];
        });
        editing.messages = editing.messages.flatMap((message) => {
            const cells = message.cells.flatMap((cell) => {
                const row = to(cell.row);
                return row === undefined ? [] : [{ row, field: cell.field }];
            });
            const rows = moved(message.rows);
            const gone = (message.cells.length > 0 || message.rows.length > 0) && cells.length === 0 && rows.length === 0;
            return gone ? [] : [{ ...message, cells, rows }];
        });
    }

    /**
     * @param {string} kind
     * @param {number} row
     */
    function rowAction(kind, row) {
        if (!editing) return;
        const { rows } = editing;
        /** @type {string} */
        let focusAfter;
        if (kind === 'hoch' || kind === 'runter') {
            const to = kind === 'hoch' ? row - 1 : row + 1;
            [rows[row], rows[to]] = [rows[to], rows[row]];
            // Where it went, on the same button while it still can move that
            // way, else on the other one: never on "Entfernen" by surprise.
            const stillMoves = kind === 'hoch' ? to > 0 : to < rows.length - 1;
            const other = kind === 'hoch' ? 'runter' : 'hoch';
            focusAfter = `button.${stillMoves ? kind : other}[data-zeile="${to}"]`;
            moveMessages((at) => (at === row ? to : at === to ? row : at));
        } else {
            rows.splice(row, 1);
            // The next row's first cell: a second Enter removes nothing more.
            focusAfter = rows.length === 0 ? '#zeile-neu' : `input[data-zeile="${Math.min(row, rows.length - 1)}"]`;
            moveMessages((at) => (at === row ? undefined : at > row ? at - 1 : at));
        }
        drawRows();
        changed();
        /** @type {HTMLElement | null} */ (rowsPart.querySelector(focusAfter) ?? document.querySelector(focusAfter))?.focus();
        say(listState, `${kind === 'weg' ? 'Entfernt' : 'Verschoben'}. ${listState.textContent}`);
    }

    addRow.addEventListener('click', () => {
        if (!editing || editing.rows.length >= editing.list.maxRows) return;
        editing.rows.push(editing.list.fields.map(() => ''));
        drawRows();
        changed();
        const first = editing.list.fields.some((f) => f.startsWith('forms.')) ? editing.list.fields.length - 1 : 0;
        /** @type {HTMLElement | null} */ (document.getElementById(cellId(editing.rows.length - 1, first)))?.focus();
    });

    saveButton.addEventListener('click', async () => {
        if (!editing || !openSet || refusals() > 0 || saving) return;
        const { list } = editing;
        const rows = editing.rows.map((items) => [...items]);
        clearTimeout(checkTimer);
        checkTimer = undefined;
        saving = true;
        const at = changes;
        showSaveState();
        const answer = await ask('POST', `${API}/speichern`, {
            name: openSet.name, datei: list.file, rows: rows.map((items) => rowOf(list, items)), version: editing.version,
        });
        saving = false;
        if (editing?.list !== list) return;
        if (answer.status === 200) {
            editing.version = answer.data.version;
            editing.messages = answer.data.messages;
            if (at === changes) {
                editing.changed = false;
                outcome = 'Gespeichert.';
            }
            showMessages();
            void loadSets();
        } else if (answer.status === 409 && answer.data?.newer) {
            lostRows = rows;
            showList(answer.data.newer);
            conflict.hidden = false;
            conflictText.textContent = `Nicht gespeichert: ${failure(answer)} Die Tabelle zeigt jetzt die Fassung, die die andere `
                + 'Seite gespeichert hat.';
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
        if (!editing || !lostRows) return;
        // Over the newer version: a save now replaces the other page's rows.
        editing.rows = lostRows;
        lostRows = undefined;
        conflict.hidden = true;
        drawRows();
        changed();
        listTitle.focus();
    });

    window.addEventListener('beforeunload', (event) => {
        if (editing?.changed) event.preventDefault();
    });

    void loadSets();
})();
