'use strict';
// The classroom server without a browser: what it serves, how it starts
// trainers, and what it refuses.

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const path = require('node:path');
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
function connect(url, headers = {}) {
    const ws = new WebSocket(url, { headers });
    const opened = new Promise((resolve) => {
        ws.on('open', () => resolve('offen'));
        ws.on('error', (error) => resolve(`abgelehnt: ${error.message}`));
    });
    const closed = new Promise((resolve) => ws.on('close', (code) => resolve(code)));
    return { ws, opened, closed };
}

function uidOf(pid) {
    return Number(/^Uid:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
}

describe('Klassenserver', () => {
    let server;
    let ordner;

    before(async () => {
        ordner = h.fixtureWordLists('die,Tür');
        server = await h.startServer(['--ordner', ordner]);
    });
    after(async () => {
        await server?.stop();
        fs.rmSync(ordner, { recursive: true, force: true });
    });

    test('serves the page and its scripts, and nothing else', async () => {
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
        for (const [host, status, outcome] of cases) {
            assert.equal((await ask(server.url, '/', { Host: host })).status, status, `GET / with Host ${host}`);
            // The page's own origin, as a browser sends it after a rebinding.
            const { ws, opened, closed } = connect(socketUrl(server), { Host: host, Origin: `http://${host}` });
            assert.equal(await opened, outcome, `socket with Host ${host}`);
            ws.terminate();
            await closed;
        }
        assert.equal(await askWithoutHost(server.url), 421, 'a request without a Host header');
        await h.waitFor('all trainers ended', () => h.trainersOf(server).length === 0);
        assert.match(server.output, /Abgewiesen \(unbekannter Name, Host "evil\.example:\d+"; ist das dieser Rechner, dann --name evil\.example\)/);
    });

    test('no answer may be shown in another site\'s frame', async () => {
        const answers = [['/', {}, 200], ['/klasse.js', {}, 200], ['/nichts', {}, 404], ['/', { Host: 'evil.example' }, 421]];
        for (const [requestPath, headers, status] of answers) {
            const answer = await ask(server.url, requestPath, headers);
            assert.equal(answer.status, status, requestPath);
            assert.match(answer.headers['content-security-policy'], /(^|;) *frame-ancestors 'none'( *;|$)/, `${requestPath} ${status}`);
        }
    });

    test('starts the trainer directly, in the word-list folder, with a clean environment', async () => {
        const { ws, opened, closed } = connect(socketUrl(server));
        assert.equal(await opened, 'offen');
        const [pid] = await h.waitFor('a trainer', () => {
            const pids = h.trainersOf(server);
            return pids.length === 1 && pids;
        });
        // env -i has been replaced by the trainer: exactly these variables.
        const environment = fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').filter(Boolean).sort();
        assert.deepEqual(environment, ['LANG=C.UTF-8', 'PATH=/usr/local/bin:/usr/bin:/bin', 'TERM=xterm-256color']);
        assert.equal(fs.readlinkSync(`/proc/${pid}/cwd`), ordner);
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
        const cases = [
            [['--port', 'achtzig'], /Port muss eine ganze Zahl/],
            [['--port', '70000'], /Port muss eine ganze Zahl/],
            [['--hoechstens', '0'], /Höchstzahl muss eine ganze Zahl/],
            [['--laut'], /Unbekannte Angabe: --laut/],
            [['--ordner'], /Bei --ordner fehlt der Wert/],
            [['--ordner', path.join(ordner, 'fehlt')], /ENOENT|kein Ordner/],
            [['--je-adresse', '0'], /Die Zahl je Adresse muss eine ganze Zahl von 1 bis 10000 sein, nicht „0“/],
            [['--je-adresse', 'zwei'], /Die Zahl je Adresse muss eine ganze Zahl/],
            [['--name', 'klasse.schule:8437'], /--name braucht einen Rechnernamen oder eine IP-Adresse ohne Port, nicht „klasse.schule:8437“/],
            [['--name', 'lehrer pc'], /--name braucht einen Rechnernamen/],
            [['--name'], /Bei --name fehlt der Wert/],
        ];
        for (const [args, message] of cases) {
            const run = spawnSync(process.execPath, [path.join(h.webDir, 'server.js'), ...args], { encoding: 'utf8', timeout: 20000 });
            assert.notEqual(run.status, 0, `${args.join(' ')}: exit status`);
            assert.match(run.stderr, message, `${args.join(' ')}: ${run.stderr}`);
        }
    });
});

// Servers of their own, started as these tests need them.
describe('Klassenserver mit eigenen Angaben', () => {
    let ordner;

    before(() => {
        ordner = h.fixtureWordLists('die,Tür');
    });
    after(() => {
        fs.rmSync(ordner, { recursive: true, force: true });
    });

    async function withServer(args, body, startOptions) {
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
            for (const [host, status, outcome] of cases) {
                assert.equal((await ask(server.url, '/', { Host: host })).status, status, `GET / with Host ${host}`);
                const { ws, opened, closed } = connect(socketUrl(server), { Host: host, Origin: `http://${host}` });
                assert.equal(await opened, outcome, `socket with Host ${host}`);
                ws.terminate();
                await closed;
            }
        }));

    test('a trainer holds only its own terminal, none of the server\'s descriptors nor another trainer\'s pty', () => withServer(
        [], async (server) => {
            // The server itself was given descriptor 3, and each trainer
            // started while another runs.
            const clients = [connect(socketUrl(server)), connect(socketUrl(server)), connect(socketUrl(server))];
            // A trainer opens files of its own while it starts (terminfo):
            // its descriptors are looked at once it has drawn.
            const drawn = clients.map((client) => new Promise((resolve) => client.ws.once('message', resolve)));
            for (const client of clients) assert.equal(await client.opened, 'offen');
            await Promise.all(drawn);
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

    test('--je-adresse lets one address take only so many seats, with its own close code', () => withServer(
        ['--je-adresse', '2'], async (server) => {
            const first = connect(socketUrl(server));
            const second = connect(socketUrl(server));
            assert.equal(await first.opened, 'offen');
            assert.equal(await second.opened, 'offen');
            await trainerFor(server, 2);
            const third = connect(socketUrl(server));
            assert.equal(await third.closed, 4003);
            assert.equal(h.trainersOf(server).length, 2);
            assert.match(server.output, /Abgewiesen \(schon 2 von dieser Adresse, höchstens 2\): 127\.0\.0\.1/);

            // A seat that comes free can be taken again.
            first.ws.close();
            await first.closed;
            await trainerFor(server, 1);
            const again = connect(socketUrl(server));
            assert.equal(await again.opened, 'offen');
            await trainerFor(server, 2);
            for (const client of [second, again]) {
                client.ws.close();
                await client.closed;
            }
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
