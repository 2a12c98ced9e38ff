// @ts-check
'use strict';
// The teacher's side of the server: each pupil's place with its screen and
// figures, the items the class gets wrong, and the session's answers as
// CSV, behind the teacher's token. Nothing here ever writes to a
// trainer. This module only routes the teacher's requests, their actions
// and the places' news to the modules that own them.

const { createGuessLimit } = require('./guess-limit');
const { createAnswerList, CSV_PATH } = require('./answer-list');
const { createTeacherAccess, COOKIE_NAME } = require('./teacher-access');
const { PAGE_PATH, loadPageFiles, notFound, sendPageFile } = require('./teacher-pages');
const { createTeacherActions, isFlag, isNotice, isText, isWhole } = require('./teacher-actions');
const { CLOSE_LESSON_ENDED, CLOSE_RUN_ENDED } = require('./close-codes');
const { createTeacherPlaces, DEFAULT_RULES } = require('./teacher-places');
const { createTeacherMeanings } = require('./teacher-meanings');
const { createNewLink } = require('./teacher-link');
const { createLiveView, SOCKET_PATH } = require('./teacher-view');
const { qrRows } = require('./start-lines');
const { NOWHERE } = require('./lesson-record');
const { addNewLessonAction, createRecordRoutes } = require('./record-routes');
const { createSetRoutes, isSetsPath } = require('./set-routes');
const { createClassSets } = require('./class-sets');
const { CheckerError } = require('./list-checker');
const { SetError } = require('./set-files');
const { DEFAULT_SET } = require('./word-sets');

const DEFAULT_LIMITS = {
    // Rows of the CSV kept; the oldest go first.
    rows: 100000,
    // Runs shown per place.
    runs: 10,
    // Items in the list of what the class gets wrong.
    missedShown: 20,
    // Different wrong answers kept per item; the rest are only counted.
    givenKept: 20,
    // Wrong answers named per item in the list.
    givenShown: 5,
};

// Whoever holds the one teacher's token is the one teacher.
const ONE_TEACHER = 'lehrer';

/**
 * The main process's side of the pupils' places, as the teacher's actions
 * reach them; `chosen` picks places by what the teacher's view made of
 * each (its tile).
 * @typedef {object} PupilPlaces
 * @property {(chosen: (teacherPlace: any) => boolean, code: number, reason: string) => void} end
 *   the pages are told why, then the trainers go
 * @property {(chosen: (teacherPlace: any) => boolean, text: string) => void} tell the teacher's short message
 * @property {(classEntry: import('./classes').OpenClass | undefined, name: string) => void} [setName]
 *   the word set a class runs on now (every place without a class), for the pages
 */

/** @type {PupilPlaces} */
const NO_PUPILS = { end: () => {}, tell: () => {} };

/**
 * The teacher's actions on the pupils: end one pupil's run, end the lesson,
 * a short message to every page. `placesOf` picks the asking teacher's
 * places (one tile's, or all with no id), or none, so that a teacher
 * reaches none of another's.
 * @param {import('./teacher-actions').TeacherActions} actions
 * @param {() => PupilPlaces} pupils
 * @param {(asker: import('./teacher-actions').Asker, tile?: number) => ((teacherPlace: any) => boolean) | undefined} placesOf
 */
function addLessonActions(actions, pupils, placesOf) {
    actions.add('endRun', {
        fields: { place: isWhole },
        run: (asker, { place }) => {
            const chosen = placesOf(asker, /** @type {number} */ (place));
            if (chosen) pupils().end(chosen, CLOSE_RUN_ENDED, 'Übung beendet');
        },
    });
    actions.add('endLesson', {
        fields: {},
        run: (asker) => {
            const chosen = placesOf(asker);
            if (chosen) pupils().end(chosen, CLOSE_LESSON_ENDED, 'Stunde beendet');
        },
    });
    actions.add('tellPupils', {
        fields: { text: isNotice },
        run: (asker, { text }) => {
            const chosen = placesOf(asker);
            if (chosen) pupils().tell(chosen, String(text).trim());
        },
    });
}

/**
 * The teacher's choice of the set a class runs on: `chooseSet { source,
 * name }` for the class `folderFor` finds for the asking page (none: the
 * page is told so). The page hears `setChosen` or `setProblem`; the
 * pupils' pages hear the name through `told`.
 * @param {import('./teacher-actions').TeacherActions} actions
 * @param {(asker: import('./teacher-actions').Asker) => string | undefined} folderFor
 * @param {import('./class-sets').ClassSets} classSets
 * @param {(line: string) => void} log
 * @param {(folder: string, name: string, asker: import('./teacher-actions').Asker) => void} told
 */
function addChooseSet(actions, folderFor, classSets, log, told) {
    actions.add('chooseSet', {
        fields: { source: isText, name: isText },
        run: (asker, message) => {
            const set = { source: /** @type {'shipped' | 'own'} */ (message.source), name: String(message.name) };
            const folder = folderFor(asker);
            classSets.choose(folder, set).then(() => {
                log(`Wörter der Klasse: ${set.name}`);
                asker.reply({ type: 'setChosen', source: set.source, name: set.name });
                told(/** @type {string} */ (folder), set.name, asker);
            }, (error) => {
                const known = error instanceof SetError || error instanceof CheckerError;
                if (!known) log(`Sammlungen: ${error.message}`);
                asker.reply({ type: 'setProblem', problem: known ? error.message : 'Das ging nicht; im Protokoll des Servers steht, warum.' });
            });
        },
    });
}

/** @param {string} url */
function splitUrl(url) {
    const mark = url.indexOf('?');
    return { pathname: mark < 0 ? url : url.slice(0, mark), query: mark < 0 ? '' : url.slice(mark + 1) };
}

/**
 * watched(true) when the first teacher's page opens, watched(false) when
 * the last one has gone: only a page looking needs the places' screens.
 * refused(address) hears of each wrong token; guesses bounds them.
 * @param {object} [settings]
 * @param {(line: string) => void} [settings.log]
 * @param {{ lehrerToken?: string }} [settings.options]
 * @param {() => number} [settings.now]
 * @param {Partial<typeof DEFAULT_LIMITS>} [settings.limits]
 * @param {Partial<typeof DEFAULT_RULES>} [settings.rules]
 * @param {(yes: boolean) => void} [settings.watched]
 * @param {(yes: boolean) => void} [settings.meaningsShown] the teacher switched the meanings beside the pupils' screens
 * @param {(address: string) => void} [settings.refused]
 * @param {import('./teacher-access').GuessLimit} [settings.guesses]
 * @param {import('./teacher-actions').TeacherActions} [settings.actions] what the teacher's page may ask for
 * @param {import('./lesson-record').LessonRecord} [settings.record] the class's lesson in the record
 * @param {string} [settings.recordLine] what the page says of the record
 * @param {import('./teacher-secrets').TeacherSecrets} [settings.secrets] the token and the cookie's secret kept from before
 * @param {(secrets: import('./teacher-secrets').TeacherSecrets) => void} [settings.keepSecrets] keeps a new link's
 *   secrets in the data folder; without, they last until the server stops
 * @param {PupilPlaces} [settings.pupils] the pupils' places, for the teacher's actions on them
 * @param {string} [settings.classCode] the class code, shown to the room; none when every page is let in
 * @param {() => import('./record-routes').ClassRecord | undefined} [settings.classRecord] the record itself, for the
 *   earlier lessons; none without a data folder
 * @param {string} [settings.recordClass] the class the record keeps this server's lessons under
 * @param {{ shipped: string, own?: string, checker: string, looked?: () => void }} [settings.sets] the word sets: the shipped
 *   lists (--ordner), the own sets (--sammlungen), the checker; looked: the lists of a class's set changed
 */
function createTeacherView({
    log = () => {}, options = {}, now = Date.now, limits: givenLimits = {}, rules: givenRules = {}, watched = () => {}, meaningsShown = () => {},
    refused = (address) => log(`Lehrerseite: falscher Schlüssel von ${address}`), guesses = createGuessLimit(),
    actions = createTeacherActions({ log }), record, recordLine = 'Aufzeichnung: aus', secrets, keepSecrets, pupils = NO_PUPILS, classCode,
    classRecord = () => undefined, recordClass = 'Klasse', sets,
} = {}) {
    const limits = { ...DEFAULT_LIMITS, ...givenLimits };
    const rules = { ...DEFAULT_RULES, ...givenRules };
    const access = createTeacherAccess({ options, log, refused, guesses, secrets, keep: keepSecrets });
    loadPageFiles();
    const answers = createAnswerList({ limits, now });
    const places = createTeacherPlaces({ now, runsKept: limits.runs, rules, answers, record });
    const meanings = createTeacherMeanings({ switched: meaningsShown });
    const view = createLiveView({ places, answers, rules, meanings, watched });
    // The one teacher reaches the one class this server records, as the record's teacher ''.
    const recordRoutes = createRecordRoutes({
        record: classRecord, actions, log, classesOf: () => [recordClass], recordTeacher: () => '',
    });
    addNewLessonAction(actions, () => record ?? NOWHERE, now);
    const newLink = createNewLink({
        access, allowsChange: (request) => actions.allowsChange(request, ONE_TEACHER), closePages: view.closePages, log,
    });
    // The help beside the pupils' screens, switched for the whole class.
    actions.add('showMeanings', { fields: { shown: isFlag }, run: (_asker, message) => meanings.show(Boolean(message.shown)) });
    // One class: every place is this teacher's.
    addLessonActions(actions, () => pupils, (_asker, tile) => (teacherPlace) => tile === undefined || teacherPlace.id === tile);
    /** @type {Map<unknown, string>} */
    const languageOf = new Map();
    // The pupils' address for the room, once the server knows where it is
    // reached; before, the one the teacher's page used.
    /** @type {string | undefined} */
    let pupilBase;
    actions.add('roomCode', {
        fields: {},
        run: (asker) => {
            const url = pupilBase ?? asker.base ?? '/';
            asker.reply({ type: 'roomCode', code: classCode ?? '', url, qr: qrRows(url) });
        },
    });

    // Where the class's trainers run, once made; before, and without word
    // sets, the seats' own folder (--ordner).
    /** @type {string | undefined} */
    let classFolder;
    /** @type {import('./class-sets').ClassSets | undefined} */
    let classSets;
    const setRoutes = sets && createSetRoutes({
        ...sets, perTeacher: false, actions, log,
        chosen: () => classSets?.chosen(classFolder),
        saved: (teacherId, set) => {
            classSets?.saved(teacherId, set).catch((/** @type {Error} */ error) => {
                log(`Sammlungen: die Klasse bekommt „${set.name}“ nicht neu (${error.message})`);
            });
        },
    });
    if (sets && setRoutes) classSets = createClassSets({ setsOf: setRoutes.setsOf, checker: sets.checker, log, looked: sets.looked });
    if (classSets) addChooseSet(actions, (_asker) => classFolder, classSets, log, (_folder, name) => pupils.setName?.(undefined, name));

    /**
     * Whether the request was the teacher's, and so answered.
     * @param {import('node:http').IncomingMessage} request
     * @param {import('node:http').ServerResponse} response
     */
    function handleRequest(request, response) {
        const { pathname, query } = splitUrl(request.url ?? '');
        if (pathname !== PAGE_PATH && !pathname.startsWith(`${PAGE_PATH}/`)) return false;
        const given = new URLSearchParams(query).get('t');
        if (given === null && newLink(request, response, pathname)) return true;
        if (given === null && setRoutes && isSetsPath(pathname) && access.hasCookie(request)) {
            setRoutes.handle(request, response, ONE_TEACHER, pathname, new URLSearchParams(query));
        } else if (recordRoutes.owns(pathname)) {
            if (access.hasCookie(request)) recordRoutes.handle(request, response, pathname, new URLSearchParams(query), ONE_TEACHER);
            else notFound(response);
        } else if (request.method !== 'GET' && request.method !== 'HEAD') notFound(response);
        else if (given !== null) access.signIn(request, response, pathname, given);
        else if (!access.hasCookie(request)) notFound(response);
        else if (pathname === CSV_PATH) answers.sendCsv(request, response);
        else sendPageFile(request, response, pathname, actions.tokenFor(ONE_TEACHER), false, recordLine);
        return true;
    }

    /**
     * Whether the upgrade was the teacher's socket, and so taken or refused.
     * @param {import('node:http').IncomingMessage} request
     * @param {import('node:stream').Duplex} socket
     * @param {Buffer} head
     */
    function handleUpgrade(request, socket, head) {
        if ((request.url ?? '').split('?', 1)[0] !== SOCKET_PATH) return false;
        if (!access.allowsSocket(request)) socket.destroy();
        else {
            const base = `http://${request.headers.host}/`;
            view.addPage(request, socket, head, (data, isBinary, reply) => actions.handle({ teacherId: ONE_TEACHER, reply, base }, data, isBinary));
        }
        return true;
    }

    /**
     * A pupil has taken a place. Its screen comes later, from the process of
     * seats that holds it. The names placeOpened and so on are what the
     * main process calls.
     * @param {{ name?: unknown, lang?: string }} [pupil]
     */
    function placeOpened(pupil) {
        const place = places.opened({ name: pupil?.name });
        const lang = pupil?.lang ?? '';
        languageOf.set(place, lang);
        meanings.opened(lang);
        return place;
    }

    /** @param {import('./teacher-places').Place} place */
    function placeClosed(place) {
        const lang = languageOf.get(place);
        if (lang !== undefined) {
            languageOf.delete(place);
            meanings.closed(lang);
        }
        places.closed(place);
    }

    function close() {
        classSets?.stop();
        guesses.close();
        view.close();
        places.clear();
        languageOf.clear();
    }

    return {
        actions, handleRequest, handleUpgrade, placeOpened,
        /**
         * The class's folder with the lists the server was started with,
         * where its trainers are to run; made once the server has given up
         * root. Undefined without word sets.
         * @returns {Promise<string | undefined>}
         */
        openClassFolder: async () => {
            if (!classSets || classFolder !== undefined) return classFolder;
            classFolder = await classSets.open(ONE_TEACHER, { source: 'shipped', name: DEFAULT_SET }, { check: false });
            return classFolder;
        },
        /** The name of the set a new place's page is shown. */
        setNameOf: () => classSets?.chosen(classFolder)?.name,
        /** @param {string[]} baseUrls */
        startupLines: (baseUrls) => {
            pupilBase = baseUrls[0];
            return access.startupLines(baseUrls);
        }, placeScreen: places.screen,
        placeSequence: places.sequence, placeClosed, placeAway: places.pageAway, serverNotice: view.serverNotice, close, notice: view.notice,
    };
}

module.exports = { createTeacherView, addLessonActions, addChooseSet, PAGE_PATH, SOCKET_PATH, CSV_PATH, COOKIE_NAME };
