// @ts-check
// The head of an HTTP request, read off a connection in a way that lets the
// connection go on to another process with nothing of it lost. A socket
// handed to a child carries only what the kernel still holds, so the main
// process must not have read past what it passes on: its listening server
// makes every socket paused and with a high-water mark of 0, and this reads
// exactly what each chunk brought, so that the socket asks the kernel for
// the next chunk only when told to, and never while it is being handed over.
'use strict';

const http = require('node:http');
const { Duplex } = require('node:stream');

// Node's own limit for a request's headers.
const MAX_HEAD_BYTES = 16 * 1024;
// As long as Node's HTTP server waits for a request's headers: counted from
// the connection's start, so that a byte now and then does not keep it.
const HEAD_TIMEOUT_MS = 60000;

const HEAD_END = Buffer.from('\r\n\r\n');

/**
 * Reads until the request's headers have ended (or more than a head can
 * be has come, or the connection ended); `done` is given every byte read.
 * The socket must be paused and have a high-water mark of 0. It is not
 * read any further once `done` is called.
 * @param {import('node:net').Socket} socket
 * @param {(bytes: Buffer) => void} done
 * @param {number} [timeoutMs] how long the whole head may take; a shorter one for tests
 */
function readRequestHead(socket, done, timeoutMs = HEAD_TIMEOUT_MS) {
    /** @type {Buffer[]} */
    const chunks = [];
    let length = 0;
    let finished = false;
    function finish() {
        if (finished) return;
        finished = true;
        socket.off('readable', onReadable);
        socket.off('end', finish);
        clearTimeout(deadline);
        done(Buffer.concat(chunks, length));
    }
    function onReadable() {
        // All that is buffered, and no size: one would raise the socket's
        // high-water mark, and a read of an empty buffer would ask the
        // kernel for more.
        if (socket.readableLength > 0) {
            const chunk = socket.read();
            chunks.push(chunk);
            length += chunk.length;
        }
        const bytes = Buffer.concat(chunks, length);
        chunks.splice(0, chunks.length, bytes);
        if (bytes.includes(HEAD_END) || length > MAX_HEAD_BYTES || socket.readableEnded) {
            finish();
            return;
        }
        socket.read(0);
    }
    // Kept after the head: until HTTP or a process of seats takes the
    // socket, nobody else listens for its errors.
    function onError() {
        finished = true;
        clearTimeout(deadline);
        socket.destroy();
    }
    function onTimeout() {
        finished = true;
        socket.destroy();
    }
    socket.on('readable', onReadable);
    socket.on('end', finish);
    socket.on('error', onError);
    const deadline = setTimeout(onTimeout, timeoutMs);
    socket.read(0);
}

// Node's HTTP parser, used on a copy of the bytes only: it never touches
// the connection they came from.
const parser = http.createServer();

/** @typedef {{ request: http.IncomingMessage, head: Buffer }} Upgrade */

// Each copy's answer, for the parser's events.
/** @type {WeakMap<object, (result: Upgrade | undefined) => void>} */
const answers = new WeakMap();

/**
 * The request a head holds when it asks for an upgrade, with what came
 * after its headers; undefined for any other request or a head that does
 * not parse.
 * @param {Buffer} bytes
 * @param {(upgrade: Upgrade | undefined) => void} done
 */
function parseUpgrade(bytes, done) {
    let answered = false;
    /** @param {Upgrade | undefined} result */
    const answer = (result) => {
        if (answered) return;
        answered = true;
        done(result);
        copy.destroy();
    };
    const copy = new Duplex({
        read() {},
        write(_chunk, _encoding, callback) {
            callback();
        },
    });
    copy.on('error', () => {});
    copy.on('close', () => answer(undefined));
    answers.set(copy, answer);
    parser.emit('connection', copy);
    copy.push(bytes);
    // A head without its end is never an upgrade.
    setImmediate(() => answer(undefined));
}

parser.on('upgrade', (request, copy, head) => answers.get(copy)?.({ request, head }));
parser.on('request', (request) => answers.get(request.socket)?.(undefined));
parser.on('clientError', (_error, copy) => answers.get(copy)?.(undefined));

module.exports = { readRequestHead, parseUpgrade, MAX_HEAD_BYTES };
