// Styles for the pages and the boot plot: one column that fits a phone and
// stays readable on a desktop, high contrast, no web fonts and no script.
#include "render/web_stylesheet.h"

#include <cstdint>
#include <cstdio>

namespace quintara {

// Returns a view of a raw string literal with static storage, so the view stays valid for the
// whole program and needs no copy. The class names are those web_pages.cpp writes. On screens up
// to 40rem, "wide" cells are hidden and tables of class "cards" turn each row into a block: the
// header is clipped to one pixel, out of sight but still in the markup, and cells with a
// data-label attribute show it before their text.
std::string_view web_stylesheet() {
  // The custom properties at :root hold the colours the pages and the boot plot share, so running,
  // record and other boots each keep one colour everywhere.
  return R"css(:root { color-scheme: light; --ink: #1b1f24; --muted: #5b6470; --line: #d5dae0; --band: #f3f5f7;
  --accent: #0b5cad; --boot: #7a8da3; --running: #2e9e5b; --record: #d9822b; }
* { box-sizing: border-box; }
/* Any stored text may break anywhere when nothing else fits: a long word or a
   name in any script narrows its column instead of widening the page. */
body { margin: 0; font: 16px/1.5 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif;
  color: var(--ink); background: #fff; overflow-wrap: anywhere; }
header { background: var(--ink); padding: 0.6rem 1rem; display: flex; flex-wrap: wrap; align-items: center;
  gap: 0.4rem 1rem; }
header a { color: #fff; font-weight: 600; text-decoration: none; }
/* The search form takes the rest of the header's line, or a line of its own
   on a narrow screen; its field shrinks before anything overflows. */
.search { display: flex; flex: 1 1 16rem; min-width: 0; align-items: center; gap: 0.4rem; max-width: 28rem; margin-left: auto; }
.search label, .search button { flex: none; white-space: nowrap; overflow-wrap: normal; }
.search label { color: #fff; font-size: 0.875rem; }
.search input { flex: 1 1 6rem; width: 6rem; min-width: 0; min-height: 2rem; padding: 0.2rem 0.4rem; font: inherit;
  border: 1px solid var(--line); border-radius: 4px; }
.search button { min-height: 2rem; padding: 0.2rem 0.7rem; font: inherit; color: var(--ink); background: #fff;
  border: 1px solid var(--line); border-radius: 4px; }
.names { list-style: none; padding: 0; margin: 0 0 1rem; display: grid; gap: 0.1rem 1rem;
  grid-template-columns: repeat(auto-fill, minmax(12rem, 1fr)); }
.pages { display: flex; flex-wrap: wrap; gap: 0.4rem 1rem; align-items: baseline; margin: 1rem 0; }
.note { color: var(--muted); }
main { max-width: 60rem; margin: 0 auto; padding: 0.5rem 1rem 1rem; }
footer { max-width: 60rem; margin: 0 auto; padding: 1rem; color: var(--muted); font-size: 0.875rem;
  border-top: 1px solid var(--line); }
h1 { font-size: 1.5rem; line-height: 1.25; margin: 0.75rem 0; }
h1 .what { color: var(--muted); font-weight: 400; font-size: 0.8em; }
h2 { font-size: 1.15rem; margin: 1.5rem 0 0.5rem; }
a { color: var(--accent); }
/* Every link is a tap target of 24 px at least. */
a { display: inline-block; min-width: 24px; min-height: 24px; }
.totals { display: flex; flex-wrap: wrap; gap: 0.5rem 1.5rem; list-style: none; padding: 0; margin: 0 0 1rem; }
.totals strong { font-size: 1.4rem; }
.limits { display: flex; flex-wrap: wrap; gap: 0.25rem 0.6rem; align-items: baseline; }
.limits a, .limits strong { display: inline-block; min-width: 2.2rem; padding: 0.2rem 0.4rem; text-align: center;
  border: 1px solid var(--line); border-radius: 4px; text-decoration: none; }
.limits strong { background: var(--ink); color: #fff; border-color: var(--ink); }
.scroll { overflow-x: auto; }
table { border-collapse: collapse; width: 100%; }
table.boots { width: auto; min-width: 60%; }
/* A long part below the first screen is laid out and painted only as it comes
   near it, so that a slow phone shows the page sooner; until then it keeps
   the height of a hundred rows, then the height it had. */
.deferred { content-visibility: auto; contain-intrinsic-block-size: auto 3000px; }
th, td { padding: 0.35rem 0.5rem; text-align: left; vertical-align: top; border-bottom: 1px solid var(--line); }
th { font-size: 0.875rem; color: var(--muted); border-bottom: 2px solid var(--line); }
tbody tr:nth-child(even) { background: var(--band); }
.num { text-align: right; white-space: nowrap; font-variant-numeric: tabular-nums; }
.date { white-space: nowrap; }
.leader > a { white-space: nowrap; }
.who { color: var(--muted); }
.facts { display: grid; grid-template-columns: max-content minmax(0, 1fr); gap: 0.2rem 1rem; margin: 0 0 1rem; }
.facts dt { color: var(--muted); }
.facts dd { margin: 0; }
.feed { margin: 0 0 1rem; }
/* A badge keeps its own size, and its address breaks anywhere. */
.badge img { display: block; max-width: 100%; height: auto; }
.badge code { overflow-wrap: anywhere; }
.plot { margin: 0 0 1rem; }
.plot figcaption { color: var(--muted); font-size: 0.875rem; }
.boot-plot { display: block; width: 100%; max-width: 44rem; height: auto; }
.boot-plot text { font-family: inherit; fill: var(--ink); }
.boot-plot .tick, .boot-plot .legend { font-size: 11px; }
.boot-plot .axis-title { font-size: 12px; fill: var(--muted); }
.boot-plot .record-label { font-size: 11px; font-weight: 600; fill: #9a5511; }
.boot-plot .grid { stroke: var(--line); stroke-width: 1; }
.boot-plot .axis { stroke: var(--ink); stroke-width: 1.2; }
.boot-plot .record-line { stroke: var(--record); stroke-width: 1.5; stroke-dasharray: 5 3; }
.boot-plot .bar { fill: var(--boot); }
.boot-plot .bar.running { fill: var(--running); }
.boot-plot .bar.record { fill: var(--record); }
@media (max-width: 40rem) {
  body { font-size: 15px; }
  main { padding: 0.25rem 0.6rem 1rem; }
  th, td { padding: 0.3rem 0.3rem; }
  .wide { display: none; }
  .who { display: block; }
  /* Tables of class "cards" show each row as a card of labelled lines. */
  table.cards, .cards tbody, .cards tr, .cards td, .cards td.wide { display: block; }
  .cards thead { position: absolute; width: 1px; height: 1px; overflow: hidden; clip-path: inset(50%); }
  .cards tr { padding: 0.35rem 0; border-bottom: 1px solid var(--line); }
  .cards td { border: 0; padding: 0.05rem 0.3rem; text-align: left; }
  .cards td[data-label]::before { content: attr(data-label) ": "; color: var(--muted); font-size: 0.875rem; }
  .cards td:first-child { font-weight: 600; }
  .cards td:first-child::before { content: none; }
  .cards .who { display: inline; }
  .limits a, .limits strong { min-width: 1.9rem; padding: 0.15rem 0.25rem; }
  /* The plot shrinks to the phone's width: larger type keeps its labels readable. */
  .boot-plot .tick, .boot-plot .legend, .boot-plot .axis-title { font-size: 14px; }
  .boot-plot .record-label { font-size: 14px; }
}
)css";
}

// The hash is computed once, on the first call, by the initialisation of a function-local static,
// which C++ runs only once even when several threads call. Every later call returns the same
// string.
const std::string &web_stylesheet_version() {
  // FNV-1a, 64 bits: enough to tell the versions apart, no cryptography needed.
  static const std::string version = [] {
    // This is the 64-bit FNV offset basis. Each byte is XORed in and then multiplied by the 64-bit
    // FNV prime, wrapping modulo 2^64 as unsigned arithmetic does.
    uint64_t hash = 0xcbf29ce484222325u;
    // The cast to unsigned char keeps bytes above 0x7F from being sign-extended into the XOR, so
    // the hash is the same whether char is signed or not.
    for (char c : web_stylesheet()) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    char text[17];
    // "%016llx" zero-pads to exactly 16 hex digits, which with the terminator fill the 17 bytes.
    // Almost any change to the stylesheet's text changes this value, and with it the URL the pages
    // link.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(text);
  }();
  return version;
}

}  // namespace quintara
