// @ts-check
// Plays the trainer's tones in the page: square waves, one after the other
// as on the trainer's timeline. The audio context is made by the caller,
// so that a test can give one with a clock of its own.
'use strict';

(function (root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory();
    } else {
        Object.assign(root, { Klang: factory() });
    }
})(globalThis, () => {
    // About a tenth of full scale: a square wave at full scale is harsh.
    const GAIN = 0.1;
    // The trainer sends its tones up to this far ahead of its own timeline
    // (web/protocol.md), so this much waiting sound is being in step.
    const LEAD_SECONDS = 0.25;
    // Past this much more the page has fallen behind the trainer and starts
    // afresh.
    const MAX_BEHIND_SECONDS = 0.1;

    // createContext() is called on the first gesture; until then every tone
    // is dropped, as a browser would not play it anyway.
    /** @param {() => AudioContext} createContext */
    function createTonePlayer(createContext) {
        /** @type {AudioContext | undefined} */
        let context;
        /** @type {GainNode | undefined} */
        let output;
        let muted = false;
        // Where the last tone scheduled ends, on the context's clock.
        let nextStart = 0;
        /** @type {OscillatorNode[]} */
        let waiting = [];

        /** @param {number} now */
        function silence(now) {
            for (const oscillator of waiting) oscillator.stop(now);
            waiting = [];
            nextStart = now;
        }

        return {
            // From the handler of a key press or click.
            unlock() {
                if (!context) {
                    context = createContext();
                    output = context.createGain();
                    output.gain.value = GAIN;
                    output.connect(context.destination);
                }
                if (context.state === 'suspended') context.resume();
            },
            get unlocked() {
                return context !== undefined;
            },
            get muted() {
                return muted;
            },
            /** @param {boolean} value */
            setMuted(value) {
                muted = value;
                if (muted && context) silence(context.currentTime);
            },
            /** @param {{ hz: number, ms: number }} tone */
            play({ hz, ms }) {
                if (!context || !output || muted) return;
                const now = context.currentTime;
                let start = Math.max(now, nextStart);
                if (start - now > LEAD_SECONDS + MAX_BEHIND_SECONDS) {
                    // Rather the present than a backlog.
                    silence(now);
                    start = now;
                }
                const end = start + ms / 1000;
                // 0 Hz: the pause between two tones of a batch.
                if (hz === 0) {
                    nextStart = end;
                    return;
                }
                const oscillator = context.createOscillator();
                oscillator.type = 'square';
                oscillator.frequency.value = hz;
                oscillator.connect(output);
                oscillator.onended = () => {
                    waiting = waiting.filter((other) => other !== oscillator);
                    oscillator.disconnect();
                };
                oscillator.start(start);
                oscillator.stop(end);
                waiting.push(oscillator);
                nextStart = end;
            },
        };
    }

    return { createTonePlayer, GAIN, LEAD_SECONDS, MAX_BEHIND_SECONDS };
});
