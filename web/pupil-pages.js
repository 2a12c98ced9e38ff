// @ts-check
'use strict';
// The pupils' page's files and the headers every answer of the main
// process's HTTP server carries. Only the files listed here are handed
// out; no other path exists.

const fs = require('node:fs');
const path = require('node:path');

const xtermDir = path.dirname(require.resolve('@xterm/xterm/package.json'));
const pageDir = path.join(__dirname, 'page');

const SCRIPT = 'text/javascript; charset=utf-8';
const STYLE = 'text/css; charset=utf-8';
const TEXT = 'text/plain; charset=utf-8';

/** @typedef {{ file: string, type: string, body?: Buffer }} PageFile */

/** @type {Array<[string, PageFile]>} */
const FILES = [
    ['/', { file: path.join(pageDir, 'index.html'), type: 'text/html; charset=utf-8' }],
    ['/klasse.js', { file: path.join(pageDir, 'klasse.js'), type: SCRIPT }],
    ['/klasse.css', { file: path.join(pageDir, 'klasse.css'), type: STYLE }],
    ['/klassenstrom.js', { file: path.join(pageDir, 'klassenstrom.js'), type: SCRIPT }],
    ['/klang.js', { file: path.join(pageDir, 'klang.js'), type: SCRIPT }],
    ['/vorname.js', { file: path.join(pageDir, 'vorname.js'), type: SCRIPT }],
    ['/reader.js', { file: path.join(pageDir, 'reader.js'), type: SCRIPT }],
    ['/key-row.js', { file: path.join(pageDir, 'key-row.js'), type: SCRIPT }],
    ['/languages.js', { file: path.join(pageDir, 'languages.js'), type: SCRIPT }],
    ['/meaning-panel.js', { file: path.join(pageDir, 'meaning-panel.js'), type: SCRIPT }],
    ['/reconnect.js', { file: path.join(pageDir, 'reconnect.js'), type: SCRIPT }],
    ['/xterm.js', { file: path.join(xtermDir, 'lib', 'xterm.js'), type: SCRIPT }],
    ['/xterm.css', { file: path.join(xtermDir, 'css', 'xterm.css'), type: STYLE }],
];

const SECURITY_HEADERS = {
    // No other site may show the page in a frame of its own.
    'Content-Security-Policy': "default-src 'self'; connect-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'",
    'X-Content-Type-Options': 'nosniff',
    'Referrer-Policy': 'no-referrer',
    'Cache-Control': 'no-store',
};

const WRONG_HOST_TEXT = 'Unter diesem Namen ist der Klassenserver nicht erreichbar. '
    + 'Bitte die Adresse öffnen, die die Lehrerin oder der Lehrer nennt.\n';

/**
 * The pages' files, read once: at start, before root is given up, since
 * they may lie where the unprivileged user cannot read. The start page
 * learns whether to ask for the class code from the page itself.
 * @param {{ ohneCode: boolean }} options
 */
function loadPupilPages({ ohneCode }) {
    /** @type {Map<string, { type: string, body: Buffer }>} */
    const files = new Map();
    for (const [url, { file, type }] of FILES) files.set(url, { type, body: fs.readFileSync(file) });
    const page = /** @type {{ type: string, body: Buffer }} */ (files.get('/'));
    page.body = Buffer.from(page.body.toString('utf8')
        .replace('data-klassencode="ja"', `data-klassencode="${ohneCode ? 'nein' : 'ja'}"`));

    /**
     * @param {import('node:http').IncomingMessage} request
     * @param {import('node:http').ServerResponse} response
     */
    function serve(request, response) {
        const entry = files.get(request.url ?? '');
        if (!entry || (request.method !== 'GET' && request.method !== 'HEAD')) {
            response.writeHead(404, { ...SECURITY_HEADERS, 'Content-Type': TEXT });
            response.end('Nicht gefunden.\n');
            return;
        }
        response.writeHead(200, { ...SECURITY_HEADERS, 'Content-Type': entry.type, 'Content-Length': entry.body.length });
        response.end(request.method === 'HEAD' ? undefined : entry.body);
    }

    return { serve };
}

/**
 * The answer to a request for a name that is not ours.
 * @param {import('node:http').ServerResponse} response
 */
function refuseWrongHost(response) {
    response.writeHead(421, { ...SECURITY_HEADERS, 'Content-Type': TEXT });
    response.end(WRONG_HOST_TEXT);
}

/**
 * The same for an upgrade, which has no response object: written on its
 * socket, which then closes.
 * @param {import('node:stream').Duplex} socket
 */
function refuseWrongHostSocket(socket) {
    socket.end(`HTTP/1.1 421 Misdirected Request\r\nConnection: close\r\nContent-Type: ${TEXT}\r\n`
        + `Content-Length: ${Buffer.byteLength(WRONG_HOST_TEXT)}\r\n\r\n${WRONG_HOST_TEXT}`, () => socket.destroy());
}

module.exports = { loadPupilPages, refuseWrongHost, refuseWrongHostSocket, SECURITY_HEADERS };
