// One of the classroom server's processes for pupils: it holds the seats
// (trainers in 80 x 25 ptys), the WebSockets of the pupils the main
// process hands it and the seats' screens as the teacher sees them, so
// that a whole class's keys and screens are spread over several cores.
// Whether a pupil may come in, the log and the teacher's view stay with
// the main process; this one asks and tells it over the IPC channel it was
// started with.
'use strict';

const fs = require('node:fs');
const pty = require('node-pty');
const { WebSocketServer } = require('ws');
const { CLOSE_TRAINER_ENDED, CLOSE_TRAINER_FAILED, CLOSE_START_FAILED, CLOSE_SERVER_GONE } = require('./close-codes');
const { howItEnded } = require('./exit-words');
const { createParser } = require('./page/klassenstrom');
const { createPlaceScreen } = require('./place-screen');
const { createMessageCheck, fromSeats } = require('./seat-messages');
const { closeReason, createLastWords } = require('./trainer-message');

// Keys and pasted words are short; anything larger is not a pupil typing.
const MAX_INPUT_BYTES = 4096;
// The start page sends its first message as soon as the socket is open.
const HELLO_TIMEOUT_MS = 10000;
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
// What the teacher's view is to see goes to the main process in one
// message: the outcomes within this time, the screens' changed rows this
// often, as often as the teacher's page is sent them.
const TEACHER_BATCH_MS = 50;
const SCREEN_SEND_MS = 250;
// Taking a screen's rows costs some 50 us; so many go in one turn.
const SCREENS_PER_TURN = 25;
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

// A tone or report the server passes on to the page, whole: what the
// teacher's view sees is the screen without them.
const KEPT_SEQUENCE = /\x1b\]7437;[a-z]+;[A-Za-z0-9+/=]*\x07/g;
const KEPT_KINDS = new Set(['tone', 'report', 'verdict']);

// Input for one trainer, written to its pty as fast as the trainer takes
// it. node-pty's own write keeps every byte it is given and retries on each
// turn of the event loop while the pty is full, and tells nobody how much
// it still holds, so no pupil could be held back by it: the server writes
// the pty's master itself and says when the queue grows long and when it
// has gone again. Node cannot open a pty of its own, so the master's number
// comes from node-pty's `fd`, which its typings leave out; the one place
// that takes it is in startTrainer. Should a node-pty in the lock lose it,
// the first write (the line that starts the trainer) fails, the log says
// so and the page is closed: every browser test fails at that update.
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

// The seats of one process. `tell` sends a message to the main process;
// `settings` are the trainer, its folder, where J prints and how many
// seats to keep ready.
function createSeats(tell, settings) {
    // Pupils handed over, by the main process's number: from the hand-over
    // until the trainer has gone (or the page, before its trainer started).
    const connections = new Map();
    const ready = [];
    const waitingForSeat = [];
    let running = 0;
    let preparing = false;
    let announcedReady = false;
    let stopping = false;
    const sockets = new WebSocketServer({ noServer: true, maxPayload: MAX_INPUT_BYTES });

    // What the teacher's view is to see, in order, as [id, 's', sequence]
    // and [id, 'b', the screen's changed rows and cursor].
    let forTeacher = [];
    let teacherTimer;

    function log(text) {
        tell(fromSeats.log(text));
    }

    // Every other message waits for what the teacher's view has not had
    // yet, so that the main process sees a seat's output before its end.
    function send(message) {
        flushTeacher();
        tell(message);
    }

    function flushTeacher() {
        clearTimeout(teacherTimer);
        teacherTimer = undefined;
        if (forTeacher.length === 0) return;
        const items = forTeacher;
        forTeacher = [];
        tell(fromSeats.forTeacher(items));
    }

    function queueForTeacher(item) {
        forTeacher.push(item);
        teacherTimer ??= setTimeout(flushTeacher, TEACHER_BATCH_MS);
    }

    // Only while a teacher's page looks: taking the rows off a screen costs
    // as much as drawing it.
    let watched = settings.watched;
    function teacherWatches(yes) {
        if (yes && !watched) {
            for (const { session } of connections.values()) session?.screen?.resend();
        }
        watched = yes;
    }

    // A few screens at a time, so that no pupil's key waits for all of them.
    let sending = false;
    const screenSender = setInterval(() => {
        if (!watched || sending) return;
        sending = true;
        const sessions = [...connections.values()].map(({ session }) => session).filter((session) => session?.screen);
        let at = 0;
        const next = () => {
            for (const end = Math.min(sessions.length, at + SCREENS_PER_TURN); at < end; at += 1) {
                const changes = sessions[at].screen.takeChanges();
                if (changes) forTeacher.push([sessions[at].id, 'b', changes]);
            }
            flushTeacher();
            if (at < sessions.length) setImmediate(next);
            else sending = false;
        };
        next();
    }, SCREEN_SEND_MS);

    // A pupil's connection, handed over before the WebSocket handshake.
    function takeOver({ id, request, head }, socket) {
        if (stopping) {
            socket.destroy();
            send(fromSeats.left(id));
            return;
        }
        // A handshake that fails closes the socket without a WebSocket.
        let upgraded = false;
        socket.once('close', () => {
            if (!upgraded) send(fromSeats.left(id));
        });
        sockets.handleUpgrade(request, socket, Buffer.from(head, 'base64'), (ws) => {
            upgraded = true;
            const connection = { id, ws, session: undefined, early: [] };
            connections.set(id, connection);
            ws.on('error', () => {});
            const helloTimer = setTimeout(() => ws.terminate(), HELLO_TIMEOUT_MS);
            ws.once('message', (data, isBinary) => {
                clearTimeout(helloTimer);
                // Keys typed before the trainer runs wait for it; the socket
                // is not read meanwhile, but what it had read already comes here.
                ws.pause();
                const bytes = Buffer.isBuffer(data) ? data : Buffer.concat(data);
                send(fromSeats.hello(id, bytes, isBinary));
                ws.on('message', (message) => onMessage(connection, message));
            });
            ws.on('close', () => {
                clearTimeout(helloTimer);
                if (connection.session) hangUp(connection.session);
                else forget(id);
            });
        });
    }

    // Gone before its trainer started: the main process frees the place.
    function forget(id) {
        if (!connections.delete(id)) return;
        send(fromSeats.left(id));
    }

    function onMessage(connection, message) {
        // Refused or gone: what comes until the close is dropped.
        if (connections.get(connection.id) !== connection) return;
        const bytes = Buffer.isBuffer(message) ? message : Buffer.concat(message);
        const { session } = connection;
        if (!session) {
            connection.early.push(bytes);
            return;
        }
        if (session.ended || session.hungUp) return;
        if (session.input) {
            session.input.write(bytes);
            // What answers the key goes at once, not a frame later.
            clearTimeout(session.frameTimer);
            releaseOutput(session, 'takt');
        } else {
            session.early.push(bytes);
        }
    }

    function refused({ id, code, reason }) {
        const connection = connections.get(id);
        if (!connection) return;
        connections.delete(id);
        connection.ws.close(code, reason);
        connection.ws.resume();
    }

    function admitted({ id }) {
        const connection = connections.get(id);
        if (!connection) return;
        const { ws } = connection;
        const session = {
            id, ws, trainer: undefined, alive: true, ended: false, outputHolds: new Set(), early: connection.early,
        };
        connection.session = session;
        connection.early = [];
        ws.on('pong', () => { session.alive = true; });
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
        if (stopping || (ready.length >= settings.seats - running && waitingForSeat.length === 0)) {
            if (!announcedReady && !stopping) {
                announcedReady = true;
                send(fromSeats.ready(ready.length));
            }
            return;
        }
        let seat;
        try {
            // bash becomes env -i and env -i becomes the trainer, so no
            // process stays in between, and the trainer sees exactly these
            // variables (node-pty would add PWD of its own). The last ones
            // ask it for the classroom stream and say where J prints, and
            // how often when the whole class prints on this machine.
            const printing = settings.drucken === 'server' ? [`GRAMMATIKUS_DRUCKABSTAND=${settings.druckabstand}`] : [];
            seat = pty.spawn('/bin/bash', ['-c', CLOSE_DESCRIPTORS_WAIT_AND_EXEC, 'grammatikus-klasse',
                '/usr/bin/env', '-i', 'TERM=xterm-256color', 'LANG=C.UTF-8', 'PATH=/usr/local/bin:/usr/bin:/bin',
                `GRAMMATIKUS_KLASSE=${settings.drucken}`, ...printing, settings.programm], {
                name: 'xterm-256color', cols: 80, rows: 25, cwd: settings.ordner, env: {},
            });
        } catch (error) {
            log(`Trainer konnte nicht starten: ${error.message}`);
            // The pupil waiting longest is told; the next one tries again.
            const session = waitingForSeat.shift();
            if (session) {
                session.ended = true;
                endConnection(session, CLOSE_START_FAILED, 'Start fehlgeschlagen');
                forget(session.id);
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
            if (!stopping) log(`Ein bereiter Platz ist beendet${howItEnded(exitCode, signal)}.`);
        });
        const session = waitingForSeat.shift();
        if (session) startTrainer(session, seat);
        else ready.push(seat);
        prepareSeats();
    }

    // The pupil takes a seat made ready: its shell is told to go on and
    // becomes the trainer.
    function startTrainer(session, trainer) {
        const { ws } = session;
        trainer.whileReady.dispose();
        running += 1;
        session.trainer = trainer;
        session.pingAt = Date.now() + PING_INTERVAL_MS;
        send(fromSeats.started(session.id, trainer.pid));
        session.screen = createPlaceScreen({
            hold: () => holdOutput(session, 'lehrer'),
            release: () => releaseOutput(session, 'lehrer'),
        });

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

        // Tones, the report and verdicts go on to the page; outcomes and results are
        // the teacher's and never reach the pupil's screen.
        let kept = false;
        const lastWords = createLastWords();
        const parser = createParser((sequence) => {
            if (KEPT_KINDS.has(sequence.kind)) {
                kept = true;
                return true;
            }
            // A task's word can be its answer: it goes to no page.
            if (sequence.kind === 'lookup') return false;
            queueForTeacher([session.id, 's', sequence]);
            return false;
        });
        trainer.onData((data) => {
            kept = false;
            const text = parser.feed(data);
            if (text === '') return;
            lastWords.feed(text);
            session.screen.feed(kept ? text.replace(KEPT_SEQUENCE, '') : text);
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
            clearTimeout(session.frameTimer);
            session.screen.dispose();
            connections.delete(session.id);
            // Only an error end leaves a message; what the pupil typed could look like one.
            const message = exitCode === 1 && !signal ? lastWords.message() : undefined;
            send(fromSeats.ended(session.id, trainer.pid, { exitCode, signal, message }));
            if (ws.readyState !== ws.OPEN) return;
            if (message) ws.close(CLOSE_TRAINER_FAILED, closeReason(message));
            else ws.close(CLOSE_TRAINER_ENDED, 'Trainer beendet');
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
            // Gone while waiting for its trainer: the place is free at once.
            session.ended = true;
            forget(session.id);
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
        for (const { session } of connections.values()) {
            // Not read while it waits for its trainer, so no pong could come.
            if (!session?.trainer || session.pingAt > now) continue;
            session.pingAt = now + PING_INTERVAL_MS;
            if (!session.alive) {
                session.ws.terminate();
                continue;
            }
            session.alive = false;
            session.ws.ping();
        }
    }, PING_TICK_MS);

    // The pages learn that the server has gone, not that their trainer
    // ended; the process leaves once the trainers have gone and the pages
    // have had their notice, or after the kill has been sent.
    function stop() {
        if (stopping) return;
        stopping = true;
        clearInterval(pinger);
        clearInterval(screenSender);
        for (const connection of [...connections.values()]) {
            if (connection.session) {
                endConnection(connection.session, CLOSE_SERVER_GONE, 'Server beendet');
            } else {
                connections.delete(connection.id);
                if (connection.ws.readyState === connection.ws.OPEN) connection.ws.close(CLOSE_SERVER_GONE, 'Server beendet');
                connection.ws.resume();
            }
        }
        for (const seat of ready.splice(0)) seat.kill('SIGHUP');
        const waitStart = Date.now();
        const check = setInterval(() => {
            const trainersGone = [...connections.values()].every((c) => !c.session?.trainer || c.session.ended);
            if ((trainersGone && sockets.clients.size === 0) || Date.now() - waitStart > KILL_AFTER_MS + 500) {
                clearInterval(check);
                flushTeacher();
                process.exit(0);
            }
        }, 50);
    }

    prepareSeats();
    return { takeOver, admitted, refused, teacherWatches, stop };
}

function main() {
    let seats;
    const tell = (message) => {
        if (process.connected) process.send(message);
    };
    const sound = createMessageCheck('toSeats', (text) => tell(fromSeats.log(text)));
    process.on('message', (message, socket) => {
        if (!sound(message)) return;
        switch (message.type) {
            case 'start': seats = createSeats(tell, message.settings); break;
            case 'pupil': seats.takeOver(message, socket); break;
            case 'admit': seats.admitted(message); break;
            case 'refuse': seats.refused(message); break;
            case 'teacherWatching': seats.teacherWatches(message.watched); break;
            case 'stop': seats.stop(); break;
            // Answered from the event loop itself: a process that is stuck stays silent.
            case 'ping': tell(fromSeats.pong(message.number)); break;
            default: throw new Error(`a checked message of kind ${message.type} has no handler`);
        }
    });
    // The main process has gone without a word: nobody is left to serve.
    process.on('disconnect', () => {
        if (seats) seats.stop();
        else process.exit(0);
    });
    // A Ctrl-C in the teacher's terminal reaches every process of the
    // group; the main process says when to stop, so that it hears of every
    // trainer's end.
    for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(signal, () => {});
}

main();
