'use strict';
// The teacher's view of the seats. This version keeps nothing: the server
// calls it at every point where a seat opens, shows output, sends an
// outcome or closes, so that a view can be added here alone.

function createTeacherView() {
    let seats = 0;
    return {
        handleRequest: () => false,
        handleUpgrade: () => false,
        seatOpened: () => {
            seats += 1;
            return seats;
        },
        seatOutput: () => {},
        seatSequence: () => {},
        seatClosed: () => {},
        startupLines: () => [],
    };
}

module.exports = { createTeacherView };
