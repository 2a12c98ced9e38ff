// @ts-check
'use strict';
// The teachers' side with a data folder, behind a bare HTTP server: each
// teacher's link and cookie, and a teacher removed by the command shut out
// at the next request and their classes closed at the next look.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { createClassRegistry } = require('../classes');
const { openDataFolder } = require('../data-folder');
const { createGuessLimit } = require('../guess-limit');
const { createTeacherAccounts } = require('../teacher-accounts');
const { createTeacherStore } = require('../teachers');
const { listenOnLoopback } = require('./helpers');

/** @param {string} url @param {Record<string, string>} [headers] */
function get(url, headers = {}) {
    return new Promise((resolve, reject) => {
        http.get(url, { headers }, (response) => {
            response.resume();
            response.on('end', () => resolve({ status: response.statusCode, cookie: response.headers['set-cookie']?.[0]?.split(';')[0] }));
        }).on('error', reject);
    });
}

describe('Lehrerseiten mit Datenordner', () => {
    /** @type {any} */
    let h;
    before(async () => {
        const daten = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-konten-'));
        fs.chmodSync(daten, 0o700);
        const store = createTeacherStore(openDataFolder(daten));
        const classes = createClassRegistry({ most: 10 });
        const ended = [];
        const logged = [];
        const accounts = createTeacherAccounts({
            store, classes, listFolder: daten, endClass: (entry) => ended.push(entry.name), log: (line) => logged.push(line),
            // Looked for by the test, not by the clock.
            lookMs: 3600000,
            guesses: createGuessLimit({ wrongDelayMs: 0, perSecond: 1e6, burst: 1e6 }),
        });
        const server = http.createServer((request, response) => {
            if (!accounts.handleRequest(request, response)) response.end('Schülerseite');
        });
        const base = `http://127.0.0.1:${await listenOnLoopback(server)}`;
        h = {
            daten, store, classes, ended, logged, accounts, base,
            anna: store.add('Anna'), bert: store.add('Bert'),
            close: () => {
                accounts.close();
                fs.rmSync(daten, { recursive: true, force: true });
                return new Promise((resolve) => server.close(resolve));
            },
        };
    });
    after(() => h.close());

    test('each link gives its teacher\'s cookie; a cookie made over for another teacher, or of a removed one, finds nothing', async () => {
        const signIn = async (secret) => /** @type {any} */ (await get(`${h.base}/lehrer?t=${encodeURIComponent(secret)}`));
        const anna = await signIn(h.anna.secret);
        const bert = await signIn(h.bert.secret);
        assert.deepEqual([anna.status, bert.status], [303, 303]);
        assert.notEqual(anna.cookie, bert.cookie);
        assert.equal((await signIn(`${h.anna.secret}x`)).status, 404);
        const page = async (cookie) => (/** @type {any} */ (await get(`${h.base}/lehrer`, { cookie }))).status;
        assert.deepEqual([await page(anna.cookie), await page(bert.cookie)], [200, 200]);
        // Bert's id with Anna's MAC, and the other way round.
        const [name, annaValue] = anna.cookie.split('=');
        const [annaId, annaMac] = annaValue.split('.');
        const [bertId, bertMac] = bert.cookie.split('=')[1].split('.');
        assert.deepEqual([await page(`${name}=${bertId}.${annaMac}`), await page(`${name}=${annaId}.${bertMac}`), await page(`${name}=${annaId}`)],
            [404, 404, 404]);
        assert.ok(h.store.list().every((teacher) => teacher.lastSignIn !== undefined), 'each sign-in noted');

        // Removed: the cookie and the link stop at once; the classes close at the next look.
        h.classes.open({ teacherId: h.bert.teacher.id, name: '6b', listFolder: h.daten });
        h.classes.open({ teacherId: h.anna.teacher.id, name: '5a', listFolder: h.daten });
        h.store.remove('Bert');
        assert.equal(await page(bert.cookie), 404);
        assert.equal((await signIn(h.bert.secret)).status, 404);
        assert.deepEqual(h.ended, []);
        h.accounts.lookForRemoved();
        assert.deepEqual(h.ended, ['6b']);
        assert.deepEqual(h.classes.all().map((entry) => entry.name), ['5a']);
        assert.equal(await page(anna.cookie), 200);

        // A teachers' file that cannot be read shuts the teachers out, said once, and closes nothing.
        const file = path.join(h.daten, 'teachers.json');
        const kept = fs.readFileSync(file);
        fs.writeFileSync(file, '{ kaputt');
        assert.deepEqual([await page(anna.cookie), await page(anna.cookie), (await signIn(h.anna.secret)).status], [404, 404, 404]);
        h.accounts.lookForRemoved();
        assert.equal(h.logged.filter((line) => line.includes('Lehrkräfte nicht lesbar')).length, 1, h.logged.join(' | '));
        assert.deepEqual(h.classes.all().map((entry) => entry.name), ['5a']);
        fs.writeFileSync(file, kept);
        assert.equal(await page(anna.cookie), 200);
    });
});
