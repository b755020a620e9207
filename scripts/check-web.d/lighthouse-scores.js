// Reads Lighthouse JSON reports and prints one row per report: its label, then
// each category's score out of 100. Below the rows, the audits that cost
// points in any report. Exits 1 when a score is below the threshold, except
// in the categories named in ADVISORY (comma-separated, may be empty), whose
// scores are printed and marked but fail nothing.
//
//   node lighthouse-scores.js THRESHOLD ADVISORY LABEL=REPORT.json...
'use strict';
const fs = require('fs');

const categories = ['performance', 'accessibility', 'best-practices', 'seo'];
const headings = ['perf', 'a11y', 'best', 'seo'];
const [threshold, advisoryList, ...reports] = process.argv.slice(2);
const advisory = new Set(advisoryList.split(',').filter(Boolean));
const minimum = Number(threshold);

const pad = (text, width) => String(text).padEnd(width);
const labelWidth = Math.max(16, ...reports.map((r) => r.split('=')[0].length + 2));
console.log(pad('page and mode', labelWidth) + headings.map((h) => h.padStart(6)).join(''));

let failed = false;
const losses = new Map();  // audit title -> labels of the reports that lost points on it
for (const argument of reports) {
  const at = argument.indexOf('=');
  const label = argument.slice(0, at);
  const report = JSON.parse(fs.readFileSync(argument.slice(at + 1), 'utf8'));
  const row = categories.map((id) => {
    const category = report.categories[id];
    const score = category && category.score !== null ? Math.round(category.score * 100) : NaN;
    const low = !(score >= minimum);
    if (low && !advisory.has(id)) failed = true;
    if (category) {
      for (const ref of category.auditRefs) {
        const audit = report.audits[ref.id];
        if (ref.weight > 0 && audit.score !== null && audit.score < 1) {
          const key = `${id}: ${audit.id} (${audit.title})` + (audit.displayValue ? ` ${audit.displayValue}` : '');
          if (!losses.has(key)) losses.set(key, []);
          losses.get(key).push(label);
        }
      }
    }
    const shown = (Number.isNaN(score) ? '-' : String(score)) + (low && advisory.has(id) ? '*' : '');
    return shown.padStart(6);
  });
  console.log(pad(label, labelWidth) + row.join(''));
}
if (advisory.size > 0)
  console.log(`* below ${minimum}, advisory only: ${[...advisory].join(', ')}`);
if (losses.size > 0) {
  console.log('audits that cost points:');
  for (const [audit, labels] of losses) console.log(`  ${audit}: ${labels.join(', ')}`);
}
process.exit(failed ? 1 : 0);
