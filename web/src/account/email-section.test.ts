// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { setLang } from '../lib/lang.svelte';
import { type FakeShell, installFakeShell, resetTransport } from '../testing/fake-shell';
import { MemoryStorage } from '../testing/memory-storage';
import { settle } from '../testing/settle';
import EmailSection from './EmailSection.svelte';

let shell: FakeShell;
let shown: Record<string, unknown> | null = null;
beforeEach(() => {
  vi.stubGlobal('localStorage', new MemoryStorage());
  shell = installFakeShell();
});
afterEach(() => {
  if (shown) unmount(shown);
  shown = null;
  document.body.innerHTML = '';
  resetTransport();
  vi.unstubAllGlobals();
  setLang('ru');
});

function render() {
  const target = document.createElement('div');
  document.body.appendChild(target);
  shown = mount(EmailSection, { target, props: {} });
  flushSync();
  return target;
}
const type = (box: HTMLElement, name: string, value: string) => {
  const input = box.querySelector<HTMLInputElement>(`input[name="${name}"]`)!;
  input.value = value;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
};
const calls = (cmd: string) => shell.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

describe('the e-mail section', () => {
  const session = { purpose: 'add_to_account', email: 'me@x.org', client_secret: 's', sid: '1', send_attempt: 1 };

  it('binds an address after its e-mail, with the code when one is typed, and lists again', async () => {
    let bound: string[] = [];
    shell.answer('brelk_emails', () => bound);
    shell.answer('brelk_email_request', session);
    shell.answer('brelk_email_submit', null);
    shell.answer('brelk_email_add', () => {
      bound = ['me@x.org'];
      return null;
    });
    const box = render();
    await settle();
    type(box, 'email', ' me@x.org ');
    box.querySelector<HTMLButtonElement>('[data-email-send]')!.click();
    await settle();
    expect(calls('brelk_email_request')).toEqual([{ homeserver: '', purpose: 'add_to_account', email: 'me@x.org', previous: null }]);
    type(box, 'email-code', '123456');
    type(box, 'email-password', 'pw');
    box.querySelector<HTMLButtonElement>('[data-email-bind]')!.click();
    await settle();
    expect(calls('brelk_email_submit')).toEqual([{ homeserver: '', session, code: '123456' }]);
    expect(calls('brelk_email_add')).toEqual([{ session, password: 'pw' }]);
    expect(box.querySelector<HTMLElement>('[data-section="email"]')!.dataset.emails).toBe('me@x.org');
  });

  it('removes an address only on the second click', async () => {
    shell.answer('brelk_emails', ['a@x.org']);
    shell.answer('brelk_email_remove', null);
    const box = render();
    await settle();
    const button = () => box.querySelector<HTMLButtonElement>('[data-email-remove="a@x.org"]')!;
    button().click();
    flushSync();
    expect(calls('brelk_email_remove')).toEqual([]);
    expect(button().textContent?.trim()).toBe('Точно отвязать?');
    button().click();
    await settle();
    expect(calls('brelk_email_remove')).toEqual([{ email: 'a@x.org' }]);
  });
});
