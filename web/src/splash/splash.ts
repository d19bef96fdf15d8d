// The splash window's page: follows the start-up phases and the update download.
import { listenTo } from '../bridge/events';
import { getCurrentWindow, getVersion, inShell } from '../shell';
import { PROGRESS_PHASES, progressView, splashLang, statusText, tips } from './texts';

const lang = splashLang(navigator.language);
document.documentElement.lang = lang;
const $ = (id: string) => document.getElementById(id)!;
const status = $('st');
const fill = $('fill');
const sub = $('sub');
const pick = (pair: readonly [string, string]) => (lang === 'en' ? pair[1] : pair[0]);

const list = tips(import.meta.env.VITE_BRELK_WEB_URL ?? '');
let tip = Math.floor(Math.random() * list.length);
sub.textContent = pick(list[tip]);
setInterval(() => {
  sub.style.opacity = '0';
  setTimeout(() => {
    tip = (tip + 1) % list.length;
    sub.textContent = pick(list[tip]);
    sub.style.opacity = '1';
  }, 350);
}, 4200);

getVersion().then(
  (v) => ($('ver').textContent = `Zorv Brelk ${v}`),
  () => ($('ver').textContent = ''),
);

let version = '';

// The whole card moves the frameless window.
document.querySelector('.card')?.addEventListener('mousedown', (e) => {
  if ((e as MouseEvent).button !== 0 || !inShell()) return;
  getCurrentWindow()
    .startDragging()
    .catch(() => {});
});

void listenTo('brelk://splash', (p) => {
  if (p.version) version = p.version;
  const phase = p.phase;
  document.body.classList.toggle('progress', PROGRESS_PHASES.includes(phase));
  const text = statusText(phase, version, lang);
  if (text !== null) status.textContent = text;
  if (phase === 'installing') {
    fill.classList.remove('indet');
    fill.style.width = '100%';
  }
  if (phase === 'done') document.body.classList.add('done');
});

void listenTo('brelk://update-progress', (p) => {
  if (!('done' in p)) return;
  document.body.classList.add('progress');
  const view = progressView(p.done, p.total, version, lang);
  if (view.percent !== null) {
    fill.classList.remove('indet');
    fill.style.width = `${view.percent}%`;
  }
  status.textContent = view.text;
});
