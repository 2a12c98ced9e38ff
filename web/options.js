// @ts-check
'use strict';
// Command-line options of the classroom server, German like everything a
// teacher reads.

const path = require('node:path');
const { nameOf } = require('./hosts');
const { cleanLabel, labelProblem } = require('./label');

// As long as the name of a class a teacher opens.
const CLASS_NAME_MOST = 30;

const usage = `Aufruf: server.js [--adresse A] [--port P] [--ordner ORDNER] [--hoechstens N]
                 [--je-adresse N] [--name NAME]... [--programm DATEI] [--benutzer NAME]
                 [--drucken seite|server] [--druckabstand S] [--ohne-code]
                 [--prozesse N] [--abweisungen-takt S] [--daten ORDNER]
                 [--sammlungen ORDNER] [--aufbewahren TAGE] [--klasse NAME]
                 [--warten S] [--warten-geschlossen S] [--klassen-je-lehrkraft N]
                 [--pruefer DATEI]

  --adresse A      Adresse, an der der Server lauscht (Vorgabe 127.0.0.1)
  --port P         Port (Vorgabe 8437; 0 wählt einen freien)
  --ordner ORDNER  Ordner mit den sechs Wortlisten (Vorgabe: die mitgelieferten)
  --hoechstens N   höchstens so viele Schüler zugleich (Vorgabe 40)
  --je-adresse N   höchstens so viele Schüler von einer Adresse aus
                   (Vorgabe: ohne Grenze; Geräte hinter einem Router teilen
                   sich eine Adresse)
  --name NAME      auch unter diesem Rechnernamen erreichbar (mehrmals möglich;
                   ohne diese Angabe nur unter den Adressen des Rechners und
                   localhost)
  --programm DATEI der Trainer (Vorgabe: build/grammatikus)
  --pruefer DATEI  das Prüfprogramm der Wortlisten, grammatikus-pruefen, für
                   die Sammlungen auf der Lehrerseite (Vorgabe: das neben dem
                   Trainer)
  --benutzer NAME  unter diesem Benutzer laufen, wenn als root gestartet
                   (Vorgabe nobody)
  --drucken seite  der Bericht kommt auf den Drucker des Schülergeräts, über
                   den Druckdialog des Browsers (Vorgabe)
  --drucken server der Bericht kommt auf den Standarddrucker dieses Rechners
  --druckabstand S mit --drucken server höchstens ein Bericht je Platz in
                   S Sekunden (Vorgabe 60; 0: ohne Grenze)
  --warten S       so viele Sekunden wartet der Trainer eines Schülers, wenn
                   seine Seite weg ist (Netz gestört, Seite neu geladen):
                   kommt sie in der Zeit wieder, geht es weiter, wo es war
                   (Vorgabe 120)
  --warten-geschlossen S
                   so lange, wenn der Schüler den Tab geschlossen hat
                   (Vorgabe 30; kürzer, weil an einem geteilten Gerät sonst
                   der Nächste den Tab wieder öffnen könnte)
  --ohne-code      ohne Klassencode: jede Seite, die den Server erreicht,
                   bekommt einen Trainer (nur für einen geschlossenen Raum)
  --prozesse N     die Schüler auf so viele Prozesse verteilen (Vorgabe:
                   einer je 250 Schüler der Höchstzahl, höchstens einer
                   weniger als der Rechner Kerne hat)
  --abweisungen-takt S
                   Abweisungen (falsche Klassencodes und Schlüssel, fremde
                   Namen) alle S Sekunden zusammengezählt ins Protokoll
                   (Vorgabe 60)
  --daten ORDNER   der Datenordner des Servers, nur für ihn lesbar (0700):
                   mit ihm hat jede Lehrkraft einen eigenen Zugang und
                   eigene Klassen; ohne ihn gibt es eine Klasse mit dem
                   Klassencode und der Lehrerseite aus der Ausgabe.
                   Die Zugänge legt „grammatikus-klasse lehrer neu NAME“ an
                   (im Quellbaum „scripts/klasse.sh lehrer neu NAME“).
  --klassen-je-lehrkraft N
                   mit --daten: so viele Klassen darf eine Lehrkraft
                   zugleich offen haben (Vorgabe 5)
  --sammlungen ORDNER
                   Ordner für die eigenen Sammlungen der Lehrkräfte, je
                   Sammlung ein Unterordner (mit --daten je Lehrkraft ein
                   eigener Ordner darin); der Server schreibt dort, die
                   Trainer lesen eine Kopie der gewählten Sammlung
  --aufbewahren TAGE
                   mit --daten: die Antworten der Schüler so viele Tage
                   aufbewahren, dann löschen (Vorgabe 365; 0: keine
                   Antworten speichern)
  --klasse NAME    eine Klasse dieses Namens (etwa 5a), ohne Zugänge für
                   Lehrkräfte: mit --daten zeichnet der Server ihre Stunden
                   unter diesem Namen auf, und die Adresse der Lehrerseite
                   bleibt über einen Neustart dieselbe

Der Klassencode steht beim Start in der Ausgabe; einen festen nimmt der
Server aus der Umgebungsvariablen KLASSE_CODE.
`;

/**
 * The server's settings, as the command line gives them.
 * @typedef {object} Options
 * @property {string} adresse
 * @property {number} port
 * @property {string} [ordner]
 * @property {number} hoechstens
 * @property {number | undefined} jeAdresse
 * @property {string[]} namen
 * @property {string} [programm]
 * @property {string} [pruefer] the list checker; beside the trainer without it
 * @property {string} benutzer
 * @property {'seite' | 'server'} drucken
 * @property {number} druckabstand
 * @property {number} warten
 * @property {number} wartenGeschlossen
 * @property {boolean} ohneCode
 * @property {number} [prozesse]
 * @property {number} herzschlagMs
 * @property {number} stilleMs how long a pupil may sit inside a task before the place stands out
 * @property {number} abweisungenTakt
 * @property {boolean} hilfe
 * @property {string} [daten]
 * @property {string} [sammlungen]
 * @property {number} aufbewahren days the record keeps answers; 0 keeps none
 * @property {string} [klasse] the one class's name: with daten, one class recorded instead of teachers' accounts
 * @property {number} klassenJeLehrkraft the classes one teacher may have open at once, with accounts
 * @property {string[]} words
 */

/**
 * @typedef {{ key: keyof Options, parse?: (text: string) => unknown, repeats?: boolean, flag?: boolean }} Option
 */

// Each option: where its value goes, how its text becomes a value (or why
// it cannot), and whether it may be given more than once.
/** @type {Record<string, Option>} */
const options = {
    adresse: { key: 'adresse', parse: (text) => text },
    port: { key: 'port', parse: (text) => wholeNumber(text, 0, 65535, 'Port') },
    ordner: { key: 'ordner', parse: (text) => path.resolve(text) },
    hoechstens: { key: 'hoechstens', parse: (text) => wholeNumber(text, 1, 10000, 'Höchstzahl') },
    'je-adresse': { key: 'jeAdresse', parse: (text) => wholeNumber(text, 1, 10000, 'Die Zahl je Adresse') },
    name: { key: 'namen', parse: hostName, repeats: true },
    programm: { key: 'programm', parse: (text) => path.resolve(text) },
    pruefer: { key: 'pruefer', parse: (text) => path.resolve(text) },
    benutzer: { key: 'benutzer', parse: (text) => text },
    drucken: { key: 'drucken', parse: printWhere },
    druckabstand: { key: 'druckabstand', parse: (text) => wholeNumber(text, 0, 3600, 'Der Druckabstand') },
    warten: { key: 'warten', parse: (text) => wholeNumber(text, 0, 3600, 'Die Wartezeit') },
    'warten-geschlossen': { key: 'wartenGeschlossen', parse: (text) => wholeNumber(text, 0, 3600, 'Die Wartezeit nach einem geschlossenen Tab') },
    'ohne-code': { key: 'ohneCode', flag: true },
    prozesse: { key: 'prozesse', parse: (text) => wholeNumber(text, 1, 64, 'Die Zahl der Prozesse') },
    // Not in the usage: how often a process of seats is asked whether it
    // answers, in milliseconds, so that tests see a silent one replaced in
    // seconds.
    herzschlag: { key: 'herzschlagMs', parse: (text) => wholeNumber(text, 50, 60000, 'Der Herzschlag') },
    // Not in the usage: the seconds inside a task before a place stands
    // out on the teacher's page, so that tests see it in seconds.
    stille: { key: 'stilleMs', parse: (text) => wholeNumber(text, 1, 3600, 'Die Zeit ohne Antwort') * 1000 },
    'abweisungen-takt': { key: 'abweisungenTakt', parse: seconds },
    daten: { key: 'daten', parse: dataFolder },
    sammlungen: { key: 'sammlungen', parse: setsFolder },
    aufbewahren: { key: 'aufbewahren', parse: (text) => wholeNumber(text, 0, 36500, 'Die Zahl der Tage') },
    klasse: { key: 'klasse', parse: className },
    'klassen-je-lehrkraft': { key: 'klassenJeLehrkraft', parse: (text) => wholeNumber(text, 1, 100, 'Die Zahl der Klassen je Lehrkraft') },
};

// Resolved now: the service and the command for teachers must name the
// same folder, whatever folder each was started in.
/** @param {string} text */
function dataFolder(text) {
    if (text === '') throw new Error('--daten braucht einen Ordner.');
    return path.resolve(text);
}

/** @param {string} text */
function setsFolder(text) {
    if (text === '') throw new Error('--sammlungen braucht einen Ordner.');
    return path.resolve(text);
}

// The name the one class's lessons are recorded under, by the rules of a
// class a teacher opens.
/** @param {string} text */
function className(text) {
    const name = cleanLabel(text);
    const problem = labelProblem(name, 'Der Name der Klasse', CLASS_NAME_MOST);
    if (problem) throw new Error(`--klasse: ${problem}`);
    return name;
}

// Seconds, with a point for a fraction, as milliseconds.
/** @param {string} text */
function seconds(text) {
    const value = Number(text);
    if (!/^[0-9]+(\.[0-9]+)?$/.test(text) || value < 0.001 || value > 3600) {
        throw new Error(`--abweisungen-takt braucht Sekunden von 0.001 bis 3600, nicht „${text}“.`);
    }
    return Math.round(value * 1000);
}

// Where J on the results screen sends the report; the value is what the
// trainer is told in GRAMMATIKUS_KLASSE.
/** @param {string} text */
function printWhere(text) {
    if (text !== 'seite' && text !== 'server') throw new Error(`--drucken braucht „seite“ oder „server“, nicht „${text}“.`);
    return text;
}

/**
 * @param {string} text
 * @param {number} lowest
 * @param {number} highest
 * @param {string} what
 */
function wholeNumber(text, lowest, highest, what) {
    if (!/^[0-9]+$/.test(text) || Number(text) < lowest || Number(text) > highest) {
        throw new Error(`${what} muss eine ganze Zahl von ${lowest} bis ${highest} sein, nicht „${text}“.`);
    }
    return Number(text);
}

/** @param {string} text */
function hostName(text) {
    const name = nameOf(text);
    if (name === undefined) throw new Error(`--name braucht einen Rechnernamen oder eine IP-Adresse ohne Port, nicht „${text}“.`);
    return name;
}

// With `words`, what is no option is collected in `words` (the command
// for teachers takes its own words among the server's options); the server
// itself takes none.
/**
 * @param {string[]} args
 * @param {Partial<Options>} defaults
 * @param {{ words?: boolean }} [how]
 * @returns {Options}
 */
function parseOptions(args, defaults, { words = false } = {}) {
    /** @type {Record<string, unknown>} */
    const result = {
        words: [],
        adresse: '127.0.0.1', port: 8437, hoechstens: 40, jeAdresse: undefined, namen: [], benutzer: 'nobody',
        drucken: 'seite', ohneCode: false, hilfe: false, herzschlagMs: 1000, druckabstand: 60, warten: 120, wartenGeschlossen: 30,
        abweisungenTakt: 60000, aufbewahren: 365, stilleMs: 120000, klassenJeLehrkraft: 5,
        ...defaults,
    };
    for (let i = 0; i < args.length; i += 1) {
        const arg = args[i];
        if (arg === '--hilfe' || arg === '-h' || arg === '--help') {
            result.hilfe = true;
            continue;
        }
        if (words && !arg.startsWith('-')) {
            (/** @type {string[]} */ (result.words)).push(arg);
            continue;
        }
        const name = arg.startsWith('--') ? arg.slice(2) : undefined;
        if (name === undefined || !Object.hasOwn(options, name)) throw new Error(`Unbekannte Angabe: ${arg}`);
        const { key, parse, repeats, flag } = options[name];
        if (flag) {
            // The service's settings give every option a value: KLASSE_OHNE_CODE=ja.
            const said = args[i + 1];
            if (said === 'ja' || said === 'nein') i += 1;
            result[key] = said !== 'nein';
            continue;
        }
        if (i + 1 >= args.length) throw new Error(`Bei ${arg} fehlt der Wert.`);
        i += 1;
        const value = /** @type {(text: string) => unknown} */ (parse)(args[i]);
        result[key] = repeats ? [.../** @type {unknown[]} */ (result[key]), value] : value;
    }
    // With a data folder every class has its own code; one without would be ignored unseen.
    if (result.ohneCode && result.daten !== undefined && result.klasse === undefined) {
        throw new Error('--ohne-code und --daten passen nicht zusammen: mit dem Datenordner bekommt jede Klasse ihren eigenen Code '
            + '(mit --klasse NAME dazu gibt es eine Klasse, die auch ohne Code gehen kann).');
    }
    return /** @type {Options} */ (result);
}

/**
 * Whether the data folder holds teachers' accounts: --klasse keeps the one class.
 * @param {Pick<Options, 'daten' | 'klasse'>} options
 */
const hasAccounts = (options) => options.daten !== undefined && options.klasse === undefined;

module.exports = { parseOptions, usage, hasAccounts };
