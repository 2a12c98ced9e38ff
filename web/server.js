#!/usr/bin/env node
// Classroom server: every page load gets a trainer of its own in an 80 x 25
// pseudo-terminal, shown in the page by xterm.js over a WebSocket.
'use strict';

const { fork } = require('node:child_process');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { WebSocketServer } = require('ws');
const { allowedHostnames, hostnameOf, nameOf, sameOrigin } = require('./hosts');
const { howItEnded } = require('./exit-words');
const { createHeartbeat, heartbeatTiming } = require('./heartbeat');
const { createTeacherView } = require('./teacher');
const { createAdmission, deviceAddress } = require('./admission');
const { dropPrivileges, stageForAccount, unprivilegedAccount } = require('./account');
const { teacherTokenProblem } = require('./teacher-token');
const { createLog } = require('./log');
const { parseOptions, usage } = require('./options');
const { loadPupilPages, refuseWrongHost, refuseWrongHostSocket } = require('./pupil-pages');
const { createRefusalTally } = require('./refusals');
const { parseUpgrade, readRequestHead } = require('./request-head');
const { createMessageCheck, toSeats } = require('./seat-messages');
const { checkSetup, createListCheck, currentUser, refuseSetting } = require('./start-checks');
const { startLines } = require('./start-lines');
const { classCodeFrom } = require('./sign-in');

// One process of seats for so many pupils of the most the class may have:
// a process's one thread serves about that many typing pupils as fast as
// it serves a few.
const PUPILS_PER_PROCESS = 250;
// A process of seats that went unasked is started anew after this, so
// that one that cannot start is not started again and again at once.
const RESTART_AFTER_MS = 1000;
// A process of seats that has had pupils and then none for this long is
// replaced by a fresh one: after a class it keeps much of the memory its
// allocator was given, which only a process's end gives back.
const RENEW_AFTER_IDLE_MS = 20000;
// Trainers that ignore the hang-up are killed after 3 s by their process;
// the main process gives the processes of seats a little longer.
const STOP_WAIT_MS = 4500;
// A pupil who comes while no process of seats answers waits this long for
// one, at most as many as the class may have.
const HAND_OVER_WAIT_MS = 60000;

const SOCKET_PATH = '/terminal';

// Opened at start, before root is given up; nothing is logged before.
/** @type {ReturnType<typeof createLog> | undefined} */
let output;
function log(text) {
    output?.line(text);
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

function startServer(options, classCode, pages) {
    // Pupils handed to a process of seats that have not signed in yet.
    const signingIn = new Map();
    let nextPupil = 1;
    const tally = createRefusalTally({ log, intervalMs: options.abweisungenTakt });
    // The processes that hold the seats; each keeps its share of the class
    // ready.
    const seatProcesses = [];
    let teacherWatching = false;
    const teacher = createTeacherView({
        log,
        options,
        refused: (who) => tally.count('falscher Lehrerschlüssel', who),
        watched: (yes) => {
            teacherWatching = yes;
            for (const seats of seatProcesses) if (seats.child.connected) seats.child.send(toSeats.teacherWatching(yes));
        },
    });
    const admission = createAdmission({
        most: options.hoechstens, perAddress: options.jeAdresse, classCode, tally, log, notice: teacher.notice,
    });
    // Read by the teacher's view above; no trainer ever sees it.
    delete process.env.KLASSE_LEHRER_TOKEN;
    const lists = createListCheck({
        folder: options.ordner, user: options.account?.name ?? currentUser(), log, notice: teacher.serverNotice,
    });
    let announcedReady = false;
    let stopping = false;
    const server = http.createServer((request, response) => {
        // One request a connection: the front reads each connection's head
        // with the kernel read a chunk at a time, and HTTP's own pacing of
        // a second request on such a socket fails it (HPE_PAUSED).
        response.setHeader('Connection', 'close');
        if (!knownHost(request)) {
            tally.count('unbekannter Name', deviceAddress(request.socket), `${describeHost(request)}${hostHint(request)}`);
            refuseWrongHost(response);
            return;
        }
        if (teacher.handleRequest(request, response)) return;
        pages.serve(request, response);
    });
    // Only for pages told at once that they get no seat.
    const refusals = new WebSocketServer({ noServer: true, maxPayload: 1024 });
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

    // Every connection's first request is read here before HTTP sees it, so
    // that a pupil's connection goes to a process of seats with all that
    // came on it; the rest go to the server above. Its sockets ask the
    // kernel for each chunk only when told to (see request-head.js).
    const front = net.createServer({ pauseOnConnect: true, highWaterMark: 0 }, (socket) => {
        readRequestHead(socket, (bytes) => {
            parseUpgrade(bytes, (upgrade) => {
                if (socket.destroyed) return;
                if (upgrade) {
                    onUpgrade(upgrade.request, socket, upgrade.head, true);
                    return;
                }
                socket.unshift(bytes);
                server.emit('connection', socket);
                socket.resume();
            });
        });
    });
    // The front takes every upgrade at its head; one that reaches HTTP all
    // the same has been read by it, so it is no pupil's to hand over.
    server.on('upgrade', (request, socket, head) => onUpgrade(request, socket, head, false));

    function onUpgrade(request, socket, head, unread) {
        if (!knownHost(request)) {
            tally.count('unbekannter Name', deviceAddress(socket), `${describeHost(request)}${hostHint(request)}`);
            refuseWrongHostSocket(socket);
            return;
        }
        if (teacher.handleUpgrade(request, socket, head)) return;
        if (request.url !== SOCKET_PATH || !sameOrigin(request) || !unread) {
            socket.destroy();
            return;
        }
        const who = deviceAddress(socket);
        // Told at once, before the page's message: it would be refused then as well.
        const early = admission.refusalFor(who);
        if (early) {
            refusals.handleUpgrade(request, socket, head, (ws) => {
                ws.on('error', () => {});
                admission.countRefusal(who, early);
                ws.close(early.code, early.reason);
            });
            return;
        }
        handOver(request, socket, head, who);
    }

    // The connection goes, before its handshake, to the process of seats
    // with the fewest pupils; it answers the page from then on.
    function handOver(request, socket, head, who) {
        const now = Date.now();
        const seats = seatProcesses.filter((one) => one.child.connected && !one.replaced && one.heartbeat.state(now) === 'answering')
            .reduce((best, one) => (best === undefined || load(one) < load(best) ? one : best), undefined);
        if (seats === undefined) {
            waitForSeatProcess(request, socket, head, who, now);
            return;
        }
        const id = nextPupil;
        nextPupil += 1;
        signingIn.set(id, { who, seats });
        seats.signingIn += 1;
        seats.child.send(toSeats.pupil(id, request, head), socket, (error) => {
            if (!error) return;
            socket.destroy();
            forgetSigningIn(id);
        });
    }

    // Held until a process of seats answers again, or a fresh one has
    // started in place of a silent one.
    const waitingForProcess = [];
    function waitForSeatProcess(request, socket, head, who, now) {
        if (stopping || waitingForProcess.length >= options.hoechstens) {
            socket.destroy();
            return;
        }
        waitingForProcess.push({ request, socket, head, who, since: now });
    }

    function handOverWaiting(now) {
        while (waitingForProcess.length > 0) {
            const waiting = waitingForProcess[0];
            if (waiting.socket.destroyed || now - waiting.since > HAND_OVER_WAIT_MS) {
                waitingForProcess.shift();
                waiting.socket.destroy();
                continue;
            }
            if (!seatProcesses.some((one) => one.child.connected && !one.replaced && one.heartbeat.state(now) === 'answering')) return;
            waitingForProcess.shift();
            handOver(waiting.request, waiting.socket, waiting.head, waiting.who);
        }
    }

    function load(seats) {
        return seats.signingIn + seats.pupils;
    }

    function forgetSigningIn(id) {
        const pupil = signingIn.get(id);
        if (!pupil) return undefined;
        signingIn.delete(id);
        pupil.seats.signingIn -= 1;
        return pupil;
    }

    // The first message: the class code and the pupil's first name.
    function signedIn(seatProcess, { id, data, isBinary }) {
        const pupil = forgetSigningIn(id);
        if (!pupil) return;
        const { who } = pupil;
        admission.signIn(id, who, Buffer.from(data, 'base64'), isBinary, {
            admit: (name) => {
                if (!seatProcess.child.connected) return;
                const { refusal } = admission.take(id, who, name, seatProcess);
                if (refusal) {
                    seatProcess.child.send(toSeats.refuse(id, refusal.code, refusal.reason));
                    return;
                }
                seatProcess.pupils += 1;
                seatProcess.served = true;
                seatProcess.child.send(toSeats.admit(id));
            },
            refuse: (refusal) => {
                if (seatProcess.child.connected) seatProcess.child.send(toSeats.refuse(id, refusal.code, refusal.reason));
            },
        });
    }

    function trainerStarted({ id, pid }) {
        const place = admission.place(id);
        if (!place) return;
        place.teacherPlace = teacher.placeOpened({ name: place.name });
        log(`Schüler verbunden: ${place.who}${place.name ? ` ${JSON.stringify(place.name)}` : ''}, Trainer ${pid} `
            + `(${admission.count} von ${options.hoechstens})`);
    }

    // What the teacher's view is to see, as the process of seats gathered it.
    function forTeacher(items) {
        for (const [id, kind, value] of items) {
            const teacherPlace = admission.place(id)?.teacherPlace;
            if (!teacherPlace) continue;
            if (kind === 'b') teacher.placeScreen(teacherPlace, value);
            else teacher.placeSequence(teacherPlace, value);
        }
    }

    function leavePlace(id) {
        const place = admission.leave(id);
        if (!place) return undefined;
        place.holder.pupils -= 1;
        if (place.teacherPlace) teacher.placeClosed(place.teacherPlace);
        return place;
    }

    function trainerEnded({ id, pid, exitCode, signal, message }) {
        leavePlace(id);
        log(`Trainer ${pid} beendet${howItEnded(exitCode, signal)}${message ? `, Meldung ${JSON.stringify(message)}` : ''}; `
            + `${admission.count} aktiv`);
        // A trainer ends with an error when a list cannot be loaded; while
        // the teacher has been told of one, each end shows whether it is mended.
        if (exitCode === 1 || lists.told) lists.checkAgain();
    }

    function seatsReady(seats, count) {
        seats.readySeats = count;
        if (announcedReady || stopping || !seatProcesses.every((one) => one.readySeats !== undefined)) return;
        announcedReady = true;
        log(`${seatProcesses.reduce((sum, one) => sum + one.readySeats, 0)} Plätze bereit.`);
    }

    // Process `index` of `count` keeps its share of the class ready; the
    // shares add up to the most the class may have.
    function startSeatProcess(index, count) {
        const share = Math.floor(options.hoechstens / count) + (index < options.hoechstens % count ? 1 : 0);
        // Not our standard output and error themselves: a child started on
        // them makes them blocking, for us as well where they are a socket.
        // What it says on its stderr comes into the log.
        const child = fork(path.join(__dirname, 'plaetze.js'), [], {
            stdio: ['ignore', 'ignore', 'pipe', 'ipc'], execArgv: process.execArgv,
        });
        readline.createInterface({ input: child.stderr, crlfDelay: Infinity })
            .on('line', (line) => log(`Prozess für die Plätze: ${line.slice(0, 1000)}`));
        const seats = {
            child, signingIn: 0, pupils: 0, readySeats: undefined, served: false, idleSince: Date.now(), renewed: false, replaced: false, late: false,
            heartbeat: createHeartbeat({ ...heartbeatTiming(options.herzschlagMs), startedAt: Date.now() }),
        };
        seatProcesses[index] = seats;
        child.send(toSeats.start({
            programm: options.programm, ordner: options.ordner, drucken: options.drucken, druckabstand: options.druckabstand,
            seats: share, watched: teacherWatching,
        }));
        const sound = createMessageCheck('fromSeats', log);
        child.on('message', (message) => {
            if (!sound(message)) return;
            switch (message.type) {
                case 'hello': signedIn(seats, message); break;
                case 'left':
                    admission.withdraw(message.id);
                    if (!forgetSigningIn(message.id)) leavePlace(message.id);
                    break;
                case 'started': trainerStarted(message); break;
                case 'forTeacher': forTeacher(message.items); break;
                case 'ended': trainerEnded(message); break;
                case 'ready': seatsReady(seats, message.seats); break;
                case 'log': log(message.text); break;
                case 'pong':
                    seats.heartbeat.answered(message.number);
                    handOverWaiting(Date.now());
                    break;
                default: throw new Error(`a checked message of kind ${message.type} has no handler`);
            }
        });
        // Only a message to a process that has just gone can fail; its
        // exit says the rest.
        child.on('error', (error) => log(`Ein Prozess für die Plätze ist nicht erreichbar: ${error.message}`));
        child.on('exit', (exitCode, signal) => {
            for (const [id, pupil] of signingIn) if (pupil.seats === seats) forgetSigningIn(id);
            const lost = admission.placesHeldBy(seats);
            for (const place of lost) leavePlace(place.id);
            if (stopping || seats.renewed) return;
            if (seats.replaced) {
                log(`Der Prozess für die Plätze, der nicht mehr antwortete, ist beendet; ${lost.length} Schüler getrennt.`);
                return;
            }
            log(`Ein Prozess für die Plätze ist beendet${howItEnded(exitCode, signal)}; `
                + `${lost.length} Schüler getrennt, er wird neu gestartet.`);
            setTimeout(() => {
                if (!stopping) startSeatProcess(index, count);
            }, RESTART_AFTER_MS);
        });
    }

    const processCount = options.prozesse
        ?? Math.max(1, Math.min(os.availableParallelism() - 1, Math.ceil(options.hoechstens / PUPILS_PER_PROCESS)));

    function startSeatProcesses() {
        for (let index = 0; index < processCount; index += 1) startSeatProcess(index, processCount);
    }

    // The fresh process takes the pupils who come from now on; the old one
    // has none and ends its ready seats.
    function renewIdleSeatProcesses(now) {
        for (const [index, seats] of seatProcesses.entries()) {
            if (load(seats) > 0 || !seats.child.connected) seats.idleSince = now;
            if (!seats.served || now - seats.idleSince < RENEW_AFTER_IDLE_MS) continue;
            seats.renewed = true;
            seats.child.send(toSeats.stop());
            startSeatProcess(index, processCount);
        }
    }

    // A process of seats that stays silent is killed, and with it the ptys
    // it holds, so its trainers end; a fresh one takes its place at once.
    function replaceSilent(index, seats) {
        seats.replaced = true;
        log(`Ein Prozess für die Plätze antwortet seit ${heartbeatTiming(options.herzschlagMs).silentAfterMs / 1000} s nicht; `
            + 'er wird beendet und ersetzt.');
        seats.child.kill('SIGKILL');
        startSeatProcess(index, processCount);
    }

    const heartbeatTick = Math.max(10, Math.floor(options.herzschlagMs / 4));
    let lastHeartbeatAt = Date.now();
    const heartbeats = setInterval(() => {
        const now = Date.now();
        // A main process that was held up itself (a stopped terminal, say)
        // has the answers still unread: they are no sign of a silent process.
        const heldUp = now - lastHeartbeatAt - heartbeatTick;
        lastHeartbeatAt = now;
        if (heldUp > heartbeatTiming(options.herzschlagMs).intervalMs) {
            for (const seats of seatProcesses) seats?.heartbeat.heldUp(heldUp);
            return;
        }
        for (const [index, seats] of seatProcesses.entries()) {
            if (!seats || seats.replaced || seats.renewed || !seats.child.connected) continue;
            const number = seats.heartbeat.pingDue(now);
            if (number !== undefined) seats.child.send(toSeats.ping(number));
            const state = seats.heartbeat.state(now);
            if (state === 'silent') {
                replaceSilent(index, seats);
            } else if ((state === 'late') !== seats.late) {
                seats.late = state === 'late';
                log(seats.late ? 'Ein Prozess für die Plätze antwortet nicht; er bekommt keine neuen Schüler.'
                    : 'Der Prozess für die Plätze antwortet wieder.');
            }
        }
        handOverWaiting(now);
    }, heartbeatTick);

    const housekeeping = setInterval(() => {
        const now = Date.now();
        admission.watchGuessing();
        if (!stopping) renewIdleSeatProcesses(now);
    }, 1000);

    function shutDown() {
        if (stopping) return;
        stopping = true;
        clearInterval(housekeeping);
        clearInterval(heartbeats);
        for (const waiting of waitingForProcess.splice(0)) waiting.socket.destroy();
        admission.stop();
        tally.close();
        // The pages learn that the server has gone, not that their trainer ended.
        for (const seats of seatProcesses) if (seats.child.connected) seats.child.send(toSeats.stop());
        front.close();
        // Leave once the processes of seats have gone and the pages told at
        // once have had their notice, or after the trainers' kill.
        const waitStart = Date.now();
        const check = setInterval(() => {
            const seatsGone = seatProcesses.every((seats) => seats.child.exitCode !== null || seats.child.signalCode !== null);
            if ((seatsGone && refusals.clients.size === 0) || Date.now() - waitStart > STOP_WAIT_MS) {
                clearInterval(check);
                // One that hangs would stay stopped with its pupils' ptys.
                for (const seats of seatProcesses) if (seats.child.exitCode === null && seats.child.signalCode === null) seats.child.kill('SIGKILL');
                process.exit(0);
            }
        }, 50);
    }
    process.on('SIGTERM', shutDown);
    process.on('SIGINT', shutDown);
    process.on('SIGHUP', shutDown);

    front.listen(options.port, options.adresse, () => {
        const { address, port } = front.address();
        listening = address;
        if (process.getuid() === 0) {
            dropPrivileges(options.account);
            log(`Läuft als Benutzer ${options.account.name}.`);
            // Checked again as the user the trainers will run as, so a teacher
            // learns now and not from the first pupil's empty screen.
            checkSetup(options, options.account.name);
        }
        const lines = startLines({
            address, port, interfaces: os.networkInterfaces(), names: options.namen, most: options.hoechstens, classCode,
            teacherLines: teacher.startupLines,
        });
        for (const entry of lines) {
            if ('raw' in entry) output?.raw(entry.raw);
            else log(entry.line);
        }
        // Only now: as root, the trainers must not start before root is given up.
        startSeatProcesses();
    });
    front.on('error', (error) => {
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
    output = createLog();
    checkSetup(options, currentUser());
    if (process.getuid() === 0) {
        try {
            options.account = unprivilegedAccount(options.benutzer);
        } catch (error) {
            refuseSetting(`${error.message} Bitte mit --benutzer einen Benutzer dieses Rechners angeben.`);
        }
    }
    let pages;
    try {
        pages = loadPupilPages(options);
        if (process.getuid() === 0) stageForAccount(options, log);
    } catch (error) {
        process.stderr.write(`${error.message}\n`);
        process.exit(1);
    }
    let classCode;
    try {
        // Only from the environment: an option would show it in the process list.
        if (!options.ohneCode) classCode = classCodeFrom(process.env.KLASSE_CODE);
    } catch (error) {
        refuseSetting(error.message);
    }
    delete process.env.KLASSE_CODE;
    const tokenProblem = teacherTokenProblem(process.env.KLASSE_LEHRER_TOKEN);
    if (tokenProblem) refuseSetting(tokenProblem);
    startServer(options, classCode, pages);
}

main();
