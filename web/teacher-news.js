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
 * A place as the news sees it: its number and its screen.
 * @typedef {{ id: number, screen: { takeChanges: () => unknown, resend: () => void } }} WatchedPlace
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
    let sending = false;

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

    // Only while a teacher's page looks: taking the rows off a screen costs
    // as much as drawing it. A page that starts looking gets every screen whole.
    /** @param {boolean} yes */
    function watching(yes) {
        if (yes && !looking) for (const place of places()) place.screen.resend();
        looking = yes;
    }

    // A few screens at a time, so that no pupil's key waits for all of them.
    function takeScreens() {
        if (!looking || sending) return;
        sending = true;
        const now = places();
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
