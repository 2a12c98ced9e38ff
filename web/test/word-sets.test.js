// @ts-check
'use strict';
// Word sets in temporary folders, judged by the real checker: the shipped
// sets read as rows, own sets copied, edited, saved as the trainer reads
// them, passed on as zip files; names and paths that reach outside refused.

const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, describe, test } = require('node:test');
const fflate = require('fflate');
const { createWordSets, requestJson, SetError, MOST_SETS } = require('../word-sets');
const { LIST_NAMES } = require('../list-folder');
const { SHAPES } = require('../list-shapes');
const { setNameProblem } = require('../set-files');
const { programBinary } = require('./helpers');

const shipped = path.join(__dirname, '..', '..', 'wordlists');
const checker = path.resolve(process.env.GRAMMATIKUS_PRUEFEN_BIN
    || path.join(path.dirname(programBinary), 'grammatikus-pruefen'));

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'sammlungen-'));
after(() => fs.rmSync(scratch, { recursive: true, force: true }));
let made = 0;
/** A fresh folder of own sets and the store on it. */
function store() {
    made += 1;
    const own = path.join(scratch, String(made));
    fs.mkdirSync(own);
    return { own, sets: createWordSets({ shipped, own, checker }) };
}

/**
 * @param {Promise<unknown> | (() => unknown)} work
 * @param {number} status
 * @param {RegExp} message
 */
async function refused(work, status, message) {
    await assert.rejects(async () => (typeof work === 'function' ? work() : work), (error) => {
        assert.ok(error instanceof SetError, String(error));
        assert.equal(error.status, status, error.message);
        assert.match(error.message, message);
        return true;
    });
}

/** @param {Record<string, Uint8Array | string>} entries */
function zipOf(entries) {
    /** @type {fflate.Zippable} */
    const zippable = {};
    for (const [name, bytes] of Object.entries(entries)) zippable[name] = typeof bytes === 'string' ? fflate.strToU8(bytes) : bytes;
    return Buffer.from(fflate.zipSync(zippable));
}

describe('Wortsammlungen', () => {
    test('the shapes name every list the trainer reads, with as many fields as the checker counts items', async () => {
        assert.deepEqual(SHAPES.map((s) => s.file), LIST_NAMES);
        const list = await store().sets.readList('shipped', 'vorgabe', 'konjug.txt');
        assert.equal(list.maxRows, 6);
        assert.equal(list.fields.length, 25);
        const verb = /** @type {{ infinitive: string, forms: string[][] }} */ (list.rows[0]);
        assert.equal(verb.infinitive, 'spielen');
        assert.deepEqual(verb.forms[0], ['spiele', 'spielst', 'spielt', 'spielen', 'spielt', 'spielen']);
        assert.equal(verb.forms[2][0], 'habe gespielt');
        assert.equal(list.answerFields.length, 24);
        assert.ok(!list.answerFields.includes('infinitive'));
    });

    test('lists the shipped sets, read-only, and the own ones, each with its description and verdict', async () => {
        const { own, sets } = store();
        await sets.copySet('shipped', 'a1', 'klasse-5b', 'Unsere Tiere');
        const all = await sets.listSets();
        const names = all.map((s) => `${s.source}:${s.name}`);
        for (const name of ['shipped:vorgabe', 'shipped:a1', 'shipped:tiere-natur', 'own:klasse-5b']) assert.ok(names.includes(name), names.join(' '));
        assert.ok(all.every((s) => s.usable && s.lists.length === 6), JSON.stringify(all));
        assert.equal(all.find((s) => s.name === 'klasse-5b')?.description, 'Unsere Tiere');
        const list = await sets.readList('shipped', 'a1', 'artikel.txt');
        assert.equal(list.readOnly, true);
        assert.deepEqual(list.answerFields, ['article']);
        assert.equal(list.maxRows, 15);
        // Saving goes to own sets only: the shipped one of the same name is another.
        await refused(sets.writeList('a1', 'artikel.txt', list.rows, list.version), 404, /gibt es nicht/);
        assert.deepEqual(fs.readdirSync(own), ['klasse-5b']);
    });

    test('refuses names and paths that reach outside the folder of sets', async () => {
        for (const name of ['..', '.', '', '/etc', 'a/b', '../a1', 'Klasse', '-x', 'x'.repeat(41), 'übung', 'a b', 'a.b']) {
            assert.ok(setNameProblem(name), name);
        }
        for (const name of ['a', 'tiere-5b', '5a', 'x'.repeat(40)]) assert.equal(setNameProblem(name), undefined, name);
        const { own, sets } = store();
        await sets.copySet('shipped', 'a2', 'echt');
        fs.symlinkSync(path.join(own, 'echt'), path.join(own, 'verweis'));
        fs.symlinkSync('/etc', path.join(own, 'etc'));
        await refused(sets.readList('own', '..', 'artikel.txt'), 400, /1 bis 40 Zeichen/);
        await refused(sets.readList('own', '/etc', 'artikel.txt'), 400, /1 bis 40 Zeichen/);
        await refused(sets.readList('own', 'echt', '../../etc/passwd'), 404, /Eine Liste heißt/);
        await refused(sets.readList('own', 'verweis', 'artikel.txt'), 404, /kein Ordner/);
        await refused(sets.readList('own', 'etc', 'artikel.txt'), 404, /kein Ordner/);
        await refused(sets.readList('elsewhere', 'echt', 'artikel.txt'), 400, /mitgeliefert/);
        await refused(() => sets.copySet('own', 'echt', '../raus'), 400, /1 bis 40 Zeichen/);
        assert.deepEqual((await sets.listSets()).filter((s) => s.source === 'own').map((s) => s.name), ['echt']);
        // A list that is a link is neither read nor written through.
        fs.rmSync(path.join(own, 'echt', 'plural.txt'));
        fs.symlinkSync('/etc/passwd', path.join(own, 'echt', 'plural.txt'));
        await refused(() => sets.writeList('echt', 'plural.txt', [], 'keine'), 409, /Verweis/);
    });

    test('saves as the trainer reads it: CP437, CR LF, the old text as a backup, usable by the checker', async () => {
        const { own, sets } = store();
        await sets.copySet('shipped', 'vorgabe', 'tiere-5b');
        const file = path.join(own, 'tiere-5b', 'artikel.txt');
        const old = fs.readFileSync(file);
        const list = await sets.readList('own', 'tiere-5b', 'artikel.txt');
        const rows = [...list.rows.slice(0, 13), { article: 'die', noun: 'Größe' }, { article: 'das', noun: 'Haus, klein' }];
        const saved = await sets.writeList('tiere-5b', 'artikel.txt', rows, list.version);
        assert.equal(saved.saved, true, JSON.stringify(saved));
        const bytes = fs.readFileSync(file);
        assert.ok(bytes.includes(Buffer.from([0x47, 0x72, 0x94, 0xe1, 0x65, 0x0d, 0x0a])), 'Größe in CP437 with CR LF');
        assert.ok(bytes.includes(Buffer.from('das,"Haus, klein"\r\n')), bytes.toString('latin1'));
        assert.equal(bytes.toString('latin1').split('\r\n').length, 16);
        assert.ok(!/[^\r]\n/.test(bytes.toString('latin1')), 'a line feed without its carriage return');
        assert.deepEqual(fs.readFileSync(`${file}.bak`), old);
        assert.equal((fs.statSync(file).mode & 0o777), 0o644);
        const again = await sets.readList('own', 'tiere-5b', 'artikel.txt');
        assert.deepEqual(again.rows, rows);
        assert.equal(again.version, saved.version);
        const run = spawnSync(checker, [path.join(own, 'tiere-5b')], { encoding: 'utf8' });
        assert.equal(run.status, 0, run.stdout);
        assert.match(run.stdout, /Alle sechs Listen sind brauchbar\./);
    });

    test('refuses at its cell what the file cannot hold and what the checker refuses; warnings pass', async () => {
        const { sets } = store();
        await sets.copySet('shipped', 'vorgabe', 'zellen');
        const nouns = await sets.readList('own', 'zellen', 'artikel.txt');
        const verbs = await sets.readList('own', 'zellen', 'konjug.txt');
        const spelling = await sets.readList('own', 'zellen', 'lautschr.txt');
        /** @param {string} field @param {string} value */
        const verbWith = (field, value) => {
            const verb = structuredClone(/** @type {any} */ (verbs.rows[1]));
            const [, tense, person] = field.split('.');
            if (person === undefined) verb[field] = value;
            else verb.forms[Number(tense)][Number(person)] = value;
            return [verbs.rows[0], verb];
        };
        const cases = [
            { what: 'a comma in an answer', list: nouns, rows: [nouns.rows[0], { article: 'd,er', noun: 'Hund' }], row: 1, field: 'article', text: /Komma/ },
            { what: 'a noun without an article', list: nouns, rows: [{ article: ' ', noun: 'Hund' }], row: 0, field: 'article', text: /leer/ },
            { what: 'a character outside CP437', list: nouns, rows: [nouns.rows[0], { article: 'der', noun: 'Euro €' }], row: 1, field: 'noun', text: /U\+20AC/ },
            { what: 'a line break', list: nouns, rows: [{ article: 'der', noun: 'Hu\nnd' }], row: 0, field: 'noun', text: /Zeile/ },
            { what: 'a verb with a missing form', list: verbs, rows: verbWith('forms.2.3', ''), row: 1, field: 'forms.2.3', text: /leer/ },
            { what: 'a quote in a shown item with a comma', list: spelling, rows: [{ sounds: 'a,"b', spelling: 'Ab' }], row: 0, field: 'sounds', text: /Anführungszeichen/ },
            // The checker's own refusals, at the cell of the item they name.
            { what: 'a word too wide for its place', list: nouns, rows: [nouns.rows[0], { article: 'der', noun: 'x'.repeat(80) }], row: 1, field: 'noun', text: /Spalten/ },
            { what: 'a tab in an answer', list: verbs, rows: verbWith('forms.0.1', 'spiel\tst'), row: 1, field: 'forms.0.1', text: /Tabulator/ },
        ];
        for (const c of cases) {
            const checked = await sets.checkRows('zellen', c.list.file, c.rows);
            const outcome = await sets.writeList('zellen', c.list.file, c.rows, c.list.version);
            assert.equal(outcome.saved, false, c.what);
            assert.deepEqual(outcome.messages, checked.messages, `${c.what}: checked as it is saved`);
            assert.equal(checked.usable, false, c.what);
            const refusal = outcome.messages.find((p) => p.severity === 'refuse');
            assert.ok(refusal, `${c.what}: ${JSON.stringify(outcome)}`);
            assert.deepEqual(refusal.cells[0], { row: c.row, field: c.field }, `${c.what}: ${JSON.stringify(refusal)}`);
            assert.deepEqual(refusal.rows, [c.row], c.what);
            assert.match(refusal.text, c.text, c.what);
        }
        assert.deepEqual((await sets.readList('own', 'zellen', 'artikel.txt')).version, nouns.version, 'nothing was saved');
        // A tab in a shown item is only a note: saved, with the note beside its row.
        const noted = await sets.writeList('zellen', 'artikel.txt', [nouns.rows[0], { article: 'der', noun: 'Hu\tnd' }], nouns.version);
        assert.equal(noted.saved, true, JSON.stringify(noted));
        assert.ok(noted.messages.some((m) => m.severity === 'warn' && m.rows.includes(1) && /Tabulator/.test(m.text)), JSON.stringify(noted));
        await refused(sets.writeList('zellen', 'artikel.txt', Array(16).fill(nouns.rows[0]), noted.version), 400, /höchstens 15 Zeilen/);
        await refused(sets.writeList('zellen', 'artikel.txt', [{ article: 'der' }], noted.version), 400, /fehlt das Feld „Nomen“/);
    });

    test('tells the second of two savers, with the newer rows', async () => {
        const { sets } = store();
        await sets.copySet('shipped', 'b1', 'zwei');
        const first = await sets.readList('own', 'zwei', 'gegensa.txt');
        const second = await sets.readList('own', 'zwei', 'gegensa.txt');
        const mine = [{ word: 'hell', opposite: 'dunkel' }];
        assert.equal((await sets.writeList('zwei', 'gegensa.txt', mine, first.version)).saved, true);
        const late = await sets.writeList('zwei', 'gegensa.txt', [{ word: 'nass', opposite: 'trocken' }], second.version);
        assert.equal(late.saved, false);
        assert.deepEqual(late.conflict?.rows, mine);
        assert.deepEqual((await sets.readList('own', 'zwei', 'gegensa.txt')).rows, mine);
    });

    test('keeps the last ten backups', async () => {
        const { own, sets } = store();
        await sets.copySet('shipped', 'a2', 'oft');
        for (let i = 1; i <= 12; i += 1) {
            const list = await sets.readList('own', 'oft', 'plural.txt');
            const saved = await sets.writeList('oft', 'plural.txt', [{ singular: `Tag${i}`, plural: `Tage${i}` }], list.version);
            assert.equal(saved.saved, true, JSON.stringify(saved));
        }
        const backups = fs.readdirSync(path.join(own, 'oft')).filter((f) => f.startsWith('plural.txt.')).sort();
        assert.deepEqual(backups, Array.from({ length: 10 }, (_, i) => `plural.txt.bak.${i + 3}`).sort());
        assert.equal(fs.readFileSync(path.join(own, 'oft', 'plural.txt.bak.12'), 'latin1'), 'Tag11,Tage11\r\n');
    });

    test('passes a set on as a zip of its files, and takes one only when the checker finds it usable', async () => {
        const { own, sets } = store();
        const { fileName, bytes } = sets.downloadSet('shipped', 'tiere-natur');
        assert.equal(fileName, 'tiere-natur.zip');
        const entries = fflate.unzipSync(new Uint8Array(bytes));
        // The set's meanings travel with its lists.
        const files = [...LIST_NAMES, 'bedeutungen.txt'];
        assert.deepEqual(Object.keys(entries).sort(), files.map((n) => `tiere-natur/${n}`).sort());
        await sets.uploadSet('weitergegeben', bytes);
        for (const name of files) {
            assert.deepEqual(fs.readFileSync(path.join(own, 'weitergegeben', name)), fs.readFileSync(path.join(shipped, 'tiere-natur', name)));
        }
        const lists = Object.fromEntries(LIST_NAMES.map((n) => [n, fs.readFileSync(path.join(shipped, n))]));
        const cases = [
            { what: 'a path above the set', entries: { ...lists, '../artikel.txt': 'der,Hund\r\n' }, status: 400, message: /\.\.\/artikel\.txt/ },
            { what: 'an absolute path', entries: { ...lists, '/etc/cron.d/x': 'x' }, status: 400, message: /etc/ },
            { what: 'a folder in a folder', entries: { 'a/b/artikel.txt': lists['artikel.txt'] }, status: 400, message: /a\/b/ },
            { what: 'a file of no set', entries: { ...lists, 'run.sh': 'x' }, status: 400, message: /run\.sh/ },
            { what: 'a list the checker refuses', entries: { ...lists, 'artikel.txt': 'der\r\n' }, status: 422, message: /artikel\.txt: Keine vollständige Gruppe/ },
            { what: 'no zip', entries: undefined, status: 400, message: /kein lesbares Zip/ },
        ];
        for (const c of cases) {
            const archive = c.entries ? zipOf(c.entries) : Buffer.from('PK nichts');
            await refused(sets.uploadSet('abgelehnt', archive), c.status, c.message);
        }
        await refused(sets.uploadSet('zu-gross', Buffer.alloc(64 * 1024 + 1)), 413, /64 KB/);
        await refused(sets.uploadSet('weitergegeben', bytes), 409, /gibt es schon/);
        assert.deepEqual(fs.readdirSync(own), ['weitergegeben']);
        // The description and the meanings travel with the lists.
        await sets.copySet('own', 'weitergegeben', 'mit-text', 'Tiere im Wald');
        await sets.uploadSet('wieder', sets.downloadSet('own', 'mit-text').bytes);
        assert.equal((await sets.listSets()).find((s) => s.name === 'wieder')?.description, 'Tiere im Wald');
        fs.writeFileSync(path.join(own, 'mit-text', 'bedeutungen.txt'), 'Hund\r\n');
        const packed = fflate.unzipSync(new Uint8Array(sets.downloadSet('own', 'mit-text').bytes));
        assert.equal(fflate.strFromU8(packed['mit-text/bedeutungen.txt']), 'Hund\r\n');
        assert.ok('mit-text/beschreibung.txt' in packed);
    });

    test('takes a request of at most 64 KB of JSON', async () => {
        const rows = [{ article: 'der', noun: 'Hund' }];
        assert.deepEqual(requestJson(Buffer.from(JSON.stringify({ rows }))), { rows });
        const justSo = Buffer.from(JSON.stringify({ text: 'x'.repeat(64 * 1024 - 11) }));
        assert.equal(justSo.length, 64 * 1024);
        assert.ok(requestJson(justSo));
        await refused(() => requestJson(Buffer.concat([justSo, Buffer.from(' ')])), 413, /größer als 64 KB/);
        await refused(() => requestJson(Buffer.from('{"rows": [')), 400, /kein JSON/);
    });

    test(`makes no more than ${MOST_SETS} sets`, async () => {
        const { own, sets } = store();
        for (let i = 0; i < MOST_SETS; i += 1) fs.mkdirSync(path.join(own, `s${i}`));
        await refused(() => sets.copySet('shipped', 'a1', 'noch-eine'), 409, new RegExp(`schon ${MOST_SETS} Sammlungen`));
    });

    test('makes a teacher\'s own folder with their first set, and gives the trainers a set\'s folder', async () => {
        const own = path.join(scratch, 'lehrkraefte', 'frau-mueller');
        const sets = createWordSets({ shipped, own, checker });
        assert.deepEqual((await sets.listSets()).filter((s) => s.source === 'own'), []);
        await sets.copySet('shipped', 'b1', 'erste');
        assert.equal(sets.folderOfSet('own', 'erste'), path.join(own, 'erste'));
        assert.equal(sets.folderOfSet('shipped', 'vorgabe'), shipped);
        assert.equal(fs.statSync(path.join(own, 'erste')).mode & 0o777, 0o755);
        assert.throws(() => sets.folderOfSet('own', '../frau-mueller'), SetError);
    });

    test('is judged by the checker given, which must be there', async () => {
        const sets = createWordSets({ shipped, checker: path.join(scratch, 'kein-pruefprogramm') });
        await assert.rejects(sets.listSets(), /Prüfung der Wortlisten ist gescheitert/);
        assert.ok(execFileSync(checker, ['--hilfe'], { encoding: 'utf8' }).includes('--json'));
    });
});
