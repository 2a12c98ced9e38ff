// @ts-check
'use strict';
// The teacher's view on its own: access by token and cookie, the figures
// from the classroom stream, the places' screens, the list of what the class
// gets wrong and the CSV, behind a bare HTTP server with a clock of its own.

const assert = require('node:assert/strict');
const http = require('node:http');
const { after, before, describe, test } = require('node:test');
const WebSocket = require('ws');
const { createGuessLimit } = require('../guess-limit');
const { csvCell } = require('../answer-list');
const { createTeacherView } = require('../teacher');
const { listenOnLoopback } = require('./helpers');

const TOKEN = 'Lehrer-Schluessel-fuer-Tests-0123456789';

// An article answer as the trainer reports it, in the first task of its first run.
function outcome(given, verdict) {
    const score = { tasks: 1, right: 0, wrong: 0, late: 0, percent: 0 };
    score[verdict] = 1;
    if (verdict === 'right') score.percent = 100;
    return {
        kind: 'outcome',
        data: {
            exercise: 'Artikel bestimmen', task: 'Tür', expected: 'die', given, verdict,
            run: { number: 1, exercise: 1, name: 'Artikel bestimmen', choice: 0 }, score,
        },
    };
}

// A view behind a server of its own; the clock moves only when told.
/** @param {Pick<NonNullable<Parameters<typeof createTeacherView>[0]>, 'limits' | 'rules' | 'guesses' | 'meaningsShown'> & { token?: string }} [settings] */
async function harness({ limits, rules, token = TOKEN, guesses, meaningsShown } = {}) {
    const clock = { now: Date.UTC(2024, 2, 4, 9, 0, 0) };
    const logged = [];
    const view = createTeacherView({
        log: (line) => logged.push(line), options: { lehrerToken: token }, now: () => clock.now, limits, rules, meaningsShown,
        // The bound on guessing has tests of its own; here wrong tokens are answered at once.
        guesses: guesses ?? createGuessLimit({ wrongDelayMs: 0, perSecond: 1e6, burst: 1e6 }),
    });
    const server = http.createServer((request, response) => {
        if (view.handleRequest(request, response)) return;
        response.writeHead(200);
        response.end('Schülerseite');
    });
    server.on('upgrade', (request, socket, head) => {
        if (!view.handleUpgrade(request, socket, head)) socket.destroy();
    });
    const base = `http://127.0.0.1:${await listenOnLoopback(server)}`;
    return {
        view, clock, logged, base,
        close: () => {
            view.close();
            server.closeAllConnections?.();
            return new Promise((resolve) => server.close(resolve));
        },
    };
}

function get(url, headers = {}) {
    return new Promise((resolve, reject) => {
        http.get(url, { headers }, (response) => {
            const chunks = [];
            response.on('data', (chunk) => chunks.push(chunk));
            response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
        }).on('error', reject);
    });
}

async function loginCookie(base) {
    const response = await get(`${base}/lehrer?t=${encodeURIComponent(TOKEN)}`);
    assert.equal(response.status, 303);
    return response.headers['set-cookie'][0].split(';')[0];
}

// The teacher's socket: every message it receives, and a way to wait for one.
function openSocket(base, cookie, headers = {}) {
    const ws = new WebSocket(`${base.replace('http', 'ws')}/lehrer/strom`, { headers: { cookie, ...headers } });
    const messages = [];
    const waiters = [];
    ws.on('message', (data) => {
        messages.push(JSON.parse(String(data)));
        for (const waiter of waiters.splice(0)) waiter();
    });
    const until = async (what, probe) => {
        const deadline = Date.now() + 20000;
        for (;;) {
            const found = probe(messages);
            if (found) return found;
            if (Date.now() > deadline) throw new Error(`no message with ${what}: ${JSON.stringify(messages).slice(0, 2000)}`);
            await new Promise((resolve) => {
                waiters.push(resolve);
                setTimeout(resolve, 300);
            });
        }
    };
    return { ws, messages, until, opened: new Promise((resolve, reject) => { ws.on('open', resolve); ws.on('error', reject); }) };
}

// The place as the page would know it after all messages so far.
function placeAsSeen(messages, id) {
    const place = { rows: [] };
    for (const message of messages) {
        for (const entry of message.seats) {
            if (entry.id !== id) continue;
            const { screen, rows, ...info } = entry;
            Object.assign(place, info);
            if (screen) place.rows = [...screen];
            if (rows) for (const [y, runs] of Object.entries(rows)) place.rows[y] = runs;
        }
    }
    return place;
}
const rowText = (runs) => (runs ?? []).map((run) => run[0]).join('');

function parseCsv(text) {
    const rows = [];
    let row = [];
    let cell = '';
    let quoted = false;
    for (let i = 0; i < text.length; i += 1) {
        const ch = text[i];
        if (quoted) {
            if (ch === '"' && text[i + 1] === '"') { cell += '"'; i += 1; } else if (ch === '"') quoted = false;
            else cell += ch;
        } else if (ch === '"') quoted = true;
        else if (ch === ';') { row.push(cell); cell = ''; } else if (ch === '\r' && text[i + 1] === '\n') {
            row.push(cell); rows.push(row); row = []; cell = ''; i += 1;
        } else cell += ch;
    }
    return rows;
}

describe('Lehrerseite: Zugang', () => {
    let h;
    before(async () => { h = await harness(); });
    after(() => h.close());

    test('without the token, with another or a wrong cookie every teacher path is 404; pupils are not affected', async () => {
        /** @type {[string, Record<string, string>][]} */
        const cases = [
            ['/lehrer', {}],
            ['/lehrer/', {}],
            ['/lehrer/lehrer.js', {}],
            ['/lehrer/antworten.csv', {}],
            ['/lehrer?t=falsch', {}],
            [`/lehrer?t=${TOKEN}x`, {}],
            [`/lehrer?t=${TOKEN.slice(0, -1)}`, {}],
            [`/lehrer/antworten.csv?t=${TOKEN}`, {}],
            ['/lehrer', { cookie: `grammatikus_lehrer=${TOKEN}` }],
            ['/lehrer', { cookie: 'grammatikus_lehrer=' }],
        ];
        for (const [url, headers] of cases) {
            const response = await get(`${h.base}${url}`, headers);
            assert.equal(response.status, 404, `${url} ${JSON.stringify(headers)}`);
            assert.doesNotMatch(response.body.toString(), /Lehrerseite|script/, url);
        }
        assert.equal((await get(`${h.base}/`)).status, 200);
        assert.equal((await get(`${h.base}/lehrerin`)).status, 200, 'only the teacher\'s paths are the view\'s');
    });

    test('the token is exchanged for a cookie limited to the teacher\'s paths, and the page opens without it', async () => {
        const response = await get(`${h.base}/lehrer?t=${TOKEN}`);
        assert.equal(response.status, 303);
        assert.equal(response.headers.location, '/lehrer');
        const [cookie] = response.headers['set-cookie'];
        assert.match(cookie, /^grammatikus_lehrer=[A-Za-z0-9_-]{40,}; /);
        assert.ok(!cookie.includes(TOKEN), 'the cookie holds no token');
        const attributes = cookie.split(';').slice(1).map((a) => a.trim());
        assert.deepEqual(attributes.sort(), ['HttpOnly', 'Path=/lehrer', 'SameSite=Lax']);
        const value = cookie.split(';')[0];
        for (const url of ['/lehrer', '/lehrer/lehrer.js', '/lehrer/lehrer.css']) {
            const page = await get(`${h.base}${url}`, { cookie: `andere=1; ${value}` });
            assert.equal(page.status, 200, url);
            assert.match(page.headers['content-security-policy'], /script-src 'self'/);
            assert.equal(page.headers['referrer-policy'], 'no-referrer');
        }
    });

    test('the teacher\'s socket wants the cookie and the page\'s own origin, and takes nothing from the page', async () => {
        const cookie = await loginCookie(h.base);
        for (const [what, headers] of /** @type {[string, { cookie: string, origin?: string }][]} */ ([
            ['no cookie', { cookie: '' }],
            ['another site', { cookie, origin: 'http://example.org' }],
        ])) {
            const refused = openSocket(h.base, headers.cookie, headers.origin ? { origin: headers.origin } : {});
            await assert.rejects(refused.opened, undefined, what);
        }
        const place = h.view.placeOpened({ name: 'Ada' });
        const socket = openSocket(h.base, cookie, { origin: h.base });
        await socket.opened;
        const first = await socket.until('the whole picture', (m) => m[0]);
        assert.equal(first.type, 'all');
        assert.deepEqual(first.seats.map((s) => [s.number, s.name]), [[1, 'Ada']]);
        // Whatever the page would send is dropped; the view has nothing to write to.
        socket.ws.send('1\r');
        h.view.placeSequence(place, outcome('die', 'right'));
        await socket.until('the answer', (m) => placeAsSeen(m, place.id).run?.tasks === 1);
        socket.ws.close();
        h.view.placeClosed(place);
    });

    test('the page carries a token of its own, and only an action with it runs', async () => {
        const ran = [];
        h.view.actions.add('echoForTest', { fields: {}, run: (asker, message) => ran.push(message.csrf) });
        const cookie = await loginCookie(h.base);
        const page = String((await get(`${h.base}/lehrer`, { cookie })).body);
        const csrf = /<meta name="grammatikus-token" content="([^"]+)">/.exec(page)?.[1];
        assert.ok(csrf && h.view.actions.tokenFits('lehrer', csrf), page.slice(0, 400));
        const again = String((await get(`${h.base}/lehrer`, { cookie })).body);
        assert.ok(!again.includes(csrf), 'each load gets a new token');
        const socket = openSocket(h.base, cookie, { origin: h.base });
        await socket.opened;
        socket.ws.send(JSON.stringify({ action: 'echoForTest', csrf: `${csrf.slice(0, -2)}AA` }));
        socket.ws.send(JSON.stringify({ action: 'echoForTest' }));
        socket.ws.send(JSON.stringify({ action: 'echoForTest', csrf }));
        const deadline = Date.now() + 20000;
        while (ran.length === 0 && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 20));
        assert.deepEqual(ran, [csrf]);
        assert.equal(h.logged.filter((line) => line.includes('falscher Seitenschlüssel')).length, 1, h.logged.join(' | '));
        socket.ws.close();
    });

    test('the editor of word sets is the teacher\'s: not found without the cookie, with it under the same policy and a token of its own', async () => {
        for (const url of ['/lehrer/sammlungen.html', '/lehrer/sammlungen.js', '/lehrer/sammlungen.css']) {
            assert.equal((await get(`${h.base}${url}`)).status, 404, url);
        }
        const cookie = await loginCookie(h.base);
        const pages = [];
        for (const url of ['/lehrer/sammlungen.html', '/lehrer/sammlungen.html', '/lehrer/sammlungen.js', '/lehrer/sammlungen.css']) {
            const page = await get(`${h.base}${url}`, { cookie });
            assert.equal(page.status, 200, url);
            assert.match(page.headers['content-security-policy'], /default-src 'none'; script-src 'self'/, url);
            pages.push(String(page.body));
        }
        const tokens = pages.slice(0, 2).map((page) => /<meta name="grammatikus-token" content="([^"]+)">/.exec(page)?.[1]);
        assert.ok(tokens.every((token) => h.view.actions.tokenFits('lehrer', token)), pages[0].slice(0, 400));
        assert.notEqual(tokens[0], tokens[1], 'each load gets a new token');
    });

    test('wrong tokens are answered late and one after another; the right one at once', async () => {
        const own = await harness({ guesses: createGuessLimit({ wrongDelayMs: 500, perSecond: 10, burst: 1 }) });
        try {
            const start = Date.now();
            const answered = [];
            const wrong = [1, 2, 3].map((i) => get(`${own.base}/lehrer?t=falsch${i}`).then((response) => {
                answered.push(Date.now() - start);
                return response.status;
            }));
            assert.equal((await get(`${own.base}/lehrer?t=${TOKEN}`)).status, 303);
            assert.deepEqual(answered, [], 'the right token waited for no wrong one');
            assert.deepEqual(await Promise.all(wrong), [404, 404, 404]);
            answered.sort((a, b) => a - b);
            // Half a second, then one each tenth of a second.
            for (const [k, ms] of answered.entries()) assert.ok(ms >= 500 + k * 100 - 20, `wrong token ${k + 1} after ${ms} ms`);
            assert.equal(own.logged.filter((line) => line.startsWith('Lehrerseite: falscher Schlüssel')).length, 3);
        } finally {
            await own.close();
        }
    });

    test('a notice for the teacher reaches the open pages and every page opened later, until it is taken back', async () => {
        const cookie = await loginCookie(h.base);
        const first = openSocket(h.base, cookie, { origin: h.base });
        await first.opened;
        await first.until('the whole picture', (m) => m[0]?.type === 'all');
        assert.equal(first.messages[0].notice, '');
        h.view.notice('Viele falsche Klassencodes');
        await first.until('the notice', (m) => m.some((message) => message.notice === 'Viele falsche Klassencodes'));
        const later = openSocket(h.base, cookie, { origin: h.base });
        await later.opened;
        assert.equal((await later.until('the whole picture', (m) => m[0])).notice, 'Viele falsche Klassencodes');
        h.view.notice('');
        await later.until('the notice taken back', (m) => m.length > 1 && m[m.length - 1].notice === '');
        first.ws.close();
        later.ws.close();
    });

    test('the start lines give the teacher\'s address for each of the pupils\' ones', () => {
        assert.deepEqual(h.view.startupLines(['http://127.0.0.1:8437/', 'http://[fd00::1]:8437/']),
            [`Lehrerseite (Adresse nicht weitergeben): http://127.0.0.1:8437/lehrer?t=${TOKEN} http://[fd00::1]:8437/lehrer?t=${TOKEN}`]);
    });

    test('a token the service gives with a blank, a plus, an ampersand or a question mark opens the page through the printed address', async () => {
        const own = await harness({ token: 'a b+c&d=e?f' });
        try {
            const [printed] = own.view.startupLines([`${own.base}/`])[0].split(': ').slice(1);
            const response = await get(printed);
            assert.equal(response.status, 303, printed);
            assert.equal((await get(`${own.base}/lehrer?t=a%20b%2Bc%26d%3De`)).status, 404);
        } finally {
            await own.close();
        }
    });
});

describe('Lehrerseite: Plätze, Zahlen und Fehler', () => {
    let h;
    let socket;
    before(async () => {
        h = await harness({ rules: { silenceMs: 120000, minTasks: 5, belowPercent: 50 } });
        socket = openSocket(h.base, await loginCookie(h.base));
        await socket.opened;
    });
    after(() => {
        socket.ws.close();
        return h.close();
    });

    test('a place\'s screen reaches the page as its process sent it, a change only with its rows', async () => {
        const place = h.view.placeOpened({ name: '' });
        const blank = [[' '.repeat(80), 7, 0]];
        const rows = Object.fromEntries(Array.from({ length: 25 }, (_, y) => [y, blank]));
        rows[0] = [[' Artikel ', 15, 4], [' '.repeat(71), 7, 0]];
        h.view.placeScreen(place, { rows, cursor: [9, 0] });
        const seen = await socket.until('the screen', (m) => {
            const s = placeAsSeen(m, place.id);
            return rowText(s.rows[0] ?? []).startsWith(' Artikel') && s;
        });
        assert.equal(seen.name, '');
        assert.equal(seen.number, 1);
        assert.deepEqual(seen.rows[0], rows[0]);
        assert.deepEqual(seen.cursor, [9, 0]);
        const third = [['AB ', 7, 0], ['blinkt', 1, 0, 1], [' '.repeat(71), 7, 0]];
        const before = socket.messages.length;
        h.view.placeScreen(place, { rows: { 2: third }, cursor: [3, 2] });
        const update = await socket.until('the change', (m) => m.slice(before)
            .find((message) => message.seats?.some((s) => s.id === place.id && s.rows?.[2])));
        const entry = update.seats.find((s) => s.id === place.id);
        assert.deepEqual(entry.rows, { 2: third });
        assert.deepEqual(entry.cursor, [3, 2]);
        // Its page away, then its trainer ended: the tile stays, with the time away, then greyed.
        const whileThere = socket.messages.length;
        h.view.placeAway(place, true);
        await socket.until('the page away', (m) => m.slice(whileThere)
            .some((message) => message.seats?.some((s) => s.id === place.id && typeof s.away === 'number' && !s.ended)));
        const whileAway = socket.messages.length;
        h.view.placeClosed(place);
        await socket.until('the place ended', (m) => m.slice(whileAway)
            .some((message) => message.seats?.some((s) => s.id === place.id && s.ended === true && s.away === null)));
        assert.ok(!socket.messages.some((message) => message.gone?.includes(place.id)), 'the ended place\'s tile is kept');
        assert.equal(h.view.placeOpened({ name: '' }).number, 2, 'its number is not given to the next');
    });

    test('a page opened late gets every place\'s current screen at once', async () => {
        const places = [h.view.placeOpened({ name: 'Fritz' }), h.view.placeOpened({ name: 'Gül' })];
        places.forEach((place, i) => h.view.placeScreen(place, { rows: { 9: [[`    Bildschirm ${i + 1}`, 7, 0]] }, cursor: [16, 9] }));
        await socket.until('both screens', (m) => places.every((place, i) => rowText(placeAsSeen(m, place.id).rows[9]).includes(`Bildschirm ${i + 1}`)));
        const late = openSocket(h.base, await loginCookie(h.base));
        const [first] = await late.until('the whole picture', (m) => m.length > 0 && m);
        assert.equal(first.type, 'all');
        for (const [i, place] of places.entries()) {
            const seen = first.seats.find((s) => s.id === place.id);
            assert.equal(rowText(seen.screen[9]).trim(), `Bildschirm ${i + 1}`);
        }
        late.ws.close();
        for (const place of places) h.view.placeClosed(place);
    });

    test('what the server tells the teacher reaches the open page, a page opened later, and goes again when mended', async () => {
        const text = 'Wortliste artikel.txt im Ordner /srv/klasse ist ein Ordner, keine Datei.';
        h.view.serverNotice(text);
        await socket.until('the notice', (m) => m.some((message) => message.listNotice === text));
        const late = openSocket(h.base, await loginCookie(h.base));
        const [first] = await late.until('the whole picture', (m) => m.length > 0 && m);
        assert.equal(first.listNotice, text);
        const before = socket.messages.length;
        h.view.serverNotice('');
        await socket.until('the notice gone', (m) => m.slice(before).some((message) => message.listNotice === ''));
        late.ws.close();
    });
});

// The six outcomes of a conjugation task of "spielen" in the present, as the
// trainer reports them once the task is judged: `given` holds the wrong
// forms by person, `score` the run's figures with the task counted.
const PRESENT = [['Ich', 'spiele'], ['Du', 'spielst'], ['Er (Sie,Es)', 'spielt'], ['Wir', 'spielen'], ['Ihr', 'spielt'], ['Sie', 'spielen']];
function conjugationTask(title, run, score, given = {}) {
    return PRESENT.map(([person, form]) => ({
        kind: 'outcome',
        data: {
            exercise: title, task: `spielen, Gegenwart, ${person}`, expected: form, given: given[person] ?? form,
            verdict: person in given ? 'wrong' : 'right', run: { name: 'Konjugation', exercise: 2, ...run }, form: 'Gegenwart', score,
        },
    }));
}

describe('Lehrerseite: Bedeutungen', () => {
    test('a page switches the help for the class and every page hears it; languages are counted, never shown with a place', async () => {
        /** @type {boolean[]} */
        const switched = [];
        const h = await harness({ meaningsShown: (yes) => switched.push(yes) });
        try {
            const cookie = await loginCookie(h.base);
            const places = ['tr', 'tr', 'ar', ''].map((lang, index) => h.view.placeOpened({ name: `Kind${index}`, lang }));
            h.view.placeClosed(places[0]);
            const [one, two] = [openSocket(h.base, cookie, { origin: h.base }), openSocket(h.base, cookie, { origin: h.base })];
            await Promise.all([one.opened, two.opened]);
            const first = await one.until('the whole picture', (m) => m[0]);
            assert.deepEqual(first.meanings, {
                shown: true, languages: [{ tag: 'tr', name: 'Türkçe', dir: 'ltr', pupils: 1 }, { tag: 'ar', name: 'العربية', dir: 'rtl', pupils: 1 }],
            });
            assert.ok(!/"lang"|Türkçe|العربية/.test(JSON.stringify(first.seats)), JSON.stringify(first.seats));
            // The switch is a teacher's action, with the page's token.
            const csrf = h.view.actions.tokenFor('lehrer');
            /** @param {unknown} shown */
            const switchHelp = (shown) => one.ws.send(JSON.stringify({ action: 'showMeanings', shown, csrf }));
            // Anything else a page sends changes nothing: no token, a wrong field, another action.
            for (const text of ['1\r', '{"action":"showMeanings","shown":false}', JSON.stringify({ action: 'showMeanings', shown: 'nein', csrf }),
                JSON.stringify({ action: 'andere', shown: false, csrf }), 'null']) one.ws.send(text);
            switchHelp(false);
            await two.until('the help off', (m) => m.some((message) => message.meanings?.shown === false));
            assert.deepEqual(switched, [false]);
            switchHelp(false);
            switchHelp(true);
            await two.until('the help on again', (m) => m.at(-1).meanings?.shown === true);
            assert.deepEqual(switched, [false, true]);
            one.ws.close();
            two.ws.close();
        } finally {
            await h.close();
        }
    });
});

describe('Lehrerseite: Durchgänge', () => {
    let h;
    let socket;
    let cookie;
    before(async () => {
        h = await harness({ rules: { silenceMs: 120000, minTasks: 5, belowPercent: 50 } });
        cookie = await loginCookie(h.base);
        socket = openSocket(h.base, cookie);
        await socket.opened;
    });
    after(() => {
        socket.ws.close();
        return h.close();
    });

    test('a conjugation run is one run under one title, counted as the trainer counts it, and a form two pupils miss is one item', async () => {
        const ada = h.view.placeOpened({ name: 'Ada' });
        const ben = h.view.placeOpened({ name: 'Ben' });
        // The title has its leading blank on the first task only.
        const sequences = [
            [ada, conjugationTask(' Gegenwart (Präsens)', { number: 1, choice: 1 }, { tasks: 1, right: 1, wrong: 0, late: 0, percent: 100 }, { Ihr: 'spielst' })],
            [ada, conjugationTask('Gegenwart (Präsens)', { number: 1, choice: 1 }, { tasks: 2, right: 1, wrong: 1, late: 0, percent: 50 }, { Du: 'spielt', Ihr: 'spielst' })],
            // A mixed run: the same form, missed in another run's title.
            [ben, conjugationTask(' Vermischte Übung (Konjugation) ', { number: 4, choice: 5 }, { tasks: 1, right: 1, wrong: 0, late: 0, percent: 100 }, { Ihr: 'spielet' })],
        ];
        for (const [place, outcomes] of sequences) for (const one of outcomes) h.view.placeSequence(place, one);

        const seen = await socket.until('both runs', (m) => {
            const [a, b] = [placeAsSeen(m, ada.id), placeAsSeen(m, ben.id)];
            return a.run?.tasks === 2 && b.run?.tasks === 1 && [a, b];
        });
        assert.deepEqual(seen.map((place) => [place.exercise, place.run]), [
            ['Gegenwart (Präsens)', { number: 1, exercise: 'Gegenwart (Präsens)', tasks: 2, right: 1, wrong: 1, late: 0, percent: 50 }],
            ['Vermischte Übung (Konjugation)', { number: 4, exercise: 'Vermischte Übung (Konjugation)', tasks: 1, right: 1, wrong: 0, late: 0, percent: 100 }],
        ]);
        const missed = (await socket.until('the missed list', (m) => m.filter((message) => message.missed).at(-1))).missed;
        assert.deepEqual(missed.map(({ exercise, task, expected, pupils, wrong, given }) => [exercise, task, expected, pupils, wrong, given]), [
            ['Konjugation', 'spielen, Gegenwart, Ihr', 'spielt', 2, 3, [['spielst', 2], ['spielet', 1]]],
            ['Konjugation', 'spielen, Gegenwart, Du', 'spielst', 1, 1, [['spielt', 1]]],
        ]);

        const rows = parseCsv((await get(`${h.base}/lehrer/antworten.csv`, { cookie })).body.toString('utf8').slice(1)).slice(1);
        assert.deepEqual([...new Set(rows.map((row) => `${row[2]}: ${row[3]}`))], ['Ada: Gegenwart (Präsens)', 'Ben: Vermischte Übung (Konjugation)']);
        assert.equal(rows.length, 18);

        // The results end the run; the next one starts from its own figures.
        h.view.placeSequence(ada, {
            kind: 'results',
            data: { exercise: 'Gegenwart (Präsens)', tasks: 2, right: 1, wrong: 1, late: 0, percent: 50, run: { number: 1, exercise: 2, name: 'Konjugation', choice: 1 } },
        });
        h.view.placeSequence(ada, { kind: 'outcome', data: { ...outcome('der', 'wrong').data, run: { number: 2, exercise: 1, name: 'Artikel bestimmen', choice: 0 } } });
        const next = await socket.until('the next run', (m) => placeAsSeen(m, ada.id).run?.number === 2 && placeAsSeen(m, ada.id));
        assert.deepEqual(next.run, { number: 2, exercise: 'Artikel bestimmen', tasks: 1, right: 0, wrong: 1, late: 0, percent: 0 });
        assert.deepEqual(next.runs, [{ number: 1, exercise: 'Gegenwart (Präsens)', tasks: 2, right: 1, wrong: 1, late: 0, percent: 50 }]);
        for (const place of [ada, ben]) h.view.placeClosed(place);
    });

    test('a place stands out by the tasks of its run, not by the forms of one task', async () => {
        const score = (tasks, right) => ({ tasks, right, wrong: tasks - right, late: 0, percent: Math.floor((right * 100) / tasks) });
        const wrongForms = Object.fromEntries(PRESENT.map(([person]) => [person, 'x']));
        /** @type {[string, object[], string][]} */
        const cases = [
            ['six wrong forms of one task', conjugationTask('Gegenwart (Präsens)', { number: 1, choice: 1 }, score(1, 0), wrongForms), ''],
            ['four tasks, none right', [{ kind: 'outcome', data: { ...outcome('der', 'wrong').data, score: score(4, 0) } }], ''],
            ['five tasks, two right', [{ kind: 'outcome', data: { ...outcome('der', 'wrong').data, score: score(5, 2) } }], 'unter 50 % richtig'],
            ['five tasks, three right', [{ kind: 'outcome', data: { ...outcome('die', 'right').data, score: score(5, 3) } }], ''],
        ];
        for (const [name, outcomes, expected] of cases) {
            const place = h.view.placeOpened({ name });
            for (const one of outcomes) h.view.placeSequence(place, one);
            // The batch that brings the figures brings the reasons.
            const seen = await socket.until(name, (m) => placeAsSeen(m, place.id).run && placeAsSeen(m, place.id));
            assert.equal(seen.stuck.join(' · '), expected, name);
            h.view.placeClosed(place);
        }
    });
});

describe('Lehrerseite: CSV', () => {
    test('cells are quoted as CSV wants, and never start a formula', () => {
        const cases = [
            ['die', 'die'],
            ['a;b', '"a;b"'],
            ['sagt "ja"', '"sagt ""ja"""'],
            ['zwei\nZeilen', '"zwei\nZeilen"'],
            ['=1+2', "'=1+2"],
            ['+49', "'+49"],
            ['-3', "'-3"],
            ['@SUMME(A1)', "'@SUMME(A1)"],
            ['\tTab', "'\tTab"],
            ['\rCR', `"'\rCR"`],
            ['=HYPERLINK("x";"y")', `"'=HYPERLINK(""x"";""y"")"`],
            ['a=b', 'a=b'],
            ['<img src=x onerror=alert(1)>', '<img src=x onerror=alert(1)>'],
            [7, '7'],
        ];
        for (const [value, expected] of cases) assert.equal(csvCell(value), expected, JSON.stringify(value));
    });

    test('one row per outcome with a BOM and a header; past the limit the oldest go and the file says so', async () => {
        const h = await harness({ limits: { rows: 3 } });
        try {
            const cookie = await loginCookie(h.base);
            const empty = await get(`${h.base}/lehrer/antworten.csv`, { cookie });
            assert.equal(empty.status, 200);
            assert.equal(empty.headers['content-type'], 'text/csv; charset=utf-8');
            assert.match(empty.headers['content-disposition'], /^attachment; filename="grammatikus-antworten-\d{12}\.csv"$/);
            assert.deepEqual([...empty.body.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
            assert.equal(empty.body.toString('utf8').slice(1), 'Zeit;Platz;Name;Übung;Aufgabe;Erwartet;Gegeben;Urteil\r\n');

            const place = h.view.placeOpened({ name: '=Ida;"I"' });
            const answers = [['der', 'wrong'], ['die', 'right'], ['-die', 'wrong'], ['die', 'late'], ['das;x', 'wrong']];
            for (const [given, verdict] of answers) {
                h.view.placeSequence(place, outcome(given, verdict));
                h.clock.now += 1000;
            }
            const text = (await get(`${h.base}/lehrer/antworten.csv`, { cookie })).body.toString('utf8');
            const rows = parseCsv(text.slice(1));
            assert.deepEqual(rows[0], ['Zeit', 'Platz', 'Name', 'Übung', 'Aufgabe', 'Erwartet', 'Gegeben', 'Urteil']);
            assert.deepEqual(rows[1], ['Hinweis: Die ältesten 2 Zeilen sind nicht mehr dabei; der Server behält höchstens 3 Zeilen.']);
            assert.deepEqual(rows.slice(2).map((row) => row.slice(1)), [
                ['1', '\'=Ida;"I"', 'Artikel bestimmen', 'Tür', 'die', "'-die", 'falsch'],
                ['1', '\'=Ida;"I"', 'Artikel bestimmen', 'Tür', 'die', 'die', 'zu spät'],
                ['1', '\'=Ida;"I"', 'Artikel bestimmen', 'Tür', 'die', 'das;x', 'falsch'],
            ]);
            // Local time to the second, a second apart.
            const times = rows.slice(2).map((row) => row[0]);
            for (const time of times) assert.match(time, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
            assert.deepEqual(times.map((time) => Number(time.slice(-2))), [2, 3, 4].map((s) => new Date(Date.UTC(2024, 2, 4, 9, 0, s)).getSeconds()));
        } finally {
            await h.close();
        }
    });
});
