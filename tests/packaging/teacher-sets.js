// @ts-check
'use strict';
// A teacher at a classroom server's word sets, by the teacher's link: a
// copy of the shipped lists, one list read and saved again (written as
// CP437), the copy downloaded as a zip and uploaded as another set. Exits 0
// when every step is answered as it should be, 1 with the answer that is
// not.
// Usage: node teacher-sets.js TEACHER_LINK

const http = require('node:http');

const [link] = process.argv.slice(2);

/**
 * @param {string} method
 * @param {string} where
 * @param {{ cookie?: string, token?: string, body?: Buffer }} [how]
 * @returns {Promise<{ status: number, headers: http.IncomingHttpHeaders, body: Buffer }>}
 */
function ask(method, where, { cookie, token, body } = {}) {
    /** @type {http.OutgoingHttpHeaders} */
    const headers = {};
    if (cookie) headers.cookie = cookie;
    if (token) headers['x-grammatikus-token'] = token;
    if (body) headers['content-length'] = body.length;
    return new Promise((resolve, reject) => {
        const request = http.request(new URL(where, link), { method, headers }, (response) => {
            const chunks = [];
            response.on('data', (chunk) => chunks.push(chunk));
            response.on('end', () => resolve({ status: response.statusCode ?? 0, headers: response.headers, body: Buffer.concat(chunks) }));
        });
        request.on('error', reject);
        request.end(body);
    });
}

/**
 * @param {string} what
 * @param {{ status: number, body: Buffer }} answer
 * @param {number} status
 */
function expect(what, answer, status) {
    if (answer.status === status) return;
    console.error(`FAIL: ${what}: ${answer.status} ${answer.body.toString('utf8').slice(0, 300)}`);
    process.exit(1);
}

async function main() {
    const signedIn = await ask('GET', link);
    expect('the teacher\'s link', signedIn, 303);
    const cookie = String(signedIn.headers['set-cookie']?.[0]).split(';')[0];
    const page = await ask('GET', '/lehrer', { cookie });
    const token = /<meta name="grammatikus-token" content="([^"]+)"/.exec(page.body.toString('utf8'))?.[1];
    const json = (/** @type {object} */ value) => Buffer.from(JSON.stringify(value));
    expect('a copy of the shipped lists', await ask('POST', '/lehrer/sammlungen/neu',
        { cookie, token, body: json({ vonQuelle: 'shipped', vonName: 'vorgabe', name: 'probe' }) }), 201);
    const list = await ask('GET', '/lehrer/sammlungen/liste?quelle=own&name=probe&datei=artikel.txt', { cookie });
    expect('a list as rows', list, 200);
    const { rows, version } = JSON.parse(list.body.toString('utf8'));
    expect('the list saved', await ask('POST', '/lehrer/sammlungen/speichern',
        { cookie, token, body: json({ name: 'probe', datei: 'artikel.txt', rows, version }) }), 200);
    const archive = await ask('GET', '/lehrer/sammlungen/archiv?quelle=own&name=probe', { cookie });
    expect('the set as a zip', archive, 200);
    expect('the zip uploaded', await ask('POST', '/lehrer/sammlungen/hochladen?name=probe-zwei', { cookie, token, body: archive.body }), 201);
}

main().catch((error) => {
    console.error(`FAIL: ${error.message}`);
    process.exit(1);
});
