// @ts-check
'use strict';
// The administrator's command for teachers' access, on the server's data
// folder: `lehrer neu NAME` makes one and prints the personal link once, as
// its last line; `lehrer liste` names them with their last sign-in;
// `lehrer weg NAME` takes one away, for a running server too (it reads
// the teachers' file at every look-up).

const fs = require('node:fs');
const os = require('node:os');
const { parseOptions } = require('./options');
const { settingsArguments } = require('./service-settings');
const { openDataFolder, DataFolderError, EXIT_SETTING, EXIT_AGAIN } = require('./data-folder');
const { createTeacherStore, teacherNameProblem } = require('./teachers');
const { cleanLabel } = require('./label');
const { PAGE_PATH } = require('./teacher-pages');

const EXIT_USAGE = 2;

const usage = `Aufruf: grammatikus-klasse lehrer neu NAME
       grammatikus-klasse lehrer liste
       grammatikus-klasse lehrer weg NAME
       (im Quellbaum: scripts/klasse.sh lehrer …)

  lehrer neu NAME  legt den Zugang einer Lehrkraft an; die letzte Zeile ist
                   ihre persönliche Adresse der Lehrerseite, nur dieses eine Mal
  lehrer liste     nennt die Lehrkräfte und wann jede sich zuletzt anmeldete
  lehrer weg NAME  nimmt der Lehrkraft den Zugang; ein laufender Server nimmt
                   ihre Adresse sofort nicht mehr an

  --daten ORDNER   der Datenordner des Servers (der Dienst: KLASSE_DATEN in
                   /etc/default/grammatikus-klasse, dort ohne diese Angabe)

Die Adresse nimmt Rechnernamen und Port aus --name, --adresse und --port,
wie der Server (der Dienst: aus seinen Einstellungen).
`;

class CommandError extends Error {
    /**
     * @param {string} message
     * @param {number} status
     */
    constructor(message, status) {
        super(message);
        this.status = status;
    }
}

/**
 * `--einstellungen FILE` (given by the package's command) from among the rest.
 * @param {string[]} args
 */
function takeSettingsFile(args) {
    const at = args.indexOf('--einstellungen');
    if (at < 0) return { file: undefined, rest: args };
    if (at + 1 >= args.length) throw new CommandError('Bei --einstellungen fehlt der Wert.', EXIT_USAGE);
    return { file: args[at + 1], rest: [...args.slice(0, at), ...args.slice(at + 2)] };
}

/**
 * The service's settings as options, or none when the file is not there.
 * @param {string} file
 * @returns {string[]}
 */
function settingsFrom(file) {
    let text;
    try {
        text = fs.readFileSync(file, 'utf8');
    } catch (error) {
        const code = /** @type {NodeJS.ErrnoException} */ (error).code;
        if (code === 'ENOENT') return [];
        if (code === 'EACCES') {
            throw new CommandError(`Die Einstellungen ${file} sind nur für root lesbar: bitte mit sudo aufrufen.`, EXIT_AGAIN);
        }
        throw new CommandError(`Die Einstellungen ${file} lassen sich nicht lesen (${code}).`, EXIT_AGAIN);
    }
    const args = settingsArguments(text);
    try {
        parseOptions(args, {});
    } catch (error) {
        throw new CommandError(`In den Einstellungen ${file}: ${/** @type {Error} */ (error).message}`, EXIT_SETTING);
    }
    return args;
}

/**
 * Where the teacher's page is, as the server will name it at its start:
 * its first extra name, else the address it listens at (for all addresses,
 * the first of this machine's in the network); undefined while the port is
 * chosen only at the start.
 * @param {{ adresse: string, port: number, namen: string[] }} options
 * @param {NodeJS.Dict<os.NetworkInterfaceInfo[]>} interfaces
 */
function linkBase({ adresse, port, namen }, interfaces) {
    if (port === 0) return undefined;
    let host = namen[0] ?? adresse;
    if (namen.length === 0 && (adresse === '0.0.0.0' || adresse === '::')) {
        const reachable = Object.values(interfaces).flat()
            .filter((entry) => entry !== undefined && !entry.internal && !entry.address.startsWith('fe80:')
                && (adresse === '::' || entry.family === 'IPv4'));
        host = reachable[0]?.address ?? 'localhost';
    }
    return `http://${host.includes(':') ? `[${host}]` : host}:${port}`;
}

/** @param {string | undefined} iso */
function whenSignedIn(iso) {
    if (iso === undefined) return 'noch nie angemeldet';
    const at = new Date(iso);
    /** @param {number} n */
    const two = (n) => String(n).padStart(2, '0');
    return `zuletzt angemeldet am ${two(at.getDate())}.${two(at.getMonth() + 1)}.${at.getFullYear()} um `
        + `${two(at.getHours())}:${two(at.getMinutes())} Uhr`;
}

/**
 * Runs the command; returns its exit status.
 * @param {string[]} args
 * @param {{ out: (line: string) => void, err: (line: string) => void,
 *   interfaces?: NodeJS.Dict<os.NetworkInterfaceInfo[]> }} io
 */
function runCommand(args, { out, err, interfaces = os.networkInterfaces() }) {
    try {
        const { file, rest } = takeSettingsFile(args);
        const fromSettings = file === undefined ? [] : settingsFrom(file);
        let options;
        try {
            options = parseOptions([...fromSettings, ...rest], {}, { words: true });
        } catch (error) {
            throw new CommandError(`${/** @type {Error} */ (error).message}\n\n${usage}`, EXIT_USAGE);
        }
        if (options.hilfe) {
            out(usage.trimEnd());
            return 0;
        }
        const [group, verb, ...nameWords] = options.words;
        const name = cleanLabel(nameWords.join(' '));
        const wantsName = verb === 'neu' || verb === 'weg';
        if (group !== 'lehrer' || !(wantsName || verb === 'liste') || (wantsName ? name === '' : nameWords.length > 0)) {
            throw new CommandError(usage.trimEnd(), EXIT_USAGE);
        }
        if (options.daten === undefined) {
            throw file === undefined
                ? new CommandError('Ohne Datenordner gibt es keine Zugänge für Lehrkräfte: bitte mit --daten den '
                    + 'Datenordner des Servers angeben.', EXIT_USAGE)
                : new CommandError(`In den Einstellungen ${file} steht kein Datenordner: ohne ihn hat der Dienst eine `
                    + 'Klasse mit dem Klassencode aus dem Journal und keine Zugänge für Lehrkräfte. Für Zugänge '
                    + 'KLASSE_DATEN=/var/lib/grammatikus-klasse eintragen und den Dienst neu starten '
                    + '(systemctl restart grammatikus-klasse).', EXIT_SETTING);
        }
        if (verb === 'neu') {
            const problem = teacherNameProblem(name);
            if (problem) throw new CommandError(problem, EXIT_USAGE);
        }
        // The service's folder is made by systemd, for the service's user.
        const ownFolder = parseOptions(rest, {}, { words: true }).daten !== undefined;
        const folder = openDataFolder(options.daten, ownFolder ? {} : {
            missing: 'Ihn legt der Dienst bei seinem Start an: systemctl restart grammatikus-klasse',
        });
        const store = createTeacherStore(folder);
        for (const note of folder.notes) out(note);
        switch (verb) {
            case 'neu': return addTeacher(store, name, linkBase(options, interfaces), out, err);
            case 'liste': return listTeachers(store, folder.path, out);
            case 'weg': return removeTeacher(store, name, out, err);
            default: throw new Error(`unknown verb ${verb}`);
        }
    } catch (error) {
        if (error instanceof CommandError || error instanceof DataFolderError) {
            err(error.message);
            return error.status;
        }
        throw error;
    }
}

/**
 * @param {ReturnType<typeof createTeacherStore>} store
 * @param {string} name
 * @param {string | undefined} base
 * @param {(line: string) => void} out
 * @param {(line: string) => void} err
 */
function addTeacher(store, name, base, out, err) {
    const added = store.add(name);
    if ('problem' in added) {
        err(added.problem);
        return EXIT_AGAIN;
    }
    const path = `${PAGE_PATH}?t=${added.secret}`;
    out(`Zugang für „${added.teacher.name}“ angelegt. Die Adresse in der nächsten Zeile öffnet ihre Lehrerseite;`);
    out('sie steht nur hier und lässt sich nicht wieder anzeigen. Bitte nur ihr geben. Geht sie verloren:');
    out(`„lehrer weg ${added.teacher.name}“, dann „lehrer neu ${added.teacher.name}“.`);
    if (base === undefined) {
        out('Der Server wählt seinen Port erst beim Start (--port 0): vor die Adresse gehört die des Servers,');
        out('etwa http://RECHNER:PORT.');
        out(path);
    } else {
        out(`${base}${path}`);
    }
    return 0;
}

/**
 * @param {ReturnType<typeof createTeacherStore>} store
 * @param {string} where
 * @param {(line: string) => void} out
 */
function listTeachers(store, where, out) {
    const teachers = store.list();
    if (teachers.length === 0) {
        out(`Im Datenordner ${where} gibt es noch keine Lehrkraft; „lehrer neu NAME“ legt eine an.`);
        return 0;
    }
    const width = Math.max(...teachers.map((teacher) => [...teacher.name].length));
    for (const teacher of teachers) {
        out(`${teacher.name}${' '.repeat(width - [...teacher.name].length)}  ${whenSignedIn(teacher.lastSignIn)}`);
    }
    return 0;
}

/**
 * @param {ReturnType<typeof createTeacherStore>} store
 * @param {string} name
 * @param {(line: string) => void} out
 * @param {(line: string) => void} err
 */
function removeTeacher(store, name, out, err) {
    const gone = store.remove(name);
    if (gone === undefined) {
        err(`Es gibt keine Lehrkraft „${name}“; „lehrer liste“ nennt alle.`);
        return EXIT_AGAIN;
    }
    out(`„${gone.name}“ hat keinen Zugang mehr; ein laufender Server nimmt ihre Adresse ab sofort nicht mehr an.`);
    return 0;
}

module.exports = { runCommand, linkBase, usage };

if (require.main === module) {
    /** @param {string} line */
    const err = (line) => process.stderr.write(`${line}\n`);
    try {
        process.exitCode = runCommand(process.argv.slice(2), { out: (line) => process.stdout.write(`${line}\n`), err });
    } catch (error) {
        err(`Der Befehl ist gescheitert: ${/** @type {Error} */ (error).message}`);
        process.exitCode = EXIT_AGAIN;
    }
}
