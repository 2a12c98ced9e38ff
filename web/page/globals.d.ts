// What the pages' classic scripts find on the window: each shared script
// publishes its module there (klassenstrom.js as Klassenstrom ...), and
// xterm.js its Terminal, before klasse.js runs.
declare const Terminal: typeof import('@xterm/xterm').Terminal;
declare const Klassenstrom: typeof import('./klassenstrom.js');
declare const Klang: typeof import('./klang.js');
declare const Vorname: typeof import('./vorname.js');
declare const Reader: typeof import('./reader.js');
declare const KeyRow: typeof import('./key-row.js');
declare const Languages: typeof import('./languages.js');
declare const MeaningPanel: typeof import('./meaning-panel.js');
declare const Reconnect: typeof import('./reconnect.js');
declare const SetRequests: typeof import('./set-requests.js');
