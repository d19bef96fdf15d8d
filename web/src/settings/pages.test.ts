// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { setLang } from '../lib/lang.svelte';
import { FakeShell, flush, installFakeShell, resetTransport } from '../testing/fake-shell';
import AboutPage from '../update/AboutPage.svelte';
import { aboutStatus, checkFailedText, platformLine } from '../update/about';
import { releaseNotes, notesForThisProgram } from '../update/release-notes';
import { resetUpdateState, updateState } from '../update/update.svelte';
import { platformOf } from './pages';
import SystemPage from './SystemPage.svelte';

document.documentElement.dataset.motion = 'reduce';
let shell: FakeShell;
const mounted: Array<Record<string, unknown>> = [];
// eslint-disable-next-line @typescript-eslint/no-explicit-any
function render(component: any) {
  const target = document.createElement('div');
  document.body.appendChild(target);
  mounted.push(mount(component, { target, props: {} }));
  flushSync();
  return target;
}
beforeEach(() => {
  shell = installFakeShell();
  resetUpdateState();
  setLang('en');
});
afterEach(() => {
  for (const m of mounted.splice(0)) unmount(m);
  document.body.innerHTML = '';
  resetTransport();
  setLang('ru');
});
const settle = async () => {
  for (let i = 0; i < 6; i++) await flush();
  flushSync();
};
const sw = (root: HTMLElement, id: string) => root.querySelector<HTMLInputElement>(`#${id}`)!;

describe('system page', () => {
  it('a failed start-up query leaves both switches disabled and shows the reason; a failed tray query shows on', async () => {
    shell.fail('brelk_startup', 'registry').fail('brelk_get_notify_prefs', 'x');
    const root = render(SystemPage);
    await settle();
    expect(sw(root, 'brelk-sys-start').disabled).toBe(true);
    expect(sw(root, 'brelk-sys-min').disabled).toBe(true);
    expect(root.querySelector('[role="alert"]')!.textContent).toBe('Couldn’t change startup: registry');
    expect(sw(root, 'brelk-sys-tray').checked).toBe(true);
  });

  it('turning the start on with an unknown minimized value sends minimized true; minimized needs the start on', async () => {
    shell.answer('brelk_startup', (c: { args?: Record<string, unknown> }) =>
      c.args?.enable === null ? { enabled: false, minimized: false } : { enabled: true, minimized: Boolean(c.args?.minimized) },
    );
    shell.answer('brelk_get_notify_prefs', { closeToTray: false });
    const root = render(SystemPage);
    await settle();
    expect(sw(root, 'brelk-sys-min').disabled).toBe(true);
    expect(sw(root, 'brelk-sys-tray').checked).toBe(false);
    sw(root, 'brelk-sys-start').click();
    await settle();
    expect(shell.last('brelk_startup')!.args).toEqual({ enable: true, minimized: false });
    expect(sw(root, 'brelk-sys-min').disabled).toBe(false);
    sw(root, 'brelk-sys-tray').click();
    await settle();
    expect(shell.named('brelk_core_prefs')[0].args).toEqual({ prefs: { closeToTray: true } });
  });

  it('reads the platform from the user agent', () => {
    expect(platformOf('Mozilla/5.0 (Windows NT 10.0)')).toBe('win');
    expect(platformOf('Macintosh')).toBe('mac');
    expect(platformOf('X11; Linux x86_64')).toBe('linux');
  });
});

describe('about page', () => {
  it('keeps the release notes of this program: 90 entries, newest first', () => {
    expect(releaseNotes).toHaveLength(90);
    expect(releaseNotes[0]).toMatchObject({ version: '0.5.14', date: '2026-12-11' });
    expect(releaseNotes.at(-1)).toMatchObject({ version: '0.1.0', date: '2026-10-11' });
    expect(releaseNotes.some((e) => e.version === '0.3.0–0.3.7')).toBe(true);
    expect(releaseNotes.flatMap((e) => e.items).some((i) => i[2] === 'web')).toBe(false);
    expect(notesForThisProgram([{ version: 'x', date: '2026-01-01', items: [['a', 'b', 'web']] }])).toEqual([]);
  });

  it('states the update line, first that applies', () => {
    const s = { ...updateState };
    expect(aboutStatus({ ...s, available: true, version: '0.6.0', mandatory: true }, false, null).text[1]).toBe(
      'Version 0.6.0 is available. It’s required — this version is no longer supported.',
    );
    expect(aboutStatus({ ...s }, true, null).text[1]).toBe('You’re up to date.');
    expect(aboutStatus({ ...s, error: 'x' }, true, 'code:update_unreachable: нет').text[1]).toBe('Couldn’t check: no connection to the update server.');
    expect(aboutStatus({ ...s, error: 'damaged' }, true, 'code:update_tampered: плохо')).toEqual({ text: 'damaged', danger: true });
    expect(aboutStatus({ ...s, phase: 'downloading' }, true, null).text[1]).toBe('Downloading the update…');
    expect(checkFailedText('timeout', 'timeout').danger).toBeUndefined();
    expect(platformLine('X11; Linux')).toBe('Linux · Zorv');
  });

  it('a manual check without an update says up to date and marks the installed version', async () => {
    shell.answer('plugin:app|version', '0.5.14').answer('brelk_update_check', { current: '0.5.14', available: false });
    const root = render(AboutPage);
    await settle();
    expect(root.querySelector('h1')!.textContent).toBe('Zorv Brelk 0.5.14');
    [...root.querySelectorAll('button')].find((b) => b.textContent?.includes('Check for updates'))!.click();
    await settle();
    expect(root.querySelector('.brelk-about__status')!.textContent).toBe('You’re up to date.');
    expect(root.querySelector('[data-version="0.5.14"] .brelk-about__tag')!.textContent).toBe('installed');
    shell.answer('brelk_log_path', '/tmp/brelk.log');
    [...root.querySelectorAll('button')].find((b) => b.textContent?.includes('Show file'))!.click();
    await settle();
    expect(shell.last('brelk_open')!.args).toEqual({ url: null, reveal: '/tmp/brelk.log' });
  });
});
