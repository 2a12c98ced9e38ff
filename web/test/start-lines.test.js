// @ts-check
'use strict';
// The start-up lines for each kind of address the server may listen on,
// without a server.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { startLines } = require('../start-lines');

/**
 * @param {string} address @param {boolean} internal
 * @param {string | number} family a number as Node 18 before 18.4 gives it
 */
const entry = (address, internal, family) => /** @type {import('node:os').NetworkInterfaceInfo} */ ({
    address, internal, family, netmask: '', mac: '', cidr: null,
});
const interfaces = {
    lo: [entry('127.0.0.1', true, 'IPv4'), entry('::1', true, 'IPv6')],
    eth0: [entry('10.0.0.5', false, 'IPv4'), entry('fe80::1', false, 'IPv6'), entry('2001:db8::5', false, 'IPv6')],
    // As Node 18 before 18.4 gives the family.
    wlan0: [entry('192.168.1.7', false, 4)],
};

/** @param {string} address @param {{ names?: string[], classCode?: string }} [given] */
function linesFor(address, given = {}) {
    // Spread, so that a classCode given as undefined stays undefined.
    const { names, classCode } = { names: [], classCode: 'KL4SSE', ...given };
    let teacherAsked;
    const lines = startLines({
        address, port: 8437, interfaces, names, most: 40, classCode,
        teacherLines: (baseUrls) => {
            teacherAsked = baseUrls;
            return ['Lehrerseite: …'];
        },
    });
    return {
        text: lines.filter((one) => 'line' in one).map((one) => one.line),
        qrFor: lines.filter((one) => 'raw' in one).map((one) => one.raw.split('\n', 1)[0]),
        raw: lines.filter((one) => 'raw' in one).map((one) => one.raw),
        teacherAsked,
    };
}

describe('Startzeilen', () => {
    test('each address listened on gives the pupils the URLs they can reach, each with a QR code, and the teacher the same', () => {
        /** @type {[string, string[]][]} */
        const cases = [
            ['0.0.0.0', ['http://10.0.0.5:8437/', 'http://192.168.1.7:8437/']],
            ['::', ['http://10.0.0.5:8437/', 'http://[2001:db8::5]:8437/', 'http://192.168.1.7:8437/']],
            ['192.168.1.7', ['http://192.168.1.7:8437/']],
            ['127.0.0.1', []],
            ['::1', []],
        ];
        for (const [address, reachable] of cases) {
            const seen = linesFor(address);
            assert.deepEqual(seen.qrFor, reachable, address);
            const network = seen.text.find((line) => line.startsWith('Im Netz der Schule: '));
            if (address === '0.0.0.0' || address === '::') assert.equal(network, `Im Netz der Schule: ${reachable.join(' ')}`, address);
            else assert.equal(network, undefined, address);
            const own = `http://${address.includes(':') ? `[${address}]` : address}:8437/`;
            assert.equal(seen.text[0], `Grammatikus-Klasse bereit: ${own}`, address);
            assert.deepEqual(seen.teacherAsked, reachable.length > 0 ? reachable : [own], address);
            assert.ok(seen.text.includes(`${reachable.length > 0 ? 'Eine dieser Adressen' : 'Diese Adresse'} auf den Geräten der Schüler öffnen (höchstens 40 zugleich).`), address);
            assert.equal(seen.text.at(-1), 'Lehrerseite: …', address);
        }
    });

    test('names given with --name are told and passed to the teacher\'s link after the addresses', () => {
        const seen = linesFor('127.0.0.1', { names: ['klasse.schule', 'fd00::7'] });
        assert.ok(seen.text.includes('Auch unter: http://klasse.schule:8437/ http://[fd00::7]:8437/'));
        assert.ok(seen.text.includes('Eine dieser Adressen auf den Geräten der Schüler öffnen (höchstens 40 zugleich).'));
        assert.deepEqual(seen.teacherAsked, ['http://127.0.0.1:8437/', 'http://klasse.schule:8437/', 'http://[fd00::7]:8437/']);
    });

    test('the class code is told once, in its own line, never in a URL or a QR code; without one the log says so', () => {
        const withCode = linesFor('0.0.0.0', { classCode: 'KL4SSE' });
        assert.deepEqual(withCode.text.filter((line) => line.includes('KL4SSE')),
            ['Klassencode: KL4SSE (die Schüler geben ihn auf der Startseite ein)']);
        for (const block of withCode.raw) assert.ok(!block.includes('KL4SSE') && /[█▀▄]/.test(block), block.slice(0, 40));
        const without = linesFor('0.0.0.0', { classCode: undefined });
        assert.ok(without.text.includes('Ohne Klassencode: jede Seite, die den Server erreicht, bekommt einen Trainer.'));
        assert.ok(!without.text.some((line) => line.startsWith('Klassencode')));
    });
});
