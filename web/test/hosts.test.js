// @ts-check
'use strict';
// Which Host headers name this server, without starting one: the machine's
// interfaces are given as a table.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { allowedHostnames, hostnameOf, nameOf } = require('../hosts');

const interfaces = {
    lo: [{ address: '127.0.0.1', family: 'IPv4', internal: true }, { address: '::1', family: 'IPv6', internal: true }],
    eth0: [{ address: '192.168.1.5', family: 'IPv4', internal: false }, { address: 'fe80::a00:27ff:fe4e:66a1', family: 'IPv6', internal: false }],
    wlan0: [{ address: '10.20.30.40', family: 'IPv4', internal: false }],
};

describe('Namen des Klassenservers', () => {
    test('a Host header is read as one name or address, or as none', () => {
        const cases = [
            ['127.0.0.1:8437', '127.0.0.1'], ['LocalHost:8437', 'localhost'], ['klasse.schule', 'klasse.schule'],
            ['[::1]:8437', '::1'], ['[0:0:0:0:0:0:0:1]', '::1'], ['[FE80::1]:80', 'fe80::1'],
            // Other spellings of an address are that address.
            ['127.1:8437', '127.0.0.1'], ['0x7f.0.0.1', '127.0.0.1'],
            // A user part, a path, spaces or a bare IPv6 address name nothing.
            ['evil.example@127.0.0.1', undefined], ['127.0.0.1/x', undefined], ['127.0.0.1 :80', undefined],
            ['::1', undefined], ['', undefined], [undefined, undefined], ['klasse.schule:', undefined],
        ];
        for (const [header, expected] of cases) assert.equal(hostnameOf(header), expected, JSON.stringify(header));
    });

    test('a name the teacher gives is a name or an address without a port', () => {
        /** @type {[string, string | undefined][]} */
        const cases = [
            ['Lehrer-PC', 'lehrer-pc'], ['klasse.schule.example', 'klasse.schule.example'], ['192.0.2.7', '192.0.2.7'],
            ['fe80::1', 'fe80::1'], ['[FE80::1]', 'fe80::1'],
            ['klasse.schule:8437', undefined], ['lehrer pc', undefined], ['-', undefined], ['klasse.', undefined],
            ['http://klasse.schule', undefined], ['', undefined],
        ];
        for (const [text, expected] of cases) assert.equal(nameOf(text), expected, JSON.stringify(text));
    });

    test('the names allowed follow the address the server listens on', () => {
        const everywhere = ['127.0.0.1', '::1', '192.168.1.5', 'fe80::a00:27ff:fe4e:66a1', '10.20.30.40', 'localhost'];
        /** @type {[string, string[], string[]][]} */
        const cases = [
            ['127.0.0.1', [], ['127.0.0.1', 'localhost']],
            ['::1', [], ['::1', 'localhost']],
            ['192.168.1.5', [], ['192.168.1.5']],
            ['0.0.0.0', [], ['0.0.0.0', ...everywhere]],
            ['::', [], ['::', ...everywhere]],
            ['192.168.1.5', ['lehrer-pc', 'klasse.schule'], ['192.168.1.5', 'lehrer-pc', 'klasse.schule']],
        ];
        for (const [listening, names, expected] of cases) {
            assert.deepEqual([...allowedHostnames({ listening, interfaces, names })].sort(), [...expected].sort(),
                `${listening} with ${names.join(', ') || 'no names'}`);
        }
    });
});
