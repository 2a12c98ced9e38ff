// @ts-check
'use strict';
// Who gets a place: the sign-in's class code and first name, the bound on
// guessing the code, and room in the class and for the device's address.
// Keeps every place from admission until its trainer (or its page) has
// gone, so that the room counted is the room taken.

const {
    CLOSE_CLASS_FULL, CLOSE_ADDRESS_FULL, CLOSE_SERVER_GONE, CLOSE_WRONG_CODE, CLOSE_TOO_MANY_CODES, CLOSE_BAD_HELLO,
} = require('./close-codes');
const { createGuessLimit } = require('./guess-limit');
const { codeChecker, parseHello } = require('./sign-in');

// So many wrong class codes in a minute are more than mistyping.
const MANY_WRONG_CODES = 30;

/**
 * Why a pupil gets no place: the close code and its words for the page;
 * kind (and detail) for the log's tally of refusals, when it counts one.
 * @typedef {{ code: number, reason: string, kind?: string, detail?: string }} Refusal
 */

/**
 * One pupil's place as the main process keeps it. `holder` is the process
 * of seats that runs it; `teacherPlace` the teacher's record of it, once
 * its trainer has started.
 * @template H
 * @typedef {object} Place
 * @property {number} id the pupil's number
 * @property {string} who the device's address
 * @property {string} name the first name, '' for none
 * @property {string} lang the language of the meanings beside the screen, '' for none
 * @property {H} holder
 * @property {unknown} [teacherPlace]
 * @property {OpenClass} [class] the class it belongs to, with many classes
 */

/** @typedef {import('./classes').OpenClass} OpenClass */
/**
 * The open classes as admission asks them (classes.js).
 * @typedef {object} ClassesForAdmission
 * @property {(typed: string) => OpenClass | undefined} find
 * @property {(typed: string) => { class: OpenClass } | { closeCode: number, reason: string }} admit
 * @property {(entry: OpenClass) => void} leave
 */

/**
 * The device's address as the socket gives it: an IPv4 client on an IPv6
 * socket is the same device as on an IPv4 one.
 * @param {{ remoteAddress?: string }} socket
 */
function deviceAddress(socket) {
    const address = socket.remoteAddress ?? '';
    return address.startsWith('::ffff:') && address.includes('.') ? address.slice(7) : address;
}

/**
 * @template H the process of seats that holds a place
 */
class Admission {
    /**
     * @param {object} settings
     * @param {number} settings.most the most places at once (--hoechstens)
     * @param {number | undefined} settings.perAddress the most places for one address (--je-adresse)
     * @param {string | undefined} settings.classCode undefined: every page is let in
     * @param {{ count: (kind: string, who: string, detail?: string) => void }} settings.tally the log's count of refusals
     * @param {(text: string) => void} settings.log
     * @param {(text: string) => void} settings.notice the teacher's page's notice; '' takes it away
     * @param {ReturnType<typeof createGuessLimit>} [settings.guesses] the bound on guessing the code
     * @param {ClassesForAdmission} [settings.classes] the open classes, each with its code; classCode is
     *   not used then, and one bound on guessing covers every class's code
     */
    constructor({ most, perAddress, classCode, tally, log, notice, guesses = createGuessLimit(), classes }) {
        this.#most = most;
        this.#mostPerAddress = perAddress;
        this.#classes = classes;
        this.#checkCode = classes ? (/** @type {string} */ typed) => classes.find(typed) !== undefined
            : classCode === undefined ? undefined : codeChecker(classCode);
        this.#tally = tally;
        this.#log = log;
        this.#notice = notice;
        this.#guesses = guesses;
    }

    #most;
    #mostPerAddress;
    #checkCode;
    #classes;
    #tally;
    #log;
    #notice;
    #guesses;
    /** @type {Map<number, Place<H>>} */
    #places = new Map();
    /** @type {Map<string, number>} */
    #perAddress = new Map();
    // Sign-ins whose code waits to be checked, by pupil.
    /** @type {Map<number, () => void>} */
    #withdrawals = new Map();
    #manyWrongCodes = false;
    #stopping = false;

    /**
     * Why this address gets no place now, or undefined.
     * @param {string} who
     * @returns {Refusal | undefined}
     */
    refusalFor(who) {
        if (this.#stopping) return { code: CLOSE_SERVER_GONE, reason: 'Server beendet' };
        const taken = this.#places.size;
        if (taken >= this.#most) {
            return { code: CLOSE_CLASS_FULL, reason: 'Klasse voll', kind: 'Klasse voll', detail: `${taken} von ${this.#most}` };
        }
        const fromHere = this.#perAddress.get(who) ?? 0;
        if (this.#mostPerAddress !== undefined && fromHere >= this.#mostPerAddress) {
            return {
                code: CLOSE_ADDRESS_FULL, reason: 'Adresse voll', kind: 'Adresse voll', detail: `höchstens ${this.#mostPerAddress} von einer Adresse`,
            };
        }
        return undefined;
    }

    /**
     * Counts a refusal for the log.
     * @param {string} who
     * @param {Refusal} refusal
     */
    countRefusal(who, refusal) {
        if (refusal.kind) this.#tally.count(refusal.kind, who, refusal.detail);
    }

    /**
     * The page's first message: the class code and the pupil's first name.
     * The code itself is never logged, right or wrong; a wrong one is
     * answered late, a right one at once. `admit` hears the name and the
     * chosen language of a pupil who may take a place, `refuse` why not
     * (counted already).
     * @param {number} id
     * @param {string} who
     * @param {Buffer} data
     * @param {boolean} isBinary
     * @param {{ admit: (name: string, code: string, lang: string) => void, refuse: (refusal: Refusal) => void }} answer
     */
    signIn(id, who, data, isBinary, answer) {
        /** @param {Refusal} refusal */
        const refuse = (refusal) => {
            this.countRefusal(who, refusal);
            answer.refuse(refusal);
        };
        const hello = parseHello(data, isBinary);
        if ('problem' in hello) {
            refuse({ code: CLOSE_BAD_HELLO, reason: 'Anmeldung', kind: 'Anmeldung nicht lesbar' });
            return;
        }
        const { code, name, lang } = hello;
        const checkCode = this.#checkCode;
        if (!checkCode) {
            answer.admit(name, code, lang);
            return;
        }
        let answered = false;
        const withdraw = this.#guesses.submit(who, () => checkCode(code), (verdict) => {
            answered = true;
            this.#withdrawals.delete(id);
            switch (verdict) {
                case 'right': answer.admit(name, code, lang); break;
                case 'wrong': refuse({ code: CLOSE_WRONG_CODE, reason: 'Falscher Code', kind: 'falscher Klassencode' }); break;
                case 'busy': refuse({ code: CLOSE_TOO_MANY_CODES, reason: 'Zu viele Versuche', kind: 'zu viele Anmeldungen auf einmal' }); break;
                default: throw new Error(`unknown verdict ${verdict}`);
            }
        });
        if (!answered) this.#withdrawals.set(id, withdraw);
    }

    /**
     * A page that went while its code waited to be checked.
     * @param {number} id
     */
    withdraw(id) {
        this.#withdrawals.get(id)?.();
        this.#withdrawals.delete(id);
    }

    /**
     * The place for an admitted pupil, when there is room still; the
     * refusal (counted already) when there is none.
     * @param {number} id
     * @param {string} who
     * @param {string} name
     * @param {H} holder
     * @param {string} [code] the class code the pupil gave, with many classes
     * @param {string} [lang]
     * @returns {{ place: Place<H>, refusal?: undefined } | { refusal: Refusal, place?: undefined }}
     */
    take(id, who, name, holder, code = '', lang = '') {
        const refusal = this.refusalFor(who);
        if (refusal) {
            this.countRefusal(who, refusal);
            return { refusal };
        }
        /** @type {OpenClass | undefined} */
        let ofClass;
        if (this.#classes) {
            // The class may have been closed, or filled, since the code was checked.
            const inClass = this.#classes.admit(code);
            if ('closeCode' in inClass) {
                const classRefusal = { code: inClass.closeCode, reason: inClass.reason, kind: inClass.reason };
                this.countRefusal(who, classRefusal);
                return { refusal: classRefusal };
            }
            ofClass = inClass.class;
        }
        /** @type {Place<H>} */
        const place = { id, who, name, lang, holder, teacherPlace: undefined, class: ofClass };
        this.#places.set(id, place);
        this.#perAddress.set(who, (this.#perAddress.get(who) ?? 0) + 1);
        return { place };
    }

    /**
     * The place given up, if it was one.
     * @param {number} id
     */
    leave(id) {
        const place = this.#places.get(id);
        if (!place) return undefined;
        this.#places.delete(id);
        if (place.class) this.#classes?.leave(place.class);
        const left = (this.#perAddress.get(place.who) ?? 1) - 1;
        if (left === 0) this.#perAddress.delete(place.who);
        else this.#perAddress.set(place.who, left);
        return place;
    }

    /** @param {number} id */
    place(id) {
        return this.#places.get(id);
    }

    /** @param {OpenClass} entry */
    placesOf(entry) {
        return [...this.#places.values()].filter((place) => place.class === entry);
    }

    /** Every place now held. */
    allPlaces() {
        return [...this.#places.values()];
    }

    /** @param {H} holder */
    placesHeldBy(holder) {
        return [...this.#places.values()].filter((place) => place.holder === holder);
    }

    get count() {
        return this.#places.size;
    }

    // Said once when it starts and once when it has stopped, on the
    // teacher's page as well. Asked every second.
    watchGuessing() {
        if (!this.#checkCode) return;
        const wrong = this.#guesses.wrongLastMinute();
        if (!this.#manyWrongCodes && wrong >= MANY_WRONG_CODES) {
            this.#manyWrongCodes = true;
            const text = `Viele falsche Klassencodes (${wrong} in der letzten Minute): vielleicht versucht jemand, `
                + 'den Code zu erraten. Die Anmeldungen mit falschem Code werden gebremst; wer den Code kennt, kommt weiter herein.';
            this.#log(text);
            this.#notice(text);
        } else if (this.#manyWrongCodes && wrong < MANY_WRONG_CODES / 2) {
            this.#manyWrongCodes = false;
            this.#log('Die vielen falschen Klassencodes haben aufgehört.');
            this.#notice('');
        }
    }

    // The server stops: nobody more is let in.
    stop() {
        this.#stopping = true;
        this.#guesses.close();
    }
}

/**
 * @template H
 * @param {ConstructorParameters<typeof Admission>[0]} settings
 * @returns {Admission<H>}
 */
function createAdmission(settings) {
    return new Admission(settings);
}

module.exports = { Admission, createAdmission, deviceAddress, MANY_WRONG_CODES };
