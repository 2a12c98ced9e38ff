// @ts-check
'use strict';
// The data folder, in temporary folders of the test's own.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { after, describe, test } = require('node:test');
const { openDataFolder, DataFolderError } = require('../data-folder');

const isRoot = process.getuid() === 0;
// Someone the folder is not for: root can hand files to nobody; any other
// user opens the folder as if they were another.
const NOBODY = 65534;
const otherUid = isRoot ? NOBODY : process.getuid() + 1;

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'datenordner-'));
after(() => fs.rmSync(scratch, { recursive: true, force: true }));
let made = 0;
function place() {
    made += 1;
    return path.join(scratch, String(made));
}

const modeOf = (file) => fs.lstatSync(file).mode & 0o777;

/** @param {() => unknown} open @param {RegExp} message */
function refusedWith(open, message, status = 78) {
    assert.throws(open, (error) => {
        assert.ok(error instanceof DataFolderError, String(error));
        assert.match(error.message, message);
        assert.equal(error.status, status, error.message);
        return true;
    });
}

describe('Datenordner', () => {
    test('is made 0700, its files 0600, each replaced whole with nothing left beside it', () => {
        const dir = place();
        const folder = openDataFolder(dir);
        assert.equal(modeOf(dir), 0o700);
        assert.deepEqual(folder.notes, [`Datenordner ${dir} angelegt.`]);
        assert.equal(folder.read('teachers.json'), undefined);
        assert.equal(folder.stamp('teachers.json'), undefined);
        folder.write('teachers.json', 'eins');
        const first = folder.stamp('teachers.json');
        folder.write('teachers.json', 'zwei, länger');
        assert.equal(folder.read('teachers.json'), 'zwei, länger');
        assert.notEqual(folder.stamp('teachers.json'), first);
        assert.equal(modeOf(path.join(dir, 'teachers.json')), 0o600);
        assert.deepEqual(fs.readdirSync(dir), ['teachers.json']);
        // Opened again, as the next start finds it.
        assert.deepEqual(openDataFolder(dir).notes, []);
    });

    test('a write that fails leaves no new file beside the old one', () => {
        const dir = place();
        const folder = openDataFolder(dir);
        // The rename cannot replace a folder that holds something.
        fs.mkdirSync(path.join(dir, 'teachers.json'));
        fs.writeFileSync(path.join(dir, 'teachers.json', 'drin'), '');
        refusedWith(() => folder.write('teachers.json', 'neu'), /teachers\.json lässt sich nicht schreiben: .*Sie bleibt, wie sie war\./, 1);
        assert.deepEqual(fs.readdirSync(dir), ['teachers.json']);
    });

    test('a folder or file that others could read is closed to them, and the log is told', () => {
        const dir = place();
        fs.mkdirSync(dir, { mode: 0o755 });
        fs.chmodSync(dir, 0o755);
        fs.writeFileSync(path.join(dir, 'teachers.json'), 'alt', { mode: 0o644 });
        fs.chmodSync(path.join(dir, 'teachers.json'), 0o644);
        const folder = openDataFolder(dir);
        assert.equal(modeOf(dir), 0o700);
        assert.equal(folder.read('teachers.json'), 'alt');
        assert.equal(modeOf(path.join(dir, 'teachers.json')), 0o600);
        assert.deepEqual(folder.notes, [
            `Der Datenordner ${dir} war für andere lesbar; jetzt nur noch für den Server (0700).`,
            `${path.join(dir, 'teachers.json')} war für andere lesbar; jetzt nur noch für den Server (0600).`,
        ]);
    });

    test('refuses, with status 78, a folder that others could fill', () => {
        /** @type {[string, (dir: string) => void, { below?: string, uid?: number, missing?: string }, RegExp][]} */
        const cases = [
            ['writable by all', (dir) => { fs.mkdirSync(dir); fs.chmodSync(dir, 0o777); }, {}, /ist auch für andere beschreibbar \(777\).*chmod 0700/],
            ['writable by the group', (dir) => { fs.mkdirSync(dir); fs.chmodSync(dir, 0o770); }, {}, /ist auch für andere beschreibbar \(770\)/],
            ['a file', (dir) => fs.writeFileSync(dir, ''), {}, /ist kein Ordner\./],
            ['under a folder that is not there', () => {}, { below: 'fehlt' }, /fehlt lässt sich nicht anlegen: den Ordner \S+ gibt es nicht\./],
            ['another user\'s', (dir) => fs.mkdirSync(dir, { mode: 0o700 }), { uid: otherUid }, /gehört dem Benutzer .*, nicht dem Benutzer Nummer/],
            ['a link to a folder that is not there', (dir) => fs.symlinkSync(`${dir}-weg`, dir), {}, /ist ein Verweis .* auf einen Ordner, den es nicht gibt\./],
            ['missing, when another makes it', () => {}, { missing: 'Ihn legt der Dienst an.' }, /fehlt noch\. Ihn legt der Dienst an\./],
        ];
        for (const [what, make, { below, ...settings }, message] of cases) {
            const dir = below ? path.join(place(), below) : place();
            make(dir);
            assert.doesNotThrow(() => refusedWith(() => openDataFolder(dir, settings), message), what);
            if (settings.missing) assert.ok(!fs.existsSync(dir), what);
        }
    });

    test('follows a link laid by root or by the folder\'s own user, and refuses anyone else\'s', () => {
        const target = place();
        fs.mkdirSync(target, { mode: 0o700 });
        const link = place();
        fs.symlinkSync(target, link);
        assert.equal(openDataFolder(link).path, target);
        if (isRoot) {
            fs.lchownSync(link, NOBODY, NOBODY);
            refusedWith(() => openDataFolder(link), /ist ein Verweis \(symbolischer Link\) des Benutzers Nummer 65534/);
        } else {
            refusedWith(() => openDataFolder(link, { uid: otherUid }), /ist ein Verweis \(symbolischer Link\) des Benutzers Nummer/);
        }
    });

    test('refuses a file in it that is a link', () => {
        const dir = place();
        const folder = openDataFolder(dir);
        fs.writeFileSync(path.join(scratch, 'fremd.json'), 'fremd');
        fs.symlinkSync(path.join(scratch, 'fremd.json'), path.join(dir, 'teachers.json'));
        refusedWith(() => folder.read('teachers.json'), /teachers\.json ist ein Verweis \(symbolischer Link\)/);
    });

    test('refuses a file in it that is not its owner\'s', { skip: !isRoot && 'only root can give a file away' }, () => {
        const dir = place();
        const folder = openDataFolder(dir);
        fs.writeFileSync(path.join(dir, 'sign-ins.json'), '{}', { mode: 0o600 });
        fs.chownSync(path.join(dir, 'sign-ins.json'), NOBODY, NOBODY);
        refusedWith(() => folder.read('sign-ins.json'), /gehört dem Benutzer Nummer 65534, nicht dem Besitzer des Datenordners/);
    });

    test('root writes the service\'s folder as the service\'s user', { skip: !isRoot && 'needs root' }, () => {
        const dir = place();
        fs.mkdirSync(dir, { mode: 0o700 });
        fs.chownSync(dir, NOBODY, NOBODY);
        const folder = openDataFolder(dir);
        folder.write('teachers.json', 'x');
        const info = fs.statSync(path.join(dir, 'teachers.json'));
        assert.deepEqual([info.uid, info.gid, info.mode & 0o777], [NOBODY, NOBODY, 0o600]);
    });

    test('a lock is held by one process at a time; one left by a process that ended is taken over', () => {
        const dir = place();
        const folder = openDataFolder(dir, { lockWaitMs: 200 });
        const lock = path.join(dir, 'teachers.json.lock');
        assert.equal(folder.locked('teachers.json', () => {
            assert.equal(fs.readFileSync(lock, 'utf8'), `${process.pid}\n`);
            refusedWith(() => folder.locked('teachers.json', () => 'zweimal'), /Ein anderer Aufruf \(Prozess \d+\) ändert gerade/, 1);
            return 'fertig';
        }), 'fertig');
        assert.ok(!fs.existsSync(lock));
        const ended = spawnSync(process.execPath, ['-e', 'process.stdout.write(String(process.pid))'], { encoding: 'utf8' });
        fs.writeFileSync(lock, `${ended.stdout}\n`, { mode: 0o600 });
        assert.equal(folder.locked('teachers.json', () => 'übernommen'), 'übernommen');
        assert.ok(!fs.existsSync(lock));
    });
});
