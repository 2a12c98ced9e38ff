// @ts-check
'use strict';
// What a process of seats tells the main process about its pupils, passed
// on to the modules that keep them: a sign-in to admission, a trainer's
// start, screen and end to the place and the teacher's view, a page that
// went to whichever held it. A place's life, as the main process sees it.

const { howItEnded } = require('./exit-words');
const { toSeats } = require('./seat-messages');

/** @typedef {import('./seat-processes').SeatProcess} SeatProcess */

/**
 * The teacher's view as a place's news reach it.
 * @typedef {object} TeacherOfPlaces
 * @property {(pupil: { name: string }) => unknown} placeOpened
 * @property {(teacherPlace: any, screen: any) => void} placeScreen
 * @property {(teacherPlace: any, sequence: any) => void} placeSequence
 * @property {(teacherPlace: any) => void} placeClosed
 */

/**
 * @param {object} settings
 * @param {ReturnType<typeof import('./admission').createAdmission<SeatProcess>>} settings.admission
 * @param {{ signedIn: (id: number) => { who: string, holder: SeatProcess } | undefined }} settings.handOver
 * @param {TeacherOfPlaces} settings.teacher
 * @param {{ told: boolean, checkAgain: () => void }} settings.lists
 * @param {number} settings.most the most places, for the log
 * @param {(text: string) => void} settings.log
 */
function createPlaceEvents({ admission, handOver, teacher, lists, most, log }) {
    /**
     * The page's first message: the class code and the pupil's first name.
     * @param {SeatProcess} holder
     * @param {{ id: number, data: string, isBinary: boolean }} message
     */
    function signedIn(holder, { id, data, isBinary }) {
        const pupil = handOver.signedIn(id);
        if (!pupil) return;
        const { who } = pupil;
        /** @param {{ code: number, reason: string }} refusal */
        const refuse = (refusal) => {
            if (holder.child.connected) holder.child.send(toSeats.refuse(id, refusal.code, refusal.reason));
        };
        admission.signIn(id, who, Buffer.from(data, 'base64'), isBinary, {
            admit: (name) => {
                if (!holder.child.connected) return;
                const { refusal } = admission.take(id, who, name, holder);
                if (refusal) {
                    refuse(refusal);
                    return;
                }
                holder.pupils += 1;
                holder.served = true;
                holder.child.send(toSeats.admit(id));
            },
            refuse,
        });
    }

    /** @param {{ id: number, pid: number }} message */
    function trainerStarted({ id, pid }) {
        const place = admission.place(id);
        if (!place) return;
        place.teacherPlace = teacher.placeOpened({ name: place.name });
        log(`Schüler verbunden: ${place.who}${place.name ? ` ${JSON.stringify(place.name)}` : ''}, Trainer ${pid} `
            + `(${admission.count} von ${most})`);
    }

    /**
     * What the teacher's view is to see, as the process of seats gathered it.
     * @param {Array<[number, string, unknown]>} items
     */
    function forTeacher(items) {
        for (const [id, kind, value] of items) {
            const teacherPlace = admission.place(id)?.teacherPlace;
            if (!teacherPlace) continue;
            if (kind === 'b') teacher.placeScreen(teacherPlace, value);
            else teacher.placeSequence(teacherPlace, value);
        }
    }

    /** @param {number} id */
    function leavePlace(id) {
        const place = admission.leave(id);
        if (!place) return;
        place.holder.pupils -= 1;
        if (place.teacherPlace) teacher.placeClosed(place.teacherPlace);
    }

    /** @param {{ id: number, pid: number, exitCode?: number | null, signal?: number | null, message?: string | null }} message */
    function trainerEnded({ id, pid, exitCode, signal, message }) {
        leavePlace(id);
        log(`Trainer ${pid} beendet${howItEnded(/** @type {number | null} */ (exitCode), signal ?? null)}${message ? `, Meldung ${JSON.stringify(message)}` : ''}; `
            + `${admission.count} aktiv`);
        // A trainer ends with an error when a list cannot be loaded; while
        // the teacher has been told of one, each end shows whether it is mended.
        if (exitCode === 1 || lists.told) lists.checkAgain();
    }

    return {
        /**
         * @param {SeatProcess} holder
         * @param {any} message a checked message about a pupil
         */
        pupilMessage(holder, message) {
            switch (message.type) {
                case 'hello': signedIn(holder, message); break;
                case 'left':
                    // The page went: while signing in, or from its place.
                    admission.withdraw(message.id);
                    if (!handOver.signedIn(message.id)) leavePlace(message.id);
                    break;
                case 'started': trainerStarted(message); break;
                case 'forTeacher': forTeacher(message.items); break;
                case 'ended': trainerEnded(message); break;
                default: throw new Error(`a message of kind ${message.type} is no pupil's`);
            }
        },
        /**
         * A process of seats has gone: its pupils with it. How many had a place.
         * @param {SeatProcess} holder
         */
        holderGone(holder) {
            const lost = admission.placesHeldBy(holder);
            for (const place of lost) leavePlace(place.id);
            return lost.length;
        },
    };
}

module.exports = { createPlaceEvents };
