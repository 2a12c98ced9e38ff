// @ts-check
'use strict';
// The messages between the main process and its processes of seats: what
// one side builds the other takes, and nothing else.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const { createMessageCheck, fromSeats, toSeats } = require('../seat-messages');

const built = {
    toSeats: [
        toSeats.start({ programm: '/bin/true', ordner: '/', drucken: 'seite', druckabstand: 60, seats: 3, watched: false, meanings: true, warten: 120, wartenGeschlossen: 30 }),
        toSeats.pupil(1, { method: 'GET', url: '/terminal', headers: { host: 'x' } }, Buffer.from('frame')),
        toSeats.admit(1, 'tr'), toSeats.admit(2, '', '/srv/listen/5a'), toSeats.endPlace(1, 4009, 'Klasse geschlossen'),
        toSeats.refuse(1, 4005, 'Falscher Code'), toSeats.teacherWatching(true), toSeats.meanings(false),
        toSeats.stop(), toSeats.ping(7),
    ],
    fromSeats: [
        fromSeats.hello(1, Buffer.from('{}'), false), fromSeats.left(1), fromSeats.started(1, 4242),
        fromSeats.forTeacher([[1, 'b', { rows: {}, cursor: [0, 0] }]]), fromSeats.ended(1, 4242, { exitCode: 0 }),
        fromSeats.ended(1, 4242, { exitCode: 1, message: 'Liste fehlt' }), fromSeats.ready(3), fromSeats.log('Text'), fromSeats.pong(7),
        fromSeats.returned(2, 1), fromSeats.away(1, 120), fromSeats.back(1), fromSeats.waitOver(1),
    ],
};

test('every message built for one side passes that side\'s check, survives the channel\'s JSON, and is no message of the other side', () => {
    for (const direction of /** @type {const} */ (['toSeats', 'fromSeats'])) {
        const messages = built[direction];
        const other = direction === 'toSeats' ? 'fromSeats' : 'toSeats';
        for (const message of messages) {
            const logged = [];
            assert.equal(createMessageCheck(direction, (text) => logged.push(text))(JSON.parse(JSON.stringify(message))), true,
                `${direction} ${JSON.stringify(message)}: ${logged}`);
            assert.equal(createMessageCheck(other, () => {})(message), false, `${other} ${message.type}`);
        }
    }
});

test('an unknown or malformed message is dropped, and each fault is logged once', () => {
    /** @type {['toSeats' | 'fromSeats', unknown, RegExp][]} */
    const cases = [
        ['fromSeats', { type: 'lehrer', items: [] }, /unbekannte Art "lehrer"/],
        ['fromSeats', { type: 'started', id: 1 }, /started mit ungültigem Feld pid/],
        ['fromSeats', { type: 'hello', id: -1, data: '', isBinary: false }, /hello mit ungültigem Feld id/],
        ['toSeats', { type: 'teacherWatching', watched: 'ja' }, /teacherWatching mit ungültigem Feld watched/],
        ['toSeats', { type: 'refuse', id: 1, code: 4005 }, /refuse mit ungültigem Feld reason/],
        ['toSeats', 'stop', /keine Nachricht/],
        ['toSeats', null, /keine Nachricht/],
        ['toSeats', { type: 'toString' }, /unbekannte Art "toString"/],
    ];
    for (const [direction, message, logs] of cases) {
        const logged = [];
        const check = createMessageCheck(direction, (text) => logged.push(text));
        assert.equal(check(message), false, JSON.stringify(message));
        assert.equal(check(message), false, JSON.stringify(message));
        assert.equal(logged.length, 1, `${JSON.stringify(message)}: ${logged}`);
        assert.match(logged[0], logs);
    }
});
