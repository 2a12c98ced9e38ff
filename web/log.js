// @ts-check
'use strict';
// The server's log on its standard output. It never waits for the reader:
// while a stopped terminal or an unread pipe takes nothing, lines are
// dropped and counted, and once it takes them again the log says how many
// went missing. A reader that has gone leaves the server without a log,
// never the pupils without a server.

const fs = require('node:fs');
const net = require('node:net');

// What waits for a slow reader before lines are dropped.
const QUEUE_BYTES = 64 * 1024;
// How often a descriptor that took nothing is tried again.
const RETRY_MS = 100;

/**
 * @typedef {object} Sink
 * @property {(bytes: Buffer) => boolean} write false when the bytes were not taken
 * @property {boolean} dead
 */

/**
 * A descriptor of its own, opened non-blocking, for a terminal or a pipe:
 * the one we were given is shared with the shell, and blocking there is
 * what Node would make of it.
 * @param {number} fd
 * @param {() => void} drained
 * @param {number} queueBytes
 * @param {number} retryMs
 * @returns {Sink}
 */
function descriptorSink(fd, drained, queueBytes, retryMs) {
    /** @type {Buffer[]} */
    const pending = [];
    let pendingBytes = 0;
    /** @type {NodeJS.Timeout | undefined} */
    let retry;
    const sink = {
        dead: false,
        write(/** @type {Buffer} */ bytes) {
            if (sink.dead) return false;
            if (pendingBytes + bytes.length > queueBytes) return false;
            pending.push(bytes);
            pendingBytes += bytes.length;
            if (retry === undefined) flush();
            return true;
        },
    };
    function flush() {
        retry = undefined;
        while (pending.length > 0) {
            const first = pending[0];
            let written;
            try {
                written = fs.writeSync(fd, first);
            } catch (error) {
                if (/** @type {NodeJS.ErrnoException} */ (error).code === 'EAGAIN') break;
                // EPIPE and the like: nobody will read again.
                sink.dead = true;
                pending.length = 0;
                pendingBytes = 0;
                fs.closeSync(fd);
                return;
            }
            pendingBytes -= written;
            if (written === first.length) pending.shift();
            else pending[0] = first.subarray(written);
        }
        if (pending.length > 0) {
            retry = setTimeout(flush, retryMs);
            retry.unref();
        } else {
            drained();
        }
    }
    return sink;
}

/**
 * A socket (the journal's, or a parent's socket pair) as a stream of its
 * own, which libuv writes without blocking; its queue is bounded here.
 * @param {number} fd
 * @param {() => void} drained
 * @param {number} queueBytes
 * @returns {Sink}
 */
function socketSink(fd, drained, queueBytes) {
    const socket = new net.Socket({ fd, readable: false, writable: true });
    socket.unref();
    const sink = {
        dead: false,
        write(/** @type {Buffer} */ bytes) {
            if (sink.dead || socket.writableLength + bytes.length > queueBytes) return false;
            socket.write(bytes);
            return true;
        },
    };
    socket.on('drain', drained);
    socket.on('error', () => {
        sink.dead = true;
        socket.destroy();
    });
    return sink;
}

/**
 * A file (or anything else that does not keep a writer waiting).
 * @param {number} fd
 * @returns {Sink}
 */
function plainSink(fd) {
    const sink = {
        dead: false,
        write(/** @type {Buffer} */ bytes) {
            if (sink.dead) return false;
            try {
                fs.writeSync(fd, bytes);
                return true;
            } catch {
                sink.dead = true;
                return false;
            }
        },
    };
    return sink;
}

/**
 * @param {number} fd
 * @param {() => void} drained
 * @param {number} queueBytes
 * @param {number} retryMs
 * @returns {Sink}
 */
function openSink(fd, drained, queueBytes, retryMs) {
    let stat;
    try {
        stat = fs.fstatSync(fd);
    } catch {
        return { dead: true, write: () => false };
    }
    if (stat.isSocket()) return socketSink(fd, drained, queueBytes);
    if (stat.isFIFO() || stat.isCharacterDevice()) {
        const { O_WRONLY, O_NONBLOCK, O_NOCTTY, O_APPEND } = fs.constants;
        try {
            // The same pipe or terminal, as a file description whose
            // non-blocking mode nobody else shares.
            const own = fs.openSync(`/proc/self/fd/${fd}`, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_APPEND);
            return descriptorSink(own, drained, queueBytes, retryMs);
        } catch (error) {
            // A pipe whose reader has gone already.
            if (/** @type {NodeJS.ErrnoException} */ (error).code === 'ENXIO') return { dead: true, write: () => false };
        }
    }
    return plainSink(fd);
}

/**
 * @param {{ fd?: number, now?: () => Date, queueBytes?: number, retryMs?: number }} [settings]
 */
function createLog({ fd = 1, now = () => new Date(), queueBytes = QUEUE_BYTES, retryMs = RETRY_MS } = {}) {
    let dropped = 0;
    const stamp = () => now().toISOString().slice(11, 19);
    const sink = openSink(fd, () => tellDropped(), queueBytes, retryMs);


    // After the lines that waited, before any new one.
    function tellDropped() {
        if (dropped === 0) return;
        const count = dropped;
        // Taken first: the write may come back here once the reader has caught up.
        dropped = 0;
        const text = `${stamp()} ${count} ${count === 1 ? 'Zeile' : 'Zeilen'} des Protokolls ausgelassen: `
            + 'die Ausgabe nahm eine Weile nichts an.\n';
        if (!sink.write(Buffer.from(text))) dropped += count;
    }

    /** @param {string} text */
    function put(text) {
        if (sink.dead) return;
        if (dropped > 0) tellDropped();
        if (dropped > 0 || !sink.write(Buffer.from(text))) dropped += 1;
    }

    return {
        /** One line, with the time of day first. @param {string} text */
        line: (text) => put(`${stamp()} ${text}\n`),
        /** As it is, such as a QR code. @param {string} text */
        raw: (text) => put(text),
        /** Whether the log still has a reader. */
        alive: () => !sink.dead,
    };
}

module.exports = { createLog, QUEUE_BYTES };
