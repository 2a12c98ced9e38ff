// @ts-check
// What the teacher's view is to see of the places of one process of seats,
// gathered for the main process: each outcome and result as the trainer
// wrote it, and, while a teacher's page looks, each place's changed rows.
'use strict';

const { fromSeats } = require('./seat-messages');

// The outcomes within this time go in one message; the screens' changed
// rows are taken this often, as often as the teacher's page is sent them.
const TEACHER_BATCH_MS = 50;
const SCREEN_SEND_MS = 250;
// Taking a screen's rows costs some 50 us; so many go in one turn.
const SCREENS_PER_TURN = 25;

/**
 * A place as the news sees it: its number, its screen and its class's
 * code (none in the one class).
 * @typedef {{ id: number, screen: { takeChanges: () => unknown, resend: () => void }, group?: string }} WatchedPlace
 */

/**
 * @param {object} options
 * @param {(message: object) => void} options.tell sends a message to the main process
 * @param {() => WatchedPlace[]} options.places the places whose trainer runs
 * @param {boolean} options.watched whether a teacher's page looks at the start
 */
function createTeacherNews({ tell, places, watched }) {
    // In order, as [id, 's', sequence] and [id, 'b', the screen's changed
    // rows and cursor].
    /** @type {Array<[number, string, unknown]>} */
    let items = [];
    /** @type {NodeJS.Timeout | undefined} */
    let timer;
    let looking = watched;
    // The classes the teachers' pages look at; undefined for every place.
    /** @type {Set<string> | undefined} */
    let groups;
    let sending = false;
    /** @param {WatchedPlace} place */
    const seen = (place) => looking && (groups === undefined || (place.group !== undefined && groups.has(place.group)));

    function flush() {
        clearTimeout(timer);
        timer = undefined;
        if (items.length === 0) return;
        const batch = items;
        items = [];
        tell(fromSeats.forTeacher(batch));
    }

    /** @param {number} id @param {unknown} sequence an outcome or result */
    function sequence(id, sequence) {
        items.push([id, 's', sequence]);
        timer ??= setTimeout(flush, TEACHER_BATCH_MS);
    }

    // Only while a teacher's page looks, and only at the places of the
    // classes looked at: taking the rows off a screen costs as much as
    // drawing it. A place newly looked at gets its screen whole.
    /** @param {boolean} yes @param {string[]} [classes] */
    function watching(yes, classes) {
        const before = new Set(places().filter(seen).map((place) => place.id));
        looking = yes;
        groups = classes === undefined ? undefined : new Set(classes);
        for (const place of places()) if (seen(place) && !before.has(place.id)) place.screen.resend();
    }

    // A few screens at a time, so that no pupil's key waits for all of them.
    function takeScreens() {
        if (!looking || sending) return;
        sending = true;
        const now = places().filter(seen);
        let at = 0;
        const next = () => {
            for (const end = Math.min(now.length, at + SCREENS_PER_TURN); at < end; at += 1) {
                const changes = now[at].screen.takeChanges();
                if (changes) items.push([now[at].id, 'b', changes]);
            }
            flush();
            if (at < now.length) setImmediate(next);
            else sending = false;
        };
        next();
    }
    const screens = setInterval(takeScreens, SCREEN_SEND_MS);

    return {
        sequence, watching, flush,
        /** No more screens are taken; what is gathered still goes with flush. */
        stop: () => clearInterval(screens),
    };
}

module.exports = { createTeacherNews };
