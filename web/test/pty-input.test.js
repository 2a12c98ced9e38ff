// @ts-check
'use strict';
// A trainer's input without a pty: a FIFO opened non-blocking for both
// ends stands in for the pty's master, full once its buffer is.

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const { createPtyInput, ptyInputFor } = require('../pty-input');
const h = require('./helpers');

function fifo(t) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-eingabe-'));
    const file = path.join(dir, 'pty');
    execFileSync('mkfifo', [file]);
    // Read and write on one descriptor: a FIFO opened so never waits for its other end.
    const fd = fs.openSync(file, fs.constants.O_RDWR | fs.constants.O_NONBLOCK);
    t.after(() => {
        fs.closeSync(fd);
        fs.rmSync(dir, { recursive: true, force: true });
    });
    return fd;
}

function readAll(fd) {
    const chunks = [];
    const buffer = Buffer.alloc(65536);
    for (;;) {
        let read;
        try {
            read = fs.readSync(fd, buffer);
        } catch (error) {
            if (error.code === 'EAGAIN') break;
            throw error;
        }
        if (read === 0) break;
        chunks.push(Buffer.from(buffer.subarray(0, read)));
    }
    return Buffer.concat(chunks);
}

test('what the trainer has not taken is queued and told, and goes on in order as it takes it', async (t) => {
    const fd = fifo(t);
    const told = [];
    const input = createPtyInput(fd, { queued: (bytes) => told.push(bytes), failed: (error) => assert.fail(error) });
    const sent = Buffer.from(Array.from({ length: 300 * 1024 }, (_, i) => i % 251));
    for (let at = 0; at < sent.length; at += 4096) input.write(sent.subarray(at, at + 4096));
    const most = Math.max(...told);
    assert.ok(most > 64 * 1024, `more than the pipe holds waits in the queue (at most ${most} told)`);
    const received = [];
    await h.waitFor('everything taken', () => {
        received.push(readAll(fd));
        return told.at(-1) === 0;
    });
    received.push(readAll(fd));
    assert.ok(Buffer.concat(received).equals(sent), 'every byte, in order');
});

test('a pty that takes no more input fails once; nothing is written after the stop', async (t) => {
    const fd = fifo(t);
    const failures = [];
    const closed = createPtyInput(-1, { queued: () => {}, failed: (error) => failures.push(error.code) });
    closed.write(Buffer.from('\n'));
    closed.write(Buffer.from('x'));
    assert.equal(failures.length, 1, 'told once, and the input stops');
    // A node-pty without the master's number fails the same way.
    const without = ptyInputFor(/** @type {any} */ ({}), { queued: () => {}, failed: (error) => failures.push(error.code) });
    without.write(Buffer.from('\n'));
    assert.equal(failures.length, 2);

    const stopped = createPtyInput(fd, { queued: () => {}, failed: (error) => assert.fail(error) });
    stopped.write(Buffer.from('vorher'));
    stopped.stop();
    stopped.write(Buffer.from('nachher'));
    assert.equal(readAll(fd).toString(), 'vorher');
});
