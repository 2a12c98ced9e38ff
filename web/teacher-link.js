// @ts-check
'use strict';
// A new link for the one teacher's page, asked for on the page itself: a
// link seen on a projector or sent to the wrong address stops working. A
// POST with the page's token from the page's own origin, because its
// answer gives the asking page the new cookie; every other teacher's page
// open now is closed, and its old cookie lets it in no more. A GET says
// whether there can be one, before the teacher asks.

const { CLOSE_NEW_LINK } = require('./close-codes');
const { DataFolderError } = require('./data-folder');
const { PAGE_PATH, notFound, securityHeaders } = require('./teacher-pages');

const NEW_LINK_PATH = `${PAGE_PATH}/neuer-link`;
const FIXED = 'Der Link der Lehrerseite steht fest in den Einstellungen des Servers (KLASSE_LEHRER_TOKEN): '
    + 'einen neuen gibt es nur dort, mit einem Neustart.';

/**
 * @param {import('node:http').ServerResponse} response
 * @param {number} status
 * @param {object} body
 * @param {Record<string, string>} [headers]
 */
function sendJson(response, status, body, headers = {}) {
    const text = Buffer.from(JSON.stringify(body), 'utf8');
    response.writeHead(status, {
        ...securityHeaders, ...headers, 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': text.length,
    });
    response.end(text);
}

/**
 * @param {object} settings
 * @param {{ hasCookie: (request: import('node:http').IncomingMessage) => boolean,
 *   renew: () => { token: string, cookie: string } | undefined, fixed: boolean }} settings.access
 * @param {(request: import('node:http').IncomingMessage) => boolean} settings.allowsChange
 *   a POST of the teacher's own page, with its token
 * @param {(code: number, reason: string) => void} settings.closePages closes the teacher's pages open now
 * @param {(line: string) => void} settings.log
 */
function createNewLink({ access, allowsChange, closePages, log }) {
    /**
     * Whether the request asked for a new link, and so was answered.
     * @param {import('node:http').IncomingMessage} request
     * @param {import('node:http').ServerResponse} response
     * @param {string} pathname
     */
    return function newLink(request, response, pathname) {
        if (pathname !== NEW_LINK_PATH || (request.method !== 'POST' && request.method !== 'GET')) return false;
        // Nothing is read from the body.
        request.resume();
        if (!access.hasCookie(request)) {
            notFound(response);
            return true;
        }
        if (request.method === 'GET') {
            sendJson(response, 200, access.fixed ? { fehler: FIXED } : {});
            return true;
        }
        if (!allowsChange(request)) {
            sendJson(response, 403, { fehler: 'Einen neuen Link gibt es nur über die Lehrerseite selbst.' });
            return true;
        }
        /** @type {{ token: string, cookie: string } | undefined} */
        let renewed;
        try {
            renewed = access.renew();
        } catch (error) {
            if (!(error instanceof DataFolderError)) throw error;
            log(`Lehrerseite: neuer Link nicht gespeichert (${error.message})`);
            sendJson(response, 500, { fehler: 'Der neue Link lässt sich nicht speichern; der alte gilt weiter.' });
            return true;
        }
        if (!renewed) {
            sendJson(response, 409, { fehler: FIXED });
            return true;
        }
        sendJson(response, 200, { link: `${PAGE_PATH}?t=${encodeURIComponent(renewed.token)}` }, { 'Set-Cookie': renewed.cookie });
        log(`Lehrerseite: neuer Link, gemacht von ${request.socket.remoteAddress ?? ''}; der alte gilt nicht mehr`);
        closePages(CLOSE_NEW_LINK, 'Neuer Link');
        return true;
    };
}

module.exports = { createNewLink, NEW_LINK_PATH };
