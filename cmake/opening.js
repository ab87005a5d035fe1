#!/usr/bin/env node
// Writes the program's opening into the site's page: what the program writes
// before its first read (its banner and menu), decoded from GBK as the page
// decodes it and escaped as HTML text, in place of @OPENING@. The page then
// shows the first question as soon as it is drawn, and a screen reader finds
// it in the focused field's description at load; page.js leaves out what
// the program then writes of it.
//
// Usage: node opening.js SOURCE_HTML OUTPUT_HTML PROGRAM_JS
'use strict';
const fs = require('fs');
const path = require('path');

const PLACEHOLDER = '@OPENING@';
const [source, output, program] = process.argv.slice(2).map((file) => path.resolve(file));

const page = fs.readFileSync(source, 'utf8');
if (page.split(PLACEHOLDER).length !== 2) {
  console.error(`${source}: wanted one ${PLACEHOLDER}`);
  process.exit(1);
}

const decoder = new TextDecoder('gbk');
let opening = '';
require(program)({
  wasmBinary: fs.readFileSync(program.replace(/\.js$/, '.wasm')),
  quorvaneWrite(bytes) {
    opening += decoder.decode(bytes, { stream: true });
  },
  // The first read ends the opening; the program is never answered.
  quorvaneReadLine() {
    const html = opening.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
    fs.writeFileSync(output, page.replace(PLACEHOLDER, () => html));
    process.exit(0);
  },
  quorvaneWaitForKey: () => Promise.resolve(false),
  quorvaneRunEnded() {
    console.error(`${program}: ended without a read`);
    process.exit(1);
  },
});
