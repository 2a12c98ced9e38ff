// @ts-check
'use strict';
// Shared by the browser tests and the benchmark: a classroom server on a
// free port with fixture word lists, headless Chromium, and ways to read
// the trainer's screen and processes.

const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const { after, before, test } = require('node:test');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');

const webDir = path.join(__dirname, '..');
const projectDir = path.join(webDir, '..');
// The trainer the tests start: the tests' build, which draws its title
// without the eight seconds of waits. The program's own build is for what
// its title's wait is part of, and for the benchmarks.
const trainerBinary = path.resolve(process.env.GRAMMATIKUS_TEST_BIN || path.join(projectDir, 'build', 'grammatikus-test'));
const programBinary = path.resolve(process.env.GRAMMATIKUS_BIN || path.join(projectDir, 'build', 'grammatikus'));

// The class code the tests' servers are given, in their environment.
const CLASS_CODE = 'KL4SSE';

// As scripts/klasse.sh and the package start the server.
/** @type {string[]} */
const SERVER_NODE_FLAGS = [];

// Polling time-outs are generous on purpose: shared machines are slow at times.
const TIMEOUT_MS = 60000;

async function waitFor(what, probe, timeoutMs = TIMEOUT_MS) {
    const deadline = Date.now() + timeoutMs;
    let last;
    for (;;) {
        try {
            last = await probe();
            if (last) return last;
        } catch (error) {
            last = error;
        }
        if (Date.now() > deadline) throw new Error(`Zeitüberschreitung beim Warten auf: ${what} (zuletzt: ${last})`);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

// The code page of the word lists, for the few letters the fixtures use.
const cp437 = new Map([['ä', 0x84], ['ö', 0x94], ['ü', 0x81], ['Ä', 0x8e], ['Ö', 0x99], ['Ü', 0x9a], ['ß', 0xe1]]);
function toCp437(text) {
    return Buffer.from([...text].map((ch) => {
        if (cp437.has(ch)) return cp437.get(ch);
        if (ch.charCodeAt(0) < 0x80) return ch.charCodeAt(0);
        throw new Error(`no CP437 code for ${ch} in the fixture table`);
    }));
}

// The shipped word lists, with the article list cut to the one given entry
// so that every task draws it. Readable by the unprivileged trainer user.
function fixtureWordLists(articleLine) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-klasse-'));
    fs.chmodSync(dir, 0o755);
    const shipped = path.join(projectDir, 'wordlists');
    // The shipped folder also holds the sets for other levels, in folders of their own.
    for (const entry of fs.readdirSync(shipped, { withFileTypes: true })) {
        if (entry.isFile()) fs.copyFileSync(path.join(shipped, entry.name), path.join(dir, entry.name));
    }
    fs.writeFileSync(path.join(dir, 'artikel.txt'), Buffer.concat([toCp437(articleLine), Buffer.from('\r\n')]));
    for (const name of fs.readdirSync(dir)) fs.chmodSync(path.join(dir, name), 0o644);
    return dir;
}

// Starts web/server.js; resolves once it printed its address. With
// extraDescriptor the server inherits a pipe as descriptor 3, as a server
// started from a careless script would; env is added to its environment;
// trainer is the program it starts for pupils.
/**
 * @typedef {object} TestServer
 * @property {import('node:child_process').ChildProcess} child
 * @property {string} trainer
 * @property {string} output
 * @property {string} url
 * @property {(signal?: NodeJS.Signals) => Promise<void>} stop
 */
/**
 * @param {string[]} args
 * @param {{ extraDescriptor?: boolean, env?: NodeJS.ProcessEnv, trainer?: string }} [settings]
 * @returns {Promise<TestServer>}
 */
async function startServer(args, { extraDescriptor = false, env = { KLASSE_CODE: CLASS_CODE }, trainer = trainerBinary } = {}) {
    // A trainer ends with its page, as the tests of everything else expect,
    // unless a test gives it a grace time of its own.
    const waits = args.includes('--warten') ? [] : ['--warten', '0', '--warten-geschlossen', '0'];
    // A temporary folder of its own, removed once it has ended, however: a
    // server killed on purpose cannot remove its classes' folders itself.
    // Open to all like /tmp, since the account it becomes makes them.
    const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-server-'));
    fs.chmodSync(scratch, 0o1777);
    const child = spawn(process.execPath, [...SERVER_NODE_FLAGS, path.join(webDir, 'server.js'), '--port', '0', '--programm', trainer, ...waits, ...args],
        { stdio: ['ignore', 'pipe', 'pipe', ...(extraDescriptor ? /** @type {const} */ (['pipe']) : [])], env: { ...process.env, TMPDIR: scratch, ...env } });
    const server = /** @type {TestServer} */ ({ child, trainer, output: '', url: undefined });
    child.stdout.on('data', (data) => { server.output += data; });
    child.stderr.on('data', (data) => { server.output += data; });
    const exited = new Promise((resolve) => child.on('exit', (code) => {
        fs.rmSync(scratch, { recursive: true, force: true });
        resolve(code);
    }));
    server.url = await waitFor('the server address', () => {
        if (child.exitCode !== null) throw new Error(`server ended: ${server.output}`);
        const match = /bereit: (http:\/\/\S+)/.exec(server.output);
        return match && match[1];
    }, 20000);
    server.stop = async (signal = 'SIGTERM') => {
        if (child.exitCode === null && child.signalCode === null) child.kill(signal);
        await exited;
    };
    return server;
}

// The teacher's address from the server's start-up lines, which may come
// in after the line that startServer waits for.
async function teacherUrl(server) {
    try {
        return await waitFor('the teacher\'s address', () => /Lehrerseite[^:]*: (http:\/\/\S+)/.exec(server.output)?.[1]);
    } catch (error) {
        error.message += `\n--- Server ---\n${server.output}`;
        throw error;
    }
}

// Processes whose parent is the given pid, with what /proc says of them.
function childProcesses(parentPid) {
    const found = [];
    for (const entry of fs.readdirSync('/proc')) {
        if (!/^[0-9]+$/.test(entry)) continue;
        try {
            const status = fs.readFileSync(`/proc/${entry}/status`, 'utf8');
            if (Number(/^PPid:\s+(\d+)/m.exec(status)[1]) !== parentPid) continue;
            if (/^State:\s+Z/m.test(status)) continue;
            found.push(Number(entry));
        } catch {
            // Gone between the listing and the read.
        }
    }
    return found;
}

// The server's processes that hold the seats.
function seatProcessesOf(server) {
    return childProcesses(server.child.pid);
}

// Every seat: the shells waiting for a pupil and the programs started.
function seatsOf(server) {
    return seatProcessesOf(server).flatMap(childProcesses);
}

function seatsRunning(server, name, wanted) {
    return seatsOf(server).filter((pid) => {
        try {
            return (path.basename(fs.readlinkSync(`/proc/${pid}/exe`)) === name) === wanted;
        } catch {
            return false;
        }
    });
}

// The programs started for pupils, without the seats still waiting for one.
function seatedProcesses(server) {
    return seatsRunning(server, 'bash', false);
}

// The server's own copy, when it had to make one for nobody, has the same name.
function trainersOf(server) {
    return seatsRunning(server, path.basename(server.trainer), true);
}

function processGone(pid) {
    try {
        return /^State:\s+Z/m.test(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
    } catch {
        return true;
    }
}

// Resident and proportional memory in KiB: PSS shares the trainer's code
// fairly among the pupils.
function memoryOf(pid) {
    const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
    const rss = Number(/^VmRSS:\s+(\d+)/m.exec(status)[1]);
    let pss = rss;
    try {
        pss = Number(/^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]);
    } catch {
        // Older kernels: RSS stands in.
    }
    return { rss, pss };
}

// The server with its processes of seats, without the trainers. A process
// of seats that is being renewed may end between the listing and the read.
function serverMemory(server) {
    const of = (pid) => {
        try {
            return memoryOf(pid);
        } catch {
            return { rss: 0, pss: 0 };
        }
    };
    return [server.child.pid, ...seatProcessesOf(server)].map(of)
        .reduce((sum, one) => ({ rss: sum.rss + one.rss, pss: sum.pss + one.pss }), { rss: 0, pss: 0 });
}

function findChromium() {
    if (process.env.CHROMIUM) return process.env.CHROMIUM;
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
        try {
            return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
        } catch {
            // Not this one.
        }
    }
    return undefined;
}

/** @typedef {import('puppeteer-core').Browser & { cleanUp: () => Promise<void> }} TestBrowser */

// Resolves to a browser, or to a reason why none could start.
/** @returns {Promise<{ browser?: TestBrowser, reason?: string }>} */
async function launchBrowser() {
    let puppeteer;
    try {
        puppeteer = require('puppeteer-core');
    } catch (error) {
        return { reason: `puppeteer-core fehlt (npm ci in web/): ${error.message}` };
    }
    const executablePath = findChromium();
    if (!executablePath) return { reason: 'kein Chromium gefunden (Paket chromium)' };
    const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'gk-chromium-'));
    const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', `--user-data-dir=${userDataDir}`, '--window-size=1024,768'];
    // Chromium refuses to start as root with its sandbox on.
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    try {
        const browser = /** @type {TestBrowser} */ (
            await puppeteer.launch({ executablePath, args, headless: true, defaultViewport: { width: 1024, height: 768 } }));
        browser.cleanUp = async () => {
            await browser.close().catch(() => {});
            fs.rmSync(userDataDir, { recursive: true, force: true });
        };
        return { browser };
    } catch (error) {
        fs.rmSync(userDataDir, { recursive: true, force: true });
        return { reason: `Chromium startet nicht: ${error.message.split('\n')[0]}` };
    }
}

// The 25 rows as the DOM renderer shows them, hard blanks as plain ones.
async function screenRows(page) {
    return page.$$eval('.xterm-rows > div', (rows) => rows.map((row) => row.textContent.replace(/\u00a0/g, ' ')));
}

async function waitForRow(page, row, text, timeoutMs = TIMEOUT_MS) {
    try {
        await waitFor(`row ${row}: "${text}"`, async () => (await screenRows(page))[row - 1]?.includes(text), timeoutMs);
    } catch (error) {
        error.message += `\n--- Bildschirm ---\n${(await screenRows(page).catch(() => [])).join('\n')}`;
        throw error;
    }
}

async function waitForText(page, text, timeoutMs = TIMEOUT_MS) {
    try {
        await waitFor(`"${text}"`, async () => (await screenRows(page)).join('\n').includes(text), timeoutMs);
    } catch (error) {
        error.message += `\n--- Bildschirm ---\n${(await screenRows(page).catch(() => [])).join('\n')}`;
        throw error;
    }
}

// Fills in the start page and sends it; code false leaves the field alone.
/**
 * @param {import('puppeteer-core').Page} page
 * @param {{ code?: string | false, name?: string }} [fields]
 */
async function signIn(page, { code = CLASS_CODE, name = '' } = {}) {
    await page.waitForSelector('#anmeldung:not([hidden])');
    if (code !== false) await page.$eval('input#code', (input, value) => { input.value = value; }, code);
    await page.$eval('input#vorname', (input, value) => { input.value = value; }, name);
    // Not a click: a tab in the background paints nothing and takes none.
    await page.$eval('form#anmeldung', (form) => form.requestSubmit());
}

// Leaving a page during a run asks first; a test's reload or close says yes.
/** @param {import('puppeteer-core').Page} page */
function acceptLeaving(page) {
    page.on('dialog', (dialog) => { dialog.accept().catch(() => {}); });
    return page;
}

async function openPupilPage(browser, server, signInAs = {}) {
    const page = acceptLeaving(await browser.newPage());
    await page.goto(server.url);
    await page.waitForSelector('.xterm-rows > div');
    if (signInAs !== false) await signIn(page, signInAs);
    return page;
}

// The start page's first message, for a test that speaks the protocol itself.
function helloMessage({ code = CLASS_CODE, name = '' } = {}) {
    return JSON.stringify({ code, name });
}

async function typeLine(page, text) {
    if (text) await page.keyboard.type(text);
    await page.keyboard.press('Enter');
}

// Main menu, number of tasks, seconds per task (empty: no limit).
async function chooseExercise(page, choice, tasks) {
    await waitForRow(page, 20, ' Deine Wahl  ');
    await typeLine(page, choice);
    await waitForText(page, 'Wieviel Aufgaben: ');
    await typeLine(page, tasks);
    await waitForText(page, 'Zeit pro Aufgabe: ');
    await typeLine(page, '');
}

// A browser test file's set-up: the browser (or why there is none) and a
// word-list folder of one article line, made before the file's tests and
// removed after them. `take` is handed { browser, noBrowser, ordner } once
// they are there.
function browserSuite(articleLine, take) {
    let browser;
    let noBrowser;
    let ordner;
    before(async () => {
        const launched = await launchBrowser();
        browser = launched.browser;
        noBrowser = launched.reason;
        if (noBrowser) process.stdout.write(`# Browser-Tests übersprungen: ${noBrowser}\n`);
        ordner = fixtureWordLists(articleLine);
        take({ browser, noBrowser, ordner });
    });
    after(async () => {
        await browser?.cleanUp();
        fs.rmSync(ordner, { recursive: true, force: true });
    });
    return {
        /**
         * A test with a server of its own on the suite's word lists, skipped
         * without a browser; body gets keep as withServerPages hands it.
         * @param {string} name
         * @param {string[]} serverArgs
         * @param {(t: import('node:test').TestContext, server: TestServer,
         *   keep: (page: import('puppeteer-core').Page) => import('puppeteer-core').Page) => Promise<void>} body
         */
        serverTest(name, serverArgs, body) {
            test(name, async (t) => {
                if (!browser) {
                    t.skip(noBrowser);
                    return;
                }
                const server = await startServer(['--ordner', ordner, ...serverArgs]);
                await withServerPages(server, (keep) => body(t, server, keep));
            });
        },
    };
}

// Listens on a free port of the loopback address; resolves to the port.
/** @param {import('node:net').Server} server */
async function listenOnLoopback(server) {
    await new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(undefined)));
    return /** @type {import('node:net').AddressInfo} */ (server.address()).port;
}

// Runs body(keep) against a server the test started: every page handed to
// keep(page) is closed after it, then the server is stopped; a failure
// carries the server's output.
async function withServerPages(server, body) {
    const pages = [];
    try {
        await body((page) => {
            pages.push(page);
            return page;
        });
    } catch (error) {
        error.message += `\n--- Server ---\n${server.output}`;
        throw error;
    } finally {
        for (const page of pages) await page.close().catch(() => {});
        await server.stop();
    }
}

// A request of a teacher's page or script: with its cookie, the page's
// token and an origin where given, a JSON or byte body, the answer whole.
/**
 * @typedef {{ status: number, headers: http.IncomingHttpHeaders, body: Buffer, json: any }} Answer
 * @param {string} base
 * @param {string} method
 * @param {string} where
 * @param {{ cookie?: string, token?: string, origin?: string, body?: Buffer | object }} [how]
 * @returns {Promise<Answer>}
 */
function ask(base, method, where, { cookie, token, origin, body } = {}) {
    const bytes = body === undefined || Buffer.isBuffer(body) ? body : Buffer.from(JSON.stringify(body));
    /** @type {http.OutgoingHttpHeaders} */
    const headers = {};
    if (cookie) headers.cookie = cookie;
    if (token) headers['x-grammatikus-token'] = token;
    if (origin) headers.origin = origin;
    if (bytes) headers['content-length'] = bytes.length;
    return new Promise((resolve, reject) => {
        const request = http.request(new URL(where, base), { method, headers }, (response) => {
            const chunks = [];
            response.on('data', (chunk) => chunks.push(chunk));
            response.on('end', () => {
                const all = Buffer.concat(chunks);
                let json;
                try {
                    json = JSON.parse(all.toString('utf8'));
                } catch {
                    json = undefined;
                }
                resolve({ status: response.statusCode ?? 0, headers: response.headers, body: all, json });
            });
        });
        request.on('error', reject);
        request.end(bytes);
    });
}
module.exports = {
    ask, browserSuite,
 withServerPages, teacherUrl, listenOnLoopback, acceptLeaving,
    CLASS_CODE, signIn, helloMessage, seatedProcesses, TIMEOUT_MS, trainerBinary, programBinary, webDir, waitFor, fixtureWordLists, startServer, childProcesses, seatProcessesOf, seatsOf, trainersOf, processGone,
    memoryOf, serverMemory, launchBrowser, screenRows, waitForRow, waitForText, openPupilPage, typeLine, chooseExercise,
};
