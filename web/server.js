#!/usr/bin/env node
// @ts-check
// Classroom server: every page load gets a trainer of its own in an 80 x 25
// pseudo-terminal, shown in the page by xterm.js over a WebSocket. This
// file puts the main process together from the modules that own each part
// (README.md lists them).
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { dropPrivileges, stageForAccount, unprivilegedAccount } = require('./account');
const { createAdmission } = require('./admission');
const { createHandOver } = require('./hand-over');
const { createListener } = require('./listener');
const { createLog } = require('./log');
const { parseOptions, usage, hasAccounts } = require('./options');
const { createPlaceEvents } = require('./place-events');
const { loadPupilPages } = require('./pupil-pages');
const { createRefusalTally } = require('./refusals');
const { createSeatProcesses } = require('./seat-processes');
const { createShutdown } = require('./shutdown');
const { classCodeFrom } = require('./sign-in');
const { checkSetup, createListCheck, currentUser, refuseSetting } = require('./start-checks');
const { startLines } = require('./start-lines');
const { createRoomLines } = require('./room-lines');
const { createClassRegistry } = require('./classes');
const { CLOSE_CLASS_CLOSED } = require('./close-codes');
const { openDataFolder, DataFolderError } = require('./data-folder');
const { recordLine, startLessonRecord, NOWHERE } = require('./lesson-record');
const { openRecordThread, RecordOpenError } = require('./record-thread');
const { keepTeacherSecrets, keptTeacherSecrets } = require('./teacher-secrets');
const { toSeats } = require('./seat-messages');
const { createTeacherView } = require('./teacher');
const { createTeacherAccounts } = require('./teacher-accounts');
const { createTeacherStore } = require('./teachers');
const { teacherTokenProblem } = require('./teacher-token');

/**
 * The options as parseOptions gives them, with the account the trainers
 * run under when the server was started as root.
 * @typedef {any} Options
 */

/** @typedef {ReturnType<typeof createLog>} Log */
/** @typedef {Pick<ReturnType<typeof createTeacherView>, 'handleRequest' | 'handleUpgrade' | 'startupLines' | 'notice' | 'serverNotice'>
 *   & Partial<Pick<ReturnType<typeof createTeacherView>, 'openClassFolder'>> & import('./place-events').TeacherOfPlaces} TeacherView */
/** @typedef {ReturnType<typeof createClassRegistry>} ClassRegistry */

/**
 * The pupils' side of the main process: admission, the processes of seats,
 * the hand-over between them and the news of each place.
 * @param {Options} options
 * @param {string | undefined} classCode
 * @param {{ log: (text: string) => void, tally: ReturnType<typeof createRefusalTally>, teacher: TeacherView,
 *   classes?: ClassRegistry, seatsReady: () => void }} given classes: with teachers' accounts, the open classes
 */
function createPupilSide(options, classCode, { log, tally, teacher, classes, seatsReady }) {
    /** @type {import('./admission').Admission<import('./seat-process').SeatProcess>} */
    const admission = createAdmission({
        most: options.hoechstens, perAddress: options.jeAdresse, classCode, tally, log, notice: teacher.notice, classes,
    });
    const lists = createListCheck({
        folder: options.ordner, user: options.account?.name ?? currentUser(), log, notice: teacher.serverNotice,
    });
    const processes = createSeatProcesses({
        options,
        log,
        events: {
            pupilMessage: (holder, message) => placeEvents.pupilMessage(holder, message),
            exited: (holder) => {
                handOver.forgetHeldBy(holder);
                return placeEvents.holderGone(holder);
            },
            tryWaiting: () => handOver.tryWaiting(),
            ready: seatsReady,
        },
    });
    const handOver = createHandOver({
        most: options.hoechstens, pick: (at) => processes.pick(at), anyAnswering: (at) => processes.anyAnswering(at), admission,
    });
    const placeEvents = createPlaceEvents({ admission, handOver, teacher, lists, most: options.hoechstens, log });
    return { admission, processes, handOver, lists };
}

/**
 * What the server does once it listens: give up root, tell the teacher
 * where to go, start the processes of seats.
 * @param {Options} options
 * @param {string | undefined} classCode
 * @param {{ output: Log, teacher: TeacherView, processes: ReturnType<typeof createSeatProcesses>, recording: Recording,
 *   roomLines: ReturnType<typeof createRoomLines> }} given
 * @returns {(bound: import('node:net').AddressInfo) => void}
 */
function whenListening(options, classCode, { output, teacher, processes, recording, roomLines }) {
    return ({ address, port }) => {
        if (process.getuid?.() === 0) {
            dropPrivileges(options.account);
            output.line(`Läuft als Benutzer ${options.account.name}.`);
            // Checked again as the user the trainers will run as, so a teacher
            // learns now and not from the first pupil's empty screen.
            checkSetup(options, options.account.name);
        }
        // Opened as the user the server now is, so that its files are that user's.
        recording.open().then(() => {
            tellAndStart(options, classCode, { address, port, teacher, processes, roomLines, output });
        }, (error) => {
            process.stderr.write(`Die Aufzeichnung lässt sich nicht öffnen: ${/** @type {Error} */ (error).message}\n`);
            process.exit(1);
        });
    };
}

/**
 * The start lines, once the record is open, and then the processes of seats.
 * @param {Options} options
 * @param {string | undefined} classCode
 * @param {{ address: string, port: number, teacher: TeacherView, processes: ReturnType<typeof createSeatProcesses>,
 *   roomLines: ReturnType<typeof createRoomLines>, output: { line: (text: string) => void } }} given
 */
function tellAndStart(options, classCode, { address, port, teacher, processes, roomLines, output }) {
    roomLines.set(() => startLines({
        address, port, interfaces: os.networkInterfaces(), names: options.namen, most: options.hoechstens, classCode,
        manyClasses: hasAccounts(options), recordLine: recordLine(options.daten, options.aufbewahren),
        teacherLines: teacher.startupLines,
    }));
    // Only now: as root, the trainers must not start before root is given up.
    // In the one-class mode they run in the class's folder, whose set the
    // teacher may change; a folder that cannot be made leaves them on --ordner.
    (teacher.openClassFolder?.() ?? Promise.resolve(undefined)).then((folder) => {
        if (folder !== undefined) options.ordner = folder;
    }, (error) => {
        output.line(`Sammlungen: kein Ordner für die Klasse (${error.message}); die Trainer lesen ${options.ordner}, und die Lehrerseite kann keine andere Sammlung wählen.`);
    }).finally(() => processes.start());
}

/**
 * The teacher's actions on the pupils' places, carried to the processes of
 * seats that hold them: the pages are told first, as when a class closes.
 * @param {() => import('./admission').Admission<import('./seat-process').SeatProcess>} admissionOf
 * @returns {import('./teacher').PupilPlaces}
 */
function pupilPlaces(admissionOf) {
    /** @param {(teacherPlace: { id: number }) => boolean} chosen */
    const placesWhere = (chosen) => admissionOf().allPlaces()
        .filter((place) => place.teacherPlace !== undefined && chosen(/** @type {{ id: number }} */ (place.teacherPlace))
            && place.holder.child.connected);
    return {
        end: (chosen, code, reason) => {
            for (const place of placesWhere(chosen)) place.holder.child.send(toSeats.endPlace(place.id, code, reason));
        },
        setName: (classEntry, name) => {
            const places = classEntry ? admissionOf().placesOf(classEntry) : admissionOf().allPlaces();
            /** @type {Map<import('./seat-process').SeatProcess, number[]>} */
            const byHolder = new Map();
            for (const place of places) {
                if (place.holder.child.connected) byHolder.set(place.holder, [...(byHolder.get(place.holder) ?? []), place.id]);
            }
            for (const [holder, ids] of byHolder) holder.child.send(toSeats.setName(ids, name));
        },
        tell: (chosen, text) => {
            /** @type {Map<import('./seat-process').SeatProcess, number[]>} */
            const byHolder = new Map();
            for (const place of placesWhere(chosen)) byHolder.set(place.holder, [...(byHolder.get(place.holder) ?? []), place.id]);
            for (const [holder, ids] of byHolder) holder.child.send(toSeats.pupilNotice(ids, text));
        },
    };
}

/**
 * One class's switch for the meanings, carried to the processes of seats
 * that hold its places: those admitted and not yet started too, so that
 * none keeps the help the teacher has switched off.
 * @param {import('./admission').Place<import('./seat-process').SeatProcess>[]} places
 * @param {boolean} yes
 */
function classMeanings(places, yes) {
    /** @type {Map<import('./seat-process').SeatProcess, number[]>} */
    const byHolder = new Map();
    for (const place of places) if (place.holder.child.connected) byHolder.set(place.holder, [...(byHolder.get(place.holder) ?? []), place.id]);
    for (const [holder, ids] of byHolder) holder.child.send(toSeats.meanings(yes, ids));
}

/**
 * The teachers' side: with a data folder, every teacher by their own
 * link with their own classes; without, the one teacher's token.
 * @param {Options} options
 * @param {{ log: (text: string) => void, tally: ReturnType<typeof createRefusalTally>,
 *   store: ReturnType<typeof createTeacherStore> | undefined, watched: (yes: boolean, groups?: string[]) => void,
 *   endClass: (entry: import('./classes').OpenClass) => void, meaningsShown: (yes: boolean) => void,
 *   classMeaningsShown: (entry: import('./classes').OpenClass, yes: boolean) => void,
 *   recording: Recording, secrets?: import('./teacher-secrets').TeacherSecrets,
 *   keepSecrets?: (secrets: import('./teacher-secrets').TeacherSecrets) => void,
 *   pupils: import('./teacher').PupilPlaces, classCode: string | undefined, listsLooked: () => void }} given
 * @returns {{ teacher: TeacherView & { close: () => void }, classes?: ClassRegistry }}
 */
function createTeacherSide(options, {
    log, tally, store, watched, endClass, meaningsShown, classMeaningsShown, recording, secrets, keepSecrets, pupils, classCode, listsLooked,
}) {
    const refused = (/** @type {string} */ who) => tally.count('falscher Lehrerschlüssel', who);
    const line = recordLine(options.daten, options.aufbewahren);
    const rules = { silenceMs: options.stilleMs };
    // A list changed in a class's set: the teacher hears of one that is broken, as when a trainer stops on it.
    const sets = { shipped: options.ordner, own: options.sammlungen, checker: options.pruefer, looked: listsLooked };
    if (!store) {
        return {
            teacher: createTeacherView({
                log, options, refused, watched, meaningsShown, rules, record: recording.oneClass, recordLine: line, secrets, pupils, classCode,
                classRecord: () => recording.record, recordClass: options.klasse ?? 'Klasse',
                keepSecrets, sets,
            }),
        };
    }
    const classes = createClassRegistry({ most: options.hoechstens, perTeacher: options.klassenJeLehrkraft });
    const teacher = createTeacherAccounts({
        store, classes, listFolder: options.ordner, endClass, log, refused, watched, rules, record: () => recording.record, recordLine: line, pupils,
        meaningsShown: classMeaningsShown, sets,
    });
    return { teacher, classes };
}

/**
 * The class's record, with a data folder: opened once root is given up,
 * in a thread of its own, closed (what waits written) when the server
 * stops. In the one-class mode its one lesson begins when the record opens.
 * @typedef {{ record: import('./record-thread').RecordThread | undefined, oneClass: import('./lesson-record').LessonRecord,
 *   open: () => Promise<void>, close: () => Promise<void> }} Recording
 */

/**
 * @param {Options} options
 * @param {import('./data-folder').DataFolder | undefined} folder
 * @param {(text: string) => void} log
 * @returns {Recording}
 */
function createRecording(options, folder, log) {
    let lesson = NOWHERE;
    /** @type {Recording} */
    const recording = {
        record: undefined,
        // Forwarded: the teacher's view is made before the record opens.
        oneClass: {
            answer: (row) => lesson.answer(row), run: (row) => lesson.run(row), end: () => lesson.end(), renew: () => lesson.renew(),
        },
        async open() {
            if (!folder) return;
            try {
                recording.record = await openRecordThread({ folder: folder.path, keepDays: options.aufbewahren, log });
            } catch (error) {
                if (!(error instanceof RecordOpenError)) throw error;
                process.stderr.write(`${error.message}\n`);
                process.exit(error.status);
            }
            if (!hasAccounts(options)) {
                lesson = startLessonRecord(recording.record, { teacher: '', className: options.klasse ?? 'Klasse' }, log);
            }
        },
        async close() {
            const record = recording.record;
            if (!record) return;
            recording.record = undefined;
            await record.close();
        },
    };
    return recording;
}

/**
 * @param {Options} options
 * @param {string | undefined} classCode undefined: every page is let in
 * @param {{ output: Log, pages: ReturnType<typeof loadPupilPages>, store?: ReturnType<typeof createTeacherStore>,
 *   folder?: import('./data-folder').DataFolder, served?: import('./data-folder').DataFolder }} started
 *   the log, the pages' files, the data folder and the teachers, opened before root is given up; served: the
 *   folder as the server writes to it once root is given up
 */
function startServer(options, classCode, { output, pages, store, folder, served }) {
    /** @param {string} text */
    const log = (text) => output.line(text);
    const tally = createRefusalTally({ log, intervalMs: options.abweisungenTakt });
    const recording = createRecording(options, folder, log);
    // In the one-class mode the link stays the same from start to start.
    const secrets = folder && !store ? keptSecretsOrExit(folder, log) : undefined;
    const { teacher, classes } = createTeacherSide(options, {
        log, tally, store, recording, secrets, classCode,
        keepSecrets: served && secrets ? (made) => keepTeacherSecrets(served, made) : undefined,
        listsLooked: () => lists.checkAgain(),
        watched: (yes, groups) => processes.teacherWatching(yes, groups),
        meaningsShown: (yes) => processes.showMeanings(yes),
        classMeaningsShown: (entry, yes) => classMeanings(admission.placesOf(entry), yes),
        // The pages are told first; each trainer goes after its page has heard.
        pupils: pupilPlaces(() => admission),
        endClass: (entry) => {
            for (const place of admission.placesOf(entry)) {
                if (place.holder.child.connected) {
                    place.holder.child.send(toSeats.endPlace(place.id, CLOSE_CLASS_CLOSED, 'Klasse geschlossen'));
                }
            }
        },
    });
    // Read by the teacher's view above; no trainer ever sees it.
    delete process.env.KLASSE_LEHRER_TOKEN;
    const roomLines = createRoomLines({ output });
    const { admission, processes, handOver, lists } = createPupilSide(options, classCode, {
        log, tally, teacher, classes, seatsReady: () => roomLines.ready(),
    });
    const listener = createListener({
        options,
        tally,
        request: (request, response) => {
            if (!teacher.handleRequest(request, response)) pages.serve(request, response);
        },
        upgrade: (request, socket, head, unread) => {
            if (!teacher.handleUpgrade(request, socket, head)) handOver.upgrade(request, socket, head, unread);
        },
    });
    const housekeeping = setInterval(() => {
        admission.watchGuessing();
        processes.renewIdle(Date.now());
    }, 1000);
    const shutDown = createShutdown({
        stop: () => {
            clearInterval(housekeeping);
            roomLines.close();
            handOver.stop();
            admission.stop();
            teacher.close();
            tally.close();
            processes.stop();
            listener.close();
        },
        done: () => processes.allGone() && handOver.refusalsOpen() === 0,
        killRemaining: () => processes.killRemaining(),
        // Last: what the trainers still reported on their way out is written too.
        exit: (code) => {
            recording.close().finally(() => process.exit(code));
        },
    });
    for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) process.on(signal, shutDown);
    listener.listen(options.port, options.adresse, whenListening(options, classCode, { output, teacher, processes, recording, roomLines }), (error) => {
        process.stderr.write(`Der Server kann nicht starten: ${error.message}\n`);
        process.exit(1);
    });
}

/**
 * The data folder, and with accounts the teachers in it, read once now so
 * that a folder that will not do stops the start, not the first teacher's
 * sign-in. Started as root, the server reads it as the user it becomes: the
 * folder must be that user's, and is made for them when it is not there yet.
 * @param {string} folderPath
 * @param {{ uid: number, gid: number } | undefined} account
 * @param {boolean} accounts
 */
function openFolder(folderPath, account, accounts) {
    try {
        if (account && !fs.existsSync(folderPath)) {
            fs.mkdirSync(folderPath, { mode: 0o700 });
            fs.chownSync(folderPath, account.uid, account.gid);
        }
        const folder = openDataFolder(folderPath, account ? { uid: account.uid } : {});
        // Root writes the teacher's secrets now, as the folder's owner: opened as root, the folder does so.
        if (!accounts) return { folder: account ? openDataFolder(folderPath) : folder, served: folder };
        const store = createTeacherStore(folder);
        store.list();
        return { folder, store };
    } catch (error) {
        if (!(error instanceof DataFolderError)) throw error;
        process.stderr.write(`${error.message}\n`);
        process.exit(error.status);
    }
}

/**
 * @param {import('./data-folder').DataFolder} folder
 * @param {(text: string) => void} log
 */
function keptSecretsOrExit(folder, log) {
    try {
        return keptTeacherSecrets(folder, log);
    } catch (error) {
        if (!(error instanceof DataFolderError)) throw error;
        process.stderr.write(`${error.message}\n`);
        process.exit(error.status);
    }
}

/** @returns {Options} */
function optionsOrExit() {
    try {
        const options = parseOptions(process.argv.slice(2), {
            programm: path.join(__dirname, '..', 'build', 'grammatikus'),
            ordner: path.join(__dirname, '..', 'wordlists'),
        });
        // Built beside the trainer; the package names its own.
        options.pruefer ??= path.join(path.dirname(options.programm ?? ''), 'grammatikus-pruefen');
        return options;
    } catch (error) {
        process.stderr.write(`${/** @type {Error} */ (error).message}\n\n${usage}`);
        process.exit(2);
    }
}

// Only from the environment: an option would show them in the process list.
function secretsOrExit(/** @type {Options} */ options) {
    /** @type {string | undefined} */
    let classCode;
    try {
        if (!options.ohneCode) classCode = classCodeFrom(process.env.KLASSE_CODE);
    } catch (error) {
        refuseSetting(/** @type {Error} */ (error).message);
    }
    delete process.env.KLASSE_CODE;
    const tokenProblem = teacherTokenProblem(process.env.KLASSE_LEHRER_TOKEN);
    if (tokenProblem) refuseSetting(tokenProblem);
    return classCode;
}

function main() {
    const options = optionsOrExit();
    if (options.hilfe) {
        process.stdout.write(usage);
        return;
    }
    // Opened at start, before root is given up; nothing is logged before.
    const output = createLog();
    checkSetup(options, currentUser());
    const asRoot = process.getuid?.() === 0;
    if (asRoot) {
        try {
            options.account = unprivilegedAccount(options.benutzer);
        } catch (error) {
            refuseSetting(`${/** @type {Error} */ (error).message} Bitte mit --benutzer einen Benutzer dieses Rechners angeben.`);
        }
    }
    let pages;
    let store;
    let folder;
    let served;
    try {
        if (options.daten) ({ folder, store, served } = openFolder(options.daten, options.account, hasAccounts(options)));
        pages = loadPupilPages(options);
        if (asRoot) stageForAccount(options, (text) => output.line(text));
    } catch (error) {
        process.stderr.write(`${/** @type {Error} */ (error).message}\n`);
        process.exit(1);
    }
    if (store && process.env.KLASSE_CODE) {
        output.line('KLASSE_CODE gilt mit dem Datenordner nicht: jede Klasse bekommt ihren Code auf der Lehrerseite.');
        delete process.env.KLASSE_CODE;
    }
    startServer(options, store ? undefined : secretsOrExit(options), { output, pages, store, folder, served });
}

main();
