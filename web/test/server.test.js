// @ts-check
'use strict';
// The classroom server without a browser: what it serves, how it starts
// trainers, and what it refuses.

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { unprivilegedAccount } = require('../account');
const { after, before, describe, test } = require('node:test');
const WebSocket = require('ws');
const h = require('./helpers');

function get(url, requestPath, method = 'GET') {
    return new Promise((resolve, reject) => {
        const { hostname, port } = new URL(url);
        // The path goes out byte for byte, dots and all.
        const request = http.request({ hostname, port, path: requestPath, method }, (response) => {
            response.resume();
            response.on('end', () => resolve(response.statusCode));
        });
        request.on('error', reject);
        request.end();
    });
}

// Resolves to the status and headers of one request with the given headers.
function ask(url, requestPath, headers = {}) {
    return new Promise((resolve, reject) => {
        const { hostname, port } = new URL(url);
        const request = http.request({ hostname, port, path: requestPath, headers }, (response) => {
            response.resume();
            response.on('end', () => resolve({ status: response.statusCode, headers: response.headers }));
        });
        request.on('error', reject);
        request.end();
    });
}

// An HTTP/1.0 request without a Host header, which no library sends.
function askWithoutHost(url) {
    return new Promise((resolve, reject) => {
        const { hostname, port } = new URL(url);
        const socket = net.connect(Number(port), hostname, () => socket.end('GET / HTTP/1.0\r\n\r\n'));
        let answer = '';
        socket.on('data', (data) => { answer += data; });
        socket.on('end', () => resolve(Number(/^HTTP\/1\.[01] (\d+)/.exec(answer)?.[1])));
        socket.on('error', reject);
    });
}

function portOf(server) {
    return new URL(server.url).port;
}

function socketUrl(server, socketPath = '/terminal') {
    return server.url.replace('http:', 'ws:').replace(/\/$/, socketPath);
}

// Resolves to the close code, or to the error when the upgrade was refused.
// Signs in as the start page does, unless hello is false.
/**
 * @param {string} url
 * @param {Record<string, string>} [headers]
 * @param {string | Buffer | false} [hello]
 */
function connect(url, headers = {}, hello = h.helloMessage()) {
    const ws = new WebSocket(url, { headers });
    if (hello !== false) ws.on('open', () => ws.send(hello));
    const opened = new Promise((resolve) => {
        ws.on('open', () => resolve('offen'));
        ws.on('error', (error) => resolve(`abgelehnt: ${error.message}`));
    });
    const closed = new Promise((resolve) => ws.on('close', (code) => resolve(code)));
    return { ws, opened, closed };
}

// Each [Host, status of GET /, outcome of the socket] as the server answers it.
async function expectHostAnswers(server, cases) {
    for (const [host, status, outcome] of cases) {
        assert.equal((await ask(server.url, '/', { Host: host })).status, status, `GET / with Host ${host}`);
        // The page's own origin, as a browser sends it after a rebinding.
        const { ws, opened, closed } = connect(socketUrl(server), { Host: host, Origin: `http://${host}` });
        assert.equal(await opened, outcome, `socket with Host ${host}`);
        ws.terminate();
        await closed;
    }
}

function uidOf(pid) {
    return Number(/^Uid:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
}

describe('Klassenserver', () => {
    let server;
    let ordner;

    before(async () => {
        ordner = h.fixtureWordLists('die,Tür');
        // Refusals are told in the log a count per interval; here a short one.
        server = await h.startServer(['--ordner', ordner, '--abweisungen-takt', '0.2']);
    });
    after(async () => {
        await server?.stop();
        fs.rmSync(ordner, { recursive: true, force: true });
    });

    test('serves the page and its scripts, and nothing else', async () => {
        /** @type {[string, string, number][]} */
        const cases = [
            ['GET', '/', 200], ['GET', '/klasse.js', 200], ['GET', '/klasse.css', 200], ['GET', '/xterm.js', 200],
            ['GET', '/xterm.css', 200], ['HEAD', '/', 200], ['POST', '/', 404], ['GET', '/index.html', 404],
            ['GET', '/server.js', 404], ['GET', '/package.json', 404], ['GET', '/../package.json', 404],
            ['GET', '/%2e%2e/server.js', 404], ['GET', '/node_modules/ws/package.json', 404], ['GET', '/terminal', 404],
            ['GET', '/?x=1', 404], ['GET', '//etc/passwd', 404],
        ];
        for (const [method, requestPath, expected] of cases) {
            assert.equal(await get(server.url, requestPath, method), expected, `${method} ${requestPath}`);
        }
    });

    test('opens the terminal socket only on its path and only for its own pages', async () => {
        /** @type {[string, Record<string, string>, string][]} */
        const cases = [
            ['/terminal', {}, 'offen'],
            ['/terminal', { Origin: server.url.replace(/\/$/, '') }, 'offen'],
            ['/terminal', { Origin: 'http://example.invalid' }, 'abgelehnt'],
            ['/anderswo', {}, 'abgelehnt'],
            ['/terminal/', {}, 'abgelehnt'],
        ];
        for (const [socketPath, headers, expected] of cases) {
            const { ws, opened, closed } = connect(socketUrl(server, socketPath), headers);
            const outcome = await opened;
            assert.ok(outcome.startsWith(expected), `${socketPath} ${JSON.stringify(headers)}: ${outcome}`);
            ws.terminate();
            await closed;
        }
        await h.waitFor('all trainers ended', () => h.trainersOf(server).length === 0);
    });

    test('answers only to the names it listens on: another name gets no page and no trainer', async () => {
        const port = portOf(server);
        const cases = [
            [`127.0.0.1:${port}`, 200, 'offen'],
            [`localhost:${port}`, 200, 'offen'],
            [`LocalHost:${port}`, 200, 'offen'],
            ['localhost', 200, 'offen'],
            [`evil.example:${port}`, 421, 'abgelehnt: Unexpected server response: 421'],
            ['evil.example', 421, 'abgelehnt: Unexpected server response: 421'],
            [`127.0.0.1.evil.example:${port}`, 421, 'abgelehnt: Unexpected server response: 421'],
            [`evil.example@127.0.0.1:${port}`, 421, 'abgelehnt: Unexpected server response: 421'],
            [`localhost.:${port}`, 421, 'abgelehnt: Unexpected server response: 421'],
            // Not where this server listens, though an address of the machine.
            [`[::1]:${port}`, 421, 'abgelehnt: Unexpected server response: 421'],
            [`192.0.2.1:${port}`, 421, 'abgelehnt: Unexpected server response: 421'],
        ];
        await expectHostAnswers(server, cases);
        assert.equal(await askWithoutHost(server.url), 421, 'a request without a Host header');
        await h.waitFor('all trainers ended', () => h.trainersOf(server).length === 0);
        await h.waitFor('the refusals in the log', () => /Abgewiesen in den letzten 0\.2 s: unbekannter Name \d+-mal, von 127\.0\.0\.1 \(Host "evil\.example:\d+"; ist das dieser Rechner, dann --name evil\.example/.test(server.output));
    });

    test('no answer may be shown in another site\'s frame', async () => {
        /** @type {[string, Record<string, string>, number][]} */
        const answers = [['/', {}, 200], ['/klasse.js', {}, 200], ['/nichts', {}, 404], ['/', { Host: 'evil.example' }, 421]];
        for (const [requestPath, headers, status] of answers) {
            const answer = await ask(server.url, requestPath, headers);
            assert.equal(answer.status, status, requestPath);
            assert.match(answer.headers['content-security-policy'], /(^|;) *frame-ancestors 'none'( *;|$)/, `${requestPath} ${status}`);
        }
    });

    test('starts the trainer directly, in the class\'s copy of the word lists, with a clean environment', async () => {
        const { ws, opened, closed } = connect(socketUrl(server));
        assert.equal(await opened, 'offen');
        const [pid] = await h.waitFor('a trainer', () => {
            const pids = h.trainersOf(server);
            return pids.length === 1 && pids;
        });
        // env -i has been replaced by the trainer: exactly these variables.
        const environment = fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').filter(Boolean).sort();
        assert.deepEqual(environment, ['GRAMMATIKUS_KLASSE=seite', 'LANG=C.UTF-8', 'PATH=/usr/local/bin:/usr/bin:/bin', 'TERM=xterm-256color']);
        // A folder of the class's own, so that the teacher can change its set.
        const folder = fs.readlinkSync(`/proc/${pid}/cwd`);
        assert.notEqual(folder, ordner);
        for (const name of fs.readdirSync(ordner)) {
            assert.deepEqual(fs.readFileSync(path.join(folder, name)), fs.readFileSync(path.join(ordner, name)), name);
        }
        if (process.getuid() === 0) {
            const nobody = Number(fs.readFileSync('/etc/passwd', 'utf8').split('\n')
                .find((line) => line.startsWith('nobody:')).split(':')[2]);
            assert.equal(uidOf(pid), nobody, 'trainer runs as nobody');
            assert.equal(uidOf(server.child.pid), nobody, 'server dropped root');
        }
        ws.close();
        await closed;
        await h.waitFor('the trainer ended', () => h.processGone(pid));
    });

    test('an oversized input message ends the connection and its trainer', async () => {
        const { ws, opened, closed } = connect(socketUrl(server));
        assert.equal(await opened, 'offen');
        const [pid] = await h.waitFor('a trainer', () => {
            const pids = h.trainersOf(server);
            return pids.length === 1 && pids;
        });
        // The largest message allowed goes through: the pong after it comes back.
        ws.send(Buffer.alloc(4096, 'a'));
        await new Promise((resolve) => {
            ws.once('pong', resolve);
            ws.ping();
        });
        ws.send(Buffer.alloc(4097, 'a'));
        assert.equal(await closed, 1009);
        await h.waitFor('the trainer ended', () => h.processGone(pid));
    });

    test('refuses bad options with a German message', () => {
        /** @type {[string[], RegExp][]} */
        const cases = [
            [['--port', 'achtzig'], /Port muss eine ganze Zahl/],
            [['--port', '70000'], /Port muss eine ganze Zahl/],
            [['--hoechstens', '0'], /Höchstzahl muss eine ganze Zahl/],
            [['--laut'], /Unbekannte Angabe: --laut/],
            [['--ordner'], /Bei --ordner fehlt der Wert/],
            [['--je-adresse', '0'], /Die Zahl je Adresse muss eine ganze Zahl von 1 bis 10000 sein, nicht „0“/],
            [['--je-adresse', 'zwei'], /Die Zahl je Adresse muss eine ganze Zahl/],
            [['--name', 'klasse.schule:8437'], /--name braucht einen Rechnernamen oder eine IP-Adresse ohne Port, nicht „klasse.schule:8437“/],
            [['--name', 'lehrer pc'], /--name braucht einen Rechnernamen/],
            [['--name'], /Bei --name fehlt der Wert/],
            [['--drucken', 'lehrer'], /--drucken braucht „seite“ oder „server“, nicht „lehrer“/],
            [['--drucken'], /Bei --drucken fehlt der Wert/],
            [['--prozesse', '0'], /Die Zahl der Prozesse muss eine ganze Zahl von 1 bis 64 sein, nicht „0“/],
            [['--druckabstand', '3601'], /Der Druckabstand muss eine ganze Zahl von 0 bis 3600 sein, nicht „3601“/],
            [['--herzschlag', '10'], /Der Herzschlag muss eine ganze Zahl von 50 bis 60000 sein, nicht „10“/],
            [['--stille', '0'], /Die Zeit ohne Antwort muss eine ganze Zahl von 1 bis 3600 sein, nicht „0“/],
            [['--daten', '/nirgends/daten', '--ohne-code'], /--ohne-code und --daten passen nicht zusammen/],
            [['--klasse', ''], /--klasse: Der Name der Klasse fehlt\./],
            [['--klasse', '<b>5a</b>'], /--klasse: Der Name der Klasse darf nur aus Buchstaben/],
            [['--klasse', 'x'.repeat(31)], /--klasse: Der Name der Klasse darf höchstens 30 Zeichen lang sein\./],
            [['--klassen-je-lehrkraft', '0'], /Die Zahl der Klassen je Lehrkraft muss eine ganze Zahl von 1 bis 100 sein, nicht „0“/],
        ];
        for (const [args, message] of cases) {
            const run = spawnSync(process.execPath, [path.join(h.webDir, 'server.js'), ...args], { encoding: 'utf8', timeout: 20000 });
            assert.notEqual(run.status, 0, `${args.join(' ')}: exit status`);
            assert.match(run.stderr, message, `${args.join(' ')}: ${run.stderr}`);
        }
    });

    test('a data folder others may write into stops the start as a setting that stays wrong', () => {
        const daten = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-daten-'));
        try {
            fs.chmodSync(daten, 0o777);
            // Started as root, the server reads it as the user it becomes.
            if (process.getuid?.() === 0) {
                const { uid, gid } = unprivilegedAccount('nobody');
                fs.chownSync(daten, uid, gid);
            }
            const run = spawnSync(process.execPath, [path.join(h.webDir, 'server.js'), '--port', '0', '--programm', h.trainerBinary, '--daten', daten],
                { encoding: 'utf8', timeout: 20000 });
            assert.equal(run.status, 78, run.stderr);
            assert.match(run.stderr, /auch für andere beschreibbar/);
        } finally {
            fs.rmSync(daten, { recursive: true, force: true });
        }
    });
});

describe('Klassenserver: Wortlisten-Ordner', () => {
    const folders = [];
    // The shipped lists, with `change` done to the copy.
    function folderWith(change) {
        const folder = h.fixtureWordLists('die,Tür');
        folders.push(folder);
        change(folder);
        return folder;
    }
    after(() => {
        for (const folder of folders) {
            spawnSync('chmod', ['-R', 'u+rwx', folder]);
            fs.rmSync(folder, { recursive: true, force: true });
        }
    });

    function startAs(args, user) {
        const asUser = user ? { uid: user.uid, gid: user.gid } : {};
        return spawnSync(process.execPath, [path.join(h.webDir, 'server.js'), '--port', '0', '--programm', h.trainerBinary, ...args],
            { encoding: 'utf8', timeout: 20000, env: { ...process.env, KLASSE_CODE: h.CLASS_CODE }, ...asUser });
    }

    function replaceList(folder, name, make) {
        fs.rmSync(path.join(folder, name));
        make(path.join(folder, name));
    }

    test('a folder or list that cannot serve stops the start with a German message that says which and why', () => {
        /** @type {[string, string[], RegExp][]} */
        const cases = [
            ['a list that is a folder', ['--ordner', folderWith((f) => replaceList(f, 'artikel.txt', (p) => fs.mkdirSync(p)))],
                /Wortliste artikel\.txt im Ordner .* ist ein Ordner, keine Datei\./],
            ['a list that is a FIFO, in capitals', ['--ordner', folderWith((f) => replaceList(f, 'plural.txt', () => spawnSync('mkfifo', [path.join(f, 'PLURAL.TXT')])))],
                /Wortliste PLURAL\.TXT im Ordner .* ist eine Pipe \(FIFO\), keine Datei/],
            ['a missing folder', ['--ordner', path.join(os.tmpdir(), 'gibt-es-nicht-gk')], /Den Wortlisten-Ordner .*gibt-es-nicht-gk gibt es nicht\. Bitte mit --ordner/],
            ['a file as the folder', ['--ordner', path.join(folderWith(() => {}), 'artikel.txt')], /artikel\.txt ist kein Ordner\./],
            ['a missing trainer', ['--ordner', folderWith(() => {}), '--programm', path.join(os.tmpdir(), 'kein-trainer-gk')],
                /Der Trainer .*kein-trainer-gk fehlt oder darf vom Benutzer .* nicht ausgeführt werden/],
        ];
        // Only a start as root gives the trainers to another user.
        if (process.getuid() === 0) {
            cases.push(['an unknown user', ['--ordner', folderWith(() => {}), '--benutzer', 'gibt-es-nicht-gk'],
                /Benutzer „gibt-es-nicht-gk“ gibt es auf diesem Rechner nicht\. Bitte mit --benutzer/]);
        }
        for (const [what, args, message] of cases) {
            const run = startAs(args);
            assert.equal(run.status, 78, `${what}: ${run.stderr}`);
            assert.match(run.stderr, message, what);
        }
    });

    test('started as a user who cannot reach the folder, the server says which folder is closed to whom, and does not start', (t) => {
        if (process.getuid() !== 0) {
            t.skip('needs root to start the server as another user');
            return;
        }
        const nobody = fs.readFileSync('/etc/passwd', 'utf8').split('\n').find((line) => line.startsWith('nobody:')).split(':');
        const user = { uid: Number(nobody[2]), gid: Number(nobody[3]) };
        // A teacher's home: the folder inside is open, the home is not.
        const home = folderWith(() => {});
        const closed = path.join(home, 'klasse5a');
        fs.mkdirSync(closed);
        for (const name of fs.readdirSync(home)) if (name.endsWith('.txt')) fs.copyFileSync(path.join(home, name), path.join(closed, name));
        spawnSync('chmod', ['-R', 'a+rX', closed]);
        fs.chmodSync(home, 0o700);
        const unreadable = folderWith((f) => fs.chmodSync(path.join(f, 'konjug.txt'), 0o600));
        /** @type {[string, RegExp][]} */
        const cases = [
            [closed, new RegExp(`Der Benutzer nobody kann den Wortlisten-Ordner ${closed} nicht erreichen: der Ordner ${home} ist für ihn gesperrt.*unter /srv`)],
            [unreadable, /Wortliste konjug\.txt im Ordner .* darf vom Benutzer nobody nicht gelesen werden/],
        ];
        // The trainer itself must be one nobody may run; the stream fixture is.
        const trainer = path.join(__dirname, 'fixtures', 'klassenstrom-trainer.js');
        for (const [folder, message] of cases) {
            const run = startAs(['--ordner', folder, '--programm', trainer], user);
            assert.equal(run.status, 78, run.stderr);
            assert.match(run.stderr, message);
            assert.doesNotMatch(run.stderr, /EACCES/);
        }
    });

    test('started as root with a temporary folder that cannot take the copy for nobody, the server says so in German and leaves nothing there', (t) => {
        if (process.getuid() !== 0) {
            t.skip('only a start as root copies the trainer');
            return;
        }
        // A trainer nobody may not run, as in root's home, so the server must copy it.
        const closed = folderWith(() => {});
        fs.copyFileSync(h.trainerBinary, path.join(closed, 'grammatikus'));
        fs.chmodSync(closed, 0o700);
        const server = [process.execPath, path.join(h.webDir, 'server.js'), '--port', '0', '--ordner', closed, '--programm', path.join(closed, 'grammatikus')];
        const quoted = server.map((word) => `'${word}'`).join(' ');
        // Each runs the server with TMPDIR on an empty folder where the copy
        // fails, then lists what is left there.
        /** @type {[string, string, RegExp][]} */
        const cases = [
            ['a file size limit', 'ulimit -f 64; TMPDIR="$1"', /nimmt so große Dateien nicht an/],
            ['a full file system', 'mount -t tmpfs -o size=128k tmpfs "$1" || exit 99; TMPDIR="$1"', /; der ist voll\./],
        ];
        for (const [what, prepare, message] of cases) {
            const tmp = folderWith(() => {});
            for (const name of fs.readdirSync(tmp)) fs.rmSync(path.join(tmp, name));
            const script = `${prepare} ${quoted} 2>&1; echo "Status $?"; ls -A "$1"`;
            const run = spawnSync('unshare', ['-m', 'sh', '-c', script, 'sh', tmp], { encoding: 'utf8', timeout: 20000, env: { ...process.env, KLASSE_CODE: h.CLASS_CODE } });
            if (run.status === 99 || run.error) {
                t.diagnostic(`${what}: no tmpfs to be had here (${run.stderr || run.error})`);
                continue;
            }
            const [said, left] = run.stdout.split(/Status \d+\n/);
            assert.match(run.stdout, /Status 1\n/, `${what}: ${run.stdout}`);
            assert.match(said, message, what);
            assert.match(said, /in den temporären Ordner .*mit TMPDIR einen anderen Ordner/, what);
            assert.doesNotMatch(said, /ENOSPC|EFBIG|copyfile/, what);
            assert.equal(left, '', `${what}: left behind`);
        }
    });

    test('a list broken during the lesson: the pupils go on with the last good copy, the log says which list and why', async () => {
        const folder = folderWith(() => {});
        const server = await h.startServer(['--ordner', folder]);
        try {
            replaceList(folder, 'artikel.txt', (p) => fs.mkdirSync(p));
            await h.waitFor('the list named in the log', () => /nicht neu kopiert: artikel\.txt ist keine gewöhnliche Datei\./.test(server.output));
            const ws = new WebSocket(socketUrl(server));
            ws.on('open', () => ws.send(h.helloMessage()));
            await receiveUntil(ws, 'Deine Wahl');
            ws.send('1\r');
            await receiveUntil(ws, 'Wieviel Aufgaben');
            ws.send('1\r');
            await receiveUntil(ws, 'Zeit pro Aufgabe');
            ws.send('\r');
            await receiveUntil(ws, 'Tür');
            ws.close();
        } catch (error) {
            error.message += `\n--- Server ---\n${server.output}`;
            throw error;
        } finally {
            await server.stop();
        }
    });
});

// Servers of their own, started as these tests need them.
// A server on the given word lists for the body's time; a failure carries
// what the server said.
async function withServerOn(ordner, args, body, startOptions) {
    const server = await h.startServer(['--ordner', ordner, ...args], startOptions);
    try {
        await body(server);
    } catch (error) {
        error.message += `\n--- Server ---\n${server.output}`;
        throw error;
    } finally {
        await server.stop();
    }
}

describe('Klassenserver mit eigenen Angaben', () => {
    let ordner;

    before(() => {
        ordner = h.fixtureWordLists('die,Tür');
    });
    after(() => {
        fs.rmSync(ordner, { recursive: true, force: true });
    });

    const withServer = (args, body, startOptions) => withServerOn(ordner, args, body, startOptions);

    async function trainerFor(server, count) {
        return h.waitFor(`${count} trainers`, () => {
            const pids = h.trainersOf(server);
            return pids.length === count && pids;
        });
    }

    test('--name adds names the server answers to, and only those', () => withServer(
        ['--name', 'Klasse.Schule', '--name', '192.0.2.7'], async (server) => {
            const port = portOf(server);
            const cases = [
                [`klasse.schule:${port}`, 200, 'offen'],
                [`KLASSE.SCHULE:${port}`, 200, 'offen'],
                [`192.0.2.7:${port}`, 200, 'offen'],
                [`127.0.0.1:${port}`, 200, 'offen'],
                [`schule:${port}`, 421, 'abgelehnt: Unexpected server response: 421'],
                [`evil.example:${port}`, 421, 'abgelehnt: Unexpected server response: 421'],
            ];
            await expectHostAnswers(server, cases);
        }));

    test('a trainer holds only its own terminal, none of the server\'s descriptors nor another trainer\'s pty', () => withServer(
        [], async (server) => {
            // The server itself was given descriptor 3, and each trainer
            // started while another runs.
            const clients = [connect(socketUrl(server)), connect(socketUrl(server)), connect(socketUrl(server))];
            // Each has drawn its first screen, so none still has a file of its start-up open.
            const screens = clients.map((client) => new Promise((resolve) => client.ws.once('message', resolve)));
            for (const client of clients) assert.equal(await client.opened, 'offen');
            await Promise.all(screens);
            const trainers = await trainerFor(server, clients.length);
            const terminals = new Set();
            for (const pid of trainers) {
                // Beside its terminal a trainer holds what it opens itself:
                // the descriptor its waits take the signals from.
                const descriptors = fs.readdirSync(`/proc/${pid}/fd`).sort()
                    .filter((fd) => fs.readlinkSync(`/proc/${pid}/fd/${fd}`) !== 'anon_inode:[signalfd]');
                const targets = descriptors.map((fd) => fs.readlinkSync(`/proc/${pid}/fd/${fd}`));
                assert.deepEqual(descriptors, ['0', '1', '2'], `trainer ${pid}: ${targets.join(', ')}`);
                assert.match(targets[0], /^\/dev\/pts\/\d+$/, `trainer ${pid}`);
                assert.deepEqual(targets, [targets[0], targets[0], targets[0]], `trainer ${pid}`);
                terminals.add(targets[0]);
            }
            assert.equal(terminals.size, trainers.length, 'a terminal of its own for each trainer');
            for (const client of clients) {
                client.ws.close();
                await client.closed;
            }
        }, { extraDescriptor: true }));

    test('--je-adresse lets one address take only so many places, with its own close code', () => withServer(
        ['--je-adresse', '2', '--abweisungen-takt', '0.2'], async (server) => {
            const first = connect(socketUrl(server));
            const second = connect(socketUrl(server));
            assert.equal(await first.opened, 'offen');
            assert.equal(await second.opened, 'offen');
            await trainerFor(server, 2);
            const third = connect(socketUrl(server));
            assert.equal(await third.closed, 4003);
            assert.equal(h.trainersOf(server).length, 2);
            await h.waitFor('the refusal in the log', () => /Adresse voll 1-mal, von 127\.0\.0\.1 \(höchstens 2 von einer Adresse\)/.test(server.output));

            // A place that comes free can be taken again.
            first.ws.close();
            await first.closed;
            await trainerFor(server, 1);
            // Free once the server has seen the trainer end, which may come
            // a moment after the process has gone.
            await h.waitFor('the first trainer ended', () => /Trainer \d+ beendet/.test(server.output));
            const again = connect(socketUrl(server));
            assert.equal(await again.opened, 'offen');
            await trainerFor(server, 2);
            for (const client of [second, again]) {
                client.ws.close();
                await client.closed;
            }
        }));

    // Which process of seats each trainer belongs to, as a count per process.
    function trainersPerProcess(server) {
        const trainers = h.trainersOf(server);
        return h.seatProcessesOf(server).map((seats) => h.childProcesses(seats).filter((pid) => trainers.includes(pid)).length);
    }

    test('--prozesse spreads the class over its processes, and the class counts as one', () => withServer(
        ['--prozesse', '2', '--hoechstens', '4'], async (server) => {
            await h.waitFor('the seats ready', () => /4 Plätze bereit\./.test(server.output));
            assert.equal(h.seatProcessesOf(server).length, 2);
            assert.equal(h.seatsOf(server).length, 4, 'each process keeps its share ready');
            const clients = [];
            for (let i = 0; i < 4; i += 1) {
                clients.push(connect(socketUrl(server)));
                assert.equal(await clients[i].opened, 'offen');
                await trainerFor(server, i + 1);
            }
            assert.deepEqual(trainersPerProcess(server), [2, 2]);
            await h.waitFor('the class counted as one', () => /Trainer \d+ \(4 von 4\)/.test(server.output));
            const fifth = connect(socketUrl(server));
            assert.equal(await fifth.closed, 4001);
            for (const client of clients) {
                client.ws.close();
                await client.closed;
            }
        }));

    test('a process of seats that dies takes only its own pupils along, and another takes its place', () => withServer(
        ['--prozesse', '2', '--hoechstens', '2'], async (server) => {
            const [first, second] = [connect(socketUrl(server)), connect(socketUrl(server))];
            for (const client of [first, second]) assert.equal(await client.opened, 'offen');
            const trainers = await trainerFor(server, 2);
            assert.deepEqual(trainersPerProcess(server), [1, 1]);
            const [dying, staying] = h.seatProcessesOf(server);
            const lostTrainer = trainers.find((pid) => h.childProcesses(dying).includes(pid));
            process.kill(dying, 'SIGKILL');
            const lost = await Promise.race([first.closed.then(() => first), second.closed.then(() => second)]);
            const kept = lost === first ? second : first;
            await h.waitFor('its trainer gone', () => h.processGone(lostTrainer));
            await h.waitFor('a new process of seats', () => /Ein Prozess für die Plätze ist beendet: vom System abgebrochen \(SIGKILL\); 1 Schüler getrennt/.test(server.output)
                && h.seatProcessesOf(server).length === 2 && !h.seatProcessesOf(server).includes(dying));
            assert.ok(h.seatProcessesOf(server).includes(staying));

            // The other pupil goes on typing, and the lost one's place is free.
            const answer = new Promise((resolve) => kept.ws.once('message', resolve));
            kept.ws.send('1');
            await answer;
            // Only two may come: the lost one no longer counts.
            const again = connect(socketUrl(server));
            assert.equal(await again.opened, 'offen');
            await trainerFor(server, 2);
            assert.doesNotMatch(server.output, /Klasse voll/);
            for (const client of [kept, again]) {
                client.ws.close();
                await client.closed;
            }
        }));

    // The next screen from the trainer (the first: the pupil has a place).
    // Fails, rather than hangs till the suite's time-out, when no screen comes.
    function nextScreen(client, timeoutMs = 20000) {
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => reject(new Error(`no screen within ${timeoutMs} ms`)), timeoutMs);
            client.ws.once('message', (data) => {
                clearTimeout(timer);
                resolve(data);
            });
            client.ws.once('close', (code) => {
                clearTimeout(timer);
                reject(new Error(`closed (${code}) before the next screen`));
            });
        });
    }

    test('a process of seats that stops answering gets no new pupils, and one that stays silent is replaced', () => withServer(
        ['--prozesse', '2', '--hoechstens', '4', '--herzschlag', '300'], async (server) => {
            const first = connect(socketUrl(server));
            const second = connect(socketUrl(server));
            await Promise.all([nextScreen(first), nextScreen(second)]);
            const trainers = await trainerFor(server, 2);
            const [stopped] = h.seatProcessesOf(server);
            const stoppedTrainer = trainers.find((pid) => h.childProcesses(stopped).includes(pid));
            process.kill(stopped, 'SIGSTOP');
            try {
                await h.waitFor('the stopped process noticed', () => /antwortet nicht; er bekommt keine neuen Schüler/.test(server.output));
                // Each of these would have gone to the stopped one by load alone.
                const newcomers = [connect(socketUrl(server)), connect(socketUrl(server))];
                await Promise.all(newcomers.map((client) => nextScreen(client)));
                await h.waitFor('the stopped process replaced', () => /antwortet seit 3 s nicht; er wird beendet und ersetzt/.test(server.output)
                    && h.processGone(stopped));
                // Its pty closed with it: its trainer ends and its page loses the connection.
                await h.waitFor('its trainer gone', () => h.processGone(stoppedTrainer));
                const lost = [first, second].find((client) => client.ws.readyState !== WebSocket.OPEN) ?? await Promise.race(
                    [first, second].map((client) => client.closed.then(() => client)),
                );
                await lost.closed;
                await h.waitFor('a fresh process in its place', () => h.seatProcessesOf(server).length === 2
                    && /nicht mehr antwortete, ist beendet; 1 Schüler getrennt/.test(server.output));
                for (const client of [...newcomers, first, second]) client.ws.close();
            } finally {
                if (!h.processGone(stopped)) process.kill(stopped, 'SIGKILL');
            }
        }));

    test('a main process that was held up itself replaces no process of seats for the answers it had not read', () => withServer(
        ['--hoechstens', '2', '--herzschlag', '300'], async (server) => {
            await h.waitFor('the seats ready', () => /2 Plätze bereit\./.test(server.output));
            const [seats] = h.seatProcessesOf(server);
            const client = connect(socketUrl(server));
            await nextScreen(client);
            process.kill(server.child.pid, 'SIGSTOP');
            // Past the time after which a silent process is replaced.
            const stoppedAt = Date.now();
            await h.waitFor('4 s gone by', () => Date.now() - stoppedAt > 4000);
            process.kill(server.child.pid, 'SIGCONT');
            // A key answered shows the server has read what came meanwhile.
            const answer = nextScreen(client);
            client.ws.send('1');
            await answer;
            await h.waitFor('a few heartbeats more', () => Date.now() - stoppedAt > 6000);
            assert.doesNotMatch(server.output, /antwortet seit \d+ s nicht/);
            assert.deepEqual(h.seatProcessesOf(server), [seats]);
            client.ws.close();
            await client.closed;
        }));

    test('the only process of seats stopped: a new pupil waits for its replacement and gets a trainer', () => withServer(
        ['--hoechstens', '2', '--herzschlag', '300'], async (server) => {
            await h.waitFor('the seats ready', () => /2 Plätze bereit\./.test(server.output));
            const [stopped] = h.seatProcessesOf(server);
            process.kill(stopped, 'SIGSTOP');
            try {
                await h.waitFor('the stopped process noticed', () => /antwortet nicht; er bekommt keine neuen Schüler/.test(server.output));
                const client = connect(socketUrl(server));
                await nextScreen(client);
                assert.ok(h.processGone(stopped), 'the trainer came from the replacement');
                assert.equal(h.seatProcessesOf(server).length, 1);
                client.ws.close();
                await client.closed;
            } finally {
                if (!h.processGone(stopped)) process.kill(stopped, 'SIGKILL');
            }
        }));

    test('a process of seats that has had pupils is renewed once nobody has needed it for a while', () => withServer(
        ['--hoechstens', '2'], async (server) => {
            const [before] = h.seatProcessesOf(server);
            const client = connect(socketUrl(server));
            assert.equal(await client.opened, 'offen');
            await trainerFor(server, 1);
            client.ws.close();
            await client.closed;
            await h.waitFor('a fresh process of seats with its seats ready', () => {
                const now = h.seatProcessesOf(server);
                return now.length === 1 && now[0] !== before && h.processGone(before) && h.seatsOf(server).length === 2;
            }, 60000);
            assert.doesNotMatch(server.output, /Ein Prozess für die Plätze ist beendet/);
            const again = connect(socketUrl(server));
            assert.equal(await again.opened, 'offen');
            await trainerFor(server, 1);
            again.ws.close();
            await again.closed;
        }));

    test('a server killed without a word leaves no process of seats and no trainer behind', () => withServer(
        ['--prozesse', '2'], async (server) => {
            const client = connect(socketUrl(server));
            assert.equal(await client.opened, 'offen');
            const [trainer] = await trainerFor(server, 1);
            const left = [...h.seatProcessesOf(server), ...h.seatsOf(server)];
            await server.stop('SIGKILL');
            await client.closed;
            for (const pid of left) await h.waitFor(`process ${pid} gone`, () => h.processGone(pid));
            assert.ok(left.includes(trainer));
        }));

    for (const signal of ['SIGTERM', 'SIGINT']) {
        test(`${signal} tells every page that the server has gone, then ends the trainers`, () => withServer(
            [], async (server) => {
                const clients = [connect(socketUrl(server)), connect(socketUrl(server))];
                for (const client of clients) assert.equal(await client.opened, 'offen');
                const trainers = await trainerFor(server, 2);
                await server.stop(signal);
                for (const client of clients) assert.equal(await client.closed, 4004);
                for (const pid of trainers) await h.waitFor(`trainer ${pid} ended`, () => h.processGone(pid));
                assert.equal(server.child.exitCode, 0);
            }));
    }
});

// Resolves to everything the page would get until `until` shows in it, as the raw text.
function receiveUntil(ws, until) {
    let text = '';
    return new Promise((resolve, reject) => {
        const onMessage = (data) => {
            text += data.toString('utf8');
            if (text.includes(until)) {
                ws.off('message', onMessage);
                resolve(text);
            }
        };
        ws.on('message', onMessage);
        ws.once('close', (code) => reject(new Error(`closed (${code}) before "${until}": ${JSON.stringify(text)}`)));
    });
}

describe('Klassenserver: Klassencode und Klassenstrom', () => {
    let ordner;
    const streamTrainer = path.join(__dirname, 'fixtures', 'klassenstrom-trainer.js');

    before(() => {
        ordner = h.fixtureWordLists('die,Tür');
    });
    after(() => {
        fs.rmSync(ordner, { recursive: true, force: true });
    });

    const withServer = (args, body, startOptions) => withServerOn(ordner, args, body, startOptions);

    test('only the right code starts a trainer; the code is shown once and never logged again', () => withServer(
        ['--programm', streamTrainer, '--abweisungen-takt', '0.2'], async (server) => {
            /** @type {[string, number][]} */
            const cases = [
                [h.helloMessage({ code: 'FALSCH' }), 4005],
                [h.helloMessage({ code: '' }), 4005],
                [h.helloMessage({ code: `${h.CLASS_CODE}X` }), 4005],
                [JSON.stringify({ code: h.CLASS_CODE }), 4007],
                [h.helloMessage({ name: 'Anna\x07' }), 4007],
                [h.helloMessage({ name: 'a'.repeat(31) }), 4007],
                ['kein JSON', 4007],
            ];
            for (const [hello, code] of cases) {
                const client = connect(socketUrl(server), {}, hello);
                assert.equal(await client.closed, code, hello);
            }
            // A key before the first message is no sign-in either.
            const keyFirst = connect(socketUrl(server), {}, Buffer.from('1'));
            assert.equal(await keyFirst.closed, 4007);
            assert.deepEqual(h.seatedProcesses(server), []);

            // Lower case and blanks, as a tablet types it.
            const right = connect(socketUrl(server), {}, h.helloMessage({ code: ` ${h.CLASS_CODE.toLowerCase()} `, name: 'Anna' }));
            await receiveUntil(right.ws, 'BEREIT KLASSE=seite');
            assert.equal(h.seatedProcesses(server).length, 1);
            right.ws.close();
            await right.closed;

            assert.equal(server.output.split(h.CLASS_CODE).length - 1, 1, 'the code only in the start-up lines');
            assert.doesNotMatch(server.output, /FALSCH|KL4SSEX|kl4sse/, 'no code typed is logged');
            const wrong = () => [...server.output.matchAll(/falscher Klassencode (\d+)-mal, von 127\.0\.0\.1/g)]
                .reduce((sum, match) => sum + Number(match[1]), 0);
            await h.waitFor('three wrong codes counted', () => wrong() === 3);
            assert.match(server.output, /Schüler verbunden: 127\.0\.0\.1 "Anna", Trainer \d+/);
        }));

    test('wrong codes from many addresses are answered at about ten a second in all; the right code gets in at once, from a guesser\'s address too', () => withServer(
        ['--programm', streamTrainer], async (server) => {
            const start = Date.now();
            const answeredAt = [];
            const guesses = [];
            // Three hundred addresses with a wrong code each, and one of them with three more.
            const from = [...Array.from({ length: 300 }, (_, i) => `127.1.${Math.floor(i / 250)}.${(i % 250) + 1}`), '127.1.0.1', '127.1.0.1', '127.1.0.1'];
            for (const [i, localAddress] of from.entries()) {
                const ws = new WebSocket(socketUrl(server), { localAddress });
                const sent = new Promise((resolve, reject) => {
                    ws.on('open', () => ws.send(h.helloMessage({ code: `FALSCH${i}` }), resolve));
                    ws.on('error', reject);
                });
                ws.on('close', (code) => answeredAt.push({ at: Date.now(), code }));
                guesses.push({ ws, sent });
            }
            await Promise.all(guesses.map((guess) => guess.sent));

            const right = new WebSocket(socketUrl(server), { localAddress: '127.1.0.1' });
            right.on('open', () => right.send(h.helloMessage({ name: 'Anna' })));
            await receiveUntil(right, 'BEREIT');
            assert.ok(answeredAt.length < 50, `the right code waited for ${answeredAt.length} wrong answers`);
            right.close();

            await h.waitFor('sixty wrong answers', () => answeredAt.length >= 60);
            // None before a second, then at most ten a second after ten at once.
            for (const [k, { at, code }] of answeredAt.slice(0, 60).entries()) {
                assert.equal(code, 4005);
                const earliest = Math.max(1000, (k + 1 - 10) * 100);
                assert.ok(at - start >= earliest - 20, `wrong answer ${k + 1} after ${at - start} ms, not before ${earliest} ms`);
            }
            for (const guess of guesses) guess.ws.terminate();
            await h.waitFor('the warning in the log', () => /Viele falsche Klassencodes \(\d+ in der letzten Minute\)/.test(server.output));
            assert.match(server.output, /Schüler verbunden: 127\.1\.0\.1 "Anna"/);
        }));

    test('--ohne-code lets every page in, and the page is told not to ask', () => withServer(
        ['--ohne-code', '--programm', streamTrainer], async (server) => {
            const page = await new Promise((resolve, reject) => {
                http.get(server.url, (response) => {
                    let body = '';
                    response.on('data', (data) => { body += data; });
                    response.on('end', () => resolve(body));
                }).on('error', reject);
            });
            assert.match(page, /<body data-klassencode="nein">/);
            const client = connect(socketUrl(server), {}, h.helloMessage({ code: 'IRGENDWAS' }));
            await receiveUntil(client.ws, 'BEREIT');
            client.ws.close();
            await client.closed;
            assert.match(server.output, /Ohne Klassencode/);
            assert.doesNotMatch(server.output, /Klassencode: [A-Z0-9]{4}/);
        }, { env: {} }));

    test('listening on all addresses it names the pupils\' URLs with a QR code each, and neither holds the code', () => withServer(
        ['--adresse', '0.0.0.0'], async (server) => {
            await h.waitFor('the start-up lines', () => /Klassencode: /.test(server.output));
            const lines = server.output.split('\n');
            const urls = /Im Netz der Schule: (.*)/.exec(server.output)?.[1].split(' ') ?? [];
            for (const url of urls) {
                const at = lines.indexOf(url);
                assert.ok(at >= 0, `${url} on a line of its own`);
                // Block characters only, below it: the QR code.
                assert.match(lines.slice(at + 1, at + 10).join('\n'), /^[█▀▄ \n]+$/, url);
            }
            const code = /Klassencode: (\S+)/.exec(server.output)[1];
            assert.equal(server.output.split(code).length - 1, 1, 'the code once, and in no URL');
        }));

    test('a class code or teacher\'s token easy to guess stops the server with a German message and the status of a wrong setting', () => {
        /** @type {[NodeJS.ProcessEnv, RegExp][]} */
        const cases = [
            [{ KLASSE_CODE: 'zu-kurz' }, /KLASSE_CODE muss aus 6 bis 32 Buchstaben \(A-Z\) und Ziffern bestehen/],
            [{ KLASSE_CODE: 'ABCDE' }, /KLASSE_CODE muss aus 6 bis 32 .*oder die Zeile leer lassen/],
            [{ KLASSE_LEHRER_TOKEN: '1234' }, /KLASSE_LEHRER_TOKEN ist zu kurz.*openssl rand -hex 16/],
            [{ KLASSE_LEHRER_TOKEN: '0123456789abcdef0123456789abcde' }, /KLASSE_LEHRER_TOKEN ist zu kurz/],
        ];
        for (const [env, message] of cases) {
            const run = spawnSync(process.execPath, [path.join(h.webDir, 'server.js'), '--port', '0', '--ordner', ordner,
                '--programm', h.trainerBinary], { encoding: 'utf8', timeout: 20000, env: { ...process.env, KLASSE_CODE: h.CLASS_CODE, ...env } });
            assert.equal(run.status, 78, JSON.stringify(env));
            assert.match(run.stderr, message, JSON.stringify(env));
        }
    });

    test('tones and the report reach the page as they came; outcomes and results never do', () => withServer(
        ['--programm', streamTrainer], async (server) => {
            const client = connect(socketUrl(server));
            await receiveUntil(client.ws, 'BEREIT KLASSE=seite');
            client.ws.send('o');
            const text = await receiveUntil(client.ws, 'FERTIG o 1');
            assert.match(text, /vornach/, 'the screen text around them stays');
            assert.doesNotMatch(text, /7437;(outcome|results)/);
            client.ws.send('j');
            const report = await receiveUntil(client.ws, 'FERTIG j 2');
            const sent = /\x1b\]7437;report;([A-Za-z0-9+/=]*)\x07/.exec(report);
            assert.ok(sent, JSON.stringify(report));
            assert.equal(Buffer.from(sent[1], 'base64').toString('utf8'), require('./fixtures/bericht').report);
            client.ws.send('r');
            const tones = await receiveUntil(client.ws, 'FERTIG r 3');
            assert.equal(tones.match(/\x1b\]7437;tone;[A-Za-z0-9+/=]*\x07/g).length, 23);
            client.ws.close();
            await client.closed;
        }));

    test('a seat is ready before the pupil comes, and keys sent with the sign-in reach the program', () => withServer(
        ['--programm', path.join(__dirname, 'fixtures', 'tasten-echo.js'), '--hoechstens', '3'], async (server) => {
            await h.waitFor('the seats ready', () => /3 Plätze bereit\./.test(server.output));
            assert.equal(h.seatsOf(server).length, 3, 'three shells wait');
            assert.deepEqual(h.seatedProcesses(server), [], 'none of them is a program yet');
            const client = connect(socketUrl(server), {}, false);
            client.ws.on('open', () => {
                client.ws.send(h.helloMessage());
                client.ws.send(Buffer.from('7'));
            });
            await receiveUntil(client.ws, '[37]');
            // One place taken, two still ready; none more, since three may come.
            assert.equal(h.seatedProcesses(server).length, 1);
            assert.equal(h.seatsOf(server).length, 3);
            client.ws.close();
            await client.closed;
        }));

    test('--drucken server tells the trainer to print on this machine, at most once a minute or as often as --druckabstand says', async () => {
        const cases = [
            [['--drucken', 'server'], 'BEREIT KLASSE=server ABSTAND=60'],
            [['--drucken', 'server', '--druckabstand', '5'], 'BEREIT KLASSE=server ABSTAND=5'],
            [['--druckabstand', '5'], 'BEREIT KLASSE=seite ABSTAND=-'],
        ];
        for (const [args, shown] of cases) {
            await withServer([...args, '--programm', streamTrainer], async (server) => {
                const client = connect(socketUrl(server));
                await receiveUntil(client.ws, shown);
                client.ws.close();
                await client.closed;
            });
        }
    });
});
