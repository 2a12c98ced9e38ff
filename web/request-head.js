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
// The largest body any route of the server takes (a word set's archive);
// a larger one is refused by its declared length.
const MAX_BODY_BYTES = 64 * 1024;

/**
 * Reads on until `enough` says so (or the connection ends, or the time is
 * up, which destroys the socket); `done` is given every byte read,
 * `first` included. The socket must be paused and have a high-water mark
 * of 0. It is not read any further once `done` is called.
 * @param {import('node:net').Socket} socket
 * @param {Buffer} first what was read before
 * @param {(bytes: Buffer) => boolean} enough
 * @param {(bytes: Buffer) => void} done
 * @param {number} timeoutMs
 */
function readUntil(socket, first, enough, done, timeoutMs) {
    /** @type {Buffer[]} */
    const chunks = [first];
    let length = first.length;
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
        if (enough(bytes) || socket.readableEnded) {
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
    readUntil(socket, Buffer.alloc(0), (bytes) => bytes.includes(HEAD_END) || bytes.length > MAX_HEAD_BYTES, done, timeoutMs);
}

/**
 * Where a request's body ends in its bytes, by its Content-Length; the
 * head's end where it gives none (a request without a body), or where
 * its body is larger than any the server takes (it is refused by its
 * length, unread).
 * @param {Buffer} bytes the head and what came with it
 */
function requestEnd(bytes) {
    const headEnd = bytes.indexOf(HEAD_END);
    if (headEnd < 0) return bytes.length;
    const head = bytes.subarray(0, headEnd).toString('latin1');
    const declared = /\r\ncontent-length:[ \t]*(\d+)[ \t]*(?:\r\n|$)/i.exec(head);
    const length = declared ? Number(declared[1]) : 0;
    return headEnd + HEAD_END.length + (length > MAX_BODY_BYTES ? 0 : length);
}

/**
 * Reads the rest of a request's body after its head, so that HTTP gets the
 * whole request at once: on a socket with a high-water mark of 0 its
 * parser pauses after the first piece of a body and then fails on the
 * next one (HPE_PAUSED), which a browser's POST whose body comes in a
 * later packet than its head would meet every time.
 * @param {import('node:net').Socket} socket
 * @param {Buffer} head the bytes readRequestHead gave
 * @param {(bytes: Buffer) => void} done
 * @param {number} [timeoutMs]
 */
function readRequestBody(socket, head, done, timeoutMs = HEAD_TIMEOUT_MS) {
    const end = requestEnd(head);
    if (head.length >= end) {
        done(head);
        return;
    }
    readUntil(socket, head, (bytes) => bytes.length >= end, done, timeoutMs);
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

module.exports = { readRequestHead, readRequestBody, parseUpgrade, MAX_HEAD_BYTES, MAX_BODY_BYTES };
