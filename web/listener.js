// @ts-check
'use strict';
// The listening socket. Every connection's first request head is read
// here before HTTP sees it (request-head.js), so that a pupil's connection
// goes to a process of seats with nothing of it read and lost; every other
// connection goes, with the bytes read, to the main process's HTTP server.
// Requests for a name that is not ours are refused here, for both.

const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const { deviceAddress } = require('./admission');
const { allowedHostnames, hostnameOf, nameOf } = require('./hosts');
const { refuseWrongHost, refuseWrongHostSocket } = require('./pupil-pages');
const { parseUpgrade, readRequestBody, readRequestHead } = require('./request-head');

/**
 * Which server a Host header names, in words for the log; with a hint
 * when it is a name worth passing on (not too long or too strange).
 * @param {import('node:http').IncomingMessage} request
 */
function describeHost(request) {
    const host = request.headers.host;
    const said = host === undefined ? 'ohne Host-Angabe' : `Host ${JSON.stringify(host.slice(0, 100))}`;
    const name = hostnameOf(host);
    return name === undefined ? said : `${said}; ist das dieser Rechner, dann --name ${name}`;
}

/**
 * The names the server answers to: those it listens on and those the
 * teacher gave. Asked each time, since a laptop's addresses change.
 * @param {{ adresse: string, namen: string[] }} options
 */
function createHostCheck(options) {
    const extraNames = [...options.namen, nameOf(options.adresse)].filter((name) => name !== undefined);
    // Kept from the start: once the server closes, it no longer says.
    /** @type {string | undefined} */
    let listening;
    return {
        /** @param {string} address */
        listeningOn(address) {
            listening = address;
        },
        /** @param {http.IncomingMessage} request */
        isOurs(request) {
            const name = hostnameOf(request.headers.host);
            return name !== undefined && listening !== undefined && allowedHostnames({
                listening, interfaces: os.networkInterfaces(), names: extraNames,
            }).has(name);
        },
    };
}

/**
 * The listening socket. Its sockets ask the kernel for each chunk only
 * when told to (see request-head.js); an upgrade goes to `upgrade` unread,
 * every other connection to `server` with the bytes read given back.
 * @param {http.Server} server
 * @param {(request: http.IncomingMessage, socket: net.Socket, head: Buffer, unread: boolean) => void} upgrade
 */
function createFront(server, upgrade) {
    return net.createServer({ pauseOnConnect: true, highWaterMark: 0 }, (socket) => {
        readRequestHead(socket, (bytes) => {
            parseUpgrade(bytes, (found) => {
                if (socket.destroyed) return;
                if (found) {
                    upgrade(found.request, socket, found.head, true);
                    return;
                }
                readRequestBody(socket, bytes, (whole) => {
                    if (socket.destroyed) return;
                    socket.unshift(whole);
                    server.emit('connection', socket);
                    socket.resume();
                });
            });
        });
    });
}

/**
 * @param {object} settings
 * @param {{ adresse: string, namen: string[] }} settings.options
 * @param {{ count: (kind: string, who: string, detail?: string) => void }} settings.tally
 * @param {(request: http.IncomingMessage, response: http.ServerResponse) => void} settings.request
 *   a request for one of our names
 * @param {(request: http.IncomingMessage, socket: net.Socket, head: Buffer, unread: boolean) => void} settings.upgrade
 *   an upgrade for one of our names; unread when nothing of the socket was read past its head
 */
function createListener({ options, tally, request: onRequest, upgrade: onUpgrade }) {
    const hosts = createHostCheck(options);
    /** @param {http.IncomingMessage} request @param {net.Socket} socket */
    function wrongHost(request, socket) {
        if (hosts.isOurs(request)) return false;
        tally.count('unbekannter Name', deviceAddress(socket), describeHost(request));
        return true;
    }
    const server = http.createServer((request, response) => {
        // One request a connection: the front reads each connection's head
        // with the kernel read a chunk at a time, and HTTP's own pacing of
        // a second request on such a socket fails it (HPE_PAUSED).
        response.setHeader('Connection', 'close');
        if (wrongHost(request, request.socket)) refuseWrongHost(response);
        else onRequest(request, response);
    });
    /** @type {(request: http.IncomingMessage, socket: net.Socket, head: Buffer, unread: boolean) => void} */
    const upgrade = (request, socket, head, unread) => {
        if (wrongHost(request, socket)) refuseWrongHostSocket(socket);
        else onUpgrade(request, socket, head, unread);
    };
    const front = createFront(server, upgrade);
    // The front takes every upgrade at its head; one that reaches HTTP all
    // the same has been read by it, so it is no pupil's to hand over.
    server.on('upgrade', (request, socket, head) => upgrade(request, /** @type {net.Socket} */ (socket), head, false));
    return {
        /**
         * @param {number} port
         * @param {string} address
         * @param {(bound: net.AddressInfo) => void} listened
         * @param {(error: Error) => void} failed
         */
        listen(port, address, listened, failed) {
            front.on('error', failed);
            front.listen(port, address, () => {
                const bound = /** @type {net.AddressInfo} */ (front.address());
                hosts.listeningOn(bound.address);
                listened(bound);
            });
        },
        close: () => front.close(),
    };
}

module.exports = { createListener };
