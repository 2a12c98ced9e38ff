// @ts-check
'use strict';
// The checks that keep a server from starting on a setting that cannot
// work, and the same check of the word lists again during a lesson, when
// a trainer ends with an error.

const fs = require('node:fs');
const os = require('node:os');
const { brokenLists, describeBroken, folderProblem } = require('./list-folder');

// A setting that stays wrong until someone changes it: the service is not
// started again and again for it.
const EXIT_SETTING = 78;

/**
 * Says why on standard error and ends the process with the status of a
 * wrong setting.
 * @param {string} text
 * @returns {never}
 */
function refuseSetting(text) {
    process.stderr.write(`${text}\n`);
    process.exit(EXIT_SETTING);
}

function currentUser() {
    try {
        return os.userInfo().username;
    } catch {
        return `mit der Nummer ${process.getuid?.()}`;
    }
}

/**
 * The folder and its lists, and the trainer, as `user` would use them;
 * the process ends with a German message when one cannot serve.
 * @param {{ ordner: string, programm: string }} options
 * @param {string} user
 */
function checkSetup(options, user) {
    const problem = folderProblem(options.ordner, user);
    if (problem) refuseSetting(problem);
    const broken = brokenLists(options.ordner, user);
    if (broken.length > 0) {
        refuseSetting(`${describeBroken(options.ordner, broken).join('\n')}\n`
            + 'Bitte die Liste durch eine lesbare Datei ersetzen oder entfernen (ohne sie fehlt nur ihre Übung).');
    }
    try {
        fs.accessSync(options.programm, fs.constants.X_OK);
    } catch {
        refuseSetting(`Der Trainer ${options.programm} fehlt oder darf vom Benutzer ${user} nicht ausgeführt werden. `
            + 'Bitte mit --programm den gebauten Trainer angeben.');
    }
}

/**
 * The lists checked again during a lesson. What the teacher was last told
 * is kept, so that a class meeting the same broken list says it once.
 * @param {object} settings
 * @param {string} settings.folder
 * @param {string} settings.user who the trainers run as
 * @param {(text: string) => void} settings.log
 * @param {(text: string) => void} settings.notice the teacher's page's notice; '' takes it away
 */
function createListCheck({ folder, user, log, notice }) {
    let told = '';
    return {
        // Whether the teacher has been told of a broken list that may be
        // mended meanwhile.
        get told() {
            return told !== '';
        },
        checkAgain() {
            const problem = folderProblem(folder, user);
            const lines = problem ? [problem] : describeBroken(folder, brokenLists(folder, user));
            const text = lines.join(' ');
            if (text === told) return;
            told = text;
            if (text === '') log('Die Wortlisten sind wieder in Ordnung.');
            for (const line of lines) log(line);
            notice(text);
        },
    };
}

module.exports = { EXIT_SETTING, checkSetup, createListCheck, currentUser, refuseSetting };
