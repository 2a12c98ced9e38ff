// @ts-check
'use strict';
// The word sets over HTTP on a real server: what is refused is refused
// before anything is written (no cookie, a foreign origin, no or a wrong
// page token, a path out of the folder, a body over 64 KB), a pupil's
// page reaches none of it, and with teachers' accounts no teacher reaches
// another's sets. The module's own rules are tested in word-sets.test.js.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const WebSocket = require('ws');
const { unprivilegedAccount } = require('../account');
const { openDataFolder } = require('../data-folder');
const { createTeacherStore } = require('../teachers');
const { createSetRoutes } = require('../set-routes');
const h = require('./helpers');

const checker = path.join(path.dirname(h.programBinary), 'grammatikus-pruefen');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-sammlungen-'));
fs.chmodSync(scratch, 0o755);
// The shipped lists with their sets, as the server is given them.
const ordner = path.join(scratch, 'wortlisten');
fs.cpSync(path.join(h.webDir, '..', 'wordlists'), ordner, { recursive: true });

/** A folder the server writes: one started as root writes as nobody. */
function serverFolder(name, mode = 0o755) {
    const folder = path.join(scratch, name);
    fs.mkdirSync(folder, { mode });
    if (process.getuid?.() === 0) {
        const { uid, gid } = unprivilegedAccount('nobody');
        fs.chownSync(folder, uid, gid);
    }
    return folder;
}

after(() => fs.rmSync(scratch, { recursive: true, force: true }));

/** @typedef {import('./helpers').Answer} Answer */
const { ask } = h;

/**
 * The teacher's cookie from their link, and the token of a page load.
 * @param {string} link
 */
async function teacherSession(link) {
    const signedIn = await ask(link, 'GET', link);
    assert.equal(signedIn.status, 303, 'the link signs in');
    const cookie = String(signedIn.headers['set-cookie']?.[0]).split(';')[0];
    const page = await ask(link, 'GET', '/lehrer', { cookie });
    const token = /<meta name="grammatikus-token" content="([^"]+)"/.exec(page.body.toString('utf8'))?.[1];
    assert.ok(token, 'the page carries its token');
    return { cookie, token };
}

/**
 * The teacher's socket, with what it has heard, and a way to send an action.
 * @param {string} base
 * @param {{ cookie: string, token: string }} teacher
 * @param {string} [code] the class the page watches
 */
async function teacherSocket(base, { cookie, token }, code) {
    const where = `${base.replace('http', 'ws')}lehrer/strom${code ? `?klasse=${code}` : ''}`;
    const socket = new WebSocket(where, { headers: { cookie, origin: base.replace(/\/$/, '') } });
    /** @type {any[]} */
    const heard = [];
    socket.on('message', (data) => heard.push(JSON.parse(String(data))));
    await new Promise((resolve, reject) => { socket.on('open', resolve); socket.on('error', reject); });
    return {
        close: () => socket.close(),
        /**
         * The first answer of one of these kinds to the action.
         * @param {object} message @param {string[]} kinds
         */
        async answer(message, kinds) {
            heard.length = 0;
            socket.send(JSON.stringify({ ...message, csrf: token }));
            return h.waitFor(kinds.join(' or '), () => heard.find((m) => kinds.includes(m.type)));
        },
    };
}

describe('Sammlungen über HTTP', () => {
    /** @type {h.TestServer} */
    let server;
    /** @type {string} */
    let own;
    /** @type {{ cookie: string, token: string }} */
    let teacher;

    before(async () => {
        own = serverFolder('eigene');
        server = await h.startServer(['--ordner', ordner, '--sammlungen', own, '--pruefer', checker]);
        teacher = await teacherSession(await h.teacherUrl(server));
    });
    after(() => server?.stop());

    test('a change is refused without the cookie, from a foreign origin, without or with a wrong token, and nothing is written', async () => {
        const { cookie, token } = teacher;
        const copy = { vonQuelle: 'shipped', vonName: 'a1', name: 'kopie' };
        const otherToken = `${token.split('.')[0]}.${'A'.repeat(43)}`;
        /** @type {Array<[string, string, string, Parameters<typeof ask>[3], number]>} */
        const cases = [
            ['no cookie', 'POST', '/lehrer/sammlungen/neu', { token, body: copy }, 404],
            ['a pupil\'s path', 'POST', '/sammlungen/neu', { token, body: copy }, 404],
            ['a foreign origin', 'POST', '/lehrer/sammlungen/neu', { cookie, token, origin: 'http://elsewhere.example', body: copy }, 403],
            ['no token', 'POST', '/lehrer/sammlungen/neu', { cookie, body: copy }, 403],
            ['a wrong token', 'POST', '/lehrer/sammlungen/neu', { cookie, token: otherToken, body: copy }, 403],
            ['a change by GET', 'GET', '/lehrer/sammlungen/neu?vonQuelle=shipped&vonName=a1&name=kopie', { cookie, token }, 404],
            ['another method', 'PUT', '/lehrer/sammlungen/neu', { cookie, token, body: copy }, 405],
            ['an upload without token', 'POST', '/lehrer/sammlungen/hochladen?name=kopie', { cookie, body: Buffer.from('PK') }, 403],
            ['a list read without cookie', 'GET', '/lehrer/sammlungen/liste?quelle=shipped&name=a1&datei=artikel.txt', {}, 404],
            ['the sets without cookie', 'GET', '/lehrer/sammlungen', {}, 404],
        ];
        for (const [what, method, where, how, status] of cases) {
            const answer = await ask(server.url, method, where, how);
            assert.equal(answer.status, status, `${what}: ${answer.body.toString('utf8').slice(0, 200)}`);
            if (status !== 404) assert.equal(typeof answer.json?.fehler, 'string', `${what}: a German reason`);
        }
        assert.deepEqual(fs.readdirSync(own), [], 'nothing written');
        const made = await ask(server.url, 'POST', '/lehrer/sammlungen/neu', { cookie, token, body: copy });
        assert.equal(made.status, 201, made.body.toString('utf8'));
        assert.equal(made.json.name, 'kopie');
        assert.ok(fs.existsSync(path.join(own, 'kopie', 'artikel.txt')));
        const listed = await ask(server.url, 'GET', '/lehrer/sammlungen', { cookie });
        assert.deepEqual(listed.json.sets.filter((/** @type {any} */ s) => s.source === 'own').map((/** @type {any} */ s) => s.name), ['kopie']);
        assert.equal(listed.json.writable, true);
        assert.deepEqual(listed.json.chosen, { source: 'shipped', name: 'vorgabe' });
    });

    test('names and files out of the folder, and links in it, are refused', async () => {
        const { cookie, token } = teacher;
        const outside = path.join(scratch, 'draussen');
        fs.cpSync(path.join(ordner, 'a1'), outside, { recursive: true });
        fs.symlinkSync(outside, path.join(own, 'verweis'));
        fs.cpSync(path.join(ordner, 'a2'), path.join(own, 'halb'), { recursive: true });
        fs.rmSync(path.join(own, 'halb', 'plural.txt'));
        fs.symlinkSync(path.join(outside, 'plural.txt'), path.join(own, 'halb', 'plural.txt'));
        const read = (/** @type {string} */ query) => `/lehrer/sammlungen/liste?${query}`;
        /** @type {Array<[string, string, string, object | undefined, number]>} */
        const cases = [
            ['..', 'GET', read('quelle=own&name=..&datei=artikel.txt'), undefined, 400],
            ['an absolute path', 'GET', read(`quelle=own&name=${encodeURIComponent(outside)}&datei=artikel.txt`), undefined, 400],
            ['a path in the name', 'GET', read('quelle=shipped&name=a1%2F..%2F..&datei=artikel.txt'), undefined, 400],
            ['a file out of the set', 'GET', read('quelle=shipped&name=a1&datei=..%2F..%2Fetc%2Fpasswd'), undefined, 404],
            ['a set that is a link', 'GET', read('quelle=own&name=verweis&datei=artikel.txt'), undefined, 404],
            ['a list that is a link', 'GET', read('quelle=own&name=halb&datei=plural.txt'), undefined, 409],
            ['the archive of a link', 'GET', '/lehrer/sammlungen/archiv?quelle=own&name=verweis', undefined, 404],
            ['another source', 'GET', read('quelle=..&name=a1&datei=artikel.txt'), undefined, 400],
            ['saving into a link', 'POST', '/lehrer/sammlungen/speichern', { name: 'verweis', datei: 'artikel.txt', rows: [], version: 'x' }, 404],
            ['copying to a path', 'POST', '/lehrer/sammlungen/neu', { vonQuelle: 'shipped', vonName: 'a1', name: '../raus' }, 400],
            ['copying from outside', 'POST', '/lehrer/sammlungen/neu', { vonQuelle: 'own', vonName: outside, name: 'raus' }, 400],
        ];
        for (const [what, method, where, body, status] of cases) {
            const answer = await ask(server.url, method, where, { cookie, token, body });
            assert.equal(answer.status, status, `${what}: ${answer.body.toString('utf8').slice(0, 200)}`);
            assert.equal(typeof answer.json?.fehler, 'string', `${what}: a German reason`);
        }
        assert.ok(!fs.existsSync(path.join(scratch, 'raus')) && !fs.existsSync(path.join(own, 'raus')));
        assert.equal(fs.readFileSync(path.join(outside, 'artikel.txt'), 'latin1'), fs.readFileSync(path.join(ordner, 'a1', 'artikel.txt'), 'latin1'));
    });

    test('a body over 64 KB is refused with 413, a list and an upload alike, and nothing is written', async () => {
        const { cookie, token } = teacher;
        const before = fs.readdirSync(own).sort();
        const big = Buffer.alloc(64 * 1024 + 1, 0x20);
        for (const where of ['/lehrer/sammlungen/pruefen', '/lehrer/sammlungen/speichern', '/lehrer/sammlungen/hochladen?name=gross']) {
            const answer = await ask(server.url, 'POST', where, { cookie, token, body: big });
            assert.equal(answer.status, 413, where);
            assert.match(answer.json.fehler, /64 KB/);
        }
        assert.deepEqual(fs.readdirSync(own).sort(), before);
    });

    test('the class\'s set is chosen on the teacher\'s socket; one the checker refuses is not, and the pupils keep theirs', async () => {
        const { cookie } = teacher;
        fs.cpSync(path.join(ordner, 'b1'), path.join(own, 'kaputt'), { recursive: true });
        // A verb without its forms: the checker refuses the list.
        fs.writeFileSync(path.join(own, 'kaputt', 'konjug.txt'), 'gehen\r\n');
        const socket = await teacherSocket(server.url, teacher);
        try {
            /** @param {object} message @param {string} _type */
            const answer = (message, _type) => socket.answer(message, ['setChosen', 'setProblem']);
            const chosen = await answer({ action: 'chooseSet', source: 'shipped', name: 'a2' }, 'setChosen');
            assert.deepEqual(chosen, { type: 'setChosen', source: 'shipped', name: 'a2' });
            const refused = await answer({ action: 'chooseSet', source: 'own', name: 'kaputt' }, 'setProblem');
            assert.equal(refused.type, 'setProblem');
            assert.match(refused.problem, /nicht brauchbar/);
            const listed = await ask(server.url, 'GET', '/lehrer/sammlungen', { cookie });
            assert.deepEqual(listed.json.chosen, { source: 'shipped', name: 'a2' });
            const outside = await answer({ action: 'chooseSet', source: 'own', name: '../wortlisten' }, 'setProblem');
            assert.equal(outside.type, 'setProblem');
        } finally {
            socket.close();
        }
    });
});

describe('Sammlungen mit Zugängen für Lehrkräfte', () => {
    test('each teacher has their own sets: another\'s cannot be listed, read, written, downloaded or given to a class', async () => {
        const daten = serverFolder('daten', 0o700);
        const sammlungen = serverFolder('sammlungen-zugaenge');
        const store = createTeacherStore(openDataFolder(daten));
        const anna = /** @type {{ secret: string, teacher: { id: string } }} */ (store.add('Anna'));
        const bert = /** @type {{ secret: string, teacher: { id: string } }} */ (store.add('Bert'));
        const server = await h.startServer(['--ordner', ordner, '--daten', daten, '--sammlungen', sammlungen, '--pruefer', checker], { env: {} });
        try {
            await h.waitFor('the start lines', () => server.output.includes('Lehrerseiten:'));
            const link = (/** @type {string} */ secret) => `${new URL('/lehrer', server.url).href}?t=${encodeURIComponent(secret)}`;
            const a = await teacherSession(link(anna.secret));
            const b = await teacherSession(link(bert.secret));
            const made = await ask(server.url, 'POST', '/lehrer/sammlungen/neu', { ...a, body: { vonQuelle: 'shipped', vonName: 'a1', name: 'annas' } });
            assert.equal(made.status, 201, made.body.toString('utf8'));
            assert.ok(fs.existsSync(path.join(sammlungen, anna.teacher.id, 'annas', 'artikel.txt')), 'in Anna\'s own folder');
            const annasList = await ask(server.url, 'GET', '/lehrer/sammlungen/liste?quelle=own&name=annas&datei=artikel.txt', { cookie: a.cookie });
            assert.equal(annasList.status, 200);

            const bertsSets = await ask(server.url, 'GET', '/lehrer/sammlungen', { cookie: b.cookie });
            assert.ok(!bertsSets.json.sets.some((/** @type {any} */ s) => s.name === 'annas'), 'not among Bert\'s');
            assert.ok(bertsSets.json.sets.some((/** @type {any} */ s) => s.source === 'shipped' && s.name === 'a1'), 'the shipped are his too');
            /** @type {Array<[string, string, string, object | undefined, Record<string, string>]>} */
            const cases = [
                ['read', 'GET', '/lehrer/sammlungen/liste?quelle=own&name=annas&datei=artikel.txt', undefined, { cookie: b.cookie }],
                ['download', 'GET', '/lehrer/sammlungen/archiv?quelle=own&name=annas', undefined, { cookie: b.cookie }],
                ['save', 'POST', '/lehrer/sammlungen/speichern', { name: 'annas', datei: 'artikel.txt', rows: annasList.json.rows, version: annasList.json.version }, b],
                ['copy', 'POST', '/lehrer/sammlungen/neu', { vonQuelle: 'own', vonName: 'annas', name: 'geklaut' }, b],
                ['with Anna\'s token', 'POST', '/lehrer/sammlungen/neu', { vonQuelle: 'shipped', vonName: 'a1', name: 'annas-zwei' }, { cookie: b.cookie, token: a.token }],
            ];
            for (const [what, method, where, body, who] of cases) {
                const answer = await ask(server.url, method, where, { ...who, body });
                assert.ok([403, 404].includes(answer.status), `${what}: ${answer.status} ${answer.body.toString('utf8').slice(0, 200)}`);
            }
            assert.deepEqual(fs.readdirSync(sammlungen), [anna.teacher.id], 'Bert has written nothing');

            // A class runs on its teacher's own set, and only its teacher's.
            const annasPage = await teacherSocket(server.url, a);
            const bertsPage = await teacherSocket(server.url, b);
            try {
                const opened = await annasPage.answer({ action: 'openClass', name: '5a', set: 'annas', source: 'own' }, ['classes', 'classProblem']);
                assert.equal(opened.type, 'classes', JSON.stringify(opened));
                assert.deepEqual(opened.ownSets, ['annas']);
                assert.equal(opened.classes[0].set, 'annas');
                const code = opened.classes[0].code;
                const taken = await bertsPage.answer({ action: 'openClass', name: '6b', set: 'annas', source: 'own' }, ['classes', 'classProblem']);
                assert.equal(taken.type, 'classProblem', JSON.stringify(taken));
                const unwatched = await bertsPage.answer({ action: 'chooseSet', source: 'own', name: 'annas' }, ['setChosen', 'setProblem']);
                assert.equal(unwatched.type, 'setProblem');
                const annasClass = await teacherSocket(server.url, a, code);
                try {
                    const chosen = await annasClass.answer({ action: 'chooseSet', source: 'shipped', name: 'a1' }, ['setChosen', 'setProblem']);
                    assert.deepEqual(chosen, { type: 'setChosen', source: 'shipped', name: 'a1' });
                } finally {
                    annasClass.close();
                }
                assert.deepEqual((await ask(server.url, 'GET', `/lehrer/sammlungen?klasse=${code}`, { cookie: a.cookie })).json.chosen,
                    { source: 'shipped', name: 'a1' });
                assert.equal((await ask(server.url, 'GET', `/lehrer/sammlungen?klasse=${code}`, { cookie: b.cookie })).json.chosen, undefined,
                    'Bert learns nothing of Anna\'s class');
            } finally {
                annasPage.close();
                bertsPage.close();
            }
            assert.equal((await ask(server.url, 'GET', '/lehrer/sammlungen/liste?quelle=own&name=annas&datei=artikel.txt', { cookie: a.cookie })).json.version,
                annasList.json.version);
        } finally {
            await server.stop();
        }
    });

    test('a teacher id that could name another folder gets no folder', () => {
        const routes = createSetRoutes({
            shipped: ordner, own: scratch, perTeacher: true, checker, actions: { allowsChange: () => true },
        });
        for (const id of ['..', '../x', '/etc', 'a/b', '', 'a.b']) {
            assert.throws(() => routes.setsOf(id), { status: 403 }, id);
        }
    });
});
