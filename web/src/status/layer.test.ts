// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { setLang } from '../lib/lang.svelte';
import { appState, toastState } from '../stores/state.svelte';
import { FakeShell, flush, installFakeShell, resetTransport } from '../testing/fake-shell';
import { fixtureSnapshot } from '../testing/fixtures/snapshot';
import { MemoryStorage } from '../testing/memory-storage';
import StatusLayer from './StatusLayer.svelte';
import { snapshotOf } from '../testing/fixtures/records';

document.documentElement.dataset.motion = 'reduce';
// The test DOM rejects the finish promise of a cancelled animation; a closing dialog cancels its own.
const realAnimate = Element.prototype.animate;
Element.prototype.animate = function (...args: Parameters<typeof realAnimate>) {
  const animation = realAnimate.apply(this, args);
  animation.finished?.catch(() => {});
  return animation;
};
let shell: FakeShell;
const mounted: Array<Record<string, unknown>> = [];
function render() {
  const target = document.createElement('div');
  document.body.appendChild(target);
  mounted.push(mount(StatusLayer, { target, props: {} }));
  flushSync();
  return target;
}
beforeEach(() => {
  vi.stubGlobal('localStorage', new MemoryStorage());
  shell = installFakeShell();
  toastState.toasts = [];
  toastState.hidden = {};
  toastState.osOffline = false;
  Object.assign(appState, { scene: 'friends', serverId: null, snap: { ...fixtureSnapshot(), newDevices: [{ id: 'DEV9', name: '' }], recovery: 'disabled' } });
  setLang('ru');
});
afterEach(() => {
  for (const m of mounted.splice(0)) unmount(m);
  document.body.innerHTML = '';
  resetTransport();
  vi.unstubAllGlobals();
});
const settle = async () => {
  for (let i = 0; i < 6; i++) await flush();
  flushSync();
};
const button = (text: string) => [...document.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.trim() === text)!;
const typeInto = (input: HTMLInputElement, value: string) => {
  input.value = value;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
};

describe('status layer actions', () => {
  it('"It was me" acknowledges the device; "Not me" signs it out with the password', async () => {
    render();
    expect([...document.querySelectorAll('[data-bar]')].map((b) => (b as HTMLElement).dataset.bar)).toEqual(['dev:DEV9', 'rec']);
    button('Это я').click();
    await settle();
    expect(shell.last('brelk_ack_device')!.args).toEqual({ deviceId: 'DEV9' });
    button('Это не я').click();
    flushSync();
    expect(document.querySelector('.zorv-dialog__title')!.textContent).toBe('Это были не вы?');
    expect(button('Отключить устройство').disabled).toBe(true);
    shell.fail('brelk_sign_out_sessions', 'M_FORBIDDEN: Invalid password');
    typeInto(document.querySelector<HTMLInputElement>('input[type="password"]')!, 'secret');
    button('Отключить устройство').click();
    await settle();
    expect(shell.last('brelk_sign_out_sessions')!.args).toEqual({ deviceIds: ['DEV9'], password: 'secret' });
    expect(document.querySelector('.zorv-field__hint.is-error')!.textContent).not.toBe('');
    shell.answer('brelk_sign_out_sessions', null);
    button('Отключить устройство').click();
    await settle();
    expect(document.querySelector('.zorv-dialog')).toBeNull();
    expect(toastState.toasts.at(-1)!.text).toBe('Устройство отключено от аккаунта. Смените пароль, если его могли узнать.');
  });

  it('creates a recovery key, shows it once and hides the bar for a week on ×', async () => {
    shell.answer('brelk_setup_recovery', 'EsTb abcd efgh').answer('brelk_save_recovery_key', '/home/me/key.txt');
    render();
    button('Создать ключ').click();
    flushSync();
    typeInto(document.querySelector<HTMLInputElement>('input[type="password"]')!, 'pw');
    [...document.querySelectorAll<HTMLButtonElement>('.zorv-dialog button')].find((b) => b.textContent?.trim() === 'Создать ключ')!.click();
    await settle();
    expect(shell.last('brelk_setup_recovery')!.args).toEqual({ password: 'pw' });
    expect(document.querySelector('.brelk-prompt__key')!.textContent).toBe('EsTb abcd efgh');
    button('Сохранить в файл').click();
    await settle();
    expect(shell.last('brelk_save_recovery_key')!.args).toEqual({ key: 'EsTb abcd efgh', user: '@me:x' });
    expect(document.querySelector('.brelk-prompt__line')!.textContent).toBe('Сохранено: /home/me/key.txt');
    button('Готово').click();
    flushSync();
    document.querySelector<HTMLButtonElement>('[aria-label="Напомнить через неделю"]')!.click();
    flushSync();
    expect(toastState.hidden.rec).toBe(true);
    expect(JSON.parse(localStorage.getItem('brelk.bannersHidden')!)).toHaveProperty('rec');
    expect(document.querySelector('[data-bar="rec"]')).toBeNull();
  });

  it('reports the open room, and reads it once when focused', async () => {
    appState.snap = snapshotOf({ ...fixtureSnapshot() });
    Object.assign(appState, { scene: 'channels', serverId: '!s1', channelId: '!general', chatOpen: true });
    toastState.focused = false;
    render();
    await settle();
    expect(shell.last('brelk_view')!.args).toEqual({ roomId: '!general', focused: false });
    expect(shell.named('brelk_read')).toHaveLength(0);
    toastState.focused = true;
    flushSync();
    await settle();
    expect(shell.last('brelk_view')!.args).toEqual({ roomId: '!general', focused: true });
    expect(shell.named('brelk_read').map((c) => c.args)).toEqual([{ roomId: '!general', eventId: null, public: true }]);
    toastState.focused = false;
    flushSync();
    toastState.focused = true;
    flushSync();
    await settle();
    expect(shell.named('brelk_read')).toHaveLength(1);
  });
});
