// @ts-check
'use strict';
// The record as the teacher's page reads and changes it, over HTTP: the
// one-class server with a data folder, and the teachers' side with
// accounts behind a bare HTTP server. Reads are GETs of the asking
// teacher's classes only; a change needs the teacher's cookie, the page's
// token and the page's origin, and never comes by a GET.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { after, describe, test } = require('node:test');
const WebSocket = require('ws');
const { createClassRegistry } = require('../classes');
const { openDataFolder } = require('../data-folder');
const { createGuessLimit } = require('../guess-limit');
const { openRecordThread } = require('../record-thread');
const { createTeacherAccounts } = require('../teacher-accounts');
const { createTeacherStore } = require('../teachers');
const h = require('./helpers');

const trainer = path.join(__dirname, 'fixtures', 'answering-trainer.js');
const API = '/lehrer/aufzeichnung/';

/**
 * @param {string} method
 * @param {string} url
 * @param {{ cookie?: string, token?: string, origin?: string, body?: unknown }} [how]
 * @returns {Promise<{ status: number, headers: http.IncomingHttpHeaders, text: string, json: any }>}
 */
function ask(method, url, { cookie, token, origin, body } = {}) {
    /** @type {Record<string, string>} */
    const headers = {};
    if (cookie) headers.Cookie = cookie;
    if (token) headers['X-Grammatikus-Token'] = token;
    if (origin) headers.Origin = origin;
    const data = body === undefined ? undefined : JSON.stringify(body);
    if (data) headers['Content-Type'] = 'application/json';
    return new Promise((resolve, reject) => {
        const request = http.request(url, { method, headers }, (response) => {
            let text = '';
            response.setEncoding('utf8');
            response.on('data', (piece) => { text += piece; });
            response.on('end', () => {
                let json;
                try {
                    json = JSON.parse(text);
                } catch {
                    json = undefined;
                }
                resolve({ status: response.statusCode ?? 0, headers: response.headers, text, json });
            });
        });
        request.on('error', reject);
        request.end(data);
    });
}

/**
 * The cookie a teacher's link gives, and the page's token for it.
 * @param {string} link
 */
async function signedIn(link) {
    const first = await ask('GET', link);
    assert.equal(first.status, 303, first.text);
    const cookie = String(first.headers['set-cookie']?.[0]).split(';')[0];
    const page = await ask('GET', new URL('/lehrer', link).href, { cookie });
    assert.equal(page.status, 200);
    const token = /<meta name="grammatikus-token" content="([^"]+)">/.exec(page.text)?.[1];
    assert.ok(token, 'the page carries its token');
    return { cookie, token };
}

/**
 * A teacher's socket, and the messages of one type it hears.
 * @param {string} url ws://.../lehrer/strom
 * @param {string} cookie
 */
async function teacherSocket(url, cookie) {
    const origin = new URL(url.replace(/^ws/, 'http')).origin;
    const ws = new WebSocket(url, { headers: { Cookie: cookie, Origin: origin } });
    /** @type {any[]} */
    const heard = [];
    ws.on('message', (data) => heard.push(JSON.parse(data.toString())));
    await new Promise((resolve, reject) => {
        ws.once('open', resolve);
        ws.once('error', reject);
    });
    return { ws, heard: (/** @type {string} */ type) => heard.filter((message) => message.type === type) };
}

/** @param {h.TestServer} server @param {string} name */
async function pupil(server, name) {
    const ws = new WebSocket(server.url.replace('http:', 'ws:').replace(/\/$/, '/terminal'));
    let screen = '';
    ws.on('message', (data) => { screen += data.toString('utf8'); });
    ws.on('open', () => ws.send(h.helloMessage({ name })));
    await h.waitFor('the trainer', () => screen.includes('BEREIT'));
    return { ws, said: (/** @type {string} */ text) => screen.includes(text) };
}

describe('the earlier lessons in the one-class mode', () => {
    const base = fs.mkdtempSync(path.join(os.tmpdir(), 'grammatikus-stunden-'));
    // Started as root, the server is nobody when it opens the record.
    fs.chmodSync(base, 0o755);
    after(() => fs.rmSync(base, { recursive: true, force: true }));

    test('read by the teacher\'s cookie, changed only with the page\'s token and origin, and "Neue Stunde" on the socket', async () => {
        const server = await h.startServer(['--daten', path.join(base, 'daten'), '--klasse', '5a'], { trainer });
        await h.withServerPages(server, async () => {
            const link = await h.teacherUrl(server);
            const { cookie, token } = await signedIn(link);
            const at = (/** @type {string} */ route) => new URL(`${API}${route}`, link).href;
            const anna = await pupil(server, 'Anna');
            anna.ws.send('aaae');
            await h.waitFor('the run\'s end', () => anna.said('ERGEBNIS'));
            const ben = await pupil(server, 'Ben');
            ben.ws.send('a');
            await h.waitFor('Ben\'s answer', () => ben.said('ANTWORT 1'));
            // The live view hears of the run before the record has it written; the read writes what waits.
            await h.waitFor('both in the lesson', async () => (await ask('GET', at('stunden?klasse=5a'), { cookie })).json?.lessons?.[0]?.pupils === 2);

            assert.deepEqual((await ask('GET', at('klassen'), { cookie })).json, { classes: ['5a'], keepDays: 365 });
            const [lesson] = (await ask('GET', at('stunden?klasse=5a'), { cookie })).json.lessons;
            assert.equal(lesson.open, true);
            const figures = (await ask('GET', at(`stunde?klasse=5a&stunde=${lesson.id}`), { cookie })).json;
            assert.deepEqual(figures.pupils.map(({ name, runs, answers, right, wrong }) => [name, runs, answers, right, wrong]),
                [['Anna', 1, 3, 1, 2], ['Ben', 0, 1, 0, 1]]);
            assert.deepEqual(figures.missed.map((item) => [item.task, item.pupils, item.given]),
                [['Tür 1', 2, [['der', 2]]], ['Tür 3', 1, [['der', 1]]]]);
            // Missed by more than one pupil: what the class cannot do yet.
            assert.deepEqual((await ask('GET', at('luecken?klasse=5a'), { cookie })).json.items.map((item) => item.task), ['Tür 1']);
            const csv = await ask('GET', at(`stunde.csv?klasse=5a&stunde=${lesson.id}`), { cookie });
            assert.match(String(csv.headers['content-disposition']), /^attachment; filename="grammatikus-5a-\d{12}\.csv"/);
            assert.deepEqual(csv.text.split('\r\n').slice(1, -1).map((line) => line.split(';').slice(2).join(';')), [
                'Anna;Artikel bestimmen;Tür 1;die;der;falsch', 'Anna;Artikel bestimmen;Tür 2;die;die;richtig',
                'Anna;Artikel bestimmen;Tür 3;die;der;falsch', 'Ben;Artikel bestimmen;Tür 1;die;der;falsch']);
            const history = (await ask('GET', at('name?klasse=5a&name=anna'), { cookie })).json;
            assert.deepEqual(history.runs.map(({ tasks, right, percent }) => [tasks, right, percent]), [[3, 1, 33]]);
            assert.deepEqual(history.stillMissed.map((item) => item.task).sort(), ['Tür 1', 'Tür 3']);
            const nameCsv = await ask('GET', at('name.csv?klasse=5a&name=Anna'), { cookie });
            assert.equal(nameCsv.text.split('\r\n').length - 2, 3);

            // Nothing of it without the cookie (a pupil's browser has none), nor of another class.
            for (const route of ['klassen', 'stunden?klasse=5a', `stunde.csv?klasse=5a&stunde=${lesson.id}`, 'name?klasse=5a&name=Anna']) {
                assert.equal((await ask('GET', at(route))).status, 404, route);
            }
            for (const route of ['stunden?klasse=7b', `stunde?klasse=7b&stunde=${lesson.id}`, 'name.csv?klasse=7b&name=Anna']) {
                assert.equal((await ask('GET', at(route), { cookie })).status, 404, route);
            }

            const origin = new URL(link).origin;
            const deleteAnna = { klasse: '5a', name: 'Anna' };
            const refused = [
                ['no cookie', 'POST', { token, origin }, 404],
                ['no token', 'POST', { cookie, origin }, 403],
                ['a token made up', 'POST', { cookie, origin, token: `${token.split('.')[0]}.AAAA` }, 403],
                ['another site\'s page', 'POST', { cookie, token, origin: 'http://anderswo.example' }, 403],
                ['a GET', 'GET', { cookie, token, origin }, 405],
            ];
            for (const [why, method, how, status] of refused) {
                const answer = await ask(String(method), at('name-loeschen'), { .../** @type {object} */ (how), body: deleteAnna });
                assert.equal(answer.status, status, `${String(why)}: ${answer.text}`);
            }
            assert.equal((await ask('GET', at(`stunde-loeschen?klasse=5a&stunde=${lesson.id}`), { cookie, token })).status, 405);
            assert.equal((await ask('GET', at('name?klasse=5a&name=Anna'), { cookie })).json.runs.length, 1, 'Anna is still there');
            assert.equal((await ask('POST', at('name-loeschen'), { cookie, token, origin, body: { klasse: '7b', name: 'Anna' } })).status, 404);
            // Bodies that are no request of the page: no name, an array, too long.
            for (const body of [{ klasse: '5a' }, [deleteAnna], { ...deleteAnna, rest: 'x'.repeat(5000) }]) {
                assert.equal((await ask('POST', at('name-loeschen'), { cookie, token, origin, body })).status, 400, JSON.stringify(body).slice(0, 40));
            }

            // Deleted: in no view of the record.
            assert.deepEqual((await ask('POST', at('name-loeschen'), { cookie, token, origin, body: deleteAnna })).json, { rows: 4 });
            assert.deepEqual((await ask('GET', at('name?klasse=5a&name=Anna'), { cookie })).json, { name: 'Anna', runs: [], stillMissed: [] });
            const left = (await ask('GET', at(`stunde?klasse=5a&stunde=${lesson.id}`), { cookie })).json;
            assert.deepEqual(left.pupils.map((figures) => figures.name), ['Ben']);
            assert.ok(!(await ask('GET', at(`stunde.csv?klasse=5a&stunde=${lesson.id}`), { cookie })).text.includes('Anna'));
            const logged = server.output.split('\n').find((line) => line.includes('gelöscht'));
            assert.ok(logged && !logged.includes('Anna'), `the log keeps no deleted name: ${logged}`);

            // "Neue Stunde": only with the page's token; Ben's answers from then on go into the new lesson.
            const socketUrl = new URL('/lehrer/strom', link).href.replace(/^http/, 'ws');
            const teacher = await teacherSocket(socketUrl, cookie);
            teacher.ws.send(JSON.stringify({ action: 'newLesson', csrf: 'falsch' }));
            teacher.ws.send(JSON.stringify({ action: 'newLesson', csrf: token }));
            await h.waitFor('the new lesson told', () => teacher.heard('newLesson').length === 1);
            assert.equal(teacher.heard('newLesson')[0].started, true);
            ben.ws.send('a');
            await h.waitFor('Ben\'s second answer', () => ben.said('ANTWORT 2'));
            const lessons = (await ask('GET', at('stunden?klasse=5a'), { cookie })).json.lessons;
            assert.deepEqual(lessons.map((entry) => [entry.open, entry.newLesson]), [[true, true], [false, false]]);
            await h.waitFor('Ben in the new lesson', async () => (await ask('GET', at(`stunde?klasse=5a&stunde=${lessons[0].id}`), { cookie }))
                .json.pupils.map((figures) => `${figures.name} ${figures.answers}`).join() === 'Ben 1');

            // A lesson deleted, by its own route.
            assert.equal((await ask('POST', at('stunde-loeschen'), { cookie, origin, body: { klasse: '5a', stunde: lesson.id } })).status, 403);
            assert.equal((await ask('POST', at('stunde-loeschen'), { cookie, token, origin, body: { klasse: '5a', stunde: lesson.id } })).status, 200);
            assert.deepEqual((await ask('GET', at('stunden?klasse=5a'), { cookie })).json.lessons.map((entry) => entry.id), [lessons[0].id]);
            assert.equal((await ask('POST', at('stunde-loeschen'), { cookie, token, origin, body: { klasse: '5a', stunde: lesson.id } })).status, 404);
            teacher.ws.close();
        });
    });

    test('without a data folder there is no record to reach', async () => {
        const server = await h.startServer([], { trainer });
        await h.withServerPages(server, async () => {
            const link = await h.teacherUrl(server);
            const { cookie } = await signedIn(link);
            assert.equal((await ask('GET', new URL(`${API}klassen`, link).href, { cookie })).status, 404);
        });
    });
});

describe('the earlier lessons with teachers\' accounts', () => {
    test('each teacher reaches their own classes only, with their own token; "Neue Stunde" only for the class the page watches', async () => {
        const daten = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-stunden-konten-'));
        fs.chmodSync(daten, 0o700);
        const folder = openDataFolder(daten);
        const store = createTeacherStore(folder);
        // In its thread, as the server keeps it.
        const record = await openRecordThread({ folder: daten });
        const classes = createClassRegistry({ most: 10 });
        const accounts = createTeacherAccounts({
            store, classes, listFolder: daten, endClass: () => {}, lookMs: 3600000, record: () => record,
            guesses: createGuessLimit({ wrongDelayMs: 0, perSecond: 1e6, burst: 1e6 }),
        });
        const server = http.createServer((request, response) => {
            if (!accounts.handleRequest(request, response)) response.end('Schülerseite');
        });
        server.on('upgrade', (request, socket, head) => {
            if (!accounts.handleUpgrade(request, socket, head)) socket.destroy();
        });
        const port = await h.listenOnLoopback(server);
        const origin = `http://127.0.0.1:${port}`;
        try {
            const annaAccount = /** @type {{ teacher: { id: string }, secret: string }} */ (store.add('Anna'));
            const bertAccount = /** @type {{ teacher: { id: string }, secret: string }} */ (store.add('Bert'));
            const anna = await signedIn(`${origin}/lehrer?t=${encodeURIComponent(annaAccount.secret)}`);
            const bert = await signedIn(`${origin}/lehrer?t=${encodeURIComponent(bertAccount.secret)}`);
            const scope = { teacher: annaAccount.teacher.id, className: '5a' };
            const handle = record.startLesson(scope);
            record.addAnswer(handle, {
                at: Date.now(), place: 1, name: 'Cem', run: 1, exercise: 1, exerciseName: 'Artikel', title: 'Artikel bestimmen',
                task: 'Tür', expected: 'die', given: 'der', verdict: 'wrong',
            });
            record.endLesson(handle);
            const [{ id: earlier }] = await record.lessons(scope);
            const at = (/** @type {string} */ route) => `${origin}${API}${route}`;

            assert.deepEqual((await ask('GET', at('klassen'), anna)).json.classes, ['5a']);
            assert.deepEqual((await ask('GET', at('klassen'), bert)).json.classes, []);
            for (const route of ['stunden?klasse=5a', `stunde?klasse=5a&stunde=${earlier}`, 'name?klasse=5a&name=Cem', 'name.csv?klasse=5a&name=Cem']) {
                assert.equal((await ask('GET', at(route), anna)).status, 200, route);
                assert.equal((await ask('GET', at(route), bert)).status, 404, route);
            }
            const deleteCem = { klasse: '5a', name: 'Cem' };
            assert.equal((await ask('POST', at('name-loeschen'), { ...bert, origin, body: deleteCem })).status, 404, 'Bert has no class 5a');
            assert.equal((await ask('POST', at('name-loeschen'), { cookie: anna.cookie, token: bert.token, origin, body: deleteCem })).status, 403,
                'Bert\'s token with Anna\'s cookie');
            assert.equal((await ask('POST', at('name-loeschen'), { cookie: bert.cookie, token: anna.token, origin, body: deleteCem })).status, 403,
                'Anna\'s token with Bert\'s cookie');
            assert.equal((await record.lessonFigures(scope, earlier))?.pupils.length, 1, 'nothing deleted');

            // A class of Anna's opened: its lesson begins; "Neue Stunde" from a page watching it makes the next.
            const annaSocket = await teacherSocket(`ws://127.0.0.1:${port}/lehrer/strom`, anna.cookie);
            annaSocket.ws.send(JSON.stringify({ action: 'openClass', name: '5a', csrf: anna.token }));
            await h.waitFor('the class open', () => annaSocket.heard('classes').some((message) => message.classes.length === 1));
            const code = classes.ofTeacher(annaAccount.teacher.id)[0].code;
            await h.waitFor('its lesson', async () => (await record.lessons(scope)).length === 2);
            // A page that watches no class, and Bert's page, start none.
            annaSocket.ws.send(JSON.stringify({ action: 'newLesson', csrf: anna.token }));
            const bertSocket = await teacherSocket(`ws://127.0.0.1:${port}/lehrer/strom`, bert.cookie);
            bertSocket.ws.send(JSON.stringify({ action: 'newLesson', csrf: bert.token }));
            await h.waitFor('both told', () => annaSocket.heard('newLesson').length === 1 && bertSocket.heard('newLesson').length === 1);
            assert.deepEqual([annaSocket.heard('newLesson')[0].started, bertSocket.heard('newLesson')[0].started], [false, false]);
            assert.equal((await record.lessons(scope)).length, 2);
            const watching = await teacherSocket(`ws://127.0.0.1:${port}/lehrer/strom?klasse=${code}`, anna.cookie);
            watching.ws.send(JSON.stringify({ action: 'newLesson', csrf: anna.token }));
            await h.waitFor('the new lesson told', () => watching.heard('newLesson').length === 1);
            assert.equal(watching.heard('newLesson')[0].started, true);
            // The class's first lesson had no answer: it is not kept.
            assert.deepEqual((await record.lessons(scope)).map((lesson) => [lesson.open, lesson.newLesson]), [[true, true], [false, false]]);

            assert.deepEqual((await ask('POST', at('name-loeschen'), { ...anna, origin, body: deleteCem })).json, { rows: 1 });
            assert.deepEqual(await record.pupilHistory(scope, 'Cem'), { runs: [], stillMissed: [] });
            for (const socket of [annaSocket, bertSocket, watching]) socket.ws.close();
        } finally {
            accounts.close();
            await record.close();
            await new Promise((resolve) => server.close(resolve));
            fs.rmSync(daten, { recursive: true, force: true });
        }
    });
});
