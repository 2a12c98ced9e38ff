// @ts-check
'use strict';
// The teacher's page itself: its three files, and the headers every answer
// to the teacher carries, a refusal included.

const fs = require('node:fs');
const path = require('node:path');

const PAGE_PATH = '/lehrer';

/** @type {Readonly<Record<string, string>>} */
const securityHeaders = {
    // Pupils' words are shown as text; no script but our own may run.
    'Content-Security-Policy': "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
        + "img-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
    'X-Content-Type-Options': 'nosniff',
    // The page's address once held the token.
    'Referrer-Policy': 'no-referrer',
    'Cache-Control': 'no-store',
};

const pageDir = path.join(__dirname, 'page');
// Where the page's token goes in lehrer.html.
const TOKEN_SLOT = 'content="SEITENSCHLUESSEL"';
// And whether the teacher opens classes of their own.
const CLASSES_SLOT = 'data-klassen="nein"';
// And what the record keeps.
const RECORD_SLOT = '<p id="aufzeichnung">Aufzeichnung: aus</p>';

/** @typedef {{ file: string, type: string, body?: Buffer }} PageFile */

/** @type {Map<string, PageFile>} */
const files = new Map([
    [PAGE_PATH, { file: 'lehrer.html', type: 'text/html; charset=utf-8' }],
    [`${PAGE_PATH}/lehrer.js`, { file: 'lehrer.js', type: 'text/javascript; charset=utf-8' }],
    [`${PAGE_PATH}/lehrer.css`, { file: 'lehrer.css', type: 'text/css; charset=utf-8' }],
    // What the teacher's pages share of their look.
    [`${PAGE_PATH}/lehrer-grund.css`, { file: 'lehrer-grund.css', type: 'text/css; charset=utf-8' }],
    // The earlier lessons, from the record.
    [`${PAGE_PATH}/stunden`, { file: 'stunden.html', type: 'text/html; charset=utf-8' }],
    [`${PAGE_PATH}/stunden.js`, { file: 'stunden.js', type: 'text/javascript; charset=utf-8' }],
    [`${PAGE_PATH}/stunden.css`, { file: 'stunden.css', type: 'text/css; charset=utf-8' }],
]);

// The editor of word sets: a page of its own beside the teacher's, under
// the same cookie and policy, with a token of its own for its changes.
const SETS_PAGE_PATH = `${PAGE_PATH}/sammlungen.html`;
files.set(SETS_PAGE_PATH, { file: 'sammlungen.html', type: 'text/html; charset=utf-8' });
files.set(`${PAGE_PATH}/set-requests.js`, { file: 'set-requests.js', type: 'text/javascript; charset=utf-8' });
files.set(`${PAGE_PATH}/sammlungen.js`, { file: 'sammlungen.js', type: 'text/javascript; charset=utf-8' });
files.set(`${PAGE_PATH}/sammlungen.css`, { file: 'sammlungen.css', type: 'text/css; charset=utf-8' });
files.set(`${PAGE_PATH}/meanings-table.js`, { file: 'meanings-table.js', type: 'text/javascript; charset=utf-8' });

// Read once, when the first view is made: a missing file stops the start, not a teacher's request.
function loadPageFiles() {
    for (const entry of files.values()) entry.body ??= fs.readFileSync(path.join(pageDir, entry.file));
}

// The data folder's path is the administrator's text: on the page it is text, never markup.
/** @param {string} text */
function htmlText(text) {
    return text.replace(/[&<>"']/g, (mark) => `&#${mark.charCodeAt(0)};`);
}

/** @param {import('node:http').ServerResponse} response */
function notFound(response) {
    response.writeHead(404, { ...securityHeaders, 'Content-Type': 'text/plain; charset=utf-8' });
    response.end('Nicht gefunden.\n');
}

/**
 * The page's file at this path, or a 404 when there is none.
 * @param {import('node:http').IncomingMessage} request
 * @param {import('node:http').ServerResponse} response
 * @param {string} pathname
 * @param {string} [pageToken] for the page itself: its token for the teacher's actions
 * @param {boolean} [manyClasses] whether the page opens classes
 * @param {string} [recordLine] whether and where answers are kept, and how long
 */
function sendPageFile(request, response, pathname, pageToken = '', manyClasses = false, recordLine = 'Aufzeichnung: aus') {
    const entry = files.get(pathname);
    if (!entry || !entry.body) {
        notFound(response);
        return;
    }
    // Each page's own token for its actions, in the one place the page
    // reads it; it holds only base64url characters and a dot.
    const body = entry.type.startsWith('text/html')
        ? Buffer.from(entry.body.toString('utf8').replace(TOKEN_SLOT, `content="${pageToken}"`)
            .replace(CLASSES_SLOT, `data-klassen="${manyClasses ? 'ja' : 'nein'}"`)
            .replace(RECORD_SLOT, () => `<p id="aufzeichnung">${htmlText(recordLine)}</p>`), 'utf8')
        : pathname === SETS_PAGE_PATH
            ? Buffer.from(entry.body.toString('utf8').replace(TOKEN_SLOT, `content="${pageToken}"`), 'utf8')
            : entry.body;
    response.writeHead(200, { ...securityHeaders, 'Content-Type': entry.type, 'Content-Length': body.length });
    response.end(request.method === 'HEAD' ? undefined : body);
}

module.exports = { PAGE_PATH, SETS_PAGE_PATH, securityHeaders, loadPageFiles, notFound, sendPageFile };
