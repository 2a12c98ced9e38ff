// @ts-check
'use strict';
// The teachers' actions on their own: the page's token, the registry, and
// what is dropped (and logged once) instead of run.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { createTeacherActions, TOKEN_HEADER, isText, isWhole } = require('../teacher-actions');

function harness() {
    const logged = [];
    const ran = [];
    const actions = createTeacherActions({ log: (line) => logged.push(line) });
    actions.add('openClass', {
        fields: { name: isText, bound: isWhole },
        run: (asker, message) => ran.push([asker.teacherId, message.name, message.bound]),
    });
    /** @param {string} teacherId */
    const asker = (teacherId) => ({ teacherId, reply: () => {} });
    return { actions, logged, ran, asker };
}

describe('teachers\' actions', () => {
    test('a known action with the page\'s own token runs, once per message', () => {
        const { actions, ran, asker, logged } = harness();
        const csrf = actions.tokenFor('anna');
        assert.equal(actions.handle(asker('anna'), JSON.stringify({ action: 'openClass', csrf, name: '5a', bound: 30 })), true);
        assert.equal(actions.handle(asker('anna'), Buffer.from(JSON.stringify({ action: 'openClass', csrf, name: '5b', bound: 3 }))), true);
        assert.deepEqual(ran, [['anna', '5a', 30], ['anna', '5b', 3]]);
        assert.deepEqual(logged, []);
        assert.notEqual(actions.tokenFor('anna'), csrf, 'every page load gets a token of its own');
    });

    test('what is not an action of this teacher\'s page is dropped and logged once for each fault', () => {
        const { actions, ran, asker, logged } = harness();
        const csrf = actions.tokenFor('anna');
        const [nonce, digest] = csrf.split('.');
        const flipped = `${digest[0] === 'A' ? 'B' : 'A'}${digest.slice(1)}`;
        const other = createTeacherActions().tokenFor('anna');
        /** @type {Array<[string, object]>} */
        const cases = [
            ['another teacher\'s token', { action: 'openClass', csrf: actions.tokenFor('bert'), name: '5a', bound: 3 }],
            ['a token of another server', { action: 'openClass', csrf: other, name: '5a', bound: 3 }],
            ['a token with a changed MAC', { action: 'openClass', csrf: `${nonce}.${flipped}`, name: '5a', bound: 3 }],
            ['a token cut short', { action: 'openClass', csrf: `${nonce}.${digest.slice(0, 20)}`, name: '5a', bound: 3 }],
            ['no token', { action: 'openClass', name: '5a', bound: 3 }],
            ['a token of the wrong type', { action: 'openClass', csrf: 7, name: '5a', bound: 3 }],
            ['an unknown action', { action: 'deleteEverything', csrf }],
            ['an inherited name as action', { action: 'constructor', csrf }],
            ['a field missing', { action: 'openClass', csrf, name: '5a' }],
            ['a field of the wrong type', { action: 'openClass', csrf, name: 5, bound: 3 }],
        ];
        for (const [what, message] of cases) {
            assert.equal(actions.handle(asker('anna'), JSON.stringify(message)), false, what);
            assert.equal(actions.handle(asker('anna'), JSON.stringify(message)), false, `${what}, again`);
        }
        /** @type {Array<[string, string | Buffer, boolean]>} */
        const unreadable = [['not JSON', '{action', false], ['an array', '[]', false],
            ['binary', Buffer.from('{}'), true], ['too long', `"${'x'.repeat(5000)}"`, false]];
        for (const [what, data, isBinary] of unreadable) {
            assert.equal(actions.handle(asker('anna'), data, isBinary), false, what);
        }
        assert.deepEqual(ran, []);
        assert.equal(new Set(logged).size, logged.length, `each fault logged once: ${logged.join(' | ')}`);
        assert.ok(logged.some((line) => line.includes('falscher Seitenschlüssel')), logged.join(' | '));
        assert.ok(logged.some((line) => line.includes('unbekannte Aktion "deleteEverything"')), logged.join(' | '));
        assert.ok(logged.some((line) => line.includes('openClass mit ungültigem Feld bound')), logged.join(' | '));
    });

    test('an action is added once', () => {
        const { actions } = harness();
        assert.throws(() => actions.add('openClass', { fields: {}, run: () => {} }), /added twice/);
    });

    test('an HTTP request changes something only as a POST of the same origin with the page\'s token', () => {
        const { actions } = harness();
        const csrf = actions.tokenFor('anna');
        /** @param {string} method @param {Record<string, string>} headers */
        const request = (method, headers) => /** @type {import('node:http').IncomingMessage} */ (
            /** @type {unknown} */ ({ method, headers: { host: 'schule.example:8437', ...headers } }));
        /** @type {Array<[string, import('node:http').IncomingMessage, boolean]>} */
        const cases = [
            ['POST with token, no Origin', request('POST', { [TOKEN_HEADER]: csrf }), true],
            ['POST with token, same origin', request('POST', { [TOKEN_HEADER]: csrf, origin: 'http://schule.example:8437' }), true],
            ['POST from another site', request('POST', { [TOKEN_HEADER]: csrf, origin: 'http://anderswo.example' }), false],
            ['POST without token', request('POST', {}), false],
            ['POST with another teacher\'s token', request('POST', { [TOKEN_HEADER]: actions.tokenFor('bert') }), false],
            ['GET with token', request('GET', { [TOKEN_HEADER]: csrf }), false],
        ];
        for (const [what, given, allowed] of cases) assert.equal(actions.allowsChange(given, 'anna'), allowed, what);
    });
});
