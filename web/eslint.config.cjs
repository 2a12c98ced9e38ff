// @ts-check
// The linter's rules for web/: its recommended set and the few beyond it that
// catch real faults in this code. Named .cjs so that the package's web/*.js
// does not take it along.
'use strict';

const js = require('@eslint/js');
const globals = require('globals');

module.exports = [
    {
        ignores: ['node_modules/'],
    },
    js.configs.recommended,
    {
        languageOptions: {
            // What Node 18 parses.
            ecmaVersion: 2022,
            sourceType: 'commonjs',
        },
        linterOptions: { reportUnusedDisableDirectives: 'error' },
        rules: {
            // Every file strict as a whole: a sloppy one turns a typo into a global.
            strict: ['error', 'global'],
            eqeqeq: ['error', 'always'],
            // The terminal's escape sequences are matched by their control
            // characters, on purpose.
            'no-control-regex': 'off',
            // A name starting with _ says the value is unused on purpose, and
            // so does a name taken out of an object beside its ...rest.
            'no-unused-vars': ['error', { argsIgnorePattern: '^_', caughtErrors: 'none', ignoreRestSiblings: true }],
            'array-callback-return': 'error',
            'no-self-compare': 'error',
            'no-template-curly-in-string': 'error',
            'no-unmodified-loop-condition': 'error',
            'no-unreachable-loop': 'error',
            // A library's private members change with any update of it, and
            // the server takes whatever Node the school has.
            'no-restricted-syntax': ['error', {
                selector: 'MemberExpression[computed=false][property.name=/^_/]',
                message: 'Ein privates Feld: nur an der einen kommentierten Stelle, mit eslint-disable-next-line.',
            }],
        },
    },
    {
        // The pages' scripts have no Node around them.
        files: ['**/*.js', '**/*.cjs'],
        ignores: ['page/**'],
        languageOptions: { globals: globals.node },
    },
    {
        // Classic scripts in the browser, some shared with the server through
        // their CommonJS branch.
        files: ['page/**/*.js'],
        languageOptions: {
            sourceType: 'script',
            globals: { ...globals.browser, module: 'readonly' },
        },
        rules: {
            'no-implicit-globals': 'error',
        },
    },
    {
        // What the pupil's page's other scripts put on the window before it
        // runs (index.html); their types are in page/globals.d.ts.
        files: ['page/klasse.js'],
        languageOptions: {
            globals: {
                Terminal: 'readonly', Klassenstrom: 'readonly', Klang: 'readonly', Vorname: 'readonly',
                Reader: 'readonly', KeyRow: 'readonly', Languages: 'readonly', MeaningPanel: 'readonly', Reconnect: 'readonly',
            },
        },
    },
    {
        // The editor's meanings' table names the languages as the start page does (languages.js before it).
        files: ['page/meanings-table.js'],
        languageOptions: { globals: { Languages: 'readonly' } },
    },
    {
        // The editor's scripts share their requests (set-requests.js before them).
        files: ['page/sammlungen.js', 'page/meanings-table.js'],
        languageOptions: { globals: { SetRequests: 'readonly' } },
    },
    {
        // node:test's functions come by require; the functions handed to
        // the browser's page run there.
        files: ['test/**/*.js', 'bench/**/*.js'],
        languageOptions: { globals: globals.browser },
    },
];
