// @ts-check
'use strict';
// Who gets a place: room in the class and per address, the sign-in's
// verdicts and the warning about guessing, without a server.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { createAdmission, deviceAddress, MANY_WRONG_CODES } = require('../admission');
const codes = require('../close-codes');

// A guess limit that answers only when the test says so.
function fakeGuesses() {
    const pending = [];
    let wrong = 0;
    return {
        pending,
        setWrong: (count) => { wrong = count; },
        submit(who, check, answer) {
            const attempt = { who, right: check(), answer, withdrawn: false };
            pending.push(attempt);
            return () => { attempt.withdrawn = true; };
        },
        wrongLastMinute: () => wrong,
        close() {},
        // The admission asks for neither; a call would be a fault in it.
        sizes: () => { throw new Error('the admission asked the guess limit for its sizes'); },
        tick: () => { throw new Error('the admission ticked the guess limit'); },
    };
}

function admissionWith(settings = {}) {
    const counted = [];
    const logged = [];
    const notices = [];
    const guesses = fakeGuesses();
    const admission = createAdmission({
        most: 3, perAddress: undefined, classCode: undefined, log: (text) => logged.push(text), notice: (text) => notices.push(text),
        tally: { count: (kind, who, detail) => counted.push([kind, who, detail]) }, guesses, ...settings,
    });
    return { admission, counted, logged, notices, guesses };
}

const hello = (code, name) => Buffer.from(JSON.stringify({ code, name }));

// What the admission answered a sign-in: ['admit', name] or ['refuse', code].
function signIn(admission, id, who, data, isBinary = false) {
    const answers = [];
    admission.signIn(id, who, data, isBinary, {
        admit: (name) => answers.push(['admit', name]),
        refuse: (refusal) => answers.push(['refuse', refusal.code]),
    });
    return answers;
}

describe('Aufnahme in die Klasse', () => {
    test('room in the class and for one address is counted from the places taken and given up', () => {
        const { admission, counted } = admissionWith({ most: 3, perAddress: 2 });
        /** @type {(['take', string, number | 'place'] | ['leave', number, undefined?])[]} */
        const steps = [
            // [action, address, expected close code or 'place']
            ['take', '10.0.0.1', 'place'], ['take', '10.0.0.1', 'place'], ['take', '10.0.0.1', codes.CLOSE_ADDRESS_FULL],
            ['take', '10.0.0.2', 'place'], ['take', '10.0.0.3', codes.CLOSE_CLASS_FULL],
            ['leave', 1], ['take', '10.0.0.1', 'place'], ['take', '10.0.0.1', codes.CLOSE_CLASS_FULL],
            ['leave', 4], ['take', '10.0.0.1', codes.CLOSE_ADDRESS_FULL], ['take', '10.0.0.3', 'place'],
            ['leave', 99],
        ];
        let id = 0;
        for (const [index, [action, argument, expected]] of steps.entries()) {
            if (action === 'leave') {
                const left = admission.leave(argument);
                assert.equal(left?.id, argument === 99 ? undefined : argument, `step ${index}`);
                continue;
            }
            id += 1;
            const { place, refusal } = admission.take(id, argument, `Kind ${id}`, 'holder');
            assert.equal(place ? 'place' : refusal.code, expected, `step ${index}: ${argument}`);
            if (place) assert.deepEqual(admission.place(id), place, `step ${index}`);
            else assert.equal(admission.refusalFor(argument).code, expected, `step ${index}`);
        }
        assert.equal(admission.count, 3);
        assert.deepEqual(counted, [
            ['Adresse voll', '10.0.0.1', 'höchstens 2 von einer Adresse'], ['Klasse voll', '10.0.0.3', '3 von 3'],
            ['Klasse voll', '10.0.0.1', '3 von 3'], ['Adresse voll', '10.0.0.1', 'höchstens 2 von einer Adresse'],
        ]);
    });

    test('each process of seats finds its own places', () => {
        const { admission } = admissionWith();
        admission.take(1, 'a', '', 'first');
        admission.take(2, 'b', '', 'second');
        admission.take(3, 'c', '', 'first');
        assert.deepEqual(admission.placesHeldBy('first').map((place) => place.id), [1, 3]);
        admission.leave(1);
        assert.deepEqual(admission.placesHeldBy('first').map((place) => place.id), [3]);
    });

    test('once the server stops nobody is let in, and that is no refusal to count', () => {
        const { admission, counted } = admissionWith();
        admission.stop();
        assert.equal(admission.refusalFor('10.0.0.1').code, codes.CLOSE_SERVER_GONE);
        assert.equal(admission.take(1, '10.0.0.1', '', 'holder').refusal.code, codes.CLOSE_SERVER_GONE);
        assert.deepEqual(counted, []);
    });

    test('the sign-in admits with the name as the page gave it, or refuses by the code\'s verdict', () => {
        const { admission, counted, guesses } = admissionWith({ classCode: 'KL4SSE' });
        assert.deepEqual(signIn(admission, 1, 'a', Buffer.from('Anna')), [['refuse', codes.CLOSE_BAD_HELLO]]);
        assert.deepEqual(signIn(admission, 2, 'a', hello('KL4SSE', 'Anna'), true), [['refuse', codes.CLOSE_BAD_HELLO]]);
        assert.equal(guesses.pending.length, 0, 'an unreadable sign-in is no guess');
        /** @type {[string, string, [string, string | number]][]} */
        const cases = [
            // [code typed, verdict of the guess limit, expected answer]
            ['kl4sse', 'right', ['admit', 'Ben']], ['FALSCH', 'wrong', ['refuse', codes.CLOSE_WRONG_CODE]],
            ['KL4SSE', 'busy', ['refuse', codes.CLOSE_TOO_MANY_CODES]],
        ];
        for (const [index, [code, verdict, expected]] of cases.entries()) {
            const answers = signIn(admission, 10 + index, 'b', hello(code, ' Ben '));
            assert.deepEqual(answers, [], `${verdict}: nothing before the verdict`);
            const attempt = guesses.pending.at(-1);
            assert.equal(attempt.right, verdict === 'right' || code === 'KL4SSE', `${verdict}: the code checked`);
            attempt.answer(verdict);
            assert.deepEqual(answers, [expected], verdict);
        }
        assert.deepEqual(counted.map(([kind]) => kind), [
            'Anmeldung nicht lesbar', 'Anmeldung nicht lesbar', 'falscher Klassencode', 'zu viele Anmeldungen auf einmal',
        ]);
    });

    test('a page that goes while its code waits withdraws its attempt; one answered has nothing left to withdraw', () => {
        const { admission, guesses } = admissionWith({ classCode: 'KL4SSE' });
        signIn(admission, 1, 'a', hello('KL4SSE', ''));
        signIn(admission, 2, 'a', hello('KL4SSE', ''));
        guesses.pending[1].answer('right');
        admission.withdraw(1);
        admission.withdraw(2);
        assert.deepEqual(guesses.pending.map((attempt) => attempt.withdrawn), [true, false]);
    });

    test('without a class code every readable sign-in is admitted at once, with no guess counted', () => {
        const { admission, guesses } = admissionWith({ classCode: undefined });
        assert.deepEqual(signIn(admission, 1, 'a', hello('egal', 'Cem')), [['admit', 'Cem']]);
        assert.equal(guesses.pending.length, 0);
    });

    test('many wrong codes are told once when they start and once when they have stopped', () => {
        const { admission, logged, notices, guesses } = admissionWith({ classCode: 'KL4SSE' });
        const steps = [
            [MANY_WRONG_CODES - 1, 0], [MANY_WRONG_CODES, 1], [MANY_WRONG_CODES + 5, 1],
            [MANY_WRONG_CODES / 2, 1], [MANY_WRONG_CODES / 2 - 1, 2], [0, 2],
        ];
        for (const [wrong, told] of steps) {
            guesses.setWrong(wrong);
            admission.watchGuessing();
            assert.equal(notices.length, told, `${wrong} wrong`);
            assert.equal(logged.length, told, `${wrong} wrong`);
        }
        assert.match(notices[0], new RegExp(`^Viele falsche Klassencodes \\(${MANY_WRONG_CODES} in der letzten Minute\\)`));
        assert.equal(notices[1], '');
        assert.equal(logged[1], 'Die vielen falschen Klassencodes haben aufgehört.');
    });

    test('a device is one address whether it comes over IPv4 or IPv6', () => {
        const cases = [
            ['::ffff:10.0.0.7', '10.0.0.7'], ['10.0.0.7', '10.0.0.7'], ['::1', '::1'], ['2001:db8::7', '2001:db8::7'],
            ['::ffff:abcd', '::ffff:abcd'], [undefined, ''],
        ];
        for (const [remoteAddress, expected] of cases) assert.equal(deviceAddress({ remoteAddress }), expected, remoteAddress);
    });
});

describe('Aufnahme mit vielen Klassen', () => {
    test('the code picks its class; each class counts its own places within the server\'s bound', () => {
        const { createClassRegistry } = require('../classes');
        const classes = createClassRegistry({ most: 3 });
        /** @param {{ class: import('../classes').OpenClass } | { problem: string }} result */
        const opened = (result) => {
            if (!('class' in result)) throw new Error(result.problem);
            return result.class;
        };
        const small = opened(classes.open({ teacherId: 'anna', name: '5a', listFolder: '/listen/5a', bound: 1 }));
        const other = opened(classes.open({ teacherId: 'bert', name: '6b', listFolder: '/listen/6b' }));
        const { admission, guesses } = admissionWith({ most: 3, classes });
        // The one bound on guessing hears every class's code, and a wrong one.
        assert.deepEqual([small.code, other.code, 'XXXXXX'].map((code, i) => {
            signIn(admission, i + 1, '10.0.0.1', hello(code.toLowerCase(), 'Ada'));
            return guesses.pending[i].right;
        }), [true, true, false]);
        const take = (id, code) => {
            const taken = admission.take(id, `10.0.0.${id}`, 'Ada', 'holder', code);
            return taken.place ? taken.place.class.name : [taken.refusal.code, taken.refusal.reason];
        };
        assert.equal(take(1, small.code), '5a');
        assert.deepEqual(take(2, small.code), [codes.CLOSE_CLASS_FULL, 'Die Klasse ist voll.']);
        assert.equal(take(3, other.code), '6b');
        assert.deepEqual(admission.placesOf(small).map((place) => place.id), [1]);
        admission.leave(1);
        assert.equal(small.pupils, 0);
        assert.equal(take(4, small.code), '5a');
        // Closed between the check of its code and the place: no place in it.
        classes.close('bert', other.code);
        assert.deepEqual(take(5, other.code), [codes.CLOSE_WRONG_CODE, 'Der Klassencode stimmt nicht.']);
        // The server's bound holds across the classes.
        const third = opened(classes.open({ teacherId: 'bert', name: '7c', listFolder: '/listen/7c' }));
        assert.equal(take(6, third.code), '7c');
        assert.deepEqual(take(7, third.code), [codes.CLOSE_CLASS_FULL, 'Klasse voll']);
    });
});
