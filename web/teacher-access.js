// @ts-check
'use strict';
// Who may see the teacher's view: whoever brings the token once, and from
// then on the cookie the browser got for it. The teacher's socket also
// wants the page's own origin. A new link replaces both: the old link and
// every cookie given for it stop working.

const crypto = require('node:crypto');
const { sameOrigin } = require('./hosts');
const { newTeacherSecrets } = require('./teacher-secrets');
const { PAGE_PATH, securityHeaders, notFound } = require('./teacher-pages');

const COOKIE_NAME = 'grammatikus_lehrer';

/**
 * Same length, compared without a shortcut: the digests hide the length too.
 * @param {string} given
 * @param {string} secret
 */
function sameSecret(given, secret) {
    /** @param {string} text */
    const digest = (text) => crypto.createHash('sha256').update(text, 'utf8').digest();
    return crypto.timingSafeEqual(digest(given), digest(secret));
}

/**
 * @param {string | undefined} header
 * @param {string} name
 */
function cookieValues(header, name) {
    if (typeof header !== 'string') return [];
    return header.split(';').map((part) => part.trim()).filter((part) => part.startsWith(`${name}=`))
        .map((part) => part.slice(name.length + 1));
}

/**
 * @typedef {object} GuessLimit
 * @property {(address: string, check: () => boolean, done: (verdict: string) => void) => void} submit
 * @property {() => void} close
 */

/**
 * @param {object} settings
 * @param {{ lehrerToken?: string }} settings.options
 * @param {(line: string) => void} settings.log
 * @param {(address: string) => void} settings.refused hears of each wrong token
 * @param {GuessLimit} settings.guesses bounds the wrong tokens
 * @param {import('./teacher-secrets').TeacherSecrets} [settings.secrets] kept in the data folder, so that
 *   the link and an open page outlive a restart; else made up now
 * @param {(secrets: import('./teacher-secrets').TeacherSecrets) => void} [settings.keep] keeps new ones
 *   there; throws when it cannot, and the old ones stay
 */
function createTeacherAccess({ options, log, refused, guesses, secrets, keep = () => {} }) {
    // Given by the service, else kept or made up now; the environment forgets it.
    const configured = options.lehrerToken ?? process.env.KLASSE_LEHRER_TOKEN;
    delete process.env.KLASSE_LEHRER_TOKEN;
    const made = newTeacherSecrets();
    let token = configured ? String(configured) : secrets?.token ?? made.token;
    // What the browser keeps instead of the token, so the token itself never
    // sits in a cookie store.
    let cookieSecret = secrets?.cookieSecret ?? made.cookieSecret;

    // Lax, not Strict: the link may come in a mail or from a learning
    // platform, and a Strict cookie is not sent on a redirect that began on
    // another site. Other sites' requests get no more for it: only
    // top-level GETs carry it, which change nothing, and the teacher's
    // socket also wants the page's own origin.
    const cookieHeader = () => `${COOKIE_NAME}=${cookieSecret}; Path=${PAGE_PATH}; HttpOnly; SameSite=Lax`;

    /**
     * A new link, and a new cookie for the page that asked, in place of the
     * old ones; none when the service fixed the token.
     * @returns {{ token: string, cookie: string } | undefined}
     */
    function renew() {
        if (configured) return undefined;
        const fresh = newTeacherSecrets();
        keep(fresh);
        ({ token, cookieSecret } = fresh);
        return { token, cookie: cookieHeader() };
    }

    /** @param {import('node:http').IncomingMessage} request */
    function hasCookie(request) {
        return cookieValues(request.headers.cookie, COOKIE_NAME).some((value) => sameSecret(value, cookieSecret));
    }

    /** @param {import('node:http').IncomingMessage} request */
    function allowsSocket(request) {
        return hasCookie(request) && sameOrigin(request);
    }

    /**
     * A request that brings a token: the right one, on the page's own path,
     * is sent on to the page with the cookie; anything else finds nothing.
     * @param {import('node:http').IncomingMessage} request
     * @param {import('node:http').ServerResponse} response
     * @param {string} pathname
     * @param {string} given
     */
    function signIn(request, response, pathname, given) {
        const address = request.socket.remoteAddress ?? '';
        if (pathname !== PAGE_PATH) {
            refused(address);
            notFound(response);
            return;
        }
        guesses.submit(address, () => sameSecret(given, token), (verdict) => {
            if (verdict !== 'right') {
                refused(address);
                notFound(response);
                return;
            }
            // Away from the address bar, which a projector may show.
            response.writeHead(303, {
                ...securityHeaders,
                'Set-Cookie': cookieHeader(),
                Location: PAGE_PATH,
                'Content-Length': 0,
            });
            response.end();
            log(`Lehrerseite geöffnet von ${address}`);
        });
    }

    /** @param {string[]} baseUrls */
    function startupLines(baseUrls) {
        const urls = baseUrls.map((base) => `${new URL(PAGE_PATH, base).href}?t=${encodeURIComponent(token)}`);
        return [`Lehrerseite (Adresse nicht weitergeben): ${urls.join(' ')}`];
    }

    return { hasCookie, allowsSocket, signIn, startupLines, renew, fixed: Boolean(configured) };
}

module.exports = { createTeacherAccess, COOKIE_NAME };
