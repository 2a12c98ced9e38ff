// @ts-check
'use strict';
// What the start and the teacher's page say of the record.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const { recordLine } = require('../lesson-record');
const { PAGE_PATH, loadPageFiles, sendPageFile } = require('../teacher-pages');

test('the record\'s line: off without a data folder or days to keep, else the folder and the days', () => {
    /** @type {[string | undefined, number, string][]} */
    const cases = [
        [undefined, 365, 'Aufzeichnung: aus'],
        ['/srv/klasse', 365, 'Aufzeichnung: ein, /srv/klasse, 365 Tage'],
        ['/srv/klasse', 1, 'Aufzeichnung: ein, /srv/klasse, 1 Tag'],
        ['/srv/klasse', 0, 'Aufzeichnung: aus (--aufbewahren 0: keine Antworten gespeichert)'],
    ];
    for (const [folder, days, line] of cases) assert.equal(recordLine(folder, days), line, `${folder} ${days}`);
});

test('the teacher\'s page shows the line as text: a folder\'s name is never markup', () => {
    loadPageFiles();
    let body = '';
    const response = /** @type {any} */ ({ writeHead: () => {}, end: (/** @type {Buffer} */ data) => { body = data.toString('utf8'); } });
    sendPageFile(/** @type {any} */ ({ method: 'GET' }), response, PAGE_PATH, 'token', false,
        recordLine('/srv/<b>klasse</b>&"x"', 30));
    assert.match(body, /<p id="aufzeichnung">Aufzeichnung: ein, \/srv\/&#60;b&#62;klasse&#60;\/b&#62;&#38;&#34;x&#34;, 30 Tage<\/p>/);
    assert.doesNotMatch(body, /<b>klasse/);
});
