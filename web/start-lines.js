// @ts-check
'use strict';
// What the server tells the teacher once it listens: the addresses the
// pupils open, each with a QR code, the class code, the teacher's link.

const qrcode = require('qrcode-generator');

/**
 * A line, or a block as it is (a QR code); a secret line (the one
 * teacher's link) goes to a terminal only, once the server has started.
 * @typedef {{ line: string, secret?: boolean } | { raw: string }} StartLine
 */

/** @param {string} address */
function isLoopback(address) {
    return address === '::1' || address.startsWith('127.') || address.startsWith('::ffff:127.');
}

/**
 * The URL as a QR code for the terminal, light on dark as most terminals
 * show it, so that a tablet's camera reads it from the teacher's screen.
 * @param {string} url
 */
function qrBlock(url) {
    const code = qrcode(0, 'M');
    code.addData(url);
    code.make();
    return `${code.createASCII(1, 2)}\n`;
}

/**
 * The pupils' address as a QR code's modules, one string of 0 and 1 a row,
 * for a page to draw; like the terminal's it never carries a class code.
 * @param {string} text
 */
function qrRows(text) {
    const code = qrcode(0, 'M');
    code.addData(text);
    code.make();
    const size = code.getModuleCount();
    return Array.from({ length: size }, (_, y) => Array.from({ length: size }, (__, x) => (code.isDark(y, x) ? '1' : '0')).join(''));
}

/**
 * The pupils' URLs for a server listening on `address`: on all addresses,
 * those of the machine's network; on one, that one; none on loopback.
 * @param {string} address
 * @param {(name: string) => string} url
 * @param {NodeJS.Dict<import('node:os').NetworkInterfaceInfo[]>} interfaces
 */
function reachableUrls(address, url, interfaces) {
    if (address === '0.0.0.0' || address === '::') {
        // The pupils need an address of this machine; a link-local one
        // would need the interface's name in the browser. Node 18 before
        // 18.4 gives the family as a number.
        return Object.values(interfaces).flatMap((entries) => entries ?? [])
            .filter((entry) => !entry.internal && !entry.address.startsWith('fe80:')
                && (address === '::' || entry.family === 'IPv4' || /** @type {unknown} */ (entry.family) === 4))
            .map((entry) => url(entry.address));
    }
    return isLoopback(address) ? [] : [url(address)];
}

/**
 * @param {object} settings
 * @param {string} settings.address the address the server listens on
 * @param {number} settings.port
 * @param {NodeJS.Dict<import('node:os').NetworkInterfaceInfo[]>} settings.interfaces as os.networkInterfaces() gives them
 * @param {string[]} settings.names the names given with --name
 * @param {number} settings.most the most pupils at once (--hoechstens)
 * @param {string | undefined} settings.classCode
 * @param {boolean} [settings.manyClasses] each teacher opens classes with codes of their own
 * @param {string} [settings.recordLine] whether answers are kept, where and how long
 * @param {(baseUrls: string[]) => string[]} settings.teacherLines the teacher's lines for these URLs of the server
 * @returns {StartLine[]}
 */
function startLines({
    address, port, interfaces, names, most, classCode, teacherLines, manyClasses = false, recordLine = 'Aufzeichnung: aus',
}) {
    /** @param {string} name */
    const url = (name) => `http://${name.includes(':') ? `[${name}]` : name}:${port}/`;
    const reachable = reachableUrls(address, url, interfaces);
    const isWildcard = address === '0.0.0.0' || address === '::';
    /** @type {StartLine[]} */
    const lines = [{ line: `Grammatikus-Klasse bereit: ${url(address)}` }];
    if (isWildcard && reachable.length > 0) lines.push({ line: `Im Netz der Schule: ${reachable.join(' ')}` });
    // The same for a tablet's camera. Neither the URLs nor the codes
    // carry the class code: a photo of the board lets nobody in.
    for (const pupilUrl of reachable) lines.push({ raw: `${pupilUrl}\n${qrBlock(pupilUrl)}` });
    if (names.length > 0) lines.push({ line: `Auch unter: ${names.map(url).join(' ')}` });
    const more = reachable.length > 0 || names.length > 0;
    lines.push({ line: `${more ? 'Eine dieser Adressen' : 'Diese Adresse'} auf den Geräten der Schüler öffnen (höchstens ${most} zugleich).` });
    lines.push({
        line: manyClasses ? 'Jede Lehrkraft öffnet ihre Klassen auf ihrer Lehrerseite und bekommt für jede einen Klassencode.'
            : classCode === undefined ? 'Ohne Klassencode: jede Seite, die den Server erreicht, bekommt einen Trainer.'
            : `Klassencode: ${classCode} (die Schüler geben ihn auf der Startseite ein)`,
    });
    lines.push({ line: recordLine });
    const baseUrls = [...(reachable.length > 0 ? reachable : [url(address)]), ...names.map(url)];
    for (const line of teacherLines(baseUrls)) lines.push(manyClasses ? { line } : { line, secret: true });
    return lines;
}

module.exports = { startLines, qrRows };
