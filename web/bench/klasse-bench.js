#!/usr/bin/env node
// @ts-check
// Measures the classroom server in headless Chromium: time from opening the
// page to the first screen, key-to-screen latency at the main menu, and
// memory per pupil. A measurement, not a test: it prints figures only.
// Usage: node web/bench/klasse-bench.js [PUPILS] [KEYS]
'use strict';

const fs = require('node:fs');
const h = require('../test/helpers');

const pupils = Number(process.argv[2] || 20);
const keys = Number(process.argv[3] || 100);

function summary(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
    return `Median ${at(0.5).toFixed(1)} ms, 90 % ${at(0.9).toFixed(1)} ms, höchstens ${sorted[sorted.length - 1].toFixed(1)} ms (n=${sorted.length})`;
}

// In the page: the time from the keydown event to the first change of the
// screen rows after it, so that the driver's own delay is left out.
async function armLatencyProbe(page) {
    await page.evaluate(() => {
        const rows = document.querySelector('.xterm-rows');
        window.latencies = [];
        let pressedAt;
        window.addEventListener('keydown', () => { pressedAt = performance.now(); }, { capture: true });
        new MutationObserver(() => {
            if (pressedAt === undefined) return;
            window.latencies.push(performance.now() - pressedAt);
            pressedAt = undefined;
        }).observe(rows, { childList: true, subtree: true, characterData: true });
    });
}

async function main() {
    const ordner = h.fixtureWordLists('die,Tür');
    const server = await h.startServer(['--ordner', ordner, '--hoechstens', String(pupils + 1)], { trainer: h.programBinary });
    const { browser, reason } = await h.launchBrowser();
    if (!browser) {
        await server.stop();
        throw new Error(reason);
    }
    try {
        // Time to the first screen: navigation start to the first row with text.
        const page = await browser.newPage();
        await page.evaluateOnNewDocument(() => {
            new MutationObserver(() => {
                if (window.firstScreenAt) return;
                const rows = document.querySelectorAll('.xterm-rows > div');
                if ([...rows].some((row) => row.textContent.trim() !== '')) window.firstScreenAt = performance.now();
            }).observe(document, { childList: true, subtree: true, characterData: true });
        });
        await page.goto(server.url);
        const firstScreen = await h.waitFor('the first screen', () => page.evaluate(() => window.firstScreenAt));
        console.log(`Erster Bildschirm: ${firstScreen.toFixed(1)} ms nach dem Aufruf der Seite`);

        await h.waitForRow(page, 20, ' Deine Wahl  ');
        await armLatencyProbe(page);
        // A digit and Backspace in turn: each one changes the prompt's row.
        for (let i = 0; i < keys; i += 1) {
            const count = await page.evaluate(() => window.latencies.length);
            await page.keyboard.press(i % 2 === 0 ? '1' : 'Backspace');
            await h.waitFor('the key on the screen', () => page.evaluate((n) => window.latencies.length > n, count));
        }
        console.log(`Taste bis Bildschirm: ${summary(await page.evaluate(() => window.latencies))}`);

        // Memory: the server alone with one pupil, then with all of them.
        const serverBefore = h.serverMemory(server);
        const pages = await Promise.all(Array.from({ length: pupils - 1 }, () => h.openPupilPage(browser, server)));
        await h.waitFor(`${pupils} trainers`, () => h.trainersOf(server).length === pupils);
        for (const other of pages) {
            await other.bringToFront();
            await h.waitForRow(other, 20, ' Deine Wahl  ');
        }
        const serverAfter = h.serverMemory(server);
        const trainers = h.trainersOf(server).map(h.memoryOf);
        const mean = (key) => trainers.reduce((total, m) => total + m[key], 0) / trainers.length / 1024;
        const serverPerPupil = (serverAfter.rss - serverBefore.rss) / (pupils - 1) / 1024;
        console.log(`Speicher bei ${pupils} Schülern: Server ${(serverAfter.rss / 1024).toFixed(1)} MiB RSS `
            + `(${serverPerPupil.toFixed(2)} MiB mehr je Schüler); Trainer je ${mean('rss').toFixed(2)} MiB RSS, `
            + `${mean('pss').toFixed(2)} MiB PSS`);
        console.log(`Je Schüler zusammen (Server-Zuwachs + Trainer-PSS): ${(serverPerPupil + mean('pss')).toFixed(2)} MiB`);
    } finally {
        await browser.cleanUp();
        await server.stop();
        fs.rmSync(ordner, { recursive: true, force: true });
    }
}

main().catch((error) => {
    process.stderr.write(`${error.stack}\n`);
    process.exit(1);
});
