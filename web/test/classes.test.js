// @ts-check
'use strict';
// The registry of open classes: codes, bounds, and each teacher's own.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { createClassRegistry } = require('../classes');
const { CODE_ALPHABET, CODE_LENGTH } = require('../sign-in');
const { CLOSE_CLASS_FULL, CLOSE_WRONG_CODE } = require('../close-codes');

const LISTS = '/usr/share/grammatikus/wortlisten';

/** Codes in the order given, for a registry that must skip those taken. */
function codesOf(...codes) {
    return () => {
        const code = codes.shift();
        if (code === undefined) throw new Error('the test ran out of codes');
        return code;
    };
}

/** @param {ReturnType<typeof createClassRegistry>} registry */
function opened(registry, teacherId, name, bound) {
    const result = registry.open({ teacherId, name, listFolder: LISTS, bound });
    if (!('class' in result)) throw new Error(`${name}: ${result.problem}`);
    return result.class;
}

describe('Offene Klassen', () => {
    test('each class gets a code of its own, from the class code\'s alphabet, found as pupils type it', () => {
        const registry = createClassRegistry({ most: 40 });
        const codes = new Set();
        for (let i = 0; i < 200; i += 1) {
            const entry = opened(registry, `t${i % 7}`, `Klasse ${i}`);
            assert.equal(entry.code.length, CODE_LENGTH);
            assert.ok([...entry.code].every((character) => CODE_ALPHABET.includes(character)), entry.code);
            codes.add(entry.code);
        }
        assert.equal(codes.size, 200);
        const some = registry.all()[17];
        const typed = ` ${some.code.slice(0, 3).toLowerCase()} ${some.code.slice(3)} `;
        assert.equal(registry.find(typed), some);
        assert.equal(registry.find('ZZZZZZZ'), undefined);
    });

    test('a code already open is drawn again; a closed class\'s code finds nothing', () => {
        const registry = createClassRegistry({ most: 40, newCode: codesOf('AAAAAA', 'AAAAAA', 'AAAAAA', 'BBBBBB', 'AAAAAA') });
        const first = opened(registry, 'anna', '5a');
        const second = opened(registry, 'bert', '5a');
        assert.deepEqual([first.code, second.code], ['AAAAAA', 'BBBBBB']);
        assert.equal(registry.close('anna', 'AAAAAA'), first);
        assert.equal(first.open, false);
        assert.equal(registry.find('AAAAAA'), undefined);
        assert.deepEqual(registry.admit('AAAAAA'), { closeCode: CLOSE_WRONG_CODE, reason: 'Der Klassencode stimmt nicht.' });
        // Free again for a class opened later.
        assert.equal(opened(registry, 'anna', '5b').code, 'AAAAAA');
        const broken = createClassRegistry({ most: 40, newCode: () => 'CCCCCC' });
        opened(broken, 'anna', '5a');
        assert.throws(() => broken.open({ teacherId: 'anna', name: '5b', listFolder: LISTS }), /no free class code after 1000 draws/);
    });

    test('a class\'s bound: at most the server\'s, the server\'s when none is given; a full class says so', () => {
        const registry = createClassRegistry({ most: 30 });
        const problem = 'Eine Klasse hat 1 bis 30 Plätze, so viele, wie der Server zugleich erlaubt.';
        for (const bound of [0, 31, 2.5, -1, Number.NaN]) {
            assert.deepEqual(registry.open({ teacherId: 'anna', name: '5a', listFolder: LISTS, bound }), { problem }, String(bound));
        }
        assert.equal(opened(registry, 'anna', 'ohne Grenze').bound, 30);
        const small = opened(registry, 'anna', '5a', 2);
        const admitted = [registry.admit(small.code), registry.admit(small.code.toLowerCase())];
        assert.ok(admitted.every((result) => 'class' in result && result.class === small));
        assert.deepEqual(registry.admit(small.code), { closeCode: CLOSE_CLASS_FULL, reason: 'Die Klasse ist voll.' });
        registry.leave(small);
        assert.ok('class' in registry.admit(small.code));
        assert.equal(small.pupils, 2);
        // A closed class's places end one by one.
        registry.close('anna', small.code);
        registry.leave(small);
        registry.leave(small);
        assert.throws(() => registry.leave(small), /has no pupil to leave/);
    });

    test('a teacher sees and closes only their own classes', () => {
        const registry = createClassRegistry({ most: 40 });
        const a1 = opened(registry, 'anna', '5a');
        const b1 = opened(registry, 'bert', '7b');
        const a2 = opened(registry, 'anna', '5a Gruppe 2');
        assert.deepEqual(registry.ofTeacher('anna'), [a1, a2]);
        assert.deepEqual(registry.ofTeacher('bert'), [b1]);
        assert.deepEqual(registry.ofTeacher('cora'), []);
        assert.equal(registry.close('anna', b1.code), undefined);
        assert.equal(b1.open, true);
        assert.equal(registry.find(b1.code), b1);
        assert.deepEqual(registry.closeAllOf('anna'), [a1, a2]);
        assert.deepEqual(registry.all(), [b1]);
        assert.ok(!a1.open && !a2.open);
    });

    test('a teacher has at most so many classes open at once; another teacher\'s count is their own; closing one makes room', () => {
        const registry = createClassRegistry({ most: 40, perTeacher: 2 });
        const first = opened(registry, 'anna', '5a');
        opened(registry, 'anna', '5b');
        const beyond = registry.open({ teacherId: 'anna', name: '5c', listFolder: LISTS });
        assert.deepEqual(beyond, {
            problem: 'Sie haben schon 2 Klassen offen, so viele, wie der Server einer Lehrkraft zugleich erlaubt. Bitte erst eine schließen.',
        });
        // A name already open says that first: the teacher need close nothing for it.
        assert.deepEqual(registry.open({ teacherId: 'anna', name: '5A', listFolder: LISTS }), { problem: 'Die Klasse „5a“ ist schon offen.' });
        assert.deepEqual(registry.ofTeacher('anna').map((entry) => entry.name), ['5a', '5b']);
        opened(registry, 'bert', '7a');
        opened(registry, 'bert', '7b');
        registry.close('anna', first.code);
        assert.equal(opened(registry, 'anna', '5c').name, '5c');
        const single = createClassRegistry({ most: 40, perTeacher: 1 });
        opened(single, 'anna', '5a');
        assert.match(/** @type {any} */ (single.open({ teacherId: 'anna', name: '5b', listFolder: LISTS })).problem, /^Sie haben schon 1 Klasse offen,/);
    });

    test('a class\'s name: visible, at most 30 characters, once among the teacher\'s open classes', () => {
        const registry = createClassRegistry({ most: 40 });
        opened(registry, 'anna', '5a');
        /** @type {[string, string | RegExp][]} */
        const cases = [
            [' 5A ', 'Die Klasse „5a“ ist schon offen.'],
            ['', 'Der Name der Klasse fehlt.'],
            ['x'.repeat(31), 'Der Name der Klasse darf höchstens 30 Zeichen lang sein.'],
            ['<b>5a</b>', /^Der Name der Klasse darf nur aus Buchstaben/],
        ];
        for (const [name, problem] of cases) {
            const result = registry.open({ teacherId: 'anna', name, listFolder: LISTS });
            assert.ok('problem' in result, name);
            if (typeof problem === 'string') assert.equal(result.problem, problem);
            else assert.match(result.problem, problem);
        }
        // Another teacher's 5a is their own.
        assert.equal(opened(registry, 'bert', '5a').name, '5a');
        assert.equal(opened(registry, 'anna', '  DaZ   (2) ').name, 'DaZ (2)');
    });
});
