// @ts-check
'use strict';
// The teachers' side with a data folder: each teacher comes by their own
// link, gets a cookie of their own, and opens and closes their own classes.
// Each class has a desk of its own (places, answers, the list of what the
// class gets wrong, the pages that watch it); a teacher's page watches one
// of their classes at a time (`?klasse=CODE` on the socket and the CSV).
// Nothing of a class is reachable from another teacher's cookie or page
// token. Every request and every action asks the
// teacher store again, so a teacher removed by the command is shut out at
// once; a look every few seconds closes their classes too.

const crypto = require('node:crypto');
const path = require('node:path');
const { createAnswerList, CSV_PATH } = require('./answer-list');
const { CLOSE_CLASS_CLOSED } = require('./close-codes');
const { DataFolderError } = require('./data-folder');
const { NOWHERE, startLessonRecord } = require('./lesson-record');
const { createGuessLimit } = require('./guess-limit');
const { sameOrigin } = require('./hosts');
const { SetError, setFolder, setNames } = require('./set-files');
const { CheckerError } = require('./list-checker');
const { DEFAULT_SET } = require('./word-sets');
const { createSetRoutes, isSetsPath } = require('./set-routes');
const { createTeacherActions, isFlag, isText, isWhole, optional } = require('./teacher-actions');
const { addChooseSet, addLessonActions } = require('./teacher');
const { createClassSets } = require('./class-sets');
const { qrRows } = require('./start-lines');
const { addNewLessonAction, createRecordRoutes } = require('./record-routes');
const { COOKIE_NAME } = require('./teacher-access');
const { PAGE_PATH, loadPageFiles, notFound, securityHeaders, sendPageFile } = require('./teacher-pages');
const { createTeacherMeanings } = require('./teacher-meanings');
const { createTeacherPlaces, DEFAULT_RULES } = require('./teacher-places');
const { createLiveView, SOCKET_PATH } = require('./teacher-view');

// How often the server looks for teachers removed meanwhile.
const REMOVED_LOOK_MS = 3000;

const LIMITS = { rows: 100000, runs: 10, missedShown: 20, givenKept: 20, givenShown: 5 };

/** @typedef {import('./classes').OpenClass} OpenClass */
/** @typedef {ReturnType<typeof import('./classes').createClassRegistry>} ClassRegistry */
/** @typedef {ReturnType<typeof import('./teachers').createTeacherStore>} TeacherStore */

/**
 * One class's desk: its places and answers, and the pages that watch it.
 * A teacher's page with no class to watch has an empty desk of its own.
 * @typedef {object} Desk
 * @property {string} teacherId
 * @property {import('./teacher-places').TeacherPlaces} places
 * @property {import('./answer-list').AnswerList} answers
 * @property {ReturnType<typeof createLiveView>} view
 * @property {boolean} watched
 * @property {import('./teacher-meanings').TeacherMeanings} meanings how many pupils use each language
 */

/**
 * A place as the main process holds it for the teacher: its desk, and the
 * desk's own record of it.
 * @typedef {{ desk: Desk, place: import('./teacher-places').Place, lang: string }} DeskPlace
 */

/**
 * The path as it was asked for (a path of two slashes is no host here) and its query.
 * @param {string} url
 */
function splitUrl(url) {
    const mark = url.indexOf('?');
    return { pathname: mark < 0 ? url : url.slice(0, mark), query: new URLSearchParams(mark < 0 ? '' : url.slice(mark + 1)) };
}

/**
 * @param {object} settings
 * @param {TeacherStore} settings.store
 * @param {ClassRegistry} settings.classes
 * @param {string} settings.listFolder the word lists a new class runs on (--ordner); each of
 *   its folders that is a word set (as the shipped lists hold a1, a2 ...) may be chosen instead
 * @param {(entry: OpenClass) => void} settings.endClass ends the places of a class just closed
 * @param {(line: string) => void} [settings.log]
 * @param {(address: string) => void} [settings.refused] hears of each wrong link
 * @param {(yes: boolean, groups: string[]) => void} [settings.watched] whether any teacher's page looks
 *   at a class, and the codes of the classes looked at
 * @param {() => number} [settings.now]
 * @param {number} [settings.lookMs] how often to look for removed teachers
 * @param {import('./teacher-access').GuessLimit} [settings.guesses]
 * @param {() => import('./record-routes').ClassRecord | undefined} [settings.record] where each class's lessons are kept
 *   (opened once the server has given up root)
 * @param {string} [settings.recordLine] what the page says of the record
 * @param {Partial<typeof DEFAULT_RULES>} [settings.rules] when a place stands out
 * @param {import('./teacher').PupilPlaces} [settings.pupils] the pupils' places, for the teacher's actions on them
 * @param {(entry: OpenClass, shown: boolean) => void} [settings.meaningsShown] the teacher switched the meanings
 *   beside the screens of that class's pupils
 * @param {{ shipped: string, own?: string, checker: string, looked?: () => void }} [settings.sets] the word sets: the shipped
 *   lists, --sammlungen (each teacher's own sets in a folder of their id), the checker; looked: the lists of a
 *   class's set changed
 */
function createTeacherAccounts({
    store, classes, listFolder, endClass, log = () => {}, refused = () => {}, watched = () => {}, now = Date.now,
    lookMs = REMOVED_LOOK_MS, guesses = createGuessLimit(), record = () => undefined, recordLine = 'Aufzeichnung: aus', rules: givenRules = {},
    pupils = { end: () => {}, tell: () => {} }, meaningsShown = () => {}, sets,
}) {
    const rules = { ...DEFAULT_RULES, ...givenRules };
    loadPageFiles();
    const actions = createTeacherActions({ log });
    /** @type {import('./class-sets').ClassSets | undefined} */
    let classSets;
    const setRoutes = sets && createSetRoutes({
        ...sets, perTeacher: true, actions, log,
        chosen: (teacherId, query) => classSets?.chosen(ownClass(teacherId, query.get('klasse'))?.listFolder),
        saved: (teacherId, set) => {
            classSets?.saved(teacherId, set).catch((/** @type {Error} */ error) => {
                log(`Sammlungen: eine Klasse bekommt „${set.name}“ nicht neu (${error.message})`);
            });
        },
    });
    // Each class runs in a folder of its own, whose set its teacher may change.
    if (sets && setRoutes) classSets = createClassSets({ setsOf: setRoutes.setsOf, checker: sets.checker, log, looked: sets.looked });
    const cookieKey = crypto.randomBytes(32);
    // By class; a teacher's empty desk by their id.
    /** @type {Map<OpenClass | string, Desk>} */
    const desks = new Map();
    // The classes looked at, as last told.
    let watchedTold = '';
    function tellWatched() {
        const codes = [...desks].flatMap(([key, desk]) => (desk.watched && typeof key !== 'string' ? [key.code] : [])).sort();
        if (codes.join(' ') === watchedTold) return;
        watchedTold = codes.join(' ');
        watched(codes.length > 0, codes);
    }
    const notices = { notice: '', listNotice: '' };
    // The pupils' address for the classes' QR codes, once the server knows
    // where it is reached; before, the one the teacher's page used.
    /** @type {string | undefined} */
    let pupilBase;
    // Each open class's lesson in the record, from its opening to its closing.
    /** @type {Map<OpenClass, import('./lesson-record').LessonRecord>} */
    const lessons = new Map();

    /** @param {OpenClass} entry */
    function lessonOf(entry) {
        let lesson = lessons.get(entry);
        if (!lesson) {
            lesson = startLessonRecord(record(), { teacher: entry.teacherId, className: entry.name }, log);
            lessons.set(entry, lesson);
        }
        return lesson;
    }

    /** @param {OpenClass} entry */
    function endLesson(entry) {
        lessons.get(entry)?.end();
        lessons.delete(entry);
    }

    // A teachers' file that cannot be read (damaged, or its folder's rights
    // changed) shuts every teacher out, said once in the log, and leaves the
    // pupils' places running.
    let unreadable = '';
    /**
     * @template T
     * @param {() => T | undefined} look
     * @returns {T | undefined}
     */
    function readable(look) {
        try {
            const found = look();
            unreadable = '';
            return found;
        } catch (error) {
            if (!(error instanceof DataFolderError)) throw error;
            if (unreadable !== error.message) log(`Lehrkräfte nicht lesbar, keine Lehrerseite geht: ${error.message}`);
            unreadable = error.message;
            return undefined;
        }
    }
    /** @param {string} id */
    const known = (id) => readable(() => store.get(id));

    /** @param {string} id */
    const cookieMac = (id) => crypto.createHmac('sha256', cookieKey).update(`cookie\n${id}`, 'utf8').digest();

    /**
     * The teacher the request's cookie stands for, if they are still in
     * the store.
     * @param {import('node:http').IncomingMessage} request
     */
    function teacherOf(request) {
        const header = request.headers.cookie;
        if (typeof header !== 'string') return undefined;
        for (const part of header.split(';')) {
            const value = part.trim();
            if (!value.startsWith(`${COOKIE_NAME}=`)) continue;
            const [id, mac, ...rest] = value.slice(COOKIE_NAME.length + 1).split('.');
            if (rest.length > 0 || !id || !mac) continue;
            const given = Buffer.from(mac, 'base64url');
            const expected = cookieMac(id);
            if (given.length !== expected.length || !crypto.timingSafeEqual(given, expected)) continue;
            const teacher = known(id);
            if (teacher) return teacher;
        }
        return undefined;
    }

    /**
     * @param {OpenClass | string} key the class, or the teacher for their empty desk
     * @param {string} teacherId
     */
    function deskOf(key, teacherId) {
        let desk = desks.get(key);
        if (desk) return desk;
        const answers = createAnswerList({ limits: LIMITS, now });
        const places = createTeacherPlaces({
            now, runsKept: LIMITS.runs, rules, answers, record: typeof key === 'string' ? NOWHERE : lessonOf(key),
        });
        // The counts per language, and the switch for the help, each class its own.
        const meanings = typeof key === 'string' ? createTeacherMeanings({ switched: () => {} }) : createTeacherMeanings({
            shown: key.meanings,
            switched: (yes) => {
                key.meanings = yes;
                meaningsShown(key, yes);
            },
        });
        /** @type {Desk} */
        const made = {
            teacherId,
            places,
            answers,
            watched: false,
            meanings,
            view: createLiveView({
                places, answers, rules, meanings,
                watched: (yes) => {
                    if (yes === made.watched) return;
                    made.watched = yes;
                    tellWatched();
                },
            }),
        };
        if (notices.notice) made.view.notice(notices.notice);
        if (notices.listNotice) made.view.serverNotice(notices.listNotice);
        desks.set(key, made);
        desk = made;
        return desk;
    }

    /**
     * A desk goes with its class or its teacher: its pages are closed.
     * @param {OpenClass | string} key
     */
    function dropDesk(key) {
        const desk = desks.get(key);
        if (!desk) return;
        desks.delete(key);
        desk.view.closeWith(CLOSE_CLASS_CLOSED, 'Klasse geschlossen');
        if (desk.watched) {
            desk.watched = false;
            tellWatched();
        }
    }

    /**
     * The teacher's open class of that code, or undefined.
     * @param {string} teacherId
     * @param {string | null} code
     */
    const ownClass = (teacherId, code) => classes.ofTeacher(teacherId).find((entry) => entry.code === code);

    /**
     * The teacher's open classes as their page shows them, each with the
     * address pupils go to and its QR code.
     * @param {string} teacherId
     * @param {string} base the pupils' address, as the teacher's page reached the server
     */
    function classesMessage(teacherId, base) {
        /** @param {OpenClass} entry */
        const setOf = (entry) => {
            if (!classSets) return entry.listFolder === listFolder ? '' : path.basename(entry.listFolder);
            const chosen = classSets.chosen(entry.listFolder);
            return !chosen || (chosen.source === 'shipped' && chosen.name === DEFAULT_SET) ? '' : chosen.name;
        };
        let ownFolder;
        try {
            ownFolder = setRoutes?.ownFolderOf(teacherId);
        } catch (error) {
            if (!(error instanceof SetError)) throw error;
        }
        return {
            type: 'classes',
            sets: setNames(listFolder),
            ownSets: ownFolder === undefined ? [] : setNames(ownFolder),
            classes: classes.ofTeacher(teacherId).map((entry) => ({
                code: entry.code, name: entry.name, bound: entry.bound, url: base, qr: qrRows(base), set: setOf(entry),
            })),
        };
    }

    /** @param {import('./teacher-actions').Asker} asker */
    function tellClasses(asker) {
        asker.reply(classesMessage(asker.teacherId, asker.base ?? pupilBase ?? '/'));
    }

    actions.add('listClasses', { fields: {}, run: (asker) => tellClasses(asker) });
    // Each teacher's earlier lessons: the classes of the record under their id, open or closed since.
    const recordRoutes = createRecordRoutes({
        record, actions, log, classesOf: (teacherId) => record()?.classNames(teacherId) ?? [], recordTeacher: (teacherId) => teacherId,
    });
    // "Neue Stunde" for the class the asking page watches, which must be the teacher's own.
    addNewLessonAction(actions, (asker) => {
        const entry = asker.classCode === undefined ? undefined : ownClass(asker.teacherId, asker.classCode);
        return entry && lessons.get(entry);
    }, now);
    // On the pupils of the class the asking page watches, which must be the teacher's own.
    addLessonActions(actions, () => pupils, (asker, tile) => {
        const entry = asker.classCode === undefined ? undefined : ownClass(asker.teacherId, asker.classCode);
        const desk = entry && desks.get(entry);
        if (!desk) return undefined;
        return (/** @type {DeskPlace | undefined} */ at) => at?.desk === desk && (tile === undefined || at.place.id === tile);
    });
    // For the class the asking page watches, which must be the teacher's own.
    actions.add('showMeanings', {
        fields: { shown: isFlag },
        run: (asker, message) => {
            const entry = asker.classCode === undefined ? undefined : ownClass(asker.teacherId, asker.classCode);
            if (entry) deskOf(entry, entry.teacherId).meanings.show(Boolean(message.shown));
            else asker.reply({ type: 'classProblem', problem: 'Erst eine Klasse öffnen und unten zeigen.' });
        },
    });

    /**
     * The folder a new class's trainers run in: with word sets one of its
     * own with a copy of the set (a chosen one checked), else the set's.
     * @param {string} teacherId
     * @param {Record<string, unknown>} message
     * @returns {Promise<string>}
     */
    async function folderForClass(teacherId, message) {
        if (!classSets) throw new Error('no word sets');
        if (!message.set) return classSets.open(teacherId, { source: 'shipped', name: DEFAULT_SET }, { check: false });
        return classSets.open(teacherId, { source: message.source === 'own' ? 'own' : 'shipped', name: String(message.set) });
    }

    actions.add('openClass', {
        fields: { name: isText, bound: optional(isWhole), set: optional(isText), source: optional(isText) },
        run: (asker, message) => {
            // Without word sets at once, as the page has always been answered.
            if (!classSets) {
                let folder;
                try {
                    folder = message.set ? setFolder(listFolder, message.set) : listFolder;
                } catch (error) {
                    if (!(error instanceof SetError)) throw error;
                    asker.reply({ type: 'classProblem', problem: error.message });
                    return;
                }
                openWith(asker, message, folder);
                return;
            }
            folderForClass(asker.teacherId, message).then((folder) => openWith(asker, message, folder), (error) => {
                if (!(error instanceof SetError) && !(error instanceof CheckerError)) log(`Sammlungen: ${error.message}`);
                const known = error instanceof SetError || error instanceof CheckerError;
                asker.reply({ type: 'classProblem', problem: known ? error.message : 'Die Klasse ließ sich nicht öffnen; im Protokoll des Servers steht, warum.' });
            });
        },
    });

    /**
     * @param {import('./teacher-actions').Asker} asker
     * @param {Record<string, unknown>} message
     * @param {string} folder
     */
    function openWith(asker, message, folder) {
        // Removed while the folder was made: no class for them.
        const opened = known(asker.teacherId) ? classes.open({
            teacherId: asker.teacherId, name: /** @type {string} */ (message.name), listFolder: folder,
            bound: /** @type {number | undefined} */ (message.bound),
        }) : { problem: 'Diese Lehrkraft gibt es nicht mehr.' };
        if ('problem' in opened) {
            if (folder !== listFolder) classSets?.close(folder);
            asker.reply({ type: 'classProblem', problem: opened.problem });
            return;
        }
        log(`Klasse „${opened.class.name}“ geöffnet`);
        lessonOf(opened.class);
        tellClasses(asker);
    }
    if (classSets) {
        addChooseSet(actions, (asker) => (asker.classCode === undefined ? undefined : ownClass(asker.teacherId, asker.classCode)?.listFolder),
            classSets, log, (folder, name, asker) => {
                const entry = classes.ofTeacher(asker.teacherId).find((open) => open.listFolder === folder);
                if (entry) pupils.setName?.(entry, name);
                tellClasses(asker);
            });
    }
    actions.add('closeClass', {
        fields: { code: isText },
        run: (asker, message) => {
            const closed = classes.close(asker.teacherId, /** @type {string} */ (message.code));
            if (!closed) {
                asker.reply({ type: 'classProblem', problem: 'Diese Klasse ist nicht offen.' });
                return;
            }
            log(`Klasse „${closed.name}“ geschlossen`);
            endClass(closed);
            endLesson(closed);
            classSets?.close(closed.listFolder);
            // Told first: the page that closed it may be one that watched it.
            tellClasses(asker);
            dropDesk(closed);
        },
    });

    /**
     * A request with a link's secret: the teacher's own, on the page's
     * path, gets their cookie; anything else finds nothing, answered late.
     * @param {import('node:http').IncomingMessage} request
     * @param {import('node:http').ServerResponse} response
     * @param {string} pathname
     * @param {string} given
     */
    function signIn(request, response, pathname, given) {
        const address = request.socket.remoteAddress ?? '';
        if (pathname !== PAGE_PATH) {
            refused(address);
            notFound(response);
            return;
        }
        /** @type {import('./teachers').Teacher | undefined} */
        let teacher;
        guesses.submit(address, () => {
            teacher = readable(() => store.verify(given));
            return teacher !== undefined;
        }, (verdict) => {
            if (verdict !== 'right' || !teacher) {
                refused(address);
                notFound(response);
                return;
            }
            try {
                store.noteSignIn(teacher.id);
            } catch (error) {
                log(`Lehrerseite: Anmeldung nicht vermerkt (${/** @type {Error} */ (error).message})`);
            }
            // As with one teacher's token (teacher-access.js): away from the
            // address bar, Lax so that a link from a mail works.
            response.writeHead(303, {
                ...securityHeaders,
                'Set-Cookie': `${COOKIE_NAME}=${teacher.id}.${cookieMac(teacher.id).toString('base64url')}; `
                    + `Path=${PAGE_PATH}; HttpOnly; SameSite=Lax`,
                Location: PAGE_PATH,
                'Content-Length': 0,
            });
            response.end();
            log(`Lehrerseite geöffnet von ${address}`);
        });
    }

    /**
     * Whether the request was the teacher's, and so answered.
     * @param {import('node:http').IncomingMessage} request
     * @param {import('node:http').ServerResponse} response
     */
    function handleRequest(request, response) {
        const { pathname, query } = splitUrl(request.url ?? '');
        if (pathname !== PAGE_PATH && !pathname.startsWith(`${PAGE_PATH}/`)) return false;
        const given = query.get('t');
        const teacher = given === null ? teacherOf(request) : undefined;
        if (teacher && setRoutes && isSetsPath(pathname)) setRoutes.handle(request, response, teacher.id, pathname, query);
        else if (recordRoutes.owns(pathname)) {
            if (teacher) recordRoutes.handle(request, response, pathname, query, teacher.id);
            else notFound(response);
        } else if (request.method !== 'GET' && request.method !== 'HEAD') notFound(response);
        else if (given !== null) signIn(request, response, pathname, given);
        else if (!teacher) notFound(response);
        else if (pathname === CSV_PATH) {
            const entry = ownClass(teacher.id, query.get('klasse'));
            if (entry) deskOf(entry, teacher.id).answers.sendCsv(request, response);
            else notFound(response);
        }
        else sendPageFile(request, response, pathname, actions.tokenFor(teacher.id), true, recordLine);
        return true;
    }

    /**
     * Whether the upgrade was the teacher's socket, and so taken or refused.
     * @param {import('node:http').IncomingMessage} request
     * @param {import('node:stream').Duplex} socket
     * @param {Buffer} head
     */
    function handleUpgrade(request, socket, head) {
        const { pathname, query } = splitUrl(request.url ?? '');
        if (pathname !== SOCKET_PATH) return false;
        const teacher = teacherOf(request);
        const code = query.get('klasse');
        const entry = teacher && code !== null ? ownClass(teacher.id, code) : undefined;
        if (!teacher || !sameOrigin(request) || (code !== null && !entry)) {
            socket.destroy();
            return true;
        }
        const base = pupilBase ?? `http://${request.headers.host}/`;
        deskOf(entry ?? teacher.id, teacher.id).view.addPage(request, socket, head, (data, isBinary, reply) => {
            // Removed since the page opened: nothing more is done for it.
            if (!known(teacher.id)) return;
            actions.handle({ teacherId: teacher.id, reply, base, classCode: entry?.code }, data, isBinary);
        });
        return true;
    }

    // Teachers removed meanwhile: their classes close and their pages go.
    function closeRemoved() {
        const teacherIds = new Set([...desks.values()].map((desk) => desk.teacherId));
        for (const entry of classes.all()) teacherIds.add(entry.teacherId);
        for (const teacherId of teacherIds) {
            if (store.get(teacherId)) continue;
            for (const entry of classes.closeAllOf(teacherId)) {
                log(`Klasse „${entry.name}“ geschlossen: die Lehrkraft wurde entfernt`);
                endClass(entry);
                endLesson(entry);
                classSets?.close(entry.listFolder);
            }
            for (const [key, desk] of [...desks]) if (desk.teacherId === teacherId) dropDesk(key);
        }
    }
    function lookForRemoved() {
        try {
            closeRemoved();
        } catch (error) {
            // Unreadable is not removed: the classes stay open, and the log hears it once.
            if (error instanceof DataFolderError) readable(() => { throw error; });
            else log(`Lehrkräfte nicht geprüft: ${/** @type {Error} */ (error).message}`);
        }
    }
    const looker = setInterval(lookForRemoved, lookMs);
    looker.unref();

    return {
        actions,
        handleRequest,
        handleUpgrade,
        lookForRemoved,
        /** @param {string[]} baseUrls */
        startupLines: (baseUrls) => {
            pupilBase = baseUrls[0];
            return [`Lehrerseiten: mit dem persönlichen Link jeder Lehrkraft `
            + `(„lehrer neu NAME“ macht einen; Adresse ${new URL(PAGE_PATH, baseUrls[0] ?? 'http://localhost/').href}).`];
        },
        /**
         * @param {{ name?: unknown, lang?: string, class?: OpenClass }} pupil
         * @returns {DeskPlace | undefined}
         */
        placeOpened(pupil) {
            // A trainer that starts after its class was closed ends soon, unseen.
            if (!pupil.class?.open) return undefined;
            const desk = deskOf(pupil.class, pupil.class.teacherId);
            const lang = pupil.lang ?? '';
            desk.meanings.opened(lang);
            return { desk, place: desk.places.opened({ name: pupil.name }), lang };
        },
        /** @param {DeskPlace} at @param {any} screen */
        placeScreen: (at, screen) => at.desk.places.screen(at.place, screen),
        /** @param {DeskPlace} at @param {any} sequence */
        placeSequence: (at, sequence) => at.desk.places.sequence(at.place, sequence),
        /** @param {DeskPlace} at */
        placeClosed(at) {
            at.desk.meanings.closed(at.lang);
            at.desk.places.closed(at.place);
        },
        /** @param {DeskPlace} at @param {boolean} away whether its page has gone */
        placeAway: (at, away) => at.desk.places.pageAway(at.place, away),
        /** @param {string} text for every teacher: the bound on guessing covers all classes */
        notice(text) {
            notices.notice = text;
            for (const desk of desks.values()) desk.view.notice(text);
        },
        /** @param {string} text */
        serverNotice(text) {
            notices.listNotice = text;
            for (const desk of desks.values()) desk.view.serverNotice(text);
        },
        /** @param {OpenClass} [entry] @returns {string | undefined} the name of the set the class runs on */
        setNameOf: (entry) => classSets?.chosen(entry?.listFolder)?.name,
        close() {
            classSets?.stop();
            clearInterval(looker);
            guesses.close();
            for (const desk of desks.values()) {
                desk.view.close();
                desk.places.clear();
            }
        },
    };
}

module.exports = { createTeacherAccounts, REMOVED_LOOK_MS };
