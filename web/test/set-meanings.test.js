// @ts-check
'use strict';
// A set's meanings as a table over HTTP on a real server with the real
// checker: refused without the cookie, the token or from a foreign origin;
// a cell that cannot be a cell refused at that cell; the checker's refusal
// at its row; a save over a newer version told; what is saved is the file
// as the shipped ones are written, with the old one kept.

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { unprivilegedAccount } = require('../account');
const h = require('./helpers');

const checker = path.resolve(process.env.GRAMMATIKUS_PRUEFEN_BIN || path.join(path.dirname(h.programBinary), 'grammatikus-pruefen'));
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-bedeutungen-'));
fs.chmodSync(scratch, 0o755);
const ordner = path.join(scratch, 'wortlisten');
fs.cpSync(path.join(h.webDir, '..', 'wordlists'), ordner, { recursive: true });
const own = path.join(scratch, 'eigene');
fs.mkdirSync(own, { mode: 0o755 });
if (process.getuid?.() === 0) {
    const { uid, gid } = unprivilegedAccount('nobody');
    fs.chownSync(own, uid, gid);
}
after(() => fs.rmSync(scratch, { recursive: true, force: true }));

const { ask } = h;

/** @param {string} folder */
function checkerSays(folder) {
    try {
        return JSON.parse(execFileSync(checker, ['--json', folder], { encoding: 'utf8' }));
    } catch (error) {
        return JSON.parse(/** @type {{ stdout: string }} */ (error).stdout);
    }
}

describe('Bedeutungen einer Sammlung über HTTP', () => {
    /** @type {h.TestServer} */
    let server;
    /** @type {{ cookie: string, token: string }} */
    let teacher;
    const file = path.join(own, 'kopie', 'bedeutungen.txt');
    const table = '/lehrer/sammlungen/bedeutungen?quelle=own&name=kopie';

    before(async () => {
        server = await h.startServer(['--ordner', ordner, '--sammlungen', own, '--pruefer', checker]);
        const link = await h.teacherUrl(server);
        const signedIn = await ask(link, 'GET', link);
        const cookie = String(signedIn.headers['set-cookie']?.[0]).split(';')[0];
        const page = await ask(link, 'GET', '/lehrer', { cookie });
        const token = /<meta name="grammatikus-token" content="([^"]+)"/.exec(page.body.toString('utf8'))?.[1];
        assert.ok(token, 'the page carries its token');
        teacher = { cookie, token };
        const made = await ask(server.url, 'POST', '/lehrer/sammlungen/neu', { ...teacher, body: { vonQuelle: 'shipped', vonName: 'a1', name: 'kopie' } });
        assert.equal(made.status, 201, made.body.toString('utf8'));
    });
    after(() => server?.stop());

    test('a shipped set\'s table is read as rows, read-only, with the checker\'s verdict', async () => {
        const read = await ask(server.url, 'GET', '/lehrer/sammlungen/bedeutungen?quelle=shipped&name=a1', { cookie: teacher.cookie });
        assert.equal(read.status, 200, read.body.toString('utf8'));
        const shipped = fs.readFileSync(path.join(ordner, 'a1', 'bedeutungen.txt'), 'utf8').split('\n');
        assert.deepEqual(read.json.languages, shipped[0].split('\t').slice(1));
        const [word, ...glosses] = shipped[1].split('\t');
        assert.deepEqual(read.json.rows[0], { word, glosses });
        assert.equal(read.json.readOnly, true);
        assert.equal(read.json.usable, true);
        assert.deepEqual(read.json.withoutRow, []);
    });

    test('a change is refused without the cookie, from a foreign origin, without the token, and nothing is written', async () => {
        const before = fs.readFileSync(file);
        const { cookie, token } = teacher;
        const read = await ask(server.url, 'GET', table, { cookie });
        const body = { name: 'kopie', languages: read.json.languages, rows: read.json.rows.slice(1), version: read.json.version };
        /** @type {Array<[string, string, string, Parameters<typeof ask>[3], number]>} */
        const cases = [
            ['reading without cookie', 'GET', table, {}, 404],
            ['saving without cookie', 'POST', '/lehrer/sammlungen/bedeutungen/speichern', { token, body }, 404],
            ['saving from a foreign origin', 'POST', '/lehrer/sammlungen/bedeutungen/speichern', { cookie, token, origin: 'http://elsewhere.example', body }, 403],
            ['saving without token', 'POST', '/lehrer/sammlungen/bedeutungen/speichern', { cookie, body }, 403],
            ['checking without token', 'POST', '/lehrer/sammlungen/bedeutungen/pruefen', { cookie, body }, 403],
            ['saving into a shipped set', 'POST', '/lehrer/sammlungen/bedeutungen/speichern', { cookie, token, body: { ...body, name: '../wortlisten' } }, 400],
            ['a body over 64 KB', 'POST', '/lehrer/sammlungen/bedeutungen/speichern', { cookie, token, body: Buffer.alloc(64 * 1024 + 1, 0x20) }, 413],
            ['another route', 'POST', '/lehrer/sammlungen/bedeutungen/loeschen', { cookie, token, body }, 404],
        ];
        for (const [what, method, where, how, status] of cases) {
            const answer = await ask(server.url, method, where, how);
            assert.equal(answer.status, status, `${what}: ${answer.body.toString('utf8').slice(0, 200)}`);
        }
        assert.deepEqual(fs.readFileSync(file), before, 'nothing written');
    });

    test('a cell with a TAB or a line break, and a word twice, are refused at their cells; nothing is written', async () => {
        const before = fs.readFileSync(file);
        const { cookie, token } = teacher;
        const read = await ask(server.url, 'GET', table, { cookie });
        const tr = read.json.languages.indexOf('tr');
        /** @param {number} row @param {string} text */
        const withGloss = (row, text) => read.json.rows.map((/** @type {any} */ r, /** @type {number} */ i) => (i !== row ? r
            : { word: r.word, glosses: r.glosses.map((/** @type {string} */ g, /** @type {number} */ c) => (c === tr ? text : g)) }));
        const twice = [...read.json.rows, read.json.rows[0]];
        /** @type {Array<[string, any[], { rows: number[], column: number | null, text: RegExp }]>} */
        const cases = [
            ['a TAB', withGloss(2, 'kedi\tköpek'), { rows: [2], column: tr + 1, text: /Tabulator oder Zeilenumbruch/ }],
            ['a line break', withGloss(0, 'baba\n'), { rows: [0], column: tr + 1, text: /Tabulator oder Zeilenumbruch/ }],
            ['a word twice', twice, { rows: [twice.length - 1], column: 0, text: /steht schon in Zeile 2/ }],
        ];
        for (const [what, rows, at] of cases) {
            for (const route of ['pruefen', 'speichern']) {
                const answer = await ask(server.url, 'POST', `/lehrer/sammlungen/bedeutungen/${route}`, {
                    cookie, token, body: { name: 'kopie', languages: read.json.languages, rows, version: read.json.version },
                });
                assert.equal(answer.status, route === 'pruefen' ? 200 : 422, `${what}, ${route}: ${answer.body.toString('utf8').slice(0, 300)}`);
                const refusals = answer.json.messages.filter((/** @type {any} */ m) => m.severity === 'refuse');
                assert.equal(refusals.length, 1, `${what}, ${route}: ${JSON.stringify(answer.json.messages)}`);
                assert.deepEqual(refusals[0].rows, at.rows, what);
                assert.equal(refusals[0].column, at.column, what);
                assert.match(refusals[0].text, at.text, what);
            }
        }
        assert.deepEqual(fs.readFileSync(file), before, 'nothing written');
    });

    test('a set without meanings reads as an empty table; its first save makes the file, readable by the trainers', async () => {
        const { cookie, token } = teacher;
        const made = await ask(server.url, 'POST', '/lehrer/sammlungen/neu', { cookie, token, body: { vonQuelle: 'shipped', vonName: 'a2', name: 'ohne' } });
        assert.equal(made.status, 201);
        fs.rmSync(path.join(own, 'ohne', 'bedeutungen.txt'));
        const read = await ask(server.url, 'GET', '/lehrer/sammlungen/bedeutungen?quelle=own&name=ohne', { cookie });
        assert.equal(read.status, 200, read.body.toString('utf8'));
        assert.deepEqual([read.json.languages, read.json.rows, read.json.version, read.json.messages], [[], [], 'keine', []]);
        // Every asked word is offered from the start.
        const asked = read.json.withoutRow;
        const word = asked[0];
        assert.ok(asked.length > 10 && typeof word === 'string', JSON.stringify(read.json.withoutRow));
        const body = { name: 'ohne', languages: ['tr', 'ar'], rows: [{ word, glosses: ['köpek', 'كلب'] }], version: 'keine' };
        const saved = await ask(server.url, 'POST', '/lehrer/sammlungen/bedeutungen/speichern', { cookie, token, body });
        assert.equal(saved.status, 200, saved.body.toString('utf8'));
        const meanings = path.join(own, 'ohne', 'bedeutungen.txt');
        assert.equal(fs.readFileSync(meanings, 'utf8'), `wort\ttr\tar\n${word}\tköpek\tكلب\n`);
        assert.equal(fs.statSync(meanings).mode & 0o777, 0o644);
        assert.deepEqual(saved.json.withoutRow, asked.slice(1), 'the other asked words are still offered');
    });

    test('a save is written as the shipped files are, the old one kept; a save over the newer one is told', async () => {
        const { cookie, token } = teacher;
        const shippedBytes = fs.readFileSync(file);
        const read = await ask(server.url, 'GET', table, { cookie });
        const tr = read.json.languages.indexOf('tr');
        const [first, ...rest] = read.json.rows;
        // The first asked word's row removed: the checker offers it again.
        const checkedNow = await ask(server.url, 'POST', '/lehrer/sammlungen/bedeutungen/pruefen', {
            cookie, token, body: { name: 'kopie', languages: read.json.languages, rows: rest },
        });
        assert.equal(checkedNow.status, 200);
        assert.deepEqual(checkedNow.json.withoutRow, [first.word]);
        assert.equal(checkedNow.json.usable, true);

        const rows = [{ word: first.word, glosses: first.glosses.map((/** @type {string} */ g, /** @type {number} */ c) => (c === tr ? '<b>baba</b>' : g)) }, ...rest];
        const body = { name: 'kopie', languages: read.json.languages, rows, version: read.json.version };
        const saved = await ask(server.url, 'POST', '/lehrer/sammlungen/bedeutungen/speichern', { cookie, token, body });
        assert.equal(saved.status, 200, saved.body.toString('utf8'));
        assert.notEqual(saved.json.version, read.json.version);
        const text = fs.readFileSync(file, 'utf8');
        assert.equal(text, shippedBytes.toString('utf8').replace(`\t${first.glosses[tr]}\t`, '\t<b>baba</b>\t'), 'only that cell changed, as written');
        assert.ok(!text.includes('\r') && !text.startsWith('\uFEFF') && text.endsWith('\n'));
        assert.deepEqual(fs.readFileSync(path.join(own, 'kopie', 'bedeutungen.txt.bak')), shippedBytes, 'the old one kept');
        assert.equal(checkerSays(path.join(own, 'kopie')).meanings.usable, true);
        const again = await ask(server.url, 'GET', table, { cookie });
        assert.equal(again.json.rows[0].glosses[tr], '<b>baba</b>', 'markup is text, kept as typed');

        const late = await ask(server.url, 'POST', '/lehrer/sammlungen/bedeutungen/speichern', { cookie, token, body: { ...body, rows: rest } });
        assert.equal(late.status, 409, late.body.toString('utf8'));
        assert.match(late.json.fehler, /inzwischen anders gespeichert/);
        assert.equal(late.json.newer.version, saved.json.version);
        assert.equal(late.json.newer.rows[0].glosses[tr], '<b>baba</b>');
        assert.equal(fs.readFileSync(file, 'utf8'), text, 'the newer one stays');
    });
});
