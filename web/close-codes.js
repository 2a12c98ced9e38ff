// @ts-check
'use strict';
// Close codes the page turns into German notices (4000-4999 is ours).

module.exports = {
    CLOSE_TRAINER_ENDED: 4000,
    CLOSE_CLASS_FULL: 4001,
    CLOSE_START_FAILED: 4002,
    CLOSE_ADDRESS_FULL: 4003,
    CLOSE_SERVER_GONE: 4004,
    CLOSE_WRONG_CODE: 4005,
    CLOSE_TOO_MANY_CODES: 4006,
    CLOSE_BAD_HELLO: 4007,
    // The reason holds the trainer's own message.
    CLOSE_TRAINER_FAILED: 4008,
    // The teacher closed the class.
    CLOSE_CLASS_CLOSED: 4009,
    // The teacher ended this pupil's run, or the lesson for everyone.
    CLOSE_RUN_ENDED: 4010,
    CLOSE_LESSON_ENDED: 4011,
    // A returning page whose place has ended, or is unknown after a restart.
    CLOSE_RUN_OVER: 4020,
    // Another page has taken the place over with its secret.
    CLOSE_TAKEN_OVER: 4021,
    // The one teacher's page has a new link: the teacher's pages open with the old cookie close.
    CLOSE_NEW_LINK: 4030,
};
