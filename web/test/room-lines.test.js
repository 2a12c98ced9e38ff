// @ts-check
'use strict';
// The start lines in the server's terminal: last at start, after the count
// of seats, and again on Enter where the input is a terminal (a pty here).

const assert = require('node:assert/strict');
const path = require('node:path');
const { test } = require('node:test');
const pty = require('node-pty');
const h = require('./helpers');

test('the code and the addresses come last at start and again on Enter in the terminal', async () => {
    const ordner = h.fixtureWordLists('die,Tür');
    const server = pty.spawn(process.execPath, [path.join(h.webDir, 'server.js'), '--port', '0', '--programm', h.trainerBinary, '--ordner', ordner], {
        cols: 200, rows: 50, env: { ...process.env, KLASSE_CODE: h.CLASS_CODE },
    });
    let output = '';
    server.onData((data) => { output += data; });
    const exited = new Promise((resolve) => server.onExit(resolve));
    const codeLines = () => output.split(/\r?\n/).filter((line) => line.includes(`Klassencode: ${h.CLASS_CODE}`)).length;
    try {
        await h.waitFor('the teacher\'s line', () => /Lehrerseite[^\r\n]*http/.test(output));
        const lines = output.split(/\r?\n/).map((line) => line.replace(/^\d\d:\d\d:\d\d /, '')).filter((line) => line.trim() !== '');
        const last = lines.slice(-5);
        assert.match(last[0], /^Grammatikus-Klasse bereit: http/, output);
        assert.match(last[2], /^Klassencode: /, output);
        assert.match(last[3], /^Aufzeichnung: /, output);
        assert.match(last[4], /^Lehrerseite/, output);
        assert.ok(lines.findIndex((line) => /Plätze bereit/.test(line)) < lines.length - 5, output);
        assert.equal(codeLines(), 1);
        server.write('\r');
        await h.waitFor('the lines again', () => codeLines() === 2);
    } finally {
        server.kill('SIGTERM');
        await exited;
        require('node:fs').rmSync(ordner, { recursive: true, force: true });
    }
});
