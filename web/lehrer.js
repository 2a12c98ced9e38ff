// The teacher's view: every seat's screen and figures, the items the class
// gets wrong, and the session's answers as CSV. Read-only: nothing here ever
// writes to a trainer. Everything is kept in memory only, while the server runs.
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { WebSocketServer } = require('ws');
const { createGuessLimit } = require('./guess-limit');
const { sameOrigin } = require('./hosts');
const { ROWS } = require('./platzbild');

const PAGE_PATH = '/lehrer';
const SOCKET_PATH = '/lehrer/strom';
const CSV_PATH = '/lehrer/antworten.csv';
const COOKIE_NAME = 'grammatikus_lehrer';

// Updates go out in batches: often enough to look live, rarely enough that
// thirty typing pupils cost the server little.
const UPDATE_INTERVAL_MS = 250;
// A lost teacher's connection sends no close frame; an unanswered ping finds it.
const PING_INTERVAL_MS = 10000;
// A teacher's page that does not take its updates gets no more until it has
// caught up, and then the whole picture at once.
const BEHIND_BYTES = 4 * 1024 * 1024;

const DEFAULT_LIMITS = {
    // Rows of the CSV kept; the oldest go first.
    rows: 100000,
    // Runs shown per seat.
    runs: 10,
    // Items in the list of what the class gets wrong.
    missedShown: 20,
    // Different wrong answers kept per item; the rest are only counted.
    givenKept: 20,
    // Wrong answers named per item in the list.
    givenShown: 5,
};

// When a seat stands out as stuck.
const DEFAULT_RULES = {
    silenceMs: 2 * 60 * 1000,
    minTasks: 5,
    belowPercent: 50,
};

// Longest name shown; the start page asks for a first name.
const NAME_MAX = 40;

const VERDICT_WORDS = { right: 'richtig', wrong: 'falsch', late: 'zu spät' };

const securityHeaders = {
    // Pupils' words are shown as text; no script but our own may run.
    'Content-Security-Policy': "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
        + "img-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
    'X-Content-Type-Options': 'nosniff',
    // The page's address once held the token.
    'Referrer-Policy': 'no-referrer',
    'Cache-Control': 'no-store',
};

const pageDir = path.join(__dirname, 'page');
const files = new Map([
    [PAGE_PATH, { file: 'lehrer.html', type: 'text/html; charset=utf-8' }],
    [`${PAGE_PATH}/lehrer.js`, { file: 'lehrer.js', type: 'text/javascript; charset=utf-8' }],
    [`${PAGE_PATH}/lehrer.css`, { file: 'lehrer.css', type: 'text/css; charset=utf-8' }],
]);

// Same length, compared without a shortcut: the digests hide the length too.
function sameSecret(given, secret) {
    const digest = (text) => crypto.createHash('sha256').update(text, 'utf8').digest();
    return crypto.timingSafeEqual(digest(given), digest(secret));
}

function cookieValues(header, name) {
    if (typeof header !== 'string') return [];
    return header.split(';').map((part) => part.trim()).filter((part) => part.startsWith(`${name}=`))
        .map((part) => part.slice(name.length + 1));
}

// A name as a pupil typed it: one line, not too long. It stays text; the
// page never reads it as markup.
function cleanName(name) {
    const text = typeof name === 'string' ? name.replace(/[\u0000-\u001f\u007f-\u009f]/g, ' ').trim() : '';
    return [...text].slice(0, NAME_MAX).join('');
}

// ---- CSV, as German spreadsheets open it.

// A cell that starts like a formula gets an apostrophe first, so that a
// spreadsheet shows it as the text it was.
const FORMULA_START = /^[=+\-@\t\r]/;

// A title as the teacher reads it: the trainer's blanks around a title
// place it on its screen and name nothing.
function shownTitle(title) {
    return title.trim();
}

function csvCell(value) {
    let text = String(value);
    if (FORMULA_START.test(text)) text = `'${text}`;
    if (/[";\r\n]/.test(text)) text = `"${text.replace(/"/g, '""')}"`;
    return text;
}

function csvLine(cells) {
    return `${cells.map(csvCell).join(';')}\r\n`;
}

function two(number) {
    return String(number).padStart(2, '0');
}

function localTime(ms) {
    const d = new Date(ms);
    return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

const CSV_HEADER = ['Zeit', 'Platz', 'Name', 'Übung', 'Aufgabe', 'Erwartet', 'Gegeben', 'Urteil'];

// watched(true) when the first teacher's page opens, watched(false) when
// the last one has gone: only a page looking needs the seats' screens.
// refused(address) hears of each wrong token; guesses bounds them.
function createTeacherView({
    log = () => {}, options = {}, now = Date.now, limits: givenLimits = {}, rules: givenRules = {}, watched = () => {},
    refused = (address) => log(`Lehrerseite: falscher Schlüssel von ${address}`), guesses = createGuessLimit(),
} = {}) {
    const limits = { ...DEFAULT_LIMITS, ...givenLimits };
    const rules = { ...DEFAULT_RULES, ...givenRules };

    // Given by the service, or made up now; the environment forgets it.
    const configured = options.lehrerToken ?? process.env.KLASSE_LEHRER_TOKEN;
    delete process.env.KLASSE_LEHRER_TOKEN;
    const token = configured ? String(configured) : crypto.randomBytes(18).toString('base64url');
    // What the browser keeps instead of the token, so the token itself never
    // sits in a cookie store.
    const cookieSecret = crypto.randomBytes(32).toString('base64url');

    for (const entry of files.values()) entry.body ??= fs.readFileSync(path.join(pageDir, entry.file));

    const seats = new Map();
    let nextSeatId = 1;
    const gone = [];

    // The CSV's rows, oldest first, as a ring once full.
    const rows = [];
    let rowStart = 0;
    let rowsDropped = 0;

    // What the class gets wrong, by exercise (its number in the trainer's
    // menu), task and expected answer: the run's title or choice does not
    // make another item of it.
    const missed = new Map();
    let missedChanged = false;

    // What the teacher should know about the server, such as someone guessing the class code.
    let notice = '';

    const clients = new Set();
    const sockets = new WebSocketServer({ noServer: true, maxPayload: 1024 });

    // ---- Access.

    function hasCookie(request) {
        return cookieValues(request.headers.cookie, COOKIE_NAME).some((value) => sameSecret(value, cookieSecret));
    }

    function notFound(response) {
        response.writeHead(404, { ...securityHeaders, 'Content-Type': 'text/plain; charset=utf-8' });
        response.end('Nicht gefunden.\n');
    }

    function handleRequest(request, response) {
        const url = request.url ?? '';
        const mark = url.indexOf('?');
        const pathname = mark < 0 ? url : url.slice(0, mark);
        const query = mark < 0 ? '' : url.slice(mark + 1);
        if (pathname !== PAGE_PATH && !pathname.startsWith(`${PAGE_PATH}/`)) return false;
        if (request.method !== 'GET' && request.method !== 'HEAD') {
            notFound(response);
            return true;
        }
        const given = new URLSearchParams(query).get('t');
        if (given !== null) {
            const address = request.socket.remoteAddress ?? '';
            if (pathname !== PAGE_PATH) {
                refused(address);
                notFound(response);
                return true;
            }
            guesses.submit(address, () => sameSecret(given, token), (verdict) => {
                if (verdict !== 'right') {
                    refused(address);
                    notFound(response);
                    return;
                }
                // Away from the address bar, which a projector may show. Lax,
                // not Strict: the link may come in a mail or from a learning
                // platform, and a Strict cookie is not sent on a redirect that
                // began on another site. Other sites' requests get no more
                // for it: only top-level GETs carry it, which change nothing,
                // and the teacher's socket also wants the page's own origin.
                response.writeHead(303, {
                    ...securityHeaders,
                    'Set-Cookie': `${COOKIE_NAME}=${cookieSecret}; Path=${PAGE_PATH}; HttpOnly; SameSite=Lax`,
                    Location: PAGE_PATH,
                    'Content-Length': 0,
                });
                response.end();
                log(`Lehrerseite geöffnet von ${address}`);
            });
            return true;
        }
        if (!hasCookie(request)) {
            notFound(response);
            return true;
        }
        if (pathname === CSV_PATH) {
            sendCsv(request, response);
            return true;
        }
        const entry = files.get(pathname);
        if (!entry) {
            notFound(response);
            return true;
        }
        response.writeHead(200, { ...securityHeaders, 'Content-Type': entry.type, 'Content-Length': entry.body.length });
        response.end(request.method === 'HEAD' ? undefined : entry.body);
        return true;
    }

    function handleUpgrade(request, socket, head) {
        if ((request.url ?? '').split('?', 1)[0] !== SOCKET_PATH) return false;
        if (!hasCookie(request) || !sameOrigin(request)) {
            socket.destroy();
            return true;
        }
        sockets.handleUpgrade(request, socket, head, (ws) => {
            const client = { ws, alive: true, behind: false };
            clients.add(client);
            if (clients.size === 1) watched(true);
            const leave = () => {
                if (clients.delete(client) && clients.size === 0) watched(false);
            };
            // Read-only: whatever the page sends is dropped.
            ws.on('message', () => {});
            ws.on('pong', () => { client.alive = true; });
            ws.on('close', leave);
            ws.on('error', leave);
            send(client, wholePicture());
        });
        return true;
    }

    function startupLines(baseUrls) {
        const urls = baseUrls.map((base) => `${new URL(PAGE_PATH, base).href}?t=${encodeURIComponent(token)}`);
        return [`Lehrerseite (Adresse nicht weitergeben): ${urls.join(' ')}`];
    }

    // ---- Seats.

    // The seat's screen comes later, from the process that holds the seat.
    function seatOpened({ name } = {}) {
        const used = new Set([...seats.values()].map((seat) => seat.number));
        let number = 1;
        while (used.has(number)) number += 1;
        const seat = {
            id: nextSeatId,
            number,
            name: cleanName(name),
            openedAt: now(),
            screen: Array.from({ length: ROWS }, () => []),
            cursor: [0, 0],
            // Rows changed since the last batch to the pages.
            rowsChanged: new Set(),
            cursorChanged: false,
            infoChanged: true,
            exercise: '',
            run: null,
            runs: [],
            lastAnswerAt: undefined,
            stuck: [],
        };
        nextSeatId += 1;
        seats.set(seat.id, seat);
        return seat;
    }

    // The rows of the seat's screen that changed, by number, and its cursor.
    function seatScreen(seat, { rows, cursor }) {
        if (!seats.has(seat.id)) return;
        for (const [y, row] of Object.entries(rows)) {
            const at = Number(y);
            if (!Number.isInteger(at) || at < 0 || at >= ROWS) continue;
            seat.screen[at] = row;
            seat.rowsChanged.add(at);
        }
        seat.cursor = cursor;
        seat.cursorChanged = true;
    }

    // A pupil is a first name where one was given, else a seat.
    function pupilOf(seat) {
        return seat.name ? `name:${seat.name.toLocaleLowerCase('de')}` : `seat:${seat.id}`;
    }

    function addRow(row) {
        if (rows.length < limits.rows) {
            rows.push(row);
            return;
        }
        rows[rowStart] = row;
        rowStart = (rowStart + 1) % limits.rows;
        rowsDropped += 1;
    }

    function countMissed(seat, { run, task, expected, given }) {
        const key = JSON.stringify([run.exercise, task, expected]);
        let item = missed.get(key);
        if (!item) {
            item = {
                exercise: run.name, task, expected, pupils: new Set(), wrong: 0, given: new Map(), otherGiven: 0, lastAt: 0,
            };
            missed.set(key, item);
        }
        item.pupils.add(pupilOf(seat));
        item.wrong += 1;
        item.lastAt = now();
        if (item.given.has(given)) item.given.set(given, item.given.get(given) + 1);
        else if (item.given.size < limits.givenKept) item.given.set(given, 1);
        else item.otherGiven += 1;
        missedChanged = true;
    }

    function seatSequence(seat, { kind, data }) {
        if (!seats.has(seat.id)) return;
        if (kind === 'outcome') {
            const at = now();
            const exercise = shownTitle(data.exercise);
            const { task, expected, given, verdict } = data;
            addRow({ at, seat: seat.number, name: seat.name, exercise, task, expected, given, verdict });
            // The trainer counts the run as its status line does (a task
            // of six forms is one task), and names it: its figures are
            // taken as they come.
            const { tasks, right, wrong, late, percent } = data.score;
            seat.run = { number: data.run.number, exercise, tasks, right, wrong, late, percent };
            seat.exercise = exercise;
            seat.lastAnswerAt = at;
            if (verdict === 'wrong') countMissed(seat, data);
        } else if (kind === 'results') {
            const { tasks, right, wrong, late, percent } = data;
            const exercise = shownTitle(data.exercise);
            seat.runs.push({ number: data.run.number, exercise, tasks, right, wrong, late, percent });
            if (seat.runs.length > limits.runs) seat.runs.shift();
            seat.run = null;
            seat.exercise = exercise;
        } else {
            return;
        }
        seat.infoChanged = true;
    }

    function seatClosed(seat) {
        if (!seats.delete(seat.id)) return;
        // Only open pages need telling: a page opened later gets the seats there are.
        if (clients.size > 0) gone.push(seat.id);
    }

    // ---- Stuck: why a seat stands out, in words for the teacher.

    function stuckReasons(seat, at) {
        const reasons = [];
        const since = seat.lastAnswerAt ?? seat.openedAt;
        if (at - since >= rules.silenceMs) {
            reasons.push(`seit ${Math.floor((at - since) / 60000)} min keine Antwort`);
        }
        const last = seat.run ?? seat.runs[seat.runs.length - 1];
        if (last && last.tasks >= rules.minTasks && last.percent < rules.belowPercent) {
            reasons.push(`unter ${rules.belowPercent} % richtig`);
        }
        return reasons;
    }

    // ---- What the server has to tell the teacher about the word lists (a broken one), or ''.
    let listNotice = '';
    let listNoticeChanged = false;
    function serverNotice(text) {
        listNotice = text;
        listNoticeChanged = true;
    }

    // ---- What the page gets.

    function seatInfo(seat) {
        return {
            id: seat.id, number: seat.number, name: seat.name, exercise: seat.exercise, run: seat.run, runs: seat.runs,
            stuck: seat.stuck,
        };
    }

    function missedList() {
        return [...missed.values()]
            .sort((a, b) => b.pupils.size - a.pupils.size || b.wrong - a.wrong || b.lastAt - a.lastAt)
            .slice(0, limits.missedShown)
            .map((item) => {
                const given = [...item.given].sort((a, b) => b[1] - a[1]);
                const otherGiven = item.otherGiven + given.slice(limits.givenShown).reduce((sum, [, count]) => sum + count, 0);
                return {
                    exercise: item.exercise, task: item.task, expected: item.expected,
                    pupils: item.pupils.size, wrong: item.wrong, given: given.slice(0, limits.givenShown), otherGiven,
                };
            });
    }

    // For a page that has just come: every seat as it is now. The batches
    // keep their own record of what the other pages have, so nothing of
    // theirs is changed here.
    function wholePicture() {
        const at = now();
        return {
            type: 'all',
            rules: { silenceMinutes: rules.silenceMs / 60000, minTasks: rules.minTasks, belowPercent: rules.belowPercent },
            seats: [...seats.values()].map((seat) => {
                return { ...seatInfo(seat), stuck: stuckReasons(seat, at), screen: seat.screen, cursor: seat.cursor };
            }),
            missed: missedList(),
            rows: rows.length,
            notice,
            listNotice,
        };
    }

    // What changed since the last batch: for each seat its figures and the
    // rows of its screen that differ.
    function changes() {
        const at = now();
        const changed = [];
        for (const seat of seats.values()) {
            const stuck = stuckReasons(seat, at);
            if (stuck.join() !== seat.stuck.join()) {
                seat.stuck = stuck;
                seat.infoChanged = true;
            }
            const entry = {};
            if (seat.rowsChanged.size > 0 || seat.cursorChanged) {
                const rowsChanged = {};
                for (const y of seat.rowsChanged) rowsChanged[y] = seat.screen[y];
                seat.rowsChanged.clear();
                seat.cursorChanged = false;
                Object.assign(entry, { rows: rowsChanged, cursor: seat.cursor });
            }
            if (seat.infoChanged) {
                seat.infoChanged = false;
                Object.assign(entry, seatInfo(seat));
            }
            if (Object.keys(entry).length > 0) changed.push({ ...entry, id: seat.id });
        }
        const update = { type: 'update', seats: changed, gone: gone.splice(0), rows: rows.length };
        if (missedChanged) {
            missedChanged = false;
            update.missed = missedList();
        }
        if (listNoticeChanged) {
            listNoticeChanged = false;
            update.listNotice = listNotice;
        }
        return update.seats.length > 0 || update.gone.length > 0 || update.missed || update.listNotice !== undefined ? update : undefined;
    }

    function send(client, message) {
        if (client.ws.readyState !== client.ws.OPEN) return;
        client.ws.send(JSON.stringify(message));
    }

    const ticker = setInterval(() => {
        if (clients.size === 0) return;
        const update = changes();
        const text = update && JSON.stringify(update);
        for (const client of clients) {
            if (client.ws.bufferedAmount > BEHIND_BYTES) {
                client.behind = true;
                continue;
            }
            if (client.behind) {
                client.behind = false;
                send(client, wholePicture());
            } else if (text) {
                client.ws.send(text);
            }
        }
    }, UPDATE_INTERVAL_MS);
    ticker.unref();

    const pinger = setInterval(() => {
        for (const client of clients) {
            if (!client.alive) {
                client.ws.terminate();
                continue;
            }
            client.alive = false;
            client.ws.ping();
        }
    }, PING_INTERVAL_MS);
    pinger.unref();

    // ---- The download.

    function sendCsv(request, response) {
        const stamp = localTime(now()).replace(/[-: ]/g, '').slice(0, 12);
        response.writeHead(200, {
            ...securityHeaders,
            'Content-Type': 'text/csv; charset=utf-8',
            'Content-Disposition': `attachment; filename="grammatikus-antworten-${stamp}.csv"`,
        });
        if (request.method === 'HEAD') {
            response.end();
            return;
        }
        // Taken now: rows that come while it is sent belong to the next download.
        const taken = [...rows.slice(rowStart), ...rows.slice(0, rowStart)];
        let text = `\ufeff${csvLine(CSV_HEADER)}`;
        if (rowsDropped > 0) {
            text += csvLine([`Hinweis: Die ältesten ${rowsDropped} Zeilen sind nicht mehr dabei; `
                + `der Server behält höchstens ${limits.rows} Zeilen.`]);
        }
        let index = 0;
        // In pieces, so that the pupils' screens do not wait for a long download.
        const next = () => {
            const end = Math.min(taken.length, index + 2000);
            for (; index < end; index += 1) {
                const row = taken[index];
                text += csvLine([localTime(row.at), row.seat, row.name, row.exercise, row.task, row.expected, row.given,
                    VERDICT_WORDS[row.verdict]]);
            }
            const more = index < taken.length;
            const flowing = response.write(text);
            text = '';
            if (!more) response.end();
            else if (flowing) setImmediate(next);
            else response.once('drain', next);
        };
        next();
    }

    function close() {
        guesses.close();
        clearInterval(ticker);
        clearInterval(pinger);
        for (const client of clients) client.ws.terminate();
        seats.clear();
    }

    // Shown on every open page until it is taken back with ''.
    function setNotice(text) {
        notice = text;
        for (const client of clients) if (!client.behind) send(client, { type: 'update', seats: [], gone: [], rows: rows.length, notice });
    }

    return {
        handleRequest, handleUpgrade, startupLines, seatOpened, seatScreen, seatSequence, seatClosed, serverNotice, close, notice: setNotice,
    };
}

module.exports = { createTeacherView, csvCell, PAGE_PATH, SOCKET_PATH, CSV_PATH, COOKIE_NAME };
