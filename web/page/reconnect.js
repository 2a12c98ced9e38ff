// @ts-check
// The pupil's page's connection to its place: it outlives a stalled
// network, a reload and a closed tab that is opened again. The place's
// secret is kept for this tab only (sessionStorage); the page hears from
// the server at least every half second (its own pings), notices within
// three seconds when it stops, and comes back with the secret, with
// growing pauses, for as long as the place waits for it.
'use strict';

(function (/** @type {any} */ root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory();
    } else {
        root.Reconnect = factory();
    }
})(typeof self !== 'undefined' ? self : this, () => {
    const STORAGE_KEY = 'grammatikus-platz';
    // A ping this often; silence this long after one was sent is a stalled
    // connection. Together within three seconds.
    const PING_MS = 500;
    const SILENCE_MS = 2000;
    const TICK_MS = 250;
    // The pauses between two attempts grow from the first to the last.
    const FIRST_PAUSE_MS = 500;
    const LAST_PAUSE_MS = 5000;
    const PAUSE_GROWTH = 1.6;
    // An attempt that has not brought the place back by then is given up.
    const ATTEMPT_MS = 3000;
    // The server notices a silent page up to ten seconds after the page
    // did, and only then starts the place's grace time.
    const SERVER_NOTICES_MS = 10000;
    // Close codes (close-codes.js): a place that is over, or taken by another page.
    const CLOSE_RUN_OVER = 4020;
    const CLOSE_TAKEN_OVER = 4021;

    /** @typedef {{ place: number, secret: string, wait: number }} Kept */

    /**
     * The place this tab had, from its storage; undefined when none or unreadable.
     * @param {Storage} storage
     * @returns {Kept | undefined}
     */
    function keptPlace(storage) {
        try {
            const kept = JSON.parse(storage.getItem(STORAGE_KEY) || 'null');
            if (kept && Number.isSafeInteger(kept.place) && typeof kept.secret === 'string' && Number.isFinite(kept.wait)) return kept;
        } catch {
            // Nothing usable kept.
        }
        return undefined;
    }

    /**
     * The pause before attempt `n` (from 0).
     * @param {number} n
     */
    function pauseBefore(n) {
        return Math.min(LAST_PAUSE_MS, FIRST_PAUSE_MS * PAUSE_GROWTH ** n);
    }

    /**
     * @typedef {object} LinkEvents
     * @property {() => void} connected a new socket: what is half-read of the last is dropped
     * @property {(text: string) => void} screen the trainer's screen output
     * @property {(event: CloseEvent) => void} closed the connection has ended for a reason the server gave,
     *   or was lost before the page had a place
     * @property {(yes: boolean) => void} interrupted the connection is lost and being made again, or is back
     * @property {(why: 'over' | 'lost') => void} over the place is over: unknown to the server, or lost
     *   for longer than it waits
     * @property {() => void} takenOver another page has the place now
     * @property {(text: string) => void} notice the teacher's short message
     * @property {(name: string) => void} [setName] the word set the class runs on
     */

    /**
     * @param {object} settings
     * @param {Storage} settings.storage the tab's own
     * @param {() => URL} settings.url the socket's address
     * @param {LinkEvents} settings.events
     */
    function createLink({ storage, url, events }) {
        /** @type {WebSocket | undefined} */
        let socket;
        // Whether the socket has brought the place (its first message).
        let placed = false;
        let lastPingAt = 0;
        /** @type {number | undefined} */
        let unansweredSince;
        // While the connection is being made again: since when, and how often tried.
        /** @type {number | undefined} */
        let lostAt;
        let attempts = 0;
        /** @type {ReturnType<typeof setTimeout> | undefined} */
        let attemptTimer;
        let leaving = false;
        const decoder = new TextDecoder();

        function drop() {
            if (!socket) return;
            const old = socket;
            socket = undefined;
            old.onopen = null;
            old.onmessage = null;
            old.onclose = null;
            if (old.readyState === WebSocket.OPEN || old.readyState === WebSocket.CONNECTING) old.close();
        }

        /** @param {string} first the first message: a sign-in, or the place and its secret */
        function open(first, address = url()) {
            drop();
            placed = false;
            unansweredSince = undefined;
            const ws = new WebSocket(address);
            socket = ws;
            ws.binaryType = 'arraybuffer';
            events.connected();
            ws.onopen = () => ws.send(first);
            ws.onmessage = (event) => {
                unansweredSince = undefined;
                if (typeof event.data === 'string') {
                    events.screen(event.data);
                    return;
                }
                let message;
                try {
                    message = JSON.parse(decoder.decode(event.data));
                } catch {
                    return;
                }
                if (message.type === 'place') placeTold(message);
                else if (message.type === 'notice' && typeof message.text === 'string') events.notice(message.text);
                else if (message.type === 'set' && typeof message.name === 'string') events.setName?.(message.name);
            };
            ws.onclose = (event) => closedBy(event);
        }

        /** @param {Kept} message */
        function placeTold({ place, secret, wait }) {
            storage.setItem(STORAGE_KEY, JSON.stringify({ place, secret, wait }));
            placed = true;
            clearTimeout(attemptTimer);
            if (lostAt !== undefined) {
                lostAt = undefined;
                attempts = 0;
                events.interrupted(false);
            }
        }

        /** @param {CloseEvent} event */
        function closedBy(event) {
            socket = undefined;
            if (leaving) return;
            if (event.code === CLOSE_TAKEN_OVER) {
                giveUpTrying();
                events.takenOver();
                return;
            }
            if (event.code === CLOSE_RUN_OVER) {
                forget();
                events.over('over');
                return;
            }
            // The server's own words (4000 to 4999, and 1009 for input too long) end the place.
            const said = (event.code >= 4000 && event.code <= 4999) || event.code === 1009;
            if (!said && (lostAt !== undefined || keptPlace(storage))) {
                lost();
                return;
            }
            giveUpTrying();
            if (said) forget();
            events.closed(event);
        }

        function giveUpTrying() {
            clearTimeout(attemptTimer);
            if (lostAt !== undefined) events.interrupted(false);
            lostAt = undefined;
            attempts = 0;
        }

        function forget() {
            storage.removeItem(STORAGE_KEY);
        }

        // The connection is gone without a word: try again, as long as the place waits.
        function lost() {
            const kept = keptPlace(storage);
            if (!kept) return;
            drop();
            if (lostAt === undefined) {
                lostAt = Date.now();
                events.interrupted(true);
            }
            if (Date.now() - lostAt > kept.wait * 1000 + SERVER_NOTICES_MS) {
                giveUpTrying();
                forget();
                events.over('lost');
                return;
            }
            clearTimeout(attemptTimer);
            attemptTimer = setTimeout(() => {
                attempts += 1;
                comeBack(kept);
                // Stuck in a stalled network: given up, and tried again.
                attemptTimer = setTimeout(lost, ATTEMPT_MS);
            }, pauseBefore(attempts));
        }

        /** @param {Kept} kept */
        function comeBack(kept) {
            const address = url();
            address.search = `?platz=${kept.place}`;
            open(JSON.stringify({ place: kept.place, secret: kept.secret }), address);
        }

        // The page's own heartbeat: browsers answer the server's pings
        // without telling the page, so it asks for an answer itself.
        setInterval(() => {
            if (!socket || !placed || socket.readyState !== WebSocket.OPEN) return;
            const now = Date.now();
            if (unansweredSince !== undefined && now - unansweredSince > SILENCE_MS) {
                lost();
                return;
            }
            if (now - lastPingAt < PING_MS) return;
            lastPingAt = now;
            socket.send(JSON.stringify({ type: 'ping' }));
            unansweredSince ??= now;
        }, TICK_MS);

        return {
            /** A new sign-in; a place this tab had is given up. @param {string} hello */
            start(hello) {
                forget();
                giveUpTrying();
                open(hello);
            },
            /** Back to the place this tab had; false when it had none. */
            resume() {
                const kept = keptPlace(storage);
                if (!kept) return false;
                leaving = false;
                giveUpTrying();
                comeBack(kept);
                return true;
            },
            /** Keys for the trainer; not taken while the connection is being made again. @param {Uint8Array<ArrayBuffer>} bytes */
            send(bytes) {
                if (!socket || lostAt !== undefined || socket.readyState !== WebSocket.OPEN) return false;
                socket.send(bytes);
                return true;
            },
            // The page is being closed or left: the place waits the shorter time.
            leave() {
                leaving = true;
                clearTimeout(attemptTimer);
                if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify({ type: 'closing' }));
                drop();
            },
            /** Whether a run is under way that leaving the page would leave. */
            inRun() {
                return keptPlace(storage) !== undefined;
            },
        };
    }

    return { createLink, keptPlace, pauseBefore, STORAGE_KEY };
});
