// @ts-check
'use strict';
// The command for teachers' access, run as the administrator runs it in
// the source tree (scripts/klasse.sh lehrer ...), on data folders of the
// test's own, against the store as a running server holds it.

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, describe, test } = require('node:test');
const { openDataFolder } = require('../data-folder');
const { createTeacherStore, TEACHERS_FILE } = require('../teachers');
const { linkBase } = require('../teacher-command');
const { settingsArguments } = require('../service-settings');

const script = path.join(__dirname, '..', '..', 'scripts', 'klasse.sh');
const shippedSettings = path.join(__dirname, '..', '..', 'debian', 'grammatikus-klasse.default');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'lehrer-befehl-'));
after(() => fs.rmSync(scratch, { recursive: true, force: true }));
let made = 0;
function place() {
    made += 1;
    return path.join(scratch, String(made));
}

const LINK = /^http:\/\/127\.0\.0\.1:8437\/lehrer\?t=([A-Za-z0-9_-]{43})$/;

/** @param {string[]} args */
function run(...args) {
    const result = spawnSync('bash', [script, ...args], { encoding: 'utf8', timeout: 60000 });
    const lines = result.stdout.trimEnd().split('\n');
    return { status: result.status, stdout: result.stdout, stderr: result.stderr, last: lines[lines.length - 1] };
}

describe('Befehl lehrer', () => {
    test('neu prints the link last, liste shows no secret, weg makes the running server refuse the link', () => {
        const daten = place();
        const added = run('lehrer', 'neu', 'Frau', 'Müller', '--daten', daten);
        assert.equal(added.status, 0, added.stderr);
        const secret = LINK.exec(added.last)?.[1];
        assert.ok(secret, added.stdout);
        assert.match(added.stdout, /Zugang für „Frau Müller“ angelegt/);
        assert.equal(fs.statSync(daten).mode & 0o777, 0o700);
        assert.equal(fs.statSync(path.join(daten, TEACHERS_FILE)).mode & 0o777, 0o600);
        // The store as a running server holds it, opened before any change.
        const server = createTeacherStore(openDataFolder(daten));
        assert.equal(server.verify(secret)?.name, 'Frau Müller');
        const other = run('lehrer', 'neu', 'Herr Schmidt', '--daten', daten);
        assert.equal(other.status, 0, other.stderr);

        const kept = fs.readFileSync(path.join(daten, TEACHERS_FILE), 'utf8');
        const digests = [...kept.matchAll(/"secretHash": "([^"]+)"/g)].map((match) => match[1]);
        assert.equal(digests.length, 2, kept);
        const listed = run('lehrer', 'liste', '--daten', daten);
        assert.equal(listed.status, 0, listed.stderr);
        assert.deepEqual(listed.stdout.split('\n'), ['Frau Müller   noch nie angemeldet', 'Herr Schmidt  noch nie angemeldet', '']);
        for (const hidden of [secret, LINK.exec(other.last)?.[1], ...digests]) assert.ok(!listed.stdout.includes(String(hidden)));

        const removed = run('lehrer', 'weg', 'frau müller', '--daten', daten);
        assert.equal(removed.status, 0, removed.stderr);
        assert.match(removed.stdout, /„Frau Müller“ hat keinen Zugang mehr/);
        assert.equal(server.verify(secret), undefined);
        assert.deepEqual(run('lehrer', 'liste', '--daten', daten).stdout, 'Herr Schmidt  noch nie angemeldet\n');
    });

    test('exit status: 2 for a wrong command line, 78 for a setting that stays wrong, 1 otherwise', () => {
        const daten = place();
        assert.equal(run('lehrer', 'neu', 'Anna Abel', '--daten', daten).status, 0);
        const open = place();
        fs.mkdirSync(open);
        fs.chmodSync(open, 0o777);
        const settings = (text) => {
            const file = `${place()}.default`;
            fs.writeFileSync(file, text);
            return file;
        };
        /** @type {[string[], number, RegExp][]} */
        const cases = [
            [['lehrer'], 2, /^Aufruf: grammatikus-klasse lehrer neu NAME/],
            [['lehrer', 'neu', '--daten', daten], 2, /^Aufruf:/],
            [['lehrer', 'liste', 'Anna', '--daten', daten], 2, /^Aufruf:/],
            [['lehrer', 'raus', 'Anna', '--daten', daten], 2, /^Aufruf:/],
            [['lehrer', 'neu', 'Anna<b>', '--daten', daten], 2, /Der Name der Lehrkraft darf nur aus Buchstaben/],
            [['lehrer', 'liste'], 2, /bitte mit --daten den Datenordner des Servers angeben/],
            [['lehrer', 'liste', '--daten', ''], 2, /--daten braucht einen Ordner/],
            [['lehrer', 'liste', '--daten', daten, '--port', 'x'], 2, /Port muss eine ganze Zahl/],
            [['lehrer', 'liste', '--daten', open], 78, /ist auch für andere beschreibbar \(777\)/],
            [['lehrer', 'liste', '--einstellungen', settings('KLASSE_PORT=8437\n')], 78, /steht kein Datenordner: .*KLASSE_DATEN=/],
            // The package's settings as shipped, where the data folder is still commented out.
            [['lehrer', 'liste', '--einstellungen', shippedSettings], 78, /steht kein Datenordner: .*KLASSE_DATEN=/],
            [['lehrer', 'liste', '--einstellungen', settings(`KLASSE_DATEN=${daten}\nKLASSE_PORT=achtzig\n`)], 78,
                /In den Einstellungen .*: Port muss eine ganze Zahl/],
            [['lehrer', 'liste', '--einstellungen', settings(`KLASSE_DATEN=${place()}\n`)], 78,
                /fehlt noch\. Ihn legt der Dienst bei seinem Start an: systemctl restart grammatikus-klasse/],
            [['lehrer', 'neu', 'anna  abel', '--daten', daten], 1, /Es gibt schon eine Lehrkraft „Anna Abel“\./],
            [['lehrer', 'weg', 'Berta', '--daten', daten], 1, /Es gibt keine Lehrkraft „Berta“/],
        ];
        for (const [args, status, message] of cases) {
            const result = run(...args);
            assert.equal(result.status, status, `${args.join(' ')}: ${result.stderr}`);
            assert.match(result.stderr, message, args.join(' '));
            assert.equal(result.stdout, '', args.join(' '));
        }
        assert.equal(createTeacherStore(openDataFolder(daten)).list().length, 1);
    });

    test('the link has the host and port of the service\'s settings; the command line wins', () => {
        const daten = place();
        fs.mkdirSync(daten, { mode: 0o700 });
        const file = `${place()}.default`;
        fs.writeFileSync(file, `# Kommentar\nKLASSE_DATEN="${daten}"\nKLASSE_ADRESSE=0.0.0.0\nKLASSE_PORT=9000\n`
            + 'KLASSE_NAME=raum12.schule.example\nKLASSE_CODE=GEHEIM234\n');
        const fromSettings = run('lehrer', 'neu', 'Anna', '--einstellungen', file);
        assert.equal(fromSettings.status, 0, fromSettings.stderr);
        assert.match(fromSettings.last, /^http:\/\/raum12\.schule\.example:9000\/lehrer\?t=[A-Za-z0-9_-]{43}$/);
        const overridden = run('lehrer', 'neu', 'Berta', '--einstellungen', file, '--port', '9100');
        assert.match(overridden.last, /^http:\/\/raum12\.schule\.example:9100\/lehrer\?t=/);
        const anyPort = run('lehrer', 'neu', 'Cora', '--daten', daten, '--port', '0');
        assert.match(anyPort.stdout, /Der Server wählt seinen Port erst beim Start/);
        assert.match(anyPort.last, /^\/lehrer\?t=[A-Za-z0-9_-]{43}$/);
    });

    test('the link\'s host: a given name first, else the address, for all addresses one of the network\'s', () => {
        // Only what the choice reads of each address.
        const interfaces = /** @type {NodeJS.Dict<os.NetworkInterfaceInfo[]>} */ (/** @type {unknown} */ ({
            lo: [{ address: '127.0.0.1', family: 'IPv4', internal: true }],
            eth0: [
                { address: 'fe80::1', family: 'IPv6', internal: false },
                { address: 'fd00::20', family: 'IPv6', internal: false },
                { address: '192.168.1.20', family: 'IPv4', internal: false },
            ],
        }));
        /** @type {[Parameters<typeof linkBase>[0], string | undefined][]} */
        const cases = [
            [{ adresse: '127.0.0.1', port: 8437, namen: [] }, 'http://127.0.0.1:8437'],
            [{ adresse: '10.0.0.5', port: 80, namen: [] }, 'http://10.0.0.5:80'],
            [{ adresse: '0.0.0.0', port: 8437, namen: [] }, 'http://192.168.1.20:8437'],
            [{ adresse: '::', port: 8437, namen: [] }, 'http://[fd00::20]:8437'],
            [{ adresse: '0.0.0.0', port: 8437, namen: ['lehrer-pc', 'raum12'] }, 'http://lehrer-pc:8437'],
            [{ adresse: '::1', port: 8437, namen: [] }, 'http://[::1]:8437'],
            [{ adresse: '0.0.0.0', port: 0, namen: [] }, undefined],
        ];
        for (const [options, base] of cases) assert.equal(linkBase(options, interfaces), base, JSON.stringify(options));
        assert.equal(linkBase({ adresse: '0.0.0.0', port: 8437, namen: [] }, { lo: interfaces.lo }), 'http://localhost:8437');
    });

    test('the service\'s settings become the options its start script makes of them', () => {
        const text = [
            '# KLASSE_PORT=1', '; KLASSE_PORT=2', 'KLASSE_PORT=8437', 'KLASSE_ORDNER="/srv/listen mit blank"',
            "KLASSE_NAME='raum12'", 'KLASSE_OHNE_CODE=ja', 'KLASSE_DRUCKEN=nein', 'KLASSE_JE_ADRESSE=',
            'KLASSE_CODE=ABC234', 'KLASSE_LEHRER_TOKEN=geheim', 'ANDERES=1', '  KLASSE_HOECHSTENS = 30  ', 'KLASSE_PORT=9000',
            'KLASSE_KLASSEN_JE_LEHRKRAFT=3',
        ].join('\n');
        assert.deepEqual(settingsArguments(text), [
            '--hoechstens', '30', '--klassen-je-lehrkraft', '3', '--name', 'raum12', '--ohne-code', '--ordner', '/srv/listen mit blank', '--port', '9000',
        ]);
    });
});
