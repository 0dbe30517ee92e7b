// The style and script of the HTML reports, kept apart from the builders so
// the markup code stays readable. Both are our own text, put in the page as
// they are; the script takes data only from the JSON island "velmora-data"
// and writes it with textContent, never as markup.
#pragma once
#include <string_view>

namespace velmora {

// Put into the page's single <style> element as it is, so it must never hold the text </style>.
// The custom properties in :root are the palette: --s0 to --s3 colour both the filled shapes and
// the line strokes of the SVG charts, and --del and --ins, with their edges, colour removed and
// added lines in the side-by-side code. Selection is shown only through classes the script
// toggles: g.folder.selected repaints a bar's row and bar. The .no line-number column has
// user-select: none, so copying a code column copies only the code, and .t keeps white-space: pre
// so indentation survives.
inline constexpr std::string_view kPageStyle = R"css(
:root { --fg: #1d2330; --muted: #5c6575; --line: #d8dde6; --bg: #ffffff; --panel: #f5f7fa;
        --s0: #3b6fd1; --s1: #d8742b; --s2: #2f9d6a; --s3: #9b59b6;
        --del: #fde5e5; --del-edge: #d9534f; --ins: #e2f5e6; --ins-edge: #2f9d6a; }
* { box-sizing: border-box; }
body { margin: 0; color: var(--fg); background: var(--bg);
       font: 14px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; }
header { padding: 16px 24px; border-bottom: 1px solid var(--line); background: var(--panel); }
header h1 { margin: 0; font-size: 20px; }
.sub { margin: 2px 0 0; color: var(--muted); }
main { padding: 8px 24px 40px; max-width: 1600px; }
h2 { font-size: 16px; margin: 24px 0 8px; }
.count { color: var(--muted); font-weight: normal; }
.summary dl { display: flex; flex-wrap: wrap; gap: 12px; margin: 16px 0; }
.summary dl div { background: var(--panel); border: 1px solid var(--line); border-radius: 6px; padding: 8px 14px; }
.summary dt { color: var(--muted); font-size: 12px; }
.summary dd { margin: 0; font-size: 20px; font-weight: 600; }
table.options { border-collapse: collapse; font-size: 13px; }
table.options caption { text-align: left; color: var(--muted); padding-bottom: 4px; }
table.options th, table.options td { text-align: left; padding: 2px 12px 2px 0; vertical-align: top; }
table.options th { font-weight: 500; color: var(--muted); }
.hint { color: var(--muted); margin: 4px 0; }
svg.chart { display: block; max-width: 100%; height: auto; margin: 8px 0; font-size: 12px; }
svg .lbl { fill: var(--fg); }
svg .grid { stroke: var(--line); stroke-width: 1; }
svg .marker { stroke: var(--muted); stroke-dasharray: 4 3; }
svg .row { fill: transparent; }
svg .s0 { fill: var(--s0); } svg .s1 { fill: var(--s1); } svg .s2 { fill: var(--s2); } svg .s3 { fill: var(--s3); }
svg path.line { fill: none; stroke-width: 2; }
svg path.s0 { stroke: var(--s0); } svg path.s1 { stroke: var(--s1); }
svg path.s2 { stroke: var(--s2); } svg path.s3 { stroke: var(--s3); }
svg g.folder { cursor: pointer; }
svg g.folder:hover .row, svg g.folder:focus .row { fill: var(--panel); }
svg g.folder.selected .row { fill: #e4ecfb; }
svg g.folder.selected .bar { fill: #1f4fa8; }
.filter { min-height: 1.6em; }
button { font: inherit; padding: 3px 10px; border: 1px solid var(--line); border-radius: 4px; background: var(--panel);
         cursor: pointer; }
details.group { border: 1px solid var(--line); border-radius: 6px; margin: 8px 0; }
details.group > summary { padding: 8px 12px; cursor: pointer; background: var(--panel); border-radius: 6px; }
details.group[open] > summary { border-bottom: 1px solid var(--line); border-radius: 6px 6px 0 0; }
.rank { color: var(--muted); } .dup { font-weight: 600; }
.names { font-family: ui-monospace, "SFMono-Regular", Menlo, Consolas, monospace; margin-left: 8px; }
.tier, .note { display: inline-block; font-size: 11px; padding: 0 6px; border-radius: 8px; background: #e8ecf3;
               margin-left: 4px; }
.body { padding: 8px 12px 12px; }
table.members { border-collapse: collapse; font-size: 13px; }
table.members td { padding: 1px 14px 1px 0; }
td.loc, .loc { font-family: ui-monospace, "SFMono-Regular", Menlo, Consolas, monospace; }
.signals, .diffinfo, .notes { margin: 6px 0; color: var(--muted); }
.sbs { display: flex; gap: 10px; overflow-x: auto; align-items: flex-start; }
.col { flex: 1 0 420px; max-width: 760px; border: 1px solid var(--line); border-radius: 4px; min-width: 0; }
.colhead { padding: 4px 8px; background: var(--panel); border-bottom: 1px solid var(--line); font-size: 12px;
           overflow-wrap: anywhere; }
.role { font-weight: 600; text-transform: uppercase; font-size: 11px; color: var(--muted); }
.code { font: 12px/1.4 ui-monospace, "SFMono-Regular", Menlo, Consolas, monospace; overflow-x: auto; padding: 4px 0; }
.l { display: flex; min-height: 1.4em; border-left: 3px solid transparent; }
.l.del { background: var(--del); border-left-color: var(--del-edge); }
.l.ins { background: var(--ins); border-left-color: var(--ins-edge); }
.no { flex: 0 0 3.5em; text-align: right; padding-right: 8px; color: var(--muted); user-select: none; }
.t { white-space: pre; }
.missing { padding: 8px; color: var(--muted); margin: 0; }
pre.report { background: var(--panel); border: 1px solid var(--line); border-radius: 6px; padding: 10px; overflow-x: auto;
             font: 12px/1.4 ui-monospace, "SFMono-Regular", Menlo, Consolas, monospace; }
.charts { display: flex; flex-wrap: wrap; gap: 24px; }
.charts figure { margin: 0; }
.charts figcaption { font-weight: 600; }
)css";

// Filtering by folder and expanding groups on the scan and review page.
inline constexpr std::string_view kGroupsScript = R"js(
(function () {
  "use strict";
  var island = document.getElementById("velmora-data");
  var data = JSON.parse(island.textContent);
  var groups = Array.prototype.slice.call(document.querySelectorAll("details.group"));
  var bars = Array.prototype.slice.call(document.querySelectorAll("svg g.folder"));
  var status = document.getElementById("filter-status");
  var clear = document.getElementById("clear-filter");
  var count = document.getElementById("shown-count");
  var selected = null;

  function select(index) {
    selected = index;
    var shown = 0;
    groups.forEach(function (g, i) {
      var visible = index === null || data.groupFolders[i].indexOf(index) >= 0;
      g.hidden = !visible;
      if (visible) shown += 1;
    });
    bars.forEach(function (b) {
      b.classList.toggle("selected", Number(b.getAttribute("data-index")) === index);
    });
    if (count) count.textContent = index === null ? String(groups.length) : shown + " of " + groups.length;
    if (status) status.textContent = index === null ? "" : "Groups with a member in " + data.folders[index] + ":";
    if (clear) clear.hidden = index === null;
  }

  bars.forEach(function (b) {
    var index = Number(b.getAttribute("data-index"));
    function toggle() { select(selected === index ? null : index); }
    b.addEventListener("click", toggle);
    b.addEventListener("keydown", function (e) {
      if (e.key === "Enter" || e.key === " ") { e.preventDefault(); toggle(); }
    });
  });
  if (clear) clear.addEventListener("click", function () { select(null); });
  function openAll(open) {
    groups.forEach(function (g) { if (!g.hidden) g.open = open; });
  }
  var expand = document.getElementById("expand-all");
  var collapse = document.getElementById("collapse-all");
  if (expand) expand.addEventListener("click", function () { openAll(true); });
  if (collapse) collapse.addEventListener("click", function () { openAll(false); });
})();
)js";

}  // namespace velmora
