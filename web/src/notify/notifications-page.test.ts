// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { setLang } from '../lib/lang.svelte';
import type { Snapshot } from '../stores/snapshot';
import { appState } from '../stores/state.svelte';
import { type FakeShell, installFakeShell, resetTransport } from '../testing/fake-shell';
import { snapshotOf } from '../testing/fixtures/records';
import { MemoryStorage } from '../testing/memory-storage';
import { settle } from '../testing/settle';
import NotificationsPage from './NotificationsPage.svelte';

document.documentElement.dataset.motion = 'reduce';
let shell: FakeShell;
let shown: Record<string, unknown> | null = null;
function snap(rules: Record<string, unknown> = {}): Snapshot {
  return snapshotOf({
    me: '@me:x',
    servers: [{ id: '!s', name: 'Guild', hue: 1, members: 2 }],
    channels: { '!s': [{ id: '!c', name: 'general', kind: 'text' }] },
    dms: [],
    groups: [],
    notify: { rules, default: 'all' },
  } as never);
}
beforeEach(() => {
  vi.stubGlobal('localStorage', new MemoryStorage());
  shell = installFakeShell();
  appState.snap = snap();
});
afterEach(() => {
  if (shown) unmount(shown);
  shown = null;
  document.body.innerHTML = '';
  resetTransport();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  setLang('ru');
});
function render() {
  const target = document.createElement('div');
  document.body.appendChild(target);
  shown = mount(NotificationsPage, { target, props: {} });
  flushSync();
  return target;
}
const calls = (cmd: string) => shell.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

describe('the notifications settings page', () => {
  it('shows a room muted for an hour, unmutes and resets it', async () => {
    shell.answer('brelk_notify_set', {});
    shell.answer('brelk_notify_reset', null);
    // Noon, so an hour's mute ends the same day whenever the suite runs.
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 5, 1, 12, 0));
    appState.snap = snap({ '!c': { mutedUntil: Date.now() + 3_600_000, level: 'mentions' } });
    const page = render();
    const row = page.querySelector<HTMLElement>('[data-rule-room="!c"]')!;
    expect(row.dataset.level).toBe('mentions');
    expect(row.textContent).toContain('Guild · #general');
    expect(row.textContent).toContain('Без звука до 13:00');
    [...row.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Сбросить')!.click();
    await settle();
    expect(calls('brelk_notify_reset')).toEqual([{ roomId: '!c' }]);
  });

  it('sends a test notification', async () => {
    shell.answer('brelk_test_notification', null);
    const page = render();
    [...page.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Отправить пробное')!.click();
    await settle();
    expect(calls('brelk_test_notification')).toEqual([{ title: 'Brelk', body: 'Уведомления работают' }]);
    expect(page.querySelector('[data-test-sent]')).not.toBeNull();
  });

  it('says so when no room has a rule of its own', () => {
    const page = render();
    expect(page.textContent).toContain('Везде уведомления по умолчанию.');
    expect(page.querySelector('[data-rule-room]')).toBeNull();
  });
});
