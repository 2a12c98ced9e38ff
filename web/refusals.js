// @ts-check
'use strict';
// Refusals are counted and told in one line per interval: a guesser, a
// flood or a device with a wrong bookmark would otherwise write a line
// for every attempt.

// Addresses and details kept per kind; the rest are only counted.
const ADDRESSES_KEPT = 1000;
const ADDRESSES_SHOWN = 3;
const DETAILS_SHOWN = 3;

/** @param {number} ms */
function intervalWords(ms) {
    return ms === 60000 ? 'in der letzten Minute' : `in den letzten ${ms / 1000} s`;
}

/**
 * @param {{ log: (text: string) => void, intervalMs?: number }} settings
 */
function createRefusalTally({ log, intervalMs = 60000 }) {
    /** @type {Map<string, { count: number, addresses: Set<string>, moreAddresses: boolean, details: Set<string> }>} */
    const kinds = new Map();

    /**
     * @param {string} kind what was refused, the same words each time
     * @param {string} who the device's address
     * @param {string} [detail] what tells one such refusal from another
     */
    function count(kind, who, detail) {
        let entry = kinds.get(kind);
        if (!entry) {
            entry = { count: 0, addresses: new Set(), moreAddresses: false, details: new Set() };
            kinds.set(kind, entry);
        }
        entry.count += 1;
        if (entry.addresses.size < ADDRESSES_KEPT) entry.addresses.add(who);
        else if (!entry.addresses.has(who)) entry.moreAddresses = true;
        if (detail !== undefined && entry.details.size < DETAILS_SHOWN) entry.details.add(detail);
    }

    function flush() {
        if (kinds.size === 0) return;
        const parts = [...kinds].map(([kind, entry]) => {
            const addresses = [...entry.addresses];
            const from = addresses.length <= ADDRESSES_SHOWN && !entry.moreAddresses
                ? addresses.join(', ')
                : `${entry.moreAddresses ? 'mehr als ' : ''}${addresses.length} Adressen (${addresses.slice(0, ADDRESSES_SHOWN).join(', ')} …)`;
            const details = entry.details.size > 0 ? ` (${[...entry.details].join(' / ')})` : '';
            return `${kind} ${entry.count}-mal, von ${from}${details}`;
        });
        kinds.clear();
        log(`Abgewiesen ${intervalWords(intervalMs)}: ${parts.join('; ')}`);
    }

    const timer = setInterval(flush, intervalMs);
    timer.unref();

    return {
        count,
        flush,
        close() {
            clearInterval(timer);
            flush();
        },
    };
}

module.exports = { createRefusalTally };
