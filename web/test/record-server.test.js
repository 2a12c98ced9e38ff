// @ts-check
'use strict';
// The class's record as the server keeps it with a data folder: answers
// written as they come, a server killed in the middle of a class and
// started again, and what the record then holds, read through record.js.

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { after, describe, test } = require('node:test');
const Database = require('better-sqlite3');
const WebSocket = require('ws');
const { unprivilegedAccount } = require('../account');
const { openDataFolder } = require('../data-folder');
const { openRecord, FILE_NAME } = require('../record');
const h = require('./helpers');

const trainer = path.join(__dirname, 'fixtures', 'answering-trainer.js');
const ADDON = require.resolve('better-sqlite3/build/Release/better_sqlite3.node');

/**
 * The status of a GET and the cookie it sets.
 * @param {string} url
 * @param {string} [cookie]
 * @returns {Promise<{ status: number | undefined, cookie: string | undefined, body: string }>}
 */
function get(url, cookie) {
    return new Promise((resolve, reject) => {
        const request = http.get(url, { headers: cookie ? { Cookie: cookie } : {} }, (response) => {
            let body = '';
            response.on('data', (data) => { body += data; });
            response.on('end', () => resolve({
                status: response.statusCode, cookie: response.headers['set-cookie']?.[0]?.split(';')[0], body,
            }));
        });
        request.on('error', reject);
    });
}

/**
 * A pupil's page on its place: resolves once the trainer is there.
 * @param {h.TestServer} server
 * @param {string} name
 */
async function pupil(server, name) {
    const ws = new WebSocket(server.url.replace('http:', 'ws:').replace(/\/$/, '/terminal'));
    let screen = '';
    ws.on('message', (data) => { screen += data.toString('utf8'); });
    ws.on('open', () => ws.send(h.helloMessage({ name })));
    await h.waitFor('the trainer', () => screen.includes('BEREIT'));
    return { ws, said: (/** @type {string} */ text) => screen.includes(text) };
}

/**
 * Rows of one of the record's tables, read beside the running server as
 * another reader of its WAL would.
 * @param {string} folder
 * @param {'answers' | 'runs'} table
 */
function rowsWritten(folder, table) {
    const file = path.join(folder, FILE_NAME);
    if (!fs.existsSync(file)) return 0;
    const db = new Database(file, { readonly: true, fileMustExist: true, nativeBinding: ADDON });
    try {
        return /** @type {number} */ (db.prepare(`SELECT count(*) FROM ${table}`).pluck().get());
    } finally {
        db.close();
    }
}

describe('the record with a data folder', () => {
    const base = fs.mkdtempSync(path.join(os.tmpdir(), 'grammatikus-aufzeichnung-'));
    // Started as root, the server is nobody when it opens the record.
    fs.chmodSync(base, 0o755);
    const folder = path.join(base, 'daten');
    after(() => fs.rmSync(base, { recursive: true, force: true }));

    test('killed in the middle of a class and started again, the server keeps every answer written and the teacher\'s link and page', async () => {
        const args = ['--daten', folder, '--klasse', '5a'];
        const first = await h.startServer(args, { trainer });
        let link;
        let cookie;
        try {
            link = await h.teacherUrl(first);
            await h.waitFor('the record\'s line', () => first.output.includes(`Aufzeichnung: ein, ${folder}, 365 Tage`));
            const signedIn = await get(link);
            assert.equal(signedIn.status, 303);
            cookie = signedIn.cookie;
            const page = await get(new URL('/lehrer', link).href, cookie);
            assert.equal(page.status, 200);
            assert.match(page.body, new RegExp(`<p id="aufzeichnung">Aufzeichnung: ein, ${folder}, 365 Tage</p>`));
            const anna = await pupil(first, 'Anna');
            anna.ws.send('aaa');
            await h.waitFor('the third answer', () => anna.said('ANTWORT 3'));
            // Written as they come: in the file before the lesson ends.
            await h.waitFor('the answers in the file', () => rowsWritten(folder, 'answers') === 3);
            const seats = h.seatProcessesOf(first);
            await first.stop('SIGKILL');
            // Its processes of seats and their trainers go with it.
            await h.waitFor('the processes of seats gone', () => seats.every(h.processGone));
        } catch (error) {
            /** @type {Error} */ (error).message += `\n--- Server ---\n${first.output}`;
            await first.stop('SIGKILL');
            throw error;
        }

        const second = await h.startServer(args, { trainer });
        try {
            // Port 0 picks another port: the token is what must stay.
            const again = new URL(await h.teacherUrl(second));
            assert.equal(again.search, new URL(link).search, 'the same link after the restart');
            // The page that was open keeps its cookie.
            assert.equal((await get(new URL('/lehrer', again).href, cookie)).status, 200);
            assert.equal((await get(again.href)).status, 303);
            const ben = await pupil(second, 'Ben');
            ben.ws.send('ae');
            await h.waitFor('the run\'s end', () => ben.said('ERGEBNIS'));
            // The page hears of the run before the main process does.
            await h.waitFor('the run in the file', () => rowsWritten(folder, 'runs') === 1);
        } catch (error) {
            /** @type {Error} */ (error).message += `\n--- Server ---\n${second.output}`;
            throw error;
        } finally {
            await second.stop();
        }

        // Read as the server's user would: a server started as root gave the files to nobody.
        if (process.getuid?.() === 0) spawnSync('chown', ['-R', `${process.getuid()}:${process.getgid?.()}`, folder]);
        const record = openRecord({ folder: openDataFolder(folder) });
        try {
            const scope = { teacher: '', className: '5a' };
            const lessons = record.lessons(scope);
            assert.equal(lessons.length, 2, JSON.stringify(lessons));
            const [later, earlier] = lessons;
            assert.equal(earlier.pupils, 1);
            assert.equal(later.pupils, 1);
            const killed = record.lessonFigures(scope, earlier.id);
            assert.deepEqual(killed?.pupils.map(({ name, right, wrong }) => ({ name, right, wrong })), [{ name: 'Anna', right: 1, wrong: 2 }]);
            const csv = [...record.lessonCsv(scope, earlier.id)].join('');
            for (const task of ['Tür 1', 'Tür 2', 'Tür 3']) assert.match(csv, new RegExp(`;${task};`));
            // The lesson ended by the stop has its run, whole.
            const stopped = record.lessonFigures(scope, later.id);
            assert.deepEqual(stopped?.pupils.map(({ name, runs }) => ({ name, runs })), [{ name: 'Ben', runs: 1 }]);
        } finally {
            record.close();
        }
    });

    test('a record the server cannot take stops the start with a German message and the status of a wrong setting', () => {
        const daten = path.join(base, 'verweis');
        fs.mkdirSync(daten, { mode: 0o700 });
        // A link where the record belongs: whoever laid it could point the server's writes anywhere.
        fs.symlinkSync(path.join(base, 'anderswo.db'), path.join(daten, FILE_NAME));
        if (process.getuid?.() === 0) {
            const { uid, gid } = unprivilegedAccount('nobody');
            fs.chownSync(daten, uid, gid);
            fs.lchownSync(path.join(daten, FILE_NAME), uid, gid);
        }
        const run = spawnSync(process.execPath, [path.join(h.webDir, 'server.js'), '--port', '0', '--programm', trainer,
            '--daten', daten, '--klasse', '5a'], { encoding: 'utf8', timeout: 20000, env: { ...process.env, KLASSE_CODE: h.CLASS_CODE } });
        assert.equal(run.status, 78, run.stderr);
        assert.match(run.stderr, /aufzeichnung\.db ist keine gewöhnliche Datei \(etwa ein Verweis\)/);
        assert.ok(!fs.existsSync(path.join(base, 'anderswo.db')), 'nothing written through the link');
    });

    test('KLASSE_LEHRER_TOKEN still sets the link with the data folder', async () => {
        const token = 'a'.repeat(16) + 'b'.repeat(16);
        const server = await h.startServer(['--daten', path.join(base, 'andere'), '--klasse', '5a'], { trainer, env: { KLASSE_CODE: h.CLASS_CODE, KLASSE_LEHRER_TOKEN: token } });
        try {
            assert.match(await h.teacherUrl(server), new RegExp(`/lehrer\\?t=${token}$`));
        } finally {
            await server.stop();
        }
    });
});
