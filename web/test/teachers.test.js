// @ts-check
'use strict';
// The teachers' store in a data folder of the test's own, written the way
// the command writes it and read the way the running server reads it.

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, describe, test } = require('node:test');
const { openDataFolder, DataFolderError } = require('../data-folder');
const { createTeacherStore, teacherNameProblem, TEACHERS_FILE } = require('../teachers');
const { cleanLabel } = require('../label');

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'lehrkraefte-'));
after(() => fs.rmSync(scratch, { recursive: true, force: true }));
let made = 0;
function freshFolder() {
    made += 1;
    return openDataFolder(path.join(scratch, String(made)));
}

describe('Lehrkräfte', () => {
    test('names: visible letters and digits with the marks of names, trimmed, at most 40 characters', () => {
        /** @type {[string, string, RegExp | undefined][]} */
        const cases = [
            ['Frau Müller', 'Frau Müller', undefined],
            ['  Frau   Müller ', 'Frau Müller', undefined],
            ["O'Neill", "O'Neill", undefined],
            ['Meyer-Lüdenscheid', 'Meyer-Lüdenscheid', undefined],
            ['A. Schmidt (Vertretung)', 'A. Schmidt (Vertretung)', undefined],
            ['e\u0301mile', '\u00e9mile', undefined],
            ['', '', /fehlt/],
            ['   ', '', /fehlt/],
            ['x'.repeat(41), 'x'.repeat(41), /höchstens 40 Zeichen/],
            ['-Anna', '-Anna', /muss mit einem Buchstaben oder einer Ziffer beginnen/],
            ['Frau\u202eMüller', 'Frau\u202eMüller', /nur aus Buchstaben/],
            ['Frau\u200bMüller', 'Frau\u200bMüller', /nur aus Buchstaben/],
            ['\u3164', '\u3164', /nur aus Buchstaben/],
            ['Anna<b>', 'Anna<b>', /nur aus Buchstaben/],
            ['Anna 😀', 'Anna 😀', /nur aus Buchstaben/],
            ['Anna\nBerta', 'Anna Berta', undefined],
        ];
        for (const [given, cleaned, problem] of cases) {
            const name = cleanLabel(given);
            assert.equal(name, cleaned, JSON.stringify(given));
            const found = teacherNameProblem(name);
            if (problem) assert.match(found ?? '', problem, JSON.stringify(given));
            else assert.equal(found, undefined, JSON.stringify(given));
        }
    });

    test('a new teacher\'s secret is handed out once, at least 128 bits, and only its digest is kept', () => {
        const folder = freshFolder();
        const store = createTeacherStore(folder);
        const added = store.add('Frau Müller');
        assert.ok('secret' in added, JSON.stringify(added));
        const { teacher, secret } = added;
        assert.match(secret, /^[A-Za-z0-9_-]{43}$/);
        const kept = folder.read(TEACHERS_FILE) ?? '';
        assert.ok(!kept.includes(secret));
        assert.deepEqual(store.verify(secret), teacher);
        assert.equal(teacher.name, 'Frau Müller');
        for (const wrong of [secret.slice(0, -1), `${secret}x`, secret.toLowerCase(), '', undefined, 42, 'x'.repeat(10000)]) {
            assert.equal(store.verify(wrong), undefined, String(wrong).slice(0, 50));
        }
        const other = store.add('Herr Schmidt');
        assert.ok('secret' in other);
        assert.notEqual(other.secret, secret);
        assert.equal(store.verify(other.secret)?.name, 'Herr Schmidt');
    });

    test('one name is one teacher, whatever its case and blanks', () => {
        const store = createTeacherStore(freshFolder());
        assert.ok('secret' in store.add('Frau Müller'));
        assert.deepEqual(store.add(' frau  MÜLLER'), { problem: 'Es gibt schon eine Lehrkraft „Frau Müller“.' });
        assert.deepEqual(store.add('-'), { problem: teacherNameProblem('-') });
        assert.equal(store.list().length, 1);
    });

    test('a teacher removed by the command is gone for the running server at its next look-up', () => {
        const folder = freshFolder();
        const server = createTeacherStore(folder);
        const command = createTeacherStore(openDataFolder(folder.path));
        const anna = command.add('Anna Abel');
        const bert = command.add('Bert Brand');
        assert.ok('secret' in anna && 'secret' in bert);
        assert.equal(server.verify(anna.secret)?.name, 'Anna Abel');
        assert.equal(server.get(anna.teacher.id)?.name, 'Anna Abel');
        assert.deepEqual(command.remove('anna abel'), anna.teacher);
        assert.equal(server.verify(anna.secret), undefined);
        assert.equal(server.get(anna.teacher.id), undefined);
        assert.equal(server.verify(bert.secret)?.name, 'Bert Brand');
        assert.equal(command.remove('Anna Abel'), undefined);
        // The same name again is a new teacher with a new link.
        const again = command.add('Anna Abel');
        assert.ok('secret' in again);
        assert.equal(server.verify(anna.secret), undefined);
        assert.notEqual(server.verify(again.secret)?.id, anna.teacher.id);
    });

    test('the list gives names and last sign-ins, by name, and never a secret or its digest', () => {
        const folder = freshFolder();
        let clock = new Date('2027-01-04T07:55:00Z');
        const server = createTeacherStore(folder, { now: () => clock });
        const command = createTeacherStore(folder);
        const added = ['Zora Zell', 'Anna Abel', 'Änne Ast'].map((name) => command.add(name));
        const zora = added[0];
        assert.ok('secret' in zora);
        server.noteSignIn(zora.teacher.id);
        clock = new Date('2027-01-04T08:10:00Z');
        server.noteSignIn(zora.teacher.id);
        const listed = command.list();
        assert.deepEqual(listed.map(({ name, lastSignIn }) => [name, lastSignIn]), [
            ['Anna Abel', undefined], ['Änne Ast', undefined], ['Zora Zell', '2027-01-04T08:10:00.000Z'],
        ]);
        for (const entry of listed) assert.deepEqual(Object.keys(entry).sort(), ['created', 'id', 'lastSignIn', 'name']);
        // A removed teacher's sign-in goes with the server's next one.
        command.remove('Zora Zell');
        const anna = command.list()[0];
        server.noteSignIn(anna.id);
        assert.deepEqual(Object.keys(JSON.parse(folder.read('sign-ins.json') ?? '').lastSignIn), [anna.id]);
    });

    test('a damaged or newer store stops with status 78 and says what to do', () => {
        /** @type {[string, RegExp][]} */
        const cases = [
            ['{"version":1,"teachers":[', /teachers\.json im Datenordner ist beschädigt \(kein JSON\)\. Bitte aus einer Sicherung/],
            ['[]', /beschädigt \(ohne Formatnummer\)/],
            ['{"version":2,"teachers":[]}', /stammt von einer neueren Fassung des Servers \(Format 2\)/],
            ['{"version":1}', /beschädigt \(ohne Liste der Lehrkräfte\)/],
            ['{"version":1,"teachers":[{"id":"a","name":"Anna","created":"x","secretHash":"kurz"}]}', /ein Eintrag ist unvollständig/],
        ];
        for (const [text, message] of cases) {
            const folder = freshFolder();
            folder.write(TEACHERS_FILE, text);
            const store = createTeacherStore(folder);
            assert.throws(() => store.verify('x'), (error) => error instanceof DataFolderError && error.status === 78
                && message.test(error.message), text);
        }
    });

    test('commands that add teachers at the same time lose none of them', async () => {
        const folder = freshFolder();
        const script = `
            const { openDataFolder } = require(${JSON.stringify(path.join(__dirname, '..', 'data-folder'))});
            const { createTeacherStore } = require(${JSON.stringify(path.join(__dirname, '..', 'teachers'))});
            const store = createTeacherStore(openDataFolder(process.argv[1]));
            for (let i = 0; i < 5; i += 1) if (!('secret' in store.add(process.argv[2] + ' ' + i))) process.exit(1);`;
        const runs = ['Anna', 'Bert', 'Cora', 'Dora', 'Emil', 'Fritz'].map((name) => new Promise((resolve) => {
            spawn(process.execPath, ['-e', script, folder.path, name], { stdio: 'inherit' }).on('exit', resolve);
        }));
        assert.deepEqual(await Promise.all(runs), [0, 0, 0, 0, 0, 0]);
        assert.equal(createTeacherStore(folder).list().length, 30);
    });
});
