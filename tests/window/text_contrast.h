#pragma once
// The window tests' measures of contrast: the page's text against what is
// drawn behind it, and in the dark, the fills themselves (scripts for
// WindowSession::execute, a selector as their argument, answering one text a
// fault).

#include <string>

namespace tarnwick::testing {

// The measures' start: the root their selector names.
inline constexpr const char* k_find_root = R"JS(
  const root = document.querySelector(arguments[0]);
  if (!root) return ['no ' + arguments[0]];
)JS";

// The colour reading the measures share: `parse` (a CSS colour as [r, g, b, a]),
// `lum`, `ratio` (WCAG contrast), `over` (a colour laid over another), `hex`, and
// `backdrops` (the palest and darkest colours a point of an element may show:
// its fills and those behind it laid over each other, a gradient counting as its
// palest and darkest stops).
inline constexpr const char* k_colour_reading = R"JS(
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
)JS";

// Text that reads at less than 4.5:1 against what is drawn behind it (3:1 from
// 18 px up), below `root`: every fill up to the page laid over the one behind
// it, a gradient counting as its palest and darkest stops, the opacity of the
// text and of what holds it taken in. Left out: text a user cannot see (no
// size, hidden, a screen reader's clipped text), text of a disabled control,
// and the looks whose colours the design gives (the primary, secondary and danger
// buttons, the success badge, the empty state's line, the log console's
// module names).
inline const std::string k_contrast = std::string(k_find_root) + k_colour_reading + R"JS(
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

// What makes a field or an icon hard to read, below `root`: a field whose
// typed text and placeholder are letter-spaced (a label's tracking reaching
// the field), and an icon-only button (no text drawn, a closing ×) under 3:1
// against what is behind it. Hidden and disabled controls are left out.
inline const std::string k_field_reading = std::string(k_find_root) + k_colour_reading + R"JS(
  const faults = [];
  const shown = (e) => {
    const r = e.getBoundingClientRect();
    return r.width > 1 && r.height > 1 && getComputedStyle(e).visibility === 'visible' && !e.closest(':disabled');
  };
  const name = (e) => e.dataset.testid || e.getAttribute('aria-label') || e.getAttribute('name') || e.id ||
    e.getAttribute('placeholder') || e.tagName.toLowerCase();
  const worst = (colour, e) => {
    let low = null;
    for (const bg of backdrops(e)) {
      const fg = over(colour, bg);
      const r = ratio(fg, bg);
      if (!low || r < low.r) low = { r, text: `${hex(fg)} on ${hex(bg)} at ${r.toFixed(2)}:1` };
    }
    return low;
  };
  const fields = 'input:not([type=checkbox], [type=radio], [type=range], [type=color], [type=hidden]), textarea, select';
  for (const f of root.querySelectorAll(fields)) {
    if (!shown(f)) continue;
    // The placeholder is drawn with the field's own spacing.
    const spacing = getComputedStyle(f).letterSpacing;
    if (spacing !== 'normal' && parseFloat(spacing) !== 0) faults.push(`${name(f)} letter-spaced ${spacing}`);
  }
  // Text a user sees (a screen reader's clipped name is not drawn).
  const drawsText = (e) => {
    const walker = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      if (!n.textContent.trim()) continue;
      let clipped = false;
      for (let x = n.parentElement; x && x !== e.parentElement; x = x.parentElement) {
        const r = x.getBoundingClientRect();
        clipped ||= getComputedStyle(x).overflow !== 'visible' && (r.width <= 1 || r.height <= 1);
      }
      if (clipped) continue;
      const range = document.createRange();
      range.selectNodeContents(n);
      if ([...range.getClientRects()].some((r) => r.width > 1 && r.height > 1)) return true;
    }
    return false;
  };
  for (const b of root.querySelectorAll('button, [role=button]')) {
    const icon = b.querySelector('svg');
    if (!icon || !shown(b) || drawsText(b) || b.matches(':hover')) continue;
    const low = worst(parse(getComputedStyle(icon).color), b);
    if (low.r < 3) faults.push(`icon of ${name(b)}: ${low.text}`);
  }
  return faults;
)JS";

// Placeholders that read at less than 4.5:1 against their field, as drawn: an
// asynchronous script given a PNG of the window (WebDriver's screenshot) and
// a selector, answering one text a fault. The engine does not tell a
// placeholder's colour, so it is read from the picture: inside each empty
// field's content box, the field's fill is its commonest colour and the
// text's the one farthest from it (a glyph's stem, drawn whole). The caret is
// hidden while the picture is taken (`k_hide_caret`).
inline constexpr const char* k_placeholder_reading = R"JS(
  const [png, css, done] = arguments;
  const lum = ([r, gg, b]) => [r, gg, b].map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; })
    .reduce((s, v, i) => s + v * [0.2126, 0.7152, 0.0722][i], 0);
  const ratio = (a, b) => { const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x); return (hi + 0.05) / (lo + 0.05); };
  const hex = (c) => '#' + c.slice(0, 3).map((v) => Math.round(v).toString(16).padStart(2, '0')).join('');
  const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
  createImageBitmap(new Blob([bytes], { type: 'image/png' })).then((bitmap) => {
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const g = canvas.getContext('2d', { willReadFrequently: true });
    g.drawImage(bitmap, 0, 0);
    const scale = bitmap.width / document.documentElement.clientWidth;
    const faults = [];
    const root = document.querySelector(css);
    if (!root) { done(['no ' + css]); return; }
    for (const f of root.querySelectorAll('input[placeholder], textarea[placeholder]')) {
      const r = f.getBoundingClientRect();
      if (!f.placeholder || f.value !== '' || f.disabled || r.width < 4 || r.height < 4) continue;
      if (getComputedStyle(f).visibility !== 'visible') continue;
      const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      if (at !== f && !f.contains(at)) continue;
      const st = getComputedStyle(f);
      const left = r.left + parseFloat(st.borderLeftWidth) + parseFloat(st.paddingLeft);
      const top = r.top + parseFloat(st.borderTopWidth) + parseFloat(st.paddingTop);
      const w = r.right - parseFloat(st.borderRightWidth) - parseFloat(st.paddingRight) - left;
      const h = r.bottom - parseFloat(st.borderBottomWidth) - parseFloat(st.paddingBottom) - top;
      if (w < 2 || h < 2) continue;
      const d = g.getImageData(Math.round(left * scale), Math.round(top * scale), Math.round(w * scale), Math.round(h * scale)).data;
      const counts = new Map();
      for (let i = 0; i < d.length; i += 4) {
        const key = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
        counts.set(key, (counts.get(key) || 0) + 1);
      }
      let fillKey = 0, most = 0;
      for (const [k, n] of counts) if (n > most) { most = n; fillKey = k; }
      const fill = [fillKey >> 16, (fillKey >> 8) & 255, fillKey & 255];
      let text = fill, best = 1;
      for (const k of counts.keys()) {
        const c = [k >> 16, (k >> 8) & 255, k & 255];
        const q = ratio(c, fill);
        if (q > best) { best = q; text = c; }
      }
      const name = f.dataset.testid || f.getAttribute('aria-label') || f.name || f.id || f.placeholder;
      if (best < 4.5) faults.push(`placeholder of ${name}: ${hex(text)} on ${hex(fill)} at ${best.toFixed(2)}:1`);
    }
    done(faults);
  }, (e) => done([String(e)]));
)JS";

// Hides the caret (which is drawn in the text's colour) until `k_show_caret`.
inline constexpr const char* k_hide_caret = R"JS(
  const sheet = document.createElement('style');
  sheet.id = 'probe-no-caret';
  sheet.textContent = '* { caret-color: transparent !important; }';
  document.head.appendChild(sheet);
)JS";
inline constexpr const char* k_show_caret = "document.getElementById('probe-no-caret')?.remove()";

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
