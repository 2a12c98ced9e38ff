// @ts-check
'use strict';
// The page's own messages beside its keys, and a returning page's first message.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const { pageControl, returnOf, newSecret, sameSecret } = require('../page-control');

test('a page\'s ping and close are its own; everything else is keys', () => {
    /** @type {[string | Buffer, boolean, string | undefined][]} */
    const cases = [
        ['{"type":"ping"}', false, 'ping'],
        ['{"type":"closing"}', false, 'closing'],
        // Keys come in binary frames, whatever they spell.
        [Buffer.from('{"type":"ping"}'), true, undefined],
        // A test client's keys as text.
        ['1\r', false, undefined],
        ['{', false, undefined],
        ['{"type":"other"}', false, undefined],
        [`{"type":"ping","x":"${'a'.repeat(300)}"}`, false, undefined],
    ];
    for (const [data, isBinary, expected] of cases) {
        assert.equal(pageControl(Buffer.from(data), isBinary), expected, `${String(data).slice(0, 40)} ${isBinary}`);
    }
});

test('a returning page names its place and its secret; a sign-in does not', () => {
    /** @type {[string, { place: number, secret: string } | undefined][]} */
    const cases = [
        ['{"place":7,"secret":"abc"}', { place: 7, secret: 'abc' }],
        ['{"code":"KL4SSE","name":"Anna"}', undefined],
        ['{"place":"7","secret":"abc"}', undefined],
        ['{"place":7}', undefined],
        ['{"place":1.5,"secret":"abc"}', undefined],
        ['nicht json', undefined],
    ];
    for (const [data, expected] of cases) assert.deepEqual(returnOf(Buffer.from(data), false), expected, data);
    assert.equal(returnOf(Buffer.from('{"place":7,"secret":"abc"}'), true), undefined, 'never from a binary frame');
});

test('a place\'s secret: 256 random bits, matched only by itself', () => {
    const secret = newSecret();
    assert.equal(Buffer.from(secret, 'base64url').length, 32);
    assert.notEqual(newSecret(), secret);
    assert.equal(sameSecret(secret, secret), true);
    for (const other of ['', secret.slice(1), `${secret}x`, newSecret()]) assert.equal(sameSecret(secret, other), false, other);
});
