// @ts-check
'use strict';
// Which names in a request's Host header belong to this server. A site
// whose DNS name was pointed at the school's machine would otherwise be
// served as if it were ours, and its page could start trainers.

// A name or an address, with an optional port; nothing else, so that no
// user part or path can slip past the comparison.
const HOST_HEADER = /^(?:\[([0-9a-f:.]+)\]|([a-z0-9.-]+))(?::[0-9]{1,5})?$/i;

const WILDCARDS = new Set(['0.0.0.0', '::']);
const LOCAL_NAMES = ['localhost'];

// The canonical form the URL parser gives: lower case, IPv4 in dotted
// decimal, IPv6 compressed and without brackets.
/**
 * @param {string} name
 * @param {boolean} isIpv6
 * @returns {string | undefined}
 */
function canonical(name, isIpv6) {
    try {
        const hostname = new URL(`http://${isIpv6 ? `[${name}]` : name}/`).hostname;
        return hostname.startsWith('[') ? hostname.slice(1, -1) : hostname;
    } catch {
        return undefined;
    }
}

// The host name a Host header names, or undefined when it is no host name.
/** @param {string | undefined} header */
function hostnameOf(header) {
    const match = HOST_HEADER.exec(header ?? '');
    if (!match) return undefined;
    return match[1] !== undefined ? canonical(match[1], true) : canonical(match[2], false);
}

// An address as the server or the system spells it (IPv6 without brackets).
/** @param {string} address */
function canonicalAddress(address) {
    return canonical(address, address.includes(':'));
}

// A name or an address the teacher gives, without a port; undefined when
// it is neither.
/** @param {string} text */
function nameOf(text) {
    const bracketed = /^\[([0-9a-f:.]+)\]$/i.exec(text);
    if (bracketed) return canonical(bracketed[1], true);
    if (/^[0-9a-f:.]+$/i.test(text) && text.includes(':')) return canonical(text, true);
    return /^[a-z0-9]([a-z0-9.-]*[a-z0-9])?$/i.test(text) ? canonical(text, false) : undefined;
}

/** @param {string} address */
function isLoopback(address) {
    return /^127\./.test(address) || address === '::1';
}

// listening: the address the server is bound to; interfaces: as
// os.networkInterfaces() gives them; names: what the teacher added.
/**
 * @param {{ listening: string, interfaces: NodeJS.Dict<{ address: string }[]>, names: string[] }} where
 * @returns {Set<string>}
 */
function allowedHostnames({ listening, interfaces, names }) {
    /** @type {Set<string | undefined>} */
    const allowed = new Set(names);
    const bound = canonicalAddress(listening);
    allowed.add(bound);
    if (bound !== undefined && WILDCARDS.has(bound)) {
        for (const entries of Object.values(interfaces)) {
            for (const { address } of entries ?? []) allowed.add(canonicalAddress(address));
        }
    }
    if (bound !== undefined && (WILDCARDS.has(bound) || isLoopback(bound))) for (const name of LOCAL_NAMES) allowed.add(name);
    allowed.delete(undefined);
    return /** @type {Set<string>} */ (allowed);
}

// Whether a request comes from a page of the site it asks: a page of
// another site could otherwise open our sockets in the visitor's browser.
/** @param {import('node:http').IncomingMessage} request */
function sameOrigin(request) {
    const origin = request.headers.origin;
    if (origin === undefined) return true;
    try {
        // Both as the URL parser spells them: browsers differ in case and default ports.
        return new URL(origin).host === new URL(`http://${request.headers.host}`).host;
    } catch {
        return false;
    }
}

module.exports = { hostnameOf, nameOf, allowedHostnames, sameOrigin };
