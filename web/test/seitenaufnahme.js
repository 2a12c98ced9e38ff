// @ts-check
'use strict';
// What a pupil's page does with sound and paper, recorded in the browser:
// for the tests of the page with a stand-in and with the real trainer.

const assert = require('node:assert/strict');

// Before any script of the page: every oscillator started is recorded with
// its wave, frequency and the times it was told to start and stop, every
// gain set, and window.print offers the print view's text to the test.
function recordAudioAndPrint() {
    window.recorded = { contexts: 0, tones: [], gains: [], printed: [] };
    const Original = window.AudioContext;
    window.AudioContext = class extends Original {
        constructor(...args) {
            super(...args);
            window.recorded.contexts += 1;
        }
    };
    const { start, stop } = OscillatorNode.prototype;
    OscillatorNode.prototype.start = function (when) {
        this.recorded = { type: this.type, hz: this.frequency.value, start: when, stops: [] };
        window.recorded.tones.push(this.recorded);
        return start.call(this, when);
    };
    OscillatorNode.prototype.stop = function (when) {
        this.recorded?.stops.push(when);
        return stop.call(this, when);
    };
    const gain = Object.getOwnPropertyDescriptor(AudioParam.prototype, 'value');
    Object.defineProperty(AudioParam.prototype, 'value', {
        get() { return gain.get.call(this); },
        set(value) {
            if (this === this.owner?.gain) window.recorded.gains.push(value);
            gain.set.call(this, value);
        },
    });
    const createGain = AudioContext.prototype.createGain;
    Original.prototype.createGain = function () {
        const node = createGain.call(this);
        node.gain.owner = node;
        return node;
    };
    window.print = () => {
        const view = document.getElementById('druck');
        window.recorded.printed.push({
            text: view.textContent, elements: view.children.length,
            shownOnPaper: (() => {
                const style = getComputedStyle(view);
                return style.display;
            })(),
        });
    };
}

// Each tone as the program plays it, against what the page scheduled: the
// same frequency and length, in the same order, and none starting before
// the one before it has ended (or was cut short).
function assertTones(scheduled, expected, what) {
    const describe = (list) => list.map((tone) => `${tone.hz} Hz ${(tone.ms ?? (tone.stops[0] - tone.start) * 1000).toFixed(3)} ms`).join(', ');
    assert.equal(scheduled.length, expected.length, `${what}: ${describe(scheduled)}`);
    scheduled.forEach((tone, i) => {
        const where = `${what}, tone ${i + 1}`;
        assert.equal(tone.type, 'square', where);
        assert.equal(tone.hz, expected[i].hz, where);
        // The stream carries lengths to the microsecond.
        assert.ok(Math.abs((tone.stops[0] - tone.start) * 1000 - expected[i].ms) <= 0.0005 + 1e-9,
            `${where}: ${(tone.stops[0] - tone.start) * 1000} ms, expected ${expected[i].ms} ms`);
        if (i > 0) {
            const before = scheduled[i - 1];
            assert.ok(tone.start >= Math.min(...before.stops) - 1e-9, `${where} starts before the one before it ended`);
        }
    });
}


module.exports = { recordAudioAndPrint, assertTones };
