// @ts-check
'use strict';
// A seat's waiting shell: told its pupil has come, it becomes the trainer,
// in the folder of the pupil's class when the line names one.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const { spawnSeat, takeSeat } = require('../seat');
const { waitFor } = require('./helpers');

/**
 * What the "trainer" (here pwd) prints once the seat is taken with this line.
 * @param {string} own the seat's own folder
 * @param {string | undefined} folder the class's
 */
async function trainerFolder(own, folder) {
    const seat = spawnSeat({ programm: '/bin/pwd', ordner: own, drucken: 'seite', druckabstand: 60 });
    let output = '';
    seat.onData((data) => { output += data; });
    const ended = new Promise((resolve) => seat.onExit(resolve));
    seat.write(takeSeat(folder).toString());
    await ended;
    await waitFor('the output', () => output.includes('\n'), 5000).catch(() => {});
    // The line itself comes first where the shell had not yet turned its
    // echo off (a seat taken the moment it was made): pwd's is the last.
    return output.trim().split(/\r?\n/).at(-1) ?? '';
}

test('the trainer runs in the class\'s folder, or in the seat\'s own without one; a line break is refused', async () => {
    const base = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-sitz-'));
    try {
        const own = path.join(base, 'eigene');
        const ofClass = path.join(base, 'Klasse 5a – Wörter');
        fs.mkdirSync(own);
        fs.mkdirSync(ofClass);
        assert.equal(await trainerFolder(own, ofClass), ofClass);
        assert.equal(await trainerFolder(own, undefined), own);
        // A folder that went meanwhile starts no trainer in the wrong one.
        assert.equal(await trainerFolder(own, path.join(base, 'fehlt')).then((text) => text.includes(own)), false);
        assert.throws(() => takeSeat(`${ofClass}\n/etc`), /line break/);
    } finally {
        fs.rmSync(base, { recursive: true, force: true });
    }
});
