// @ts-check
// A seat: an 80 x 25 pty with a shell in it that waits, without echo, for
// the line that says a pupil has come, and then becomes the trainer.
'use strict';

const pty = require('node-pty');

// openpty leaves each pty's master open across exec, so every trainer would
// hold the ptys of the pupils started before it, and whatever the server
// itself inherited. The trainer is started through this: it closes every
// descriptor above 2, then becomes the command it is given. In between it
// waits, without echo, for the line that says a pupil has come: starting a
// process takes the server milliseconds, so a seat is ready before its
// pupil has signed in.
// eslint-disable-next-line no-template-curly-in-string -- the shell's own expansion
const CLOSE_DESCRIPTORS_WAIT_AND_EXEC = 'for fd in /proc/self/fd/*; do fd=${fd##*/}; '
    + 'if [ "$fd" -gt 2 ] && [ -e "/proc/self/fd/$fd" ]; then exec {fd}>&-; fi; done; '
    + 'IFS= read -rs folder || exit 0; if [ -n "$folder" ]; then cd -- "$folder" || exit 1; fi; exec "$@"';

/**
 * What the waiting shell is told when its pupil has come: the folder of
 * the class's word lists, where the trainer is to run, or an empty line
 * for the seat's own. A folder is a path the main process made; one with a
 * line break would end the line early, and is refused.
 * @param {string} [folder]
 */
function takeSeat(folder = '') {
    if (/[\n\r\0]/.test(folder)) throw new Error('a folder of word lists with a line break');
    return Buffer.from(`${folder}\n`);
}

/**
 * The trainer, its folder and how it prints, as the main process gives them.
 * @typedef {object} TrainerSettings
 * @property {string} programm the trainer's path
 * @property {string} ordner the folder of word lists, the trainer's working folder
 * @property {string} drucken where J prints: 'seite' or 'server'
 * @property {number} druckabstand seconds between two reports printed on the server
 */

/**
 * A new seat. Throws where no pty or process can be had.
 * @param {TrainerSettings} settings
 * @returns {import('node-pty').IPty}
 */
function spawnSeat(settings) {
    // bash becomes env -i and env -i becomes the trainer, so no process
    // stays in between, and the trainer sees exactly these variables
    // (node-pty would add PWD of its own). The last ones ask it for the
    // classroom stream and say where J prints, and how often when the whole
    // class prints on this machine.
    const printing = settings.drucken === 'server' ? [`GRAMMATIKUS_DRUCKABSTAND=${settings.druckabstand}`] : [];
    return pty.spawn('/bin/bash', ['-c', CLOSE_DESCRIPTORS_WAIT_AND_EXEC, 'grammatikus-klasse',
        '/usr/bin/env', '-i', 'TERM=xterm-256color', 'LANG=C.UTF-8', 'PATH=/usr/local/bin:/usr/bin:/bin',
        `GRAMMATIKUS_KLASSE=${settings.drucken}`, ...printing, settings.programm], {
        name: 'xterm-256color', cols: 80, rows: 25, cwd: settings.ordner, env: {},
    });
}

module.exports = { spawnSeat, takeSeat };
