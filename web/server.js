#!/usr/bin/env node
// Classroom server: every page load gets a trainer of its own in an 80 x 25
// pseudo-terminal, shown in the page by xterm.js over a WebSocket.
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const pty = require('node-pty');
const qrcode = require('qrcode-generator');
const { WebSocketServer } = require('ws');
const { allowedHostnames, hostnameOf, nameOf, sameOrigin } = require('./hosts');
const { createTeacherView } = require('./lehrer');
const { parseOptions, usage } = require('./options');
const { createParser } = require('./page/klassenstrom');
const { classCodeFrom, codeChecker, createAttemptLimit, parseHello } = require('./zugang');

// Close codes the page turns into German notices (4000-4999 is ours).
const CLOSE_TRAINER_ENDED = 4000;
const CLOSE_CLASS_FULL = 4001;
const CLOSE_START_FAILED = 4002;
const CLOSE_ADDRESS_FULL = 4003;
const CLOSE_SERVER_GONE = 4004;
const CLOSE_WRONG_CODE = 4005;
const CLOSE_TOO_MANY_CODES = 4006;
const CLOSE_BAD_HELLO = 4007;

// The start page sends its first message as soon as the socket is open.
const HELLO_TIMEOUT_MS = 10000;

// Keys and pasted words are short; anything larger is not a pupil typing.
const MAX_INPUT_BYTES = 4096;
// Input a trainer has not taken yet. Past this the socket is not read until
// the trainer has taken it all, so a client cannot send faster than its
// trainer reads; typing never comes near it.
const INPUT_PAUSE_BYTES = 64 * 1024;
// How often a full pty is tried again (Node cannot wait for it to take more).
const INPUT_RETRY_MS = 20;
// Screen output not yet sent to a page. Past the first the trainer's pty is
// not read, so the trainer waits on its own writes; it is read again once
// the page has taken all but the second. Both hold a few full screens.
const OUTPUT_PAUSE_BYTES = 64 * 1024;
const OUTPUT_RESUME_BYTES = 16 * 1024;
// After each message to a page the trainer's pty rests this long, and what
// the trainer wrote meanwhile goes in the next one: a right answer alone
// draws 23 screens in an eighth of a second, and every message costs the
// server about the same however small. A key from the page ends the rest,
// so that its echo is never held.
const OUTPUT_FRAME_MS = 16;
// A lost network sends no close frame; an unanswered ping finds it.
const PING_INTERVAL_MS = 5000;
const PING_TICK_MS = 100;
// A trainer that ignores the hang-up is not left running.
const KILL_AFTER_MS = 3000;

// openpty leaves each pty's master open across exec, so every trainer would
// hold the ptys of the pupils started before it, and whatever the server
// itself inherited. The trainer is started through this: it closes every
// descriptor above 2, then becomes the command it is given. In between it
// waits, without echo, for the line that says a pupil has come: starting a
// process takes the server milliseconds, so seats are made ready before a
// class opens the page all at once.
const CLOSE_DESCRIPTORS_WAIT_AND_EXEC = 'for fd in /proc/self/fd/*; do fd=${fd##*/}; '
    + 'if [ "$fd" -gt 2 ] && [ -e "/proc/self/fd/$fd" ]; then exec {fd}>&-; fi; done; '
    + 'read -rs _ || exit 0; exec "$@"';

const xtermDir = path.dirname(require.resolve('@xterm/xterm/package.json'));
const pageDir = path.join(__dirname, 'page');

// Everything the server hands out; no other path exists.
const files = new Map([
    ['/', { file: path.join(pageDir, 'index.html'), type: 'text/html; charset=utf-8' }],
    ['/klasse.js', { file: path.join(pageDir, 'klasse.js'), type: 'text/javascript; charset=utf-8' }],
    ['/klasse.css', { file: path.join(pageDir, 'klasse.css'), type: 'text/css; charset=utf-8' }],
    ['/klassenstrom.js', { file: path.join(pageDir, 'klassenstrom.js'), type: 'text/javascript; charset=utf-8' }],
    ['/klang.js', { file: path.join(pageDir, 'klang.js'), type: 'text/javascript; charset=utf-8' }],
    ['/vorname.js', { file: path.join(pageDir, 'vorname.js'), type: 'text/javascript; charset=utf-8' }],
    ['/xterm.js', { file: path.join(xtermDir, 'lib', 'xterm.js'), type: 'text/javascript; charset=utf-8' }],
    ['/xterm.css', { file: path.join(xtermDir, 'css', 'xterm.css'), type: 'text/css; charset=utf-8' }],
]);
const SOCKET_PATH = '/terminal';

const securityHeaders = {
    // No other site may show the page in a frame of its own.
    'Content-Security-Policy': "default-src 'self'; connect-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'",
    'X-Content-Type-Options': 'nosniff',
    'Referrer-Policy': 'no-referrer',
    'Cache-Control': 'no-store',
};

function log(text) {
    process.stdout.write(`${new Date().toISOString().slice(11, 19)} ${text}\n`);
}

// Read once at start, before root is given up: the files may lie where
// the unprivileged user cannot read. The start page learns whether to ask
// for the class code from the page itself.
function loadFiles(options) {
    for (const entry of files.values()) entry.body = fs.readFileSync(entry.file);
    const page = files.get('/');
    page.body = Buffer.from(page.body.toString('utf8')
        .replace('data-klassencode="ja"', `data-klassencode="${options.ohneCode ? 'nein' : 'ja'}"`));
}

// A tone or report the server passes on to the page, whole: what the
// teacher's view sees is the screen without them.
const KEPT_SEQUENCE = /\x1b\]7437;[a-z]+;[A-Za-z0-9+/=]*\x07/g;
const KEPT_KINDS = new Set(['tone', 'report']);

// The URLs as a QR code for the terminal, light on dark as most terminals
// show it, so that a tablet's camera reads it from the teacher's screen.
function qrBlock(url) {
    const code = qrcode(0, 'M');
    code.addData(url);
    code.make();
    return `${code.createASCII(1, 2)}\n`;
}

const WRONG_HOST_TEXT = 'Unter diesem Namen ist der Klassenserver nicht erreichbar. '
    + 'Bitte die Adresse öffnen, die die Lehrerin oder der Lehrer nennt.\n';

function refuseWrongHost(response) {
    response.writeHead(421, { ...securityHeaders, 'Content-Type': 'text/plain; charset=utf-8' });
    response.end(WRONG_HOST_TEXT);
}

function serveFile(request, response) {
    const entry = files.get(request.url);
    if (!entry || (request.method !== 'GET' && request.method !== 'HEAD')) {
        response.writeHead(404, { ...securityHeaders, 'Content-Type': 'text/plain; charset=utf-8' });
        response.end('Nicht gefunden.\n');
        return;
    }
    response.writeHead(200, { ...securityHeaders, 'Content-Type': entry.type, 'Content-Length': entry.body.length });
    response.end(request.method === 'HEAD' ? undefined : entry.body);
}

// Which server a Host header names, in words for the log.
function describeHost(request) {
    const host = request.headers.host;
    return host === undefined ? 'ohne Host-Angabe' : `Host ${JSON.stringify(host.slice(0, 100))}`;
}

// A Host header too long or too strange is no name worth passing on.
function hostHint(request) {
    const name = hostnameOf(request.headers.host);
    return name === undefined ? '' : `; ist das dieser Rechner, dann --name ${name}`;
}

// Addresses as the socket gives them: an IPv4 client on an IPv6 socket
// is the same device as on an IPv4 one.
function deviceAddress(socket) {
    const address = socket.remoteAddress ?? '';
    return address.startsWith('::ffff:') && address.includes('.') ? address.slice(7) : address;
}

// Input for one trainer, written to its pty as fast as the trainer takes
// it. node-pty's own write keeps every byte it is given and retries on each
// turn of the event loop while the pty is full, so the server writes the
// pty's master itself and says when the queue grows long and when it has
// gone again.
function ptyInput(fd, events) {
    let chunks = [];
    let queued = 0;
    let full = false;
    let retry;
    let stopped = false;

    function stop() {
        stopped = true;
        clearTimeout(retry);
        chunks = [];
        queued = 0;
    }

    function flush() {
        retry = undefined;
        const pending = chunks.length === 1 ? chunks[0] : Buffer.concat(chunks);
        let written = 0;
        try {
            // The master is non-blocking: a full pty is EAGAIN, never a wait.
            written = fs.writeSync(fd, pending);
        } catch (error) {
            if (error.code !== 'EAGAIN') {
                stop();
                events.failed(error);
                return;
            }
        }
        queued -= written;
        chunks = queued === 0 ? [] : [pending.subarray(written)];
        if (queued > 0) {
            retry = setTimeout(flush, INPUT_RETRY_MS);
        } else if (full) {
            full = false;
            events.empty();
        }
    }

    return {
        write(data) {
            if (stopped || data.length === 0) return;
            chunks.push(data);
            queued += data.length;
            if (retry === undefined) flush();
            if (!stopped && !full && queued > INPUT_PAUSE_BYTES) {
                full = true;
                events.full();
            }
        },
        stop,
    };
}

// The account trainers run under when the server was started as root.
function unprivilegedAccount(name) {
    const line = fs.readFileSync('/etc/passwd', 'utf8').split('\n').find((l) => l.split(':')[0] === name);
    if (!line) throw new Error(`Benutzer „${name}“ gibt es auf diesem Rechner nicht.`);
    const fields = line.split(':');
    return { name, uid: Number(fields[2]), gid: Number(fields[3]) };
}

function canReach(account, testFlag, target) {
    return spawnSync('/usr/bin/test', [testFlag, target], { uid: account.uid, gid: account.gid }).status === 0;
}

// A checkout in root's home is closed to nobody: the trainer and the word
// lists then go to a folder of their own that nobody may read but not change.
function stageForAccount(options) {
    const needProgram = !canReach(options.account, '-x', options.programm);
    const needFolder = !canReach(options.account, '-x', options.ordner)
        || fs.readdirSync(options.ordner).some((name) => !canReach(options.account, '-r', path.join(options.ordner, name)));
    if (!needProgram && !needFolder) return;
    const staging = fs.mkdtempSync(path.join(os.tmpdir(), 'grammatikus-klasse-'));
    fs.chmodSync(staging, 0o755);
    // Root's copies cannot be removed once root is given up; they stay
    // read-only in the temporary folder until it is cleared.
    if (needProgram) {
        const copy = path.join(staging, path.basename(options.programm));
        fs.copyFileSync(options.programm, copy);
        fs.chmodSync(copy, 0o755);
        options.programm = copy;
    }
    if (needFolder) {
        const folder = path.join(staging, 'wortlisten');
        fs.mkdirSync(folder, { mode: 0o755 });
        for (const name of fs.readdirSync(options.ordner)) {
            const source = path.join(options.ordner, name);
            if (!fs.statSync(source).isFile()) continue;
            fs.copyFileSync(source, path.join(folder, name));
            fs.chmodSync(path.join(folder, name), 0o644);
        }
        options.ordner = folder;
    }
    log(`Für Benutzer ${options.account.name} kopiert nach ${staging}.`);
}

function isLoopback(address) {
    return address === '::1' || address.startsWith('127.') || address.startsWith('::ffff:127.');
}

function dropPrivileges(account) {
    process.setgroups([account.gid]);
    process.setgid(account.gid);
    process.setuid(account.uid);
}

function startServer(options, classCode) {
    // Every pupil admitted, from the right code until the trainer has gone
    // (or the page, before its trainer started).
    const sessions = new Set();
    // Seats per device address, for --je-adresse.
    const perAddress = new Map();
    const checkCode = classCode === undefined ? undefined : codeChecker(classCode);
    const attempts = createAttemptLimit();
    const teacher = createTeacherView({ log, options });
    // Read by the teacher's view above; no trainer ever sees it.
    delete process.env.KLASSE_LEHRER_TOKEN;
    // A seat for every pupil the class may have, made ready one per turn
    // of the event loop, so that neither starting the server nor a whole
    // class opening the page at once holds up the pages already in.
    const ready = [];
    const waitingForSeat = [];
    let running = 0;
    let preparing = false;
    let announcedReady = false;
    let stopping = false;
    const server = http.createServer((request, response) => {
        if (!knownHost(request)) {
            log(`Abgewiesen (unbekannter Name, ${describeHost(request)}${hostHint(request)}): ${deviceAddress(request.socket)}`);
            refuseWrongHost(response);
            return;
        }
        if (teacher.handleRequest(request, response)) return;
        serveFile(request, response);
    });
    const sockets = new WebSocketServer({ noServer: true, maxPayload: MAX_INPUT_BYTES });
    // The names the server answers to: those it listens on and those the
    // teacher gave. Asked each time, since a laptop's addresses change.
    const extraNames = [...options.namen, nameOf(options.adresse)].filter((name) => name !== undefined);
    // Kept from the start: once the server closes, it no longer says.
    let listening;
    function knownHost(request) {
        const name = hostnameOf(request.headers.host);
        return name !== undefined && allowedHostnames({
            listening, interfaces: os.networkInterfaces(), names: extraNames,
        }).has(name);
    }

    server.on('upgrade', (request, socket, head) => {
        if (!knownHost(request)) {
            log(`Abgewiesen (unbekannter Name, ${describeHost(request)}${hostHint(request)}): ${deviceAddress(socket)}`);
            socket.end(`HTTP/1.1 421 Misdirected Request\r\nConnection: close\r\nContent-Type: text/plain; charset=utf-8\r\n`
                + `Content-Length: ${Buffer.byteLength(WRONG_HOST_TEXT)}\r\n\r\n${WRONG_HOST_TEXT}`, () => socket.destroy());
            return;
        }
        if (teacher.handleUpgrade(request, socket, head)) return;
        if (request.url !== SOCKET_PATH || !sameOrigin(request)) {
            socket.destroy();
            return;
        }
        sockets.handleUpgrade(request, socket, head, (ws) => sockets.emit('connection', ws, request));
    });

    // Why this address gets no seat now, or undefined.
    function seatRefusal(who) {
        if (stopping) return { code: CLOSE_SERVER_GONE, reason: 'Server beendet' };
        if (sessions.size >= options.hoechstens) {
            return { code: CLOSE_CLASS_FULL, reason: 'Klasse voll', log: `Klasse voll, ${sessions.size} von ${options.hoechstens}` };
        }
        const fromHere = perAddress.get(who) ?? 0;
        if (options.jeAdresse !== undefined && fromHere >= options.jeAdresse) {
            return { code: CLOSE_ADDRESS_FULL, reason: 'Adresse voll', log: `schon ${fromHere} von dieser Adresse, höchstens ${options.jeAdresse}` };
        }
        return undefined;
    }

    function refuse(ws, who, refusal) {
        if (refusal.log) log(`Abgewiesen (${refusal.log}): ${who}`);
        ws.close(refusal.code, refusal.reason);
    }

    sockets.on('connection', (ws, request) => {
        const who = deviceAddress(request.socket);
        ws.on('error', () => {});
        // Told at once, before the page's message: it would be refused then as well.
        const early = seatRefusal(who);
        if (early) {
            refuse(ws, who, early);
            return;
        }
        const helloTimer = setTimeout(() => ws.terminate(), HELLO_TIMEOUT_MS);
        ws.once('message', (data, isBinary) => {
            clearTimeout(helloTimer);
            admit(ws, who, data, isBinary);
        });
        ws.once('close', () => clearTimeout(helloTimer));
    });

    // The first message: the class code and the pupil's first name. The
    // code itself is never logged, right or wrong.
    function admit(ws, who, data, isBinary) {
        if (ws.readyState !== ws.OPEN) return;
        const hello = parseHello(data, isBinary);
        if (hello.problem) {
            log(`Abgewiesen (Anmeldung nicht lesbar): ${who}`);
            ws.close(CLOSE_BAD_HELLO, 'Anmeldung');
            return;
        }
        if (checkCode) {
            const now = Date.now();
            if (attempts.blocked(who, now)) {
                log(`Abgewiesen (${attempts.limit} falsche Klassencodes in der letzten Minute): ${who}`);
                ws.close(CLOSE_TOO_MANY_CODES, 'Zu viele Versuche');
                return;
            }
            if (!checkCode(hello.code)) {
                const count = attempts.recordWrong(who, now);
                log(`Abgewiesen (falscher Klassencode, ${count} von höchstens ${attempts.limit} in einer Minute): ${who}`);
                ws.close(CLOSE_WRONG_CODE, 'Falscher Code');
                return;
            }
        }
        const refusal = seatRefusal(who);
        if (refusal) {
            refuse(ws, who, refusal);
            return;
        }
        const session = { ws, who, name: hello.name, trainer: undefined, alive: true, ended: false, outputHolds: new Set(), early: [] };
        sessions.add(session);
        perAddress.set(who, (perAddress.get(who) ?? 0) + 1);
        // Keys typed before the trainer runs wait for it; the socket is not
        // read meanwhile, but what it had read already comes here.
        ws.pause();
        ws.on('message', (message) => {
            if (session.ended || session.hungUp) return;
            const bytes = Buffer.isBuffer(message) ? message : Buffer.concat(message);
            if (session.input) {
                session.input.write(bytes);
                // What answers the key goes at once, not a frame later.
                clearTimeout(session.frameTimer);
                releaseOutput(session, 'takt');
            } else {
                session.early.push(bytes);
            }
        });
        ws.on('pong', () => { session.alive = true; });
        // Closed tab, reload, lost network or an oversized message: hang up at once.
        ws.on('close', () => hangUp(session));
        ws.on('error', () => hangUp(session));
        if (ready.length > 0) {
            startTrainer(session, ready.shift());
        } else {
            waitingForSeat.push(session);
        }
        prepareSeats();
    }

    function prepareSeats() {
        if (preparing || stopping) return;
        preparing = true;
        setImmediate(prepareNextSeat);
    }

    function prepareNextSeat() {
        preparing = false;
        while (waitingForSeat.length > 0 && waitingForSeat[0].hungUp) waitingForSeat.shift();
        if (stopping || (ready.length >= options.hoechstens - running && waitingForSeat.length === 0)) {
            if (!announcedReady && !stopping) {
                announcedReady = true;
                log(`${ready.length} Plätze bereit.`);
            }
            return;
        }
        let seat;
        try {
            // bash becomes env -i and env -i becomes the trainer, so no
            // process stays in between, and the trainer sees exactly these
            // variables (node-pty would add PWD of its own). The last one
            // asks it for the classroom stream and says where J prints.
            seat = pty.spawn('/bin/bash', ['-c', CLOSE_DESCRIPTORS_WAIT_AND_EXEC, 'grammatikus-klasse',
                '/usr/bin/env', '-i', 'TERM=xterm-256color', 'LANG=C.UTF-8', 'PATH=/usr/local/bin:/usr/bin:/bin',
                `GRAMMATIKUS_KLASSE=${options.drucken}`, options.programm], {
                name: 'xterm-256color', cols: 80, rows: 25, cwd: options.ordner, env: {},
            });
        } catch (error) {
            log(`Trainer konnte nicht starten: ${error.message}`);
            // The pupil waiting longest is told; the next one tries again.
            const session = waitingForSeat.shift();
            if (session) {
                session.ended = true;
                leaveSeat(session);
                endConnection(session, CLOSE_START_FAILED, 'Start fehlgeschlagen');
                prepareSeats();
            }
            return;
        }
        // A seat whose shell went before a pupil came is not handed out. It
        // is made anew only when a pupil comes: a shell that cannot start
        // would otherwise be started again and again.
        seat.whileReady = seat.onExit(({ exitCode, signal }) => {
            const at = ready.indexOf(seat);
            if (at >= 0) ready.splice(at, 1);
            if (!stopping) log(`Ein bereiter Platz ist beendet (Status ${exitCode}${signal ? `, Signal ${signal}` : ''}).`);
        });
        const session = waitingForSeat.shift();
        if (session) startTrainer(session, seat);
        else ready.push(seat);
        prepareSeats();
    }

    function leaveSeat(session) {
        if (!sessions.delete(session)) return;
        const left = perAddress.get(session.who) - 1;
        if (left === 0) perAddress.delete(session.who);
        else perAddress.set(session.who, left);
    }

    // The pupil takes a seat made ready: its shell is told to go on and
    // becomes the trainer.
    function startTrainer(session, trainer) {
        const { ws, who } = session;
        trainer.whileReady.dispose();
        running += 1;
        session.trainer = trainer;
        session.pingAt = Date.now() + PING_INTERVAL_MS;
        session.seat = teacher.seatOpened({
            name: session.name,
            hold: () => holdOutput(session, 'lehrer'),
            release: () => releaseOutput(session, 'lehrer'),
        });
        log(`Schüler verbunden: ${who}${session.name ? ` ${JSON.stringify(session.name)}` : ''}, Trainer ${trainer.pid} `
            + `(${sessions.size} von ${options.hoechstens})`);

        // trainer.fd is the pty's master. node-pty closes it and says so
        // with 'close' in the same turn, well before the exit: the input
        // stops there, so nothing goes to a number that may by then belong
        // to another pupil's pty.
        session.input = ptyInput(trainer.fd, {
            full: () => ws.pause(),
            empty: () => ws.resume(),
            failed: (error) => {
                log(`Trainer ${trainer.pid} nimmt keine Eingabe mehr an (${error.code}); Verbindung beendet`);
                endConnection(session, CLOSE_TRAINER_ENDED, 'Trainer beendet');
            },
        });
        trainer.on('close', () => session.input.stop());
        session.input.write(Buffer.from('\n'));
        for (const bytes of session.early) session.input.write(bytes);
        session.early = [];
        ws.resume();

        // Tones and the report go on to the page; outcomes and results are
        // the teacher's and never reach the pupil's screen.
        let kept = false;
        const parser = createParser((sequence) => {
            if (KEPT_KINDS.has(sequence.kind)) {
                kept = true;
                return true;
            }
            teacher.seatSequence(session.seat, sequence);
            return false;
        });
        trainer.onData((data) => {
            kept = false;
            const text = parser.feed(data);
            if (text === '') return;
            teacher.seatOutput(session.seat, kept ? text.replace(KEPT_SEQUENCE, '') : text);
            if (ws.readyState !== ws.OPEN) return;
            ws.send(text, () => {
                if (ws.bufferedAmount <= OUTPUT_RESUME_BYTES) releaseOutput(session, 'seite');
            });
            if (ws.bufferedAmount > OUTPUT_PAUSE_BYTES) holdOutput(session, 'seite');
            holdOutput(session, 'takt');
            clearTimeout(session.frameTimer);
            session.frameTimer = setTimeout(() => releaseOutput(session, 'takt'), OUTPUT_FRAME_MS);
        });
        trainer.onExit(({ exitCode, signal }) => {
            running -= 1;
            prepareSeats();
            session.ended = true;
            session.input.stop();
            clearTimeout(session.killTimer);
            leaveSeat(session);
            teacher.seatClosed(session.seat);
            log(`Trainer ${trainer.pid} beendet (Status ${exitCode}${signal ? `, Signal ${signal}` : ''}); ${sessions.size} aktiv`);
            if (ws.readyState === ws.OPEN) ws.close(CLOSE_TRAINER_ENDED, 'Trainer beendet');
        });
    }

    // The trainer's pty is read only while neither the page nor the
    // teacher's view of it is behind.
    function holdOutput(session, reason) {
        if (session.outputHolds.size === 0) session.trainer.pause();
        session.outputHolds.add(reason);
    }
    function releaseOutput(session, reason) {
        if (session.outputHolds.delete(reason) && session.outputHolds.size === 0) session.trainer.resume();
    }

    // Says why to the page, and reads the socket again so that the page's
    // answer to the close arrives; what else comes is dropped.
    function endConnection(session, code, reason) {
        if (session.ws.readyState === session.ws.OPEN) session.ws.close(code, reason);
        session.ws.resume();
        hangUp(session);
    }

    function hangUp(session) {
        if (session.ended || session.hungUp) return;
        session.hungUp = true;
        if (!session.trainer) {
            // Gone while waiting for its trainer: the seat is free at once.
            session.ended = true;
            leaveSeat(session);
            return;
        }
        session.input.stop();
        try {
            session.trainer.kill('SIGHUP');
        } catch {
            return;
        }
        session.killTimer = setTimeout(() => {
            if (!session.ended) session.trainer.kill('SIGKILL');
        }, KILL_AFTER_MS);
    }

    // Each page is pinged every PING_INTERVAL_MS from when its trainer
    // started, so that a class that came at once is not pinged in one burst
    // that holds up everybody's keys.
    const pinger = setInterval(() => {
        const now = Date.now();
        attempts.forgetOld(now);
        for (const session of sessions) {
            // Not read while it waits for its trainer, so no pong could come.
            if (!session.trainer || session.pingAt > now) continue;
            session.pingAt = now + PING_INTERVAL_MS;
            if (!session.alive) {
                session.ws.terminate();
                continue;
            }
            session.alive = false;
            session.ws.ping();
        }
    }, PING_TICK_MS);

    function shutDown() {
        if (stopping) return;
        stopping = true;
        clearInterval(pinger);
        // The pages learn that the server has gone, not that their trainer ended.
        for (const session of sessions) endConnection(session, CLOSE_SERVER_GONE, 'Server beendet');
        for (const seat of ready.splice(0)) seat.kill('SIGHUP');
        server.close();
        // Leave once the trainers have gone and the pages have had their
        // notice, or after the kill has been sent.
        const waitStart = Date.now();
        const check = setInterval(() => {
            if ((sessions.size === 0 && sockets.clients.size === 0) || Date.now() - waitStart > KILL_AFTER_MS + 500) {
                clearInterval(check);
                process.exit(0);
            }
        }, 50);
    }
    process.on('SIGTERM', shutDown);
    process.on('SIGINT', shutDown);
    process.on('SIGHUP', shutDown);

    server.listen(options.port, options.adresse, () => {
        const { address, port } = server.address();
        listening = address;
        if (process.getuid() === 0) {
            dropPrivileges(options.account);
            log(`Läuft als Benutzer ${options.account.name}.`);
        }
        // Checked as the user the trainers will run as, so a teacher learns now
        // and not from the first pupil's empty screen.
        try {
            fs.accessSync(options.programm, fs.constants.X_OK);
            fs.accessSync(options.ordner, fs.constants.R_OK | fs.constants.X_OK);
        } catch (error) {
            process.stderr.write(`Trainer oder Wortlisten-Ordner sind für diesen Benutzer nicht lesbar: ${error.message}\n`);
            process.exit(1);
        }
        const url = (name) => `http://${name.includes(':') ? `[${name}]` : name}:${port}/`;
        log(`Grammatikus-Klasse bereit: ${url(address)}`);
        let reachable = [];
        if (address === '0.0.0.0' || address === '::') {
            // The pupils need an address of this machine; a link-local one
            // would need the interface's name in the browser.
            reachable = Object.values(os.networkInterfaces()).flat()
                .filter((entry) => !entry.internal && !entry.address.startsWith('fe80:')
                    && (address === '::' || entry.family === 'IPv4' || entry.family === 4))
                .map((entry) => url(entry.address));
            if (reachable.length > 0) log(`Im Netz der Schule: ${reachable.join(' ')}`);
        } else if (!isLoopback(address)) {
            reachable = [url(address)];
        }
        // The same for a tablet's camera. Neither the URLs nor the codes
        // carry the class code: a photo of the board lets nobody in.
        for (const pupilUrl of reachable) process.stdout.write(`${pupilUrl}\n${qrBlock(pupilUrl)}`);
        if (options.namen.length > 0) log(`Auch unter: ${options.namen.map(url).join(' ')}`);
        const more = reachable.length > 0 || options.namen.length > 0;
        log(`${more ? 'Eine dieser Adressen' : 'Diese Adresse'} auf den Geräten der Schüler öffnen (höchstens ${options.hoechstens} zugleich).`);
        if (classCode === undefined) log('Ohne Klassencode: jede Seite, die den Server erreicht, bekommt einen Trainer.');
        else log(`Klassencode: ${classCode} (die Schüler geben ihn auf der Startseite ein)`);
        const baseUrls = [...(reachable.length > 0 ? reachable : [url(address)]), ...options.namen.map(url)];
        for (const line of teacher.startupLines(baseUrls)) log(line);
        // Only now: as root, the trainers must not start before root is given up.
        prepareSeats();
    });
    server.on('error', (error) => {
        process.stderr.write(`Der Server kann nicht starten: ${error.message}\n`);
        process.exit(1);
    });
}

function main() {
    let options;
    try {
        options = parseOptions(process.argv.slice(2), {
            programm: path.join(__dirname, '..', 'build', 'grammatikus'),
            ordner: path.join(__dirname, '..', 'wordlists'),
        });
    } catch (error) {
        process.stderr.write(`${error.message}\n\n${usage}`);
        process.exit(2);
    }
    if (options.hilfe) {
        process.stdout.write(usage);
        return;
    }
    try {
        fs.accessSync(options.programm, fs.constants.X_OK);
        if (!fs.statSync(options.ordner).isDirectory()) throw new Error(`${options.ordner} ist kein Ordner.`);
        loadFiles(options);
        if (process.getuid() === 0) {
            options.account = unprivilegedAccount(options.benutzer);
            stageForAccount(options);
        }
    } catch (error) {
        process.stderr.write(`${error.message}\n`);
        process.exit(1);
    }
    let classCode;
    try {
        // Only from the environment: an option would show it in the process list.
        if (!options.ohneCode) classCode = classCodeFrom(process.env.KLASSE_CODE);
    } catch (error) {
        process.stderr.write(`${error.message}\n`);
        process.exit(1);
    }
    delete process.env.KLASSE_CODE;
    startServer(options, classCode);
}

main();
