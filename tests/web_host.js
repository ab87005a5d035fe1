#!/usr/bin/env node
// Runs the web build of the program (its quorvane.js) in Node as a plain
// console program, for the transcripts: the input is standard input, read
// whole; the output goes to standard output; the pause waits for nothing, as
// with piped input anywhere; PRINTF_EXPONENT_DIGITS passes through.
//
// Usage: node web_host.js path/to/quorvane.js
'use strict';
const fs = require('fs');
const path = require('path');

const program = path.resolve(process.argv[2]);
const createQuorvane = require(program);
const input = fs.readFileSync(0);
let given = false;

createQuorvane({
  // The wasm file beside the script, read here: the loader's own fetch is
  // for browsers.
  wasmBinary: fs.readFileSync(program.replace(/\.js$/, '.wasm')),
  preRun: [
    (module) => {
      if ('PRINTF_EXPONENT_DIGITS' in process.env) {
        module.ENV.PRINTF_EXPONENT_DIGITS = process.env.PRINTF_EXPONENT_DIGITS;
      }
    },
  ],
  quorvaneReadLine() {
    const bytes = given ? new Uint8Array(0) : input;
    given = true;
    return Promise.resolve(bytes);
  },
  quorvaneWrite(bytes) {
    fs.writeSync(1, bytes);
  },
  quorvaneWaitForKey() {
    return Promise.resolve(false);
  },
  quorvaneRunEnded() {},
});
