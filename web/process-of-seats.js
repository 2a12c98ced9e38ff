// @ts-check
// A process of seats: one of the classroom server's child processes for
// pupils. It holds seats and places (trainers in 80 x 25 ptys), the
// WebSockets of the pupils the main process hands it and the places'
// screens as the teacher sees them, so that a whole class's keys and
// screens are spread over several cores. Whether a pupil may come in, the
// log and the teacher's view stay with the main process; this one asks and
// tells it over the IPC channel it was started with, in the messages of
// seat-messages.js.
'use strict';

const { Pupils } = require('./pupils');
const { createMessageCheck, fromSeats } = require('./seat-messages');

function main() {
    /** @type {Pupils | undefined} */
    let pupils;
    const leave = () => process.exit(0);
    /** @param {object} message */
    const tell = (message) => {
        if (process.connected && process.send) process.send(message);
    };
    const sound = createMessageCheck('toSeats', (text) => tell(fromSeats.log(text)));
    process.on('message', (message, socket) => {
        if (!sound(message)) return;
        // The check has made sure of the kind and its fields.
        const checked = /** @type {any} */ (message);
        if (checked.type === 'start') {
            pupils = new Pupils(tell, checked.settings);
            return;
        }
        // Answered from the event loop itself: a process that is stuck stays silent.
        if (checked.type === 'ping') {
            tell(fromSeats.pong(checked.number));
            return;
        }
        if (!pupils) {
            tell(fromSeats.log(`Nachricht vom Hauptprozess vor dem Start verworfen: ${checked.type}`));
            return;
        }
        switch (checked.type) {
            case 'pupil': pupils.takeOver(checked, /** @type {import('node:net').Socket} */ (socket)); break;
            case 'admit': pupils.admitted(checked); break;
            case 'refuse': pupils.refused(checked); break;
            case 'endPlace': pupils.endPlace(checked); break;
            case 'teacherWatching': pupils.teacherWatches(checked.watched, checked.groups ?? undefined); break;
            case 'meanings': pupils.showMeanings(checked.shown, checked.ids ?? undefined); break;
            case 'pupilNotice': pupils.notice(checked); break;
            case 'setName': pupils.setName(checked); break;
            case 'stop': pupils.stop(leave); break;
            default: throw new Error(`a checked message of kind ${checked.type} has no handler`);
        }
    });
    // The main process has gone without a word: nobody is left to serve.
    process.on('disconnect', () => {
        if (pupils) pupils.stop(leave);
        else leave();
    });
    // A Ctrl-C in the teacher's terminal reaches every process of the
    // group; the main process says when to stop, so that it hears of every
    // trainer's end.
    for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(signal, () => {});
}

main();
