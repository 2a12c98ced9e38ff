// @ts-check
'use strict';
// The one teacher's token and the secret behind their cookie, kept in the
// data folder (0600, replaced whole) so that the teacher's link, and a
// teacher's page that is open, outlive a restart of the server; replaced
// when the teacher asks for a new link.

const crypto = require('node:crypto');

const FILE_NAME = 'lehrerseite.json';

/** @typedef {{ token: string, cookieSecret: string }} TeacherSecrets */

/** @param {unknown} value */
const isSecret = (value) => typeof value === 'string' && /^[A-Za-z0-9_-]{24,200}$/.test(value);

/**
 * The kept secrets, or new ones written now when there are none (or the
 * file is damaged: then the old link stops working, as the log says).
 * @param {import('./data-folder').DataFolder} folder
 * @param {(text: string) => void} log
 * @returns {TeacherSecrets}
 */
function keptTeacherSecrets(folder, log) {
    const text = folder.read(FILE_NAME);
    if (text !== undefined) {
        let kept;
        try {
            kept = JSON.parse(text);
        } catch {
            kept = undefined;
        }
        if (isSecret(kept?.token) && isSecret(kept?.cookieSecret)) return { token: kept.token, cookieSecret: kept.cookieSecret };
        log(`${FILE_NAME} im Datenordner ist beschädigt: die Lehrerseite bekommt eine neue Adresse.`);
    }
    const made = newTeacherSecrets();
    keepTeacherSecrets(folder, made);
    return made;
}

/** @returns {TeacherSecrets} a token worth 144 bits, a cookie's secret worth 256 */
function newTeacherSecrets() {
    return { token: crypto.randomBytes(18).toString('base64url'), cookieSecret: crypto.randomBytes(32).toString('base64url') };
}

/**
 * Written whole in place of the old ones, so that a restart finds either.
 * @param {import('./data-folder').DataFolder} folder
 * @param {TeacherSecrets} secrets
 */
function keepTeacherSecrets(folder, secrets) {
    folder.write(FILE_NAME, `${JSON.stringify(secrets)}\n`);
}

module.exports = { keptTeacherSecrets, keepTeacherSecrets, newTeacherSecrets, FILE_NAME };
