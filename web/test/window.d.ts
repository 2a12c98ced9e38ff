// What the tests and the benchmarks put on a page's window and its audio
// nodes, so that they can read it back from the browser.

interface RecordedTone {
    type: OscillatorType;
    hz: number;
    start: number;
    stops: number[];
}

interface Window {
    recorded: {
        contexts: number;
        tones: RecordedTone[];
        gains: number[];
        printed: { text: string | null; elements: number; shownOnPaper: string }[];
    };
    reportsSent: string[];
    // A name smuggled into the page would set this, were it run as a script.
    eingeschleust?: unknown;
    sameDocument?: boolean;
    functionKeyEvents: KeyboardEvent[];
    latencies: number[];
    firstScreenAt?: number;
    // The screen-reader mode's test: each line the live region was given,
    // the kinds of classroom sequences sent to the page, what it sent back.
    said: string[];
    kindsSent: string[];
    keysSent: string;
    // The touch test's stand-in for an on-screen keyboard that opens.
    openKeyboard: (height: number, offsetTop: number) => void;
}

interface OscillatorNode {
    recorded?: RecordedTone;
}

interface AudioParam {
    owner?: GainNode;
}
