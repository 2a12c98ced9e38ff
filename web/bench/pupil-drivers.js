// @ts-check
// Simulated pupils for the load benches, in child processes of their own so
// that their work does not weigh on the measuring process: each pupil speaks
// the page's WebSocket protocol, types article runs at 150 to 300 ms a key
// into the real trainer, may ping as the page does every half second, and
// may have its connection cut without a word at given moments and come back
// to its place with its secret, as the page does (`/terminal?platz=N`),
// typing on where it was.
'use strict';

const { fork } = require('node:child_process');
const WebSocket = require('ws');
const h = require('../test/helpers');

const OPEN_WITHIN_MS = 1000;
const PUPILS_PER_DRIVER = 125;
const PING_MS = 500;
// The keys after a return whose times are also kept apart.
const FIRST_KEYS = 5;
// How long a returning pupil looks at its screen before it types on.
const LOOK_MS = 1000;
// How long a network stays away before the page gets through again.
const OUTAGE_MS = { least: 500, most: 5000 };
// Text of the screen without its escape sequences, for finding prompts.
const ESCAPES = /\x1b(?:\[[0-9;?]*[ -/]*[@-~]|\][^\x07]*\x07|[()][0-9A-Za-z]|[=>78MDEc])/g;
// What a pupil types at each prompt of an article run.
const PROMPTS = [
    [' Deine Wahl', '1\r'], ['Wieviel Aufgaben:', '99\r'], ['Zeit pro Aufgabe:', '\r'],
    ['Tür', 'die\r'], ['- Taste -', ' '], ['Drucken (J/N)', 'n\r'],
];

/**
 * One pupil of the plan.
 * @typedef {object} PlannedPupil
 * @property {boolean} typing whether it types (the others stay at the menu)
 * @property {string} [code] its class's code; the server's one class without
 * @property {number[]} [drops] when its connection is cut, in ms from the start of typing
 */

/**
 * What a driver tells about its pupils. Key times are kept per mode, so that
 * a bench can compare windows of one kind with those of another.
 * @typedef {object} DriverReport
 * @property {Record<string, number[]>} latencies ms from a letter or digit to the next screen output
 * @property {number[]} firstScreens ms from opening to the first screen
 * @property {number[]} restores ms from a returning page's socket opening to its screen
 * @property {number[]} afterReturn key times of the first keys after a return (in latencies too)
 * @property {number} answers answers given (the Enter after a task's article)
 * @property {number} open pupils whose socket opened
 * @property {number} failed sockets the server closed, or that closed by themselves, while typing
 * @property {number} dropped connections cut
 * @property {number} returned pages that came back to their own place
 * @property {number} strayed pages that came back to another place, or to none
 * @property {number} returnedTyping of those, pupils who type
 * @property {number} typedAfterReturn returns after which the pupil typed a key
 */

// A fixed sequence, so that every run sees the same class.
/** @param {number} seed */
function seededRandom(seed) {
    let state = seed >>> 0;
    return () => {
        state = (state * 1664525 + 1013904223) >>> 0;
        return state / 2 ** 32;
    };
}

/**
 * @param {{ url: string, pupils: PlannedPupil[], seed: number, startAt: number, typingUntil: number, pings: boolean,
 *     mode: string }} job
 */
function runDriver({ url, pupils, seed, startAt, typingUntil, pings, mode }) {
    const random = seededRandom(seed);
    const state = {
        mode, pings,
        /** @type {Set<() => void>} */
        pingers: new Set(),
    };
    /** @type {DriverReport} */
    const report = {
        latencies: {}, firstScreens: [], restores: [], afterReturn: [], answers: 0, open: 0, failed: 0, dropped: 0, returned: 0, returnedTyping: 0, strayed: 0, typedAfterReturn: 0,
    };
    /** @type {Set<WebSocket>} */
    const sockets = new Set();

    /** @param {PlannedPupil} plan */
    function pupil(plan) {
        const gap = () => 150 + random() * 150;
        /** @type {{ place: number, secret: string } | undefined} */
        let kept;
        let queue = /** @type {string[]} */ ([]);
        // Whether the keys in the queue answer a task.
        let answering = false;
        let screen = '';
        /** @type {number | undefined} */
        let sentAt;
        /** @type {NodeJS.Timeout | undefined} */
        let keyTimer;
        let cameBack = false;
        let typedSinceReturn = false;
        // Keys timed since the last return.
        let timedSinceReturn = Infinity;
        // A pupil back at its place looks at the screen before typing on.
        let lookingUntil = 0;
        /** @type {WebSocket | undefined} */
        let current;
        let cutCurrent = () => {};

        /** @param {boolean} returning */
        function connect(returning) {
            const openedAt = performance.now();
            const ws = new WebSocket(returning && kept ? `${url}?platz=${kept.place}` : url);
            current = ws;
            sockets.add(ws);
            let firstSeen = false;
            let cut = false;
            /** @type {NodeJS.Timeout | undefined} */
            let pinger;
            const startPinging = () => {
                clearInterval(pinger);
                pinger = setInterval(() => { if (ws.readyState === WebSocket.OPEN) ws.send('{"type":"ping"}'); }, PING_MS);
            };
            const stopPinging = () => clearInterval(pinger);
            const toggle = () => (state.pings ? startPinging() : stopPinging());
            ws.on('open', () => {
                if (!returning) report.open += 1;
                ws.send(returning && kept ? JSON.stringify(kept) : h.helloMessage(plan.code === undefined ? {} : { code: plan.code }));
            });
            ws.on('error', () => {});
            ws.on('close', () => {
                sockets.delete(ws);
                stopPinging();
                state.pingers.delete(toggle);
                if (!cut && current === ws && performance.now() < typingUntil) {
                    report.failed += 1;
                    clearTimeout(keyTimer);
                }
            });
            ws.on('message', (data, isBinary) => {
                const now = performance.now();
                if (isBinary) {
                    const message = JSON.parse(String(data));
                    if (message.type !== 'place') return;
                    if (returning) {
                        if (kept && message.place === kept.place) {
                            report.returned += 1;
                            if (plan.typing) report.returnedTyping += 1;
                        } else {
                            report.strayed += 1;
                        }
                    }
                    kept = { place: message.place, secret: message.secret };
                    // Pinging starts, as on the page, once it has its place; spread over a ping's time.
                    state.pingers.add(toggle);
                    if (state.pings) setTimeout(() => { if (state.pingers.has(toggle)) startPinging(); }, random() * PING_MS);
                    return;
                }
                if (!firstSeen) {
                    firstSeen = true;
                    if (returning) {
                        report.restores.push(now - openedAt);
                        lookingUntil = now + LOOK_MS;
                    }
                    else report.firstScreens.push(now - openedAt);
                    if (plan.typing && keyTimer === undefined) keyTimer = setTimeout(nextKey, gap());
                }
                if (sentAt !== undefined) {
                    (report.latencies[state.mode] ??= []).push(now - sentAt);
                    if (timedSinceReturn < FIRST_KEYS) report.afterReturn.push(now - sentAt);
                    timedSinceReturn += 1;
                    sentAt = undefined;
                }
                // A pupil with keys still to type does not look at the screen,
                // so that the driver's own work stays small beside the server's.
                if (queue.length === 0) {
                    screen = (screen + data.toString('utf8')).slice(-4096);
                    answerScreen();
                }
            });
            // A cut: the socket is dropped without a close frame, as a
            // network that goes; the page tries again after the outage.
            cutCurrent = () => {
                cut = true;
                stopPinging();
                state.pingers.delete(toggle);
                ws.terminate();
                report.dropped += 1;
                // The keys not typed yet are typed on once back: the trainer
                // still waits where it was, with the letters it had.
                screen = '';
                sentAt = undefined;
                cameBack = true;
                typedSinceReturn = false;
                timedSinceReturn = 0;
                lookingUntil = Infinity;
                setTimeout(() => connect(true), OUTAGE_MS.least + random() * (OUTAGE_MS.most - OUTAGE_MS.least));
            };
        }

        function answerScreen() {
            const text = screen.replace(ESCAPES, '');
            let latest;
            for (const [prompt, keys] of PROMPTS) {
                const at = text.lastIndexOf(prompt);
                if (at >= 0 && (!latest || at > latest.at)) latest = { at, keys };
            }
            if (latest) {
                queue = [...latest.keys];
                answering = latest.keys === 'die\r';
                screen = '';
            }
        }

        function nextKey() {
            if (performance.now() > typingUntil) return;
            const ws = current;
            if (ws && ws.readyState === WebSocket.OPEN && queue.length > 0 && performance.now() >= lookingUntil) {
                const key = /** @type {string} */ (queue.shift());
                // Only a letter or digit echoes at once; Enter makes the trainer work.
                if (/[a-z0-9]/.test(key) && sentAt === undefined) sentAt = performance.now();
                ws.send(Buffer.from(key));
                if (answering && queue.length === 0) report.answers += 1;
                if (cameBack && !typedSinceReturn) {
                    typedSinceReturn = true;
                    report.typedAfterReturn += 1;
                }
            }
            keyTimer = setTimeout(nextKey, gap());
        }

        const openAt = startAt + random() * OPEN_WITHIN_MS;
        setTimeout(() => {
            connect(false);
            for (const at of plan.drops ?? []) {
                setTimeout(() => {
                    // Only a page that has its place can come back to it.
                    if (kept && current?.readyState === WebSocket.OPEN) cutCurrent();
                }, Math.max(0, startAt + OPEN_WITHIN_MS + at - performance.now()));
            }
        }, Math.max(0, openAt - performance.now()));
    }

    for (const plan of pupils) pupil(plan);
    process.on('message', (/** @type {any} */ message) => {
        if (message.type === 'report') process.send?.(report);
        if (message.type === 'mode') {
            state.mode = message.mode;
            if (state.pings !== message.pings) {
                state.pings = message.pings;
                for (const toggle of state.pingers) toggle();
            }
        }
        if (message.type === 'leave') {
            for (const ws of sockets) ws.terminate();
            process.send?.(report);
        }
    });
}

/**
 * Starts the pupils of `plan` in drivers of their own. They open within a
 * second of half a second from now, and type for `typingMs` after that.
 * @param {{ url: string, plan: PlannedPupil[], typingMs: number, pings?: boolean, mode?: string }} job
 */
function startPupils({ url, plan, typingMs, pings = false, mode = 'all' }) {
    /** @type {import('node:child_process').ChildProcess[]} */
    const drivers = [];
    for (let from = 0; from < plan.length; from += PUPILS_PER_DRIVER) {
        const child = fork(__filename, ['--driver'], { stdio: ['ignore', 'inherit', 'inherit', 'ipc'] });
        drivers.push(child);
        child.send({ url, pupils: plan.slice(from, from + PUPILS_PER_DRIVER), seed: from + 1, typingMs, pings, mode });
    }
    /** @param {object} message @returns {Promise<DriverReport[]>} */
    const ask = (message) => Promise.all(drivers.map((child) => new Promise((resolve) => {
        child.once('message', resolve);
        child.send(message);
    })));
    return {
        /** From now on, key times count for `mode`, and the pages ping or not. @param {string} newMode @param {boolean} withPings */
        setMode: (newMode, withPings) => { for (const child of drivers) child.send({ type: 'mode', mode: newMode, pings: withPings }); },
        /** Every driver's figures, together. */
        report: async () => mergeReports(await ask({ type: 'report' })),
        /** Every page goes without a word; the figures until then. */
        leave: async () => {
            const reports = await ask({ type: 'leave' });
            for (const child of drivers) child.kill();
            return mergeReports(reports);
        },
    };
}

/** @param {DriverReport[]} reports @returns {DriverReport} */
function mergeReports(reports) {
    /** @type {Record<string, number[]>} */
    const latencies = {};
    for (const one of reports) for (const [mode, values] of Object.entries(one.latencies)) (latencies[mode] ??= []).push(...values);
    /** @param {'answers' | 'open' | 'failed' | 'dropped' | 'returned' | 'returnedTyping' | 'strayed' | 'typedAfterReturn'} key */
    const sum = (key) => reports.reduce((total, one) => total + one[key], 0);
    return {
        latencies, firstScreens: reports.flatMap((one) => one.firstScreens), restores: reports.flatMap((one) => one.restores),
        afterReturn: reports.flatMap((one) => one.afterReturn),
        answers: sum('answers'), open: sum('open'), failed: sum('failed'), dropped: sum('dropped'), returned: sum('returned'), strayed: sum('strayed'),
        returnedTyping: sum('returnedTyping'), typedAfterReturn: sum('typedAfterReturn'),
    };
}

if (require.main === module && process.argv[2] === '--driver') {
    process.once('message', (/** @type {any} */ job) => {
        const startAt = performance.now() + 500;
        runDriver({ ...job, startAt, typingUntil: startAt + OPEN_WITHIN_MS + job.typingMs });
    });
}

module.exports = { startPupils, seededRandom, OPEN_WITHIN_MS };
