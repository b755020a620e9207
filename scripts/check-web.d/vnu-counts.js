// Reads the Nu Html Checker's JSON output (vnu --format json) and prints, for
// each file checked, its errors and warnings, then each error in full. Exits 1
// on any error.
//
//   node vnu-counts.js VNU-OUTPUT.json... -- CHECKED-FILE...
'use strict';
const fs = require('fs');
const path = require('path');

const argv = process.argv.slice(2);
const split = argv.indexOf('--');
const outputs = split < 0 ? argv : argv.slice(0, split);
const checked = split < 0 ? [] : argv.slice(split + 1);
const counts = new Map(checked.map((file) => [path.basename(file), {errors: 0, warnings: 0}]));
const errors = [];
for (const output of outputs) {
  const result = JSON.parse(fs.readFileSync(output, 'utf8'));
  for (const message of result.messages) {
    const file = message.url ? path.basename(decodeURIComponent(message.url.replace(/^file:/, ''))) : '(none)';
    if (!counts.has(file)) counts.set(file, {errors: 0, warnings: 0});
    const count = counts.get(file);
    if (message.type === 'error' || message.subType === 'fatal') {
      ++count.errors;
      errors.push(`${file}:${message.lastLine || '?'}: ${message.message}` +
                  (message.extract ? `\n    ${message.extract.replace(/\n/g, ' ')}` : ''));
    } else if (message.subType === 'warning') {
      ++count.warnings;
    }
  }
}
for (const [file, count] of counts) console.log(`  ${file}: ${count.errors} errors, ${count.warnings} warnings`);
for (const error of errors) console.log(`  error: ${error}`);
process.exit(errors.length > 0 ? 1 : 0);
