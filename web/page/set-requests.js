// @ts-check
// What the editor of word sets and its meanings' table share: a request to
// the sets' interface with the page's token, the German words of a refusal,
// and an element made with its text set as text, never as markup.
'use strict';

(function (/** @type {any} */ root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory();
    } else {
        root.SetRequests = factory();
    }
})(globalThis, () => {
    /** @typedef {{ status: number, data: any }} Answer */

    /**
     * Requests that carry this page's token, which every change needs.
     * @param {string} pageToken
     */
    function createAsk(pageToken) {
        /**
         * @param {string} method
         * @param {string} url
         * @param {unknown} [body] JSON, or the bytes of a file
         * @returns {Promise<Answer>}
         */
        return async function ask(method, url, body) {
            /** @type {Record<string, string>} */
            const headers = { 'X-Grammatikus-Token': pageToken };
            /** @type {RequestInit} */
            const init = { method, headers, credentials: 'same-origin', cache: 'no-store' };
            if (body instanceof ArrayBuffer) {
                headers['Content-Type'] = 'application/zip';
                init.body = body;
            } else if (body !== undefined) {
                headers['Content-Type'] = 'application/json';
                init.body = JSON.stringify(body);
            }
            let response;
            try {
                response = await fetch(url, init);
            } catch {
                return { status: 0, data: { fehler: 'Der Server ist nicht erreichbar.' } };
            }
            let data;
            try {
                data = await response.json();
            } catch {
                data = { fehler: `Der Server antwortet mit ${response.status}, aber ohne Angaben.` };
            }
            return { status: response.status, data };
        };
    }

    /** @param {Answer} answer */
    const failure = (answer) => (typeof answer.data?.fehler === 'string' ? answer.data.fehler : `Fehler ${answer.status}.`);

    /**
     * @param {string} tag
     * @param {string} [text]
     * @param {string} [className]
     */
    function make(tag, text, className) {
        const element = document.createElement(tag);
        if (text !== undefined) element.textContent = text;
        if (className) element.className = className;
        return element;
    }

    return { createAsk, failure, make };
});
