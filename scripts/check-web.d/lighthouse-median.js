// Of several Lighthouse JSON reports of one page, prints the path of the run
// whose performance score is the median (the other categories do not vary
// between runs; performance does, with the machine's load). With one report,
// prints the lowest of its category scores out of 100 instead.
//
//   node lighthouse-median.js REPORT.json...
'use strict';
const fs = require('fs');

const reports = process.argv.slice(2).map((file) => ({file, report: JSON.parse(fs.readFileSync(file, 'utf8'))}));
const score = (category) => (category && category.score !== null ? Math.round(category.score * 100) : 0);
if (reports.length === 1) {
  console.log(Math.min(...Object.values(reports[0].report.categories).map(score)));
} else {
  reports.sort((a, b) => score(a.report.categories.performance) - score(b.report.categories.performance));
  console.log(reports[Math.floor(reports.length / 2)].file);
}
