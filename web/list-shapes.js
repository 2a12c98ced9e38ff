// @ts-check
'use strict';
// The shape of each word list as an editor shows it: a row per entry, a
// named field per item. How many items make an entry, how many the trainer
// reads and which ones are typed comes from the checker (grammatikus-pruefen
// --json), which knows them from the trainer's own table; this module only
// names the fields and lays the items out in lines as the shipped lists do.

/** @typedef {Record<string, unknown>} Row a list's entry, its fields by name */

/**
 * @typedef {object} Shape
 * @property {string} file
 * @property {string[]} fields the field of each item of an entry, in order ("forms.1.2": the tense, then the person)
 * @property {string[]} labels German, for the editor's column heads
 * @property {number[]} lines how many items of an entry each line of the file holds
 */

const PERSONS = ['ich', 'du', 'er/sie/es', 'wir', 'ihr', 'sie'];
const TENSES = ['Präsens', 'Imperfekt', 'Perfekt', 'Futur I'];

/** @type {Shape[]} */
const SHAPES = [
    { file: 'artikel.txt', fields: ['article', 'noun'], labels: ['Artikel', 'Nomen'], lines: [2] },
    {
        file: 'konjug.txt',
        fields: [...TENSES.flatMap((_, t) => PERSONS.map((__, p) => `forms.${t}.${p}`)), 'infinitive'],
        labels: [...TENSES.flatMap((tense) => PERSONS.map((person) => `${tense}, ${person}`)), 'Infinitiv'],
        // A tense a line, then the infinitive: as the shipped lists, and as
        // the checker expects when it looks for a missing comma.
        lines: [6, 6, 6, 6, 1],
    },
    { file: 'plural.txt', fields: ['singular', 'plural'], labels: ['Einzahl', 'Mehrzahl'], lines: [2] },
    {
        file: 'steigern.txt',
        fields: ['base', 'comparative', 'superlative'],
        labels: ['Grundform', '2. Form', '3. Form'],
        lines: [3],
    },
    { file: 'gegensa.txt', fields: ['word', 'opposite'], labels: ['Wort', 'Gegensatz'], lines: [2] },
    {
        file: 'lautschr.txt',
        fields: ['sounds', 'spelling'],
        labels: ['wie es klingt', 'richtige Schreibung'],
        lines: [2],
    },
];

class ShapeError extends Error {
    /**
     * @param {string} message German
     * @param {number} [row] from 0
     */
    constructor(message, row) {
        super(message);
        this.name = 'ShapeError';
        this.row = row;
    }
}

/**
 * @param {string} file
 * @returns {Shape | undefined}
 */
function shapeOf(file) {
    return SHAPES.find((shape) => shape.file === file);
}

/**
 * A field's value in a row: "forms.1.2" is row.forms[1][2].
 * @param {Row} row
 * @param {string} field
 * @returns {unknown}
 */
function fieldValue(row, field) {
    /** @type {unknown} */
    let value = row;
    for (const key of field.split('.')) {
        if (value === null || typeof value !== 'object') return undefined;
        value = /** @type {Record<string, unknown>} */ (value)[key];
    }
    return value;
}

/**
 * @param {Row} row
 * @param {string} field
 * @param {string} text
 */
function setField(row, field, text) {
    const keys = field.split('.');
    /** @type {any} */
    let at = row;
    for (let i = 0; i < keys.length - 1; i += 1) {
        if (at[keys[i]] === undefined) at[keys[i]] = /^[0-9]+$/.test(keys[i + 1]) ? [] : {};
        at = at[keys[i]];
    }
    at[keys[keys.length - 1]] = text;
}

/**
 * The complete entries of a list as rows; a rest short of an entry is left
 * out (the trainer never asks it, and the checker says so).
 * @param {Shape} shape
 * @param {string[]} items
 * @returns {Row[]}
 */
function rowsFromItems(shape, items) {
    const size = shape.fields.length;
    /** @type {Row[]} */
    const rows = [];
    for (let start = 0; start + size <= items.length; start += size) {
        /** @type {Row} */
        const row = {};
        shape.fields.forEach((field, place) => setField(row, field, items[start + place]));
        rows.push(row);
    }
    return rows;
}

/**
 * A row's items in order; a row of another shape is refused at that row.
 * @param {Shape} shape
 * @param {unknown} row
 * @param {number} index of the row, from 0
 * @returns {string[]}
 */
function itemsOfRow(shape, row, index) {
    if (row === null || typeof row !== 'object' || Array.isArray(row)) {
        throw new ShapeError(`Zeile ${index + 1} ist kein Eintrag mit den Feldern ${shape.labels.join(', ')}.`, index);
    }
    return shape.fields.map((field, place) => {
        const value = fieldValue(/** @type {Row} */ (row), field);
        if (typeof value !== 'string') {
            throw new ShapeError(`In Zeile ${index + 1} fehlt das Feld „${shape.labels[place]}“.`, index);
        }
        return value;
    });
}

/**
 * Where an item of the list stands in the editor.
 * @param {Shape} shape
 * @param {number} item from 1, as the checker counts
 * @returns {{ row: number, field: string }} row from 0
 */
function cellOfItem(shape, item) {
    const size = shape.fields.length;
    return { row: Math.floor((item - 1) / size), field: shape.fields[(item - 1) % size] };
}

/**
 * The row a line of a list written by linesOf stands in, from 0.
 * @param {Shape} shape
 * @param {number} line from 1
 */
function rowOfLine(shape, line) {
    return Math.floor((line - 1) / shape.lines.length);
}

/**
 * An entry's items grouped into the lines the file gives them.
 * @template T
 * @param {Shape} shape
 * @param {T[]} items of one entry
 * @returns {T[][]}
 */
function linesOf(shape, items) {
    const lines = [];
    let start = 0;
    for (const count of shape.lines) {
        lines.push(items.slice(start, start + count));
        start += count;
    }
    return lines;
}

module.exports = { SHAPES, ShapeError, shapeOf, rowsFromItems, itemsOfRow, cellOfItem, rowOfLine, linesOf, fieldValue };
