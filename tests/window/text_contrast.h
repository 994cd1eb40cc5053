#pragma once
// The window tests' measures of contrast: the page's text against what is
// drawn behind it, and in the dark, the fills themselves (scripts for
// WindowSession::execute, a selector as their argument, answering one text a
// fault).

#include <string>

namespace tarnwick::testing {

// Text that reads at less than 4.5:1 against what is drawn behind it (3:1 from
// 18 px up), below `root`: every fill up to the page laid over the one behind
// it, a gradient counting as its palest and darkest stops, the opacity of the
// text and of what holds it taken in. Left out: text a user cannot see (no
// size, hidden, a screen reader's clipped text), text of a disabled control,
// and the looks whose colours the design gives (the primary, secondary and danger
// buttons, the success badge, the empty state's line, the log console's
// module names).
inline constexpr const char* k_contrast = R"JS(
  const root = document.querySelector(arguments[0]);
  if (!root) return ['no ' + arguments[0]];
  const g = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
  const parse = (c) => {
    g.clearRect(0, 0, 1, 1); g.fillStyle = '#000'; g.fillStyle = c; g.fillRect(0, 0, 1, 1);
    const d = g.getImageData(0, 0, 1, 1).data;
    return [d[0], d[1], d[2], d[3] / 255];
  };
  const lum = ([r, gg, b]) => [r, gg, b].map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; })
    .reduce((s, v, i) => s + v * [0.2126, 0.7152, 0.0722][i], 0);
  const ratio = (a, b) => { const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x); return (hi + 0.05) / (lo + 0.05); };
  const over = (top, under) => under.map((v, i) => top[i] * top[3] + v * (1 - top[3]));
  const hex = (c) => '#' + c.slice(0, 3).map((v) => Math.round(v).toString(16).padStart(2, '0')).join('');
  // The colours a point of `e` may show: its fills and those behind it, nearest first.
  const backdrops = (e) => {
    const layers = [];
    let opaque = false;
    for (let x = e; x && !opaque; x = x.parentElement) {
      const st = getComputedStyle(x);
      const stops = (st.backgroundImage.match(/rgba?\([^)]*\)/g) || []).map(parse);
      if (stops.length > 0) { layers.push(stops); opaque = stops.every((c) => c[3] >= 1); }
      const c = parse(st.backgroundColor);
      if (!opaque && c[3] > 0) { layers.push([c]); opaque = c[3] >= 1; }
    }
    let out = [[255, 255, 255]];
    for (const layer of layers.reverse()) {
      const next = [];
      for (const under of out) for (const c of layer) next.push(over(c, under));
      next.sort((a, b) => lum(a) - lum(b));
      out = next.length > 2 ? [next[0], next[next.length - 1]] : next;
    }
    return out;
  };
  const given = (e, fg, bg) => {
    const pair = hex(fg) + ' on ' + hex(bg);
    const button = e.closest('button, a, [role=button]');
    if (button && ['#ffffff on #f97316', '#ea580c on #fff7ed', '#ec003f on #fff1f2'].includes(pair)) return true;
    if (button?.matches(':hover') && ['#ffffff on #ea580c', '#ea580c on #ffedd5', '#ec003f on #ffe4e6'].includes(pair)) return true;
    if (pair === '#ffffff on #10b981') return true;
    if (e.closest('[data-testid=empty-state] p')) return true;
    const row = e.closest('[data-testid=log-row]');
    return !!row && e.parentElement === row && e.style.color !== '';
  };
  const faults = [];
  const seen = new Set();
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const e = n.parentElement;
    const text = n.textContent.trim();
    if (!text || !e || seen.has(e)) continue;
    const range = document.createRange();
    range.selectNodeContents(n);
    const rects = [...range.getClientRects()].filter((r) => r.width > 1 && r.height > 1);
    if (rects.length === 0) continue;
    const st = getComputedStyle(e);
    if (st.visibility !== 'visible' || e.closest(':disabled, [aria-disabled=true], [data-disabled]')) continue;
    let alpha = 1, clipped = false;
    for (let x = e; x; x = x.parentElement) {
      const xs = getComputedStyle(x), r = x.getBoundingClientRect();
      alpha *= parseFloat(xs.opacity);
      clipped ||= xs.overflow !== 'visible' && (r.width <= 1 || r.height <= 1);
    }
    if (alpha < 0.05 || clipped) continue;
    seen.add(e);
    const colour = parse(st.color);
    const size = parseFloat(st.fontSize);
    const need = size >= 18 ? 3 : 4.5;
    for (const bg of backdrops(e)) {
      const fg = over([...colour.slice(0, 3), colour[3] * alpha], bg);
      const r = ratio(fg, bg);
      if (r < need && !given(e, fg, bg)) {
        faults.push(`${e.tagName.toLowerCase()} "${text.slice(0, 24)}" ${size}px ${hex(fg)} on ${hex(bg)} at ${r.toFixed(2)}:1`);
        break;
      }
    }
  }
  return faults;
)JS";

// In the dark, elements (by `css`) drawn on a light fill, or whose text is
// under 4.5:1 against the fill as drawn: every background up to the page laid
// over the one behind it.
inline constexpr const char* k_dark_fills = R"JS(
  const g = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
  const parse = (c) => {
    g.clearRect(0, 0, 1, 1); g.fillStyle = c; g.fillRect(0, 0, 1, 1);
    const d = g.getImageData(0, 0, 1, 1).data;
    return [d[0], d[1], d[2], d[3] / 255];
  };
  const lum = ([r, gg, b]) => [r, gg, b].map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; })
    .reduce((s, v, i) => s + v * [0.2126, 0.7152, 0.0722][i], 0);
  const fill = (e) => {
    const layers = [];
    for (let x = e; x; x = x.parentElement) {
      const c = parse(getComputedStyle(x).backgroundColor);
      if (c[3] > 0) { layers.push(c); if (c[3] >= 1) break; }
    }
    let out = [2, 6, 23];
    for (const c of layers.reverse()) out = out.map((v, i) => v * (1 - c[3]) + c[i] * c[3]);
    return out;
  };
  const faults = [];
  for (const e of document.querySelectorAll(arguments[0])) {
    if (e.getBoundingClientRect().width === 0 || !e.textContent.trim()) continue;
    const bg = fill(e);
    const fg = parse(getComputedStyle(e).color).slice(0, 3);
    const [hi, lo] = [lum(fg), lum(bg)].sort((a, b) => b - a);
    const ratio = (hi + 0.05) / (lo + 0.05);
    const name = `${e.tagName} "${e.textContent.trim().slice(0, 20)}"`;
    if (lum(bg) > 0.4) faults.push(`${name} on a light fill`);
    if (ratio < 4.5) faults.push(`${name} at ${ratio.toFixed(2)}:1`);
  }
  return faults;
)JS";

// The script as a condition for WindowSession::wait_for: no text below the
// root reads too faint.
inline std::string contrast_met() { return std::string("return (() => {") + k_contrast + "})().length === 0"; }

}  // namespace tarnwick::testing
