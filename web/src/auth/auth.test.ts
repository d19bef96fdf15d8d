// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { setLang } from '../lib/lang.svelte';
import { appState } from '../stores/state.svelte';
import { FakeShell, flush, installFakeShell, resetTransport } from '../testing/fake-shell';
import { MemoryStorage } from '../testing/memory-storage';
import { takeFlow, verifyState, type VerificationFlow } from '../account/verify.svelte';
import AuthView from './AuthView.svelte';
import { settleViews } from '../testing/settle';
import {
  recoverWaitStep, firstRegisterStep, isInviteProblem, isUnconfirmedEmail, modeTitle, needsEmail, normalizeUserName, USER_NAME,
  type AuthMode,
} from './auth';

document.documentElement.dataset.motion = 'reduce';

let shell: FakeShell;
let storage: MemoryStorage;
const reload = vi.fn(async () => {});
const mounted: Array<Record<string, unknown>> = [];

beforeEach(() => {
  storage = new MemoryStorage();
  vi.stubGlobal('localStorage', storage);
  shell = installFakeShell();
  shell.answer('brelk_default_server', 'http://hs.test');
  reload.mockClear();
  Object.assign(appState, { scene: 'login', snap: null, reload });
  setLang('ru');
});
afterEach(() => {
  for (const m of mounted.splice(0)) unmount(m);
  document.body.innerHTML = '';
  resetTransport();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

async function render(mode: AuthMode) {
  const target = document.createElement('div');
  document.body.appendChild(target);
  mounted.push(mount(AuthView, { target, props: { mode } }));
  flushSync();
  await flush();
  flushSync();
  return target;
}
function type(root: Element, name: string, value: string) {
  const input = root.querySelector<HTMLInputElement>(`input[name="${name}"]`)!;
  input.value = value;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
}
async function press(root: Element, text: string) {
  const button = [...root.querySelectorAll('button')].find((b) => b.textContent?.trim() === text);
  expect(button, text).toBeTruthy();
  button!.click();
  await flush();
  await flush();
  flushSync();
}

describe('sign-in rules', () => {
  it('normalises sign-up names and knows the steps the server wants', () => {
    expect(normalizeUserName(' Al ice\t')).toBe('alice');
    expect(USER_NAME.test('ab')).toBe(false);
    expect(USER_NAME.test('a.b_c=d-e/f')).toBe(true);
    expect(needsEmail(null)).toBe(true);
    expect(needsEmail({ email: false })).toBe(false);
    expect(needsEmail({ needs_email: false, email: true })).toBe(false);
    expect(firstRegisterStep({ needs_invite: true })).toBe('invite');
    expect(firstRegisterStep({ needs_invite: false, needs_email: true })).toBe('email');
    expect(firstRegisterStep({ needs_invite: false, needs_email: false })).toBe('account');
  });

  it('recognises the failures that send the user back a step', () => {
    expect(isUnconfirmedEmail('code:email_not_confirmed: почта ещё не подтверждена — …')).toBe(true);
    expect(isInviteProblem('code:invite_invalid: код приглашения не подошёл')).toBe(true);
    expect(isInviteProblem('нужно приглашение')).toBe(true);
    expect(isUnconfirmedEmail('code:username_taken: это имя уже занято')).toBe(false);
  });

  it('names every mode in both languages', () => {
    expect(modeTitle('login')).toBe('Вход');
    setLang('en');
    expect(['login', 'register', 'recover', 'forgot'].map((m) => modeTitle(m as never))).toEqual([
      'Sign in', 'Sign up', 'Recovery key', 'Password reset',
    ]);
  });
});

describe('AuthView', () => {
  it('signs in with remember on, keeps a typed join link and opens the channels', async () => {
    shell.answer('brelk_login', { userId: '@alice:hs.test', recovery: 'enabled' });
    const root = await render('login');
    expect(root.querySelector<HTMLInputElement>('input[name="homeserver"]')!.value).toBe('http://hs.test');
    type(root, 'user', 'alice');
    type(root, 'password', ' secret ');
    type(root, 'join', 'zorv-brelk://join/abc');
    await press(root, 'Войти');
    expect(shell.last('brelk_login')?.args).toEqual({
      homeserver: 'http://hs.test', user: 'alice', password: ' secret ', remember: true,
    });
    expect(storage.getItem('brelk.pendingJoin')).toBe('zorv-brelk://join/abc');
    expect(storage.getItem('brelk.deviceSince')).toMatch(/^\d+$/);
    expect(reload).toHaveBeenCalled();
    expect(appState.scene).toBe('channels');
  });

  it('goes to the recovery key when the account lacks its secrets, and shows failures', async () => {
    shell.answer('brelk_login', { userId: '@alice:hs.test', recovery: 'incomplete' });
    let root = await render('login');
    type(root, 'user', 'alice');
    type(root, 'password', 'pw');
    await press(root, 'Войти');
    expect(appState.scene).toBe('recover');

    for (const m of mounted.splice(0)) unmount(m);
    setLang('en');
    appState.scene = 'login';
    shell.fail('brelk_login', 'login: [403 / M_FORBIDDEN] Invalid username or password');
    root = await render('login');
    type(root, 'user', 'alice');
    type(root, 'password', 'typo');
    await press(root, 'Sign in');
    expect(root.querySelector('[role="alert"]')?.textContent).toContain('Wrong login, e-mail or password');
    expect(appState.scene).toBe('login');
  });

  it('registers with an invite code and a confirmed e-mail', async () => {
    const session = { purpose: 'register', email: 'dave@x.org', client_secret: 's', sid: 'sid1', send_attempt: 1 };
    shell
      .answer('brelk_registration_info', { enabled: true, needs_invite: true, email: true, needs_email: true, flows: [] })
      .answer('brelk_invite_valid', true)
      .answer('brelk_email_request', session)
      .answer('brelk_email_submit', null)
      .answer('brelk_username_available', true)
      .answer('brelk_register', { userId: '@dave:hs.test', recovery: 'disabled' })
      .fail('brelk_setup_recovery', 'brelk_setup_recovery: not available yet');
    const root = await render('register');
    type(root, 'invite', 'INVITE1');
    await press(root, 'Дальше');
    type(root, 'email', 'dave@x.org');
    await press(root, 'Прислать код');
    expect(shell.last('brelk_email_request')?.args).toMatchObject({ purpose: 'register', email: 'dave@x.org', previous: null });
    type(root, 'code', '123 456');
    await press(root, 'Подтвердить');
    type(root, 'user', 'Dave');
    type(root, 'password', 'long-password');
    await press(root, 'Создать');
    expect(shell.last('brelk_register')?.args).toEqual({
      homeserver: 'http://hs.test', user: 'dave', password: 'long-password', invite: 'INVITE1', email: session,
    });
    expect(appState.scene).toBe('channels');
  });

  it('returns to the code step when the e-mail is not confirmed yet', async () => {
    shell
      .answer('brelk_registration_info', { needs_invite: false, needs_email: true })
      .answer('brelk_email_request', { purpose: 'register', email: 'e@x.org', client_secret: 's', sid: 'q', send_attempt: 1 })
      .answer('brelk_email_submit', null)
      .fail('brelk_register', 'code:email_not_confirmed: почта ещё не подтверждена — введите код из письма или нажмите в письме «Подтвердить»');
    const root = await render('register');
    type(root, 'email', 'e@x.org');
    await press(root, 'Прислать код');
    await press(root, 'Подтвердить');
    type(root, 'user', 'erin');
    type(root, 'password', 'long-password');
    await press(root, 'Создать');
    expect(root.querySelector('input[name="code"]')).toBeTruthy();
    expect(root.querySelector('[role="alert"]')?.textContent).toContain('Почта ещё не подтверждена');
  });

  it('resets a forgotten password after the e-mail check', async () => {
    const session = { purpose: 'password_reset', email: 'a@x.org', client_secret: 's', sid: 'r', send_attempt: 1 };
    shell.answer('brelk_email_request', session).answer('brelk_email_submit', null).answer('brelk_password_reset', null);
    setLang('en');
    const root = await render('forgot');
    type(root, 'email', 'a@x.org');
    await press(root, 'Send the code');
    type(root, 'code', '654321');
    await press(root, 'Confirm');
    type(root, 'password', 'new-password');
    await press(root, 'Change the password');
    expect(shell.last('brelk_password_reset')?.args).toEqual({
      homeserver: 'http://hs.test', session, password: 'new-password', logoutDevices: true,
    });
    expect(root.textContent).toContain('The password is changed');
    await press(root, 'Back to sign-in');
    expect(appState.scene).toBe('login');
  });

  it('unlocks the history with a recovery key', async () => {
    shell.answer('brelk_recover', 'enabled');
    const root = await render('recover');
    type(root, 'key', ' EsTc abcd ');
    await press(root, 'Открыть историю');
    expect(shell.last('brelk_recover')?.args).toEqual({ key: ' EsTc abcd ' });
    expect(reload).toHaveBeenCalled();
    expect(appState.scene).toBe('channels');
  });

  const flow = (flow_id: string, state: string): VerificationFlow => ({
    flow_id, user_id: '@alice:hs.test', device_id: 'PHONE', device_name: 'Телефон', state, emojis: [], decimals: null, we_started: true, reason: null,
  });
  const otherDevice = (root: Element) => root.querySelector<HTMLButtonElement>('[data-action=verify-other-device]')!;

  it('waits for another device and goes on like “Later” once a verification is done', async () => {
    Object.assign(verifyState, { current: null, doneCount: 2, busy: false, error: '' });
    appState.scene = 'recover';
    let loaded = () => {};
    reload.mockImplementationOnce(() => new Promise<void>((resolve) => (loaded = resolve)));
    const root = await render('recover');
    expect(root.textContent).toContain('Есть Brelk на другом устройстве?');
    await press(root, 'Подтвердить с другого устройства');
    expect(shell.named('brelk_verify_this_device')).toHaveLength(1);
    expect(otherDevice(root).disabled).toBe(true);
    expect(otherDevice(root).textContent?.trim()).toBe('Ждём другое устройство…');
    takeFlow(flow('f1', 'waiting'));
    await settleViews();
    expect(root.querySelector('[data-verify-state=waiting]')).toBeTruthy();
    expect(appState.scene).toBe('recover');
    takeFlow(flow('f1', 'done'));
    flushSync();
    expect(reload).toHaveBeenCalled();
    // Until the snapshot is in, the screen and the finished flow stay for the user to close.
    await flush();
    flushSync();
    expect(appState.scene).toBe('recover');
    expect(root.querySelector('[data-verify-state=done]')).toBeTruthy();
    loaded();
    await flush();
    expect(appState.scene).toBe('channels');
  });

  it('ends the waiting on a cancelled flow or a refused request', async () => {
    Object.assign(verifyState, { current: null, doneCount: 0, busy: false, error: '' });
    shell.fail('brelk_verify_this_device', 'у учётки нет ключа подписи — создайте ключ восстановления');
    const root = await render('recover');
    await press(root, 'Подтвердить с другого устройства');
    expect(otherDevice(root).disabled).toBe(false);
    expect(root.querySelector('[role=alert]')?.textContent).toContain('у учётки нет ключа подписи');
    shell.answer('brelk_verify_this_device', 'f2');
    await press(root, 'Подтвердить с другого устройства');
    expect(root.querySelector('[role=alert]')).toBeNull();
    takeFlow(flow('f2', 'cancelled'));
    flushSync();
    expect(otherDevice(root).disabled).toBe(false);
    expect(otherDevice(root).textContent?.trim()).toBe('Подтвердить с другого устройства');
    expect(appState.scene).toBe('login');
  });
});

describe('the recovery screen’s waiting', () => {
  it.each([
    [{ doneCount: 3, doneAtOpen: 2, flowState: 'done', waiting: true }, 'continue'],
    [{ doneCount: 3, doneAtOpen: 2, flowState: null, waiting: false }, 'continue'],
    [{ doneCount: 2, doneAtOpen: 2, flowState: 'done', waiting: true }, 'keep'],
    [{ doneCount: 0, doneAtOpen: 0, flowState: 'cancelled', waiting: true }, 'stop'],
    [{ doneCount: 0, doneAtOpen: 0, flowState: 'cancelled', waiting: false }, 'keep'],
    [{ doneCount: 0, doneAtOpen: 0, flowState: 'emoji', waiting: true }, 'keep'],
  ])('%o → %s', (w, step) => {
    expect(recoverWaitStep(w)).toBe(step);
  });
});
