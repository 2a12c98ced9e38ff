// @ts-check
'use strict';
// The service's settings file (/etc/default/grammatikus-klasse), for the
// command that works beside the service on the same data folder and must
// name the same address: its KLASSE_* lines become the server's options
// just as the service's start script (debian/lib/dienst) makes them.
// systemd reads the file; here only the forms it documents for such a file
// are taken: KEY=VALUE, a value in single or double quotes, comments after
// # or ; at the start of a line.

const ASSIGNMENT = /^([A-Za-z_][A-Za-z0-9_]*)\s*=\s*(.*)$/;
// Given to the server in its environment, never as options.
const NOT_OPTIONS = new Set(['KLASSE_CODE', 'KLASSE_LEHRER_TOKEN']);

/** @param {string} raw */
function unquoted(raw) {
    const value = raw.trim();
    const double = /^"(.*)"$/.exec(value);
    if (double) return double[1].replace(/\\(.)/g, '$1');
    const single = /^'(.*)'$/.exec(value);
    return single ? single[1] : value;
}

/**
 * The server's arguments that the settings' text gives.
 * @param {string} text
 * @returns {string[]}
 */
function settingsArguments(text) {
    /** @type {Map<string, string>} */
    const values = new Map();
    for (const line of text.split('\n')) {
        const trimmed = line.trim();
        if (trimmed === '' || trimmed.startsWith('#') || trimmed.startsWith(';')) continue;
        const assignment = ASSIGNMENT.exec(trimmed);
        if (!assignment) continue;
        // A later line wins, as in the environment systemd makes of them.
        values.set(assignment[1], unquoted(assignment[2]));
    }
    /** @type {string[]} */
    const args = [];
    for (const [variable, value] of [...values].sort(([a], [b]) => (a < b ? -1 : 1))) {
        if (!variable.startsWith('KLASSE_') || NOT_OPTIONS.has(variable) || value === '' || value === 'nein') continue;
        const option = `--${variable.slice('KLASSE_'.length).toLowerCase().replace(/_/g, '-')}`;
        args.push(...(value === 'ja' ? [option] : [option, value]));
    }
    return args;
}

module.exports = { settingsArguments };
