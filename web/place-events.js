// @ts-check
'use strict';
// What a process of seats tells the main process about its pupils, passed
// on to the modules that keep them: a sign-in to admission, a trainer's
// start, screen and end to the place and the teacher's view, a page that
// went to whichever held it. A place's life, as the main process sees it.

const { howItEnded } = require('./exit-words');
const { toSeats } = require('./seat-messages');

/** @typedef {import('./seat-process').SeatProcess} SeatProcess */

/**
 * The teacher's view as a place's news reach it.
 * @typedef {object} TeacherOfPlaces
 * @property {(pupil: { name: string, lang: string, class?: import('./classes').OpenClass }) => unknown} placeOpened
 * @property {(teacherPlace: any, screen: any) => void} placeScreen
 * @property {(teacherPlace: any, sequence: any) => void} placeSequence
 * @property {(teacherPlace: any) => void} placeClosed
 * @property {(teacherPlace: any, away: boolean) => void} placeAway its page has gone (true) or come back (false)
 * @property {(classEntry?: import('./classes').OpenClass) => string | undefined} [setNameOf] the word set
 *   a class runs on, for a new place's page
 */

class PlaceEvents {
    /**
     * @param {object} settings
     * @param {import('./admission').Admission<SeatProcess>} settings.admission
     * @param {{ signedIn: (id: number) => { who: string, holder: SeatProcess } | undefined }} settings.handOver
     * @param {TeacherOfPlaces} settings.teacher
     * @param {{ told: boolean, checkAgain: () => void }} settings.lists
     * @param {number} settings.most the most places, for the log
     * @param {(text: string) => void} settings.log
     */
    constructor({ admission, handOver, teacher, lists, most, log }) {
        this.#admission = admission;
        this.#handOver = handOver;
        this.#teacher = teacher;
        this.#lists = lists;
        this.#most = most;
        this.#log = log;
    }

    #admission;
    #handOver;
    #teacher;
    #lists;
    #most;
    #log;
    // The trainer of each place and since when its page is away, for the
    // log: it names a place by its trainer, never by the pupil.
    /** @type {Map<number, { pid: number, awaySince?: number, waited?: boolean }>} */
    #trainers = new Map();

    /**
     * @param {SeatProcess} holder
     * @param {any} message a checked message about a pupil
     */
    pupilMessage(holder, message) {
        switch (message.type) {
            case 'hello': this.#signedIn(holder, message); break;
            case 'left':
                // The page went: while signing in, or from its place.
                this.#admission.withdraw(message.id);
                if (!this.#handOver.signedIn(message.id)) this.#leavePlace(message.id);
                break;
            // A page came back to its place: it was never signing in for one.
            case 'returned': this.#handOver.signedIn(message.id); break;
            case 'away':
            case 'back': {
                const teacherPlace = this.#admission.place(message.id)?.teacherPlace;
                if (teacherPlace) this.#teacher.placeAway(teacherPlace, message.type === 'away');
                this.#pageAway(message);
                break;
            }
            case 'waitOver': {
                const trainer = this.#trainers.get(message.id);
                if (trainer?.waited) this.#log(`Wartezeit vorbei, die Seite kam nicht zurück: Trainer ${trainer.pid} wird beendet`);
                break;
            }
            case 'started': this.#trainerStarted(message); break;
            case 'forTeacher': this.#forTeacher(message.items); break;
            case 'ended': this.#trainerEnded(message); break;
            default: throw new Error(`a message of kind ${message.type} is no pupil's`);
        }
    }

    /**
     * A process of seats has gone: its pupils with it. How many had a place.
     * @param {SeatProcess} holder
     */
    holderGone(holder) {
        const lost = this.#admission.placesHeldBy(holder);
        for (const place of lost) this.#leavePlace(place.id);
        return lost.length;
    }

    /**
     * The page's first message: the class code and the pupil's first name.
     * @param {SeatProcess} holder
     * @param {{ id: number, data: string, isBinary: boolean }} message
     */
    #signedIn(holder, { id, data, isBinary }) {
        const pupil = this.#handOver.signedIn(id);
        if (!pupil) return;
        const { who } = pupil;
        /** @param {{ code: number, reason: string }} refusal */
        const refuse = (refusal) => {
            if (holder.child.connected) holder.child.send(toSeats.refuse(id, refusal.code, refusal.reason));
        };
        this.#admission.signIn(id, who, Buffer.from(data, 'base64'), isBinary, {
            admit: (name, code, lang) => {
                if (!holder.child.connected) return;
                const { refusal, place } = this.#admission.take(id, who, name, holder, code, lang);
                if (refusal) {
                    refuse(refusal);
                    return;
                }
                holder.pupils += 1;
                holder.served = true;
                holder.child.send(toSeats.admit(id, lang, place.class?.listFolder, place.class?.meanings, place.class?.code,
                    this.#teacher.setNameOf?.(place.class)));
            },
            refuse,
        });
    }

    /**
     * A place's page went, or a page came back to it (after its page went,
     * or taking it over from another window).
     * @param {{ type: 'away' | 'back', id: number, wait?: number }} message
     */
    #pageAway({ type, id, wait }) {
        const trainer = this.#trainers.get(id);
        if (!trainer) return;
        if (type === 'away') {
            trainer.awaySince = Date.now();
            // Without a grace time the trainer's end is all there is to say.
            trainer.waited = wait !== 0;
            if (trainer.waited) this.#log(`Seite weg: Trainer ${trainer.pid} wartet bis zu ${wait} s auf sie`);
            return;
        }
        const { awaySince } = trainer;
        trainer.awaySince = undefined;
        if (awaySince === undefined) this.#log(`Seite in einem anderen Fenster übernommen: Trainer ${trainer.pid}`);
        else this.#log(`Seite zurück nach ${Math.round((Date.now() - awaySince) / 1000)} s: Trainer ${trainer.pid}`);
    }

    /** @param {{ id: number, pid: number }} message */
    #trainerStarted({ id, pid }) {
        const place = this.#admission.place(id);
        if (!place) return;
        this.#trainers.set(id, { pid });
        place.teacherPlace = this.#teacher.placeOpened({ name: place.name, lang: place.lang, class: place.class });
        this.#log(`Schüler verbunden: ${place.who}${place.name ? ` ${JSON.stringify(place.name)}` : ''}, Trainer ${pid} `
            + `(${this.#admission.count} von ${this.#most})`);
    }

    /**
     * What the teacher's view is to see, as the process of seats gathered it.
     * @param {Array<[number, string, unknown]>} items
     */
    #forTeacher(items) {
        for (const [id, kind, value] of items) {
            const teacherPlace = this.#admission.place(id)?.teacherPlace;
            if (!teacherPlace) continue;
            if (kind === 'b') this.#teacher.placeScreen(teacherPlace, value);
            else this.#teacher.placeSequence(teacherPlace, value);
        }
    }

    /** @param {number} id */
    #leavePlace(id) {
        this.#trainers.delete(id);
        const place = this.#admission.leave(id);
        if (!place) return;
        place.holder.pupils -= 1;
        if (place.teacherPlace) this.#teacher.placeClosed(place.teacherPlace);
    }

    /** @param {{ id: number, pid: number, exitCode?: number | null, signal?: number | null, message?: string | null }} message */
    #trainerEnded({ id, pid, exitCode, signal, message }) {
        this.#leavePlace(id);
        this.#log(`Trainer ${pid} beendet${howItEnded(/** @type {number | null} */ (exitCode), signal ?? null)}`
            + `${message ? `, Meldung ${JSON.stringify(message)}` : ''}; ${this.#admission.count} aktiv`);
        // A trainer ends with an error when a list cannot be loaded; while
        // the teacher has been told of one, each end shows whether it is mended.
        if (exitCode === 1 || this.#lists.told) this.#lists.checkAgain();
    }
}

/** @param {ConstructorParameters<typeof PlaceEvents>[0]} settings */
function createPlaceEvents(settings) {
    return new PlaceEvents(settings);
}

module.exports = { createPlaceEvents };
