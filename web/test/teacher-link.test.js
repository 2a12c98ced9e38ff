// @ts-check
'use strict';
// A new link for the one teacher's page, behind a bare HTTP server: only
// the page itself gets one (its cookie, its token, its origin); then the
// old link and the old cookie find nothing, the pages open with it are
// closed, and the new link and the cookie of the answer work. A token the
// service fixed makes no new link; new secrets that cannot be kept leave
// the old ones.

const assert = require('node:assert/strict');
const http = require('node:http');
const { describe, test } = require('node:test');
const WebSocket = require('ws');
const { CLOSE_NEW_LINK } = require('../close-codes');
const { DataFolderError } = require('../data-folder');
const { createGuessLimit } = require('../guess-limit');
const { createTeacherView } = require('../teacher');
const { newTeacherSecrets } = require('../teacher-secrets');
const { listenOnLoopback } = require('./helpers');

/**
 * @param {string} url
 * @param {{ method?: string, headers?: Record<string, string> }} [how]
 * @returns {Promise<{ status: number | undefined, headers: http.IncomingHttpHeaders, body: string }>}
 */
function ask(url, { method = 'GET', headers = {} } = {}) {
    return new Promise((resolve, reject) => {
        const request = http.request(url, { method, headers }, (response) => {
            const chunks = /** @type {Buffer[]} */ ([]);
            response.on('data', (chunk) => chunks.push(chunk));
            response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks).toString('utf8') }));
        });
        request.on('error', reject);
        request.end();
    });
}

/** @param {{ headers: http.IncomingHttpHeaders }} response */
const cookieOf = (response) => String(response.headers['set-cookie']?.[0]?.split(';')[0]);

/**
 * A one-class teacher's view behind a server of its own.
 * @param {{ token?: string, keep?: (secrets: import('../teacher-secrets').TeacherSecrets) => void }} [settings]
 *   token: the service's fixed one
 */
async function harness({ token, keep } = {}) {
    const secrets = newTeacherSecrets();
    const logged = /** @type {string[]} */ ([]);
    const view = createTeacherView({
        log: (line) => logged.push(line), options: token ? { lehrerToken: token } : {}, secrets, keepSecrets: keep,
        guesses: createGuessLimit({ wrongDelayMs: 0, perSecond: 1e6, burst: 1e6 }),
    });
    const server = http.createServer((request, response) => {
        if (!view.handleRequest(request, response)) response.end('Schülerseite');
    });
    server.on('upgrade', (request, socket, head) => {
        if (!view.handleUpgrade(request, socket, head)) socket.destroy();
    });
    const base = `http://127.0.0.1:${await listenOnLoopback(server)}`;
    /** @param {string} given */
    const signIn = async (given) => ask(`${base}/lehrer?t=${encodeURIComponent(given)}`);
    /** The page as a cookie gets it, with its token. @param {string} cookie */
    const page = async (cookie) => {
        const got = await ask(`${base}/lehrer`, { headers: { cookie } });
        return { status: got.status, token: /name="grammatikus-token" content="([^"]*)"/.exec(got.body)?.[1] ?? '' };
    };
    /** @param {string} cookie @param {Record<string, string>} [headers] */
    const newLink = (cookie, headers = {}) => ask(`${base}/lehrer/neuer-link`, { method: 'POST', headers: { cookie, ...headers } });
    return {
        view, logged, base, secrets, signIn, page, newLink,
        close: () => {
            view.close();
            server.closeAllConnections?.();
            return new Promise((resolve) => server.close(resolve));
        },
    };
}

describe('Neuer Link der Lehrerseite', () => {
    test('only the page itself gets one; then the old link, cookie and socket are gone and the new ones work', async () => {
        const kept = /** @type {import('../teacher-secrets').TeacherSecrets[]} */ ([]);
        const h = await harness({ keep: (secrets) => kept.push(secrets) });
        try {
            const oldCookie = cookieOf(await h.signIn(h.secrets.token));
            const { token: pageToken } = await h.page(oldCookie);
            assert.ok(pageToken.length > 20);
            const origin = { origin: h.base, 'x-grammatikus-token': pageToken };
            /** @type {[string, () => ReturnType<typeof ask>, number][]} */
            const refused = [
                ['no cookie', () => h.newLink('', origin), 404],
                ['no page token', () => h.newLink(oldCookie, { origin: h.base }), 403],
                ['another page token', () => h.newLink(oldCookie, { origin: h.base, 'x-grammatikus-token': `${pageToken.slice(0, -2)}xx` }), 403],
                ['a foreign origin', () => h.newLink(oldCookie, { ...origin, origin: 'http://elsewhere.example' }), 403],
            ];
            for (const [what, asked, status] of refused) assert.equal((await asked()).status, status, what);
            // A GET only says that there can be one.
            const said = await ask(`${h.base}/lehrer/neuer-link`, { headers: { cookie: oldCookie, ...origin } });
            assert.deepEqual([said.status, JSON.parse(said.body)], [200, {}]);
            assert.equal((await ask(`${h.base}/lehrer/neuer-link`)).status, 404, 'a GET without the cookie');
            assert.deepEqual(kept, [], 'nothing renewed by a refused request or a GET');
            assert.equal((await h.signIn(h.secrets.token)).status, 303, 'the old link still works');

            const open = new WebSocket(`${h.base.replace('http', 'ws')}/lehrer/strom`, { headers: { cookie: oldCookie } });
            await new Promise((resolve, reject) => { open.on('open', resolve); open.on('error', reject); });
            const closed = new Promise((resolve) => open.on('close', (code) => resolve(code)));

            const renewed = await h.newLink(oldCookie, origin);
            assert.equal(renewed.status, 200, renewed.body);
            const { link } = JSON.parse(renewed.body);
            const newToken = new URL(link, h.base).searchParams.get('t') ?? '';
            assert.equal(kept.length, 1);
            assert.equal(kept[0].token, newToken);
            assert.notEqual(newToken, h.secrets.token);
            assert.equal(await closed, CLOSE_NEW_LINK);
            assert.ok(h.logged.some((line) => line.startsWith('Lehrerseite: neuer Link')), h.logged.join('\n'));
            assert.ok(h.logged.every((line) => !line.includes(newToken)), 'the new link in the log');

            // The old link and cookie find nothing; the answer's cookie and the new link do.
            assert.equal((await h.signIn(h.secrets.token)).status, 404);
            assert.equal((await h.page(oldCookie)).status, 404);
            assert.equal((await h.page(cookieOf(renewed))).status, 200);
            const signedIn = await h.signIn(newToken);
            assert.equal(signedIn.status, 303);
            assert.equal(cookieOf(signedIn), cookieOf(renewed));
            const again = new WebSocket(`${h.base.replace('http', 'ws')}/lehrer/strom`, { headers: { cookie: oldCookie } });
            assert.equal(await new Promise((resolve) => { again.on('open', () => resolve('open')); again.on('error', () => resolve('refused')); }), 'refused');
        } finally {
            await h.close();
        }
    });

    test('a token the service fixed, or secrets that cannot be kept, make no new link and leave the old one working', async () => {
        /** @type {[string, Parameters<typeof harness>[0], number, RegExp][]} */
        const cases = [
            ['fixed', { token: 'Lehrer-Schluessel-fuer-Tests-0123456789' }, 409, /KLASSE_LEHRER_TOKEN/],
            ['not kept', { keep: () => { throw new DataFolderError('lehrerseite.json lässt sich nicht schreiben', 1); } }, 500, /der alte gilt weiter/],
        ];
        for (const [what, settings, status, message] of cases) {
            const h = await harness(settings);
            try {
                const link = settings?.token ?? h.secrets.token;
                const cookie = cookieOf(await h.signIn(link));
                const { token } = await h.page(cookie);
                const said = JSON.parse((await ask(`${h.base}/lehrer/neuer-link`, { headers: { cookie } })).body);
                assert.equal(said.fehler === undefined, what !== 'fixed', `${what}: said before`);
                const answer = await h.newLink(cookie, { origin: h.base, 'x-grammatikus-token': token });
                assert.equal(answer.status, status, what);
                assert.match(JSON.parse(answer.body).fehler, message, what);
                assert.equal(answer.headers['set-cookie'], undefined, what);
                assert.equal((await h.page(cookie)).status, 200, `${what}: the old cookie`);
                assert.equal((await h.signIn(link)).status, 303, `${what}: the old link`);
            } finally {
                await h.close();
            }
        }
    });
});
