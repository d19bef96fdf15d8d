// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { verifyState } from '../account/verify.svelte';
import { setLang } from '../lib/lang.svelte';
import type { Snapshot } from '../stores/snapshot';
import { appState } from '../stores/state.svelte';
import { FakeShell, flush, installFakeShell, resetTransport } from '../testing/fake-shell';
import '../testing/quiet-motion';
// The registrations in the page entry's order: a later part must not take an earlier part's dialogs away.
import './shell-views';
import '../servers/register';
import '../people/register';
import RootView from './RootView.svelte';
import { resetRootForTests } from './root.svelte';
import { settleViews } from '../testing/settle';

const SNAP = {
  me: '@me:x',
  users: {},
  servers: [{ id: '!s1', name: 'One' }],
  channels: { '!s1': [{ id: '!general', kind: 'text', name: 'general' }] },
  dms: [],
  groups: [],
  voice: null,
  recovery: 'enabled',
  newDevices: [],
} as unknown as Snapshot;

describe('the dialogs over the signed-in page', () => {
  let shell: FakeShell;
  let view: Record<string, unknown> | null = null;

  beforeEach(async () => {
    setLang('en');
    resetRootForTests();
    Object.assign(verifyState, { current: null, doneCount: 0, busy: false, error: '' });
    shell = installFakeShell().answer('brelk_restore', true).answer('brelk_snapshot', SNAP);
    history.replaceState(null, '', '/index.html?scene=settings&page=devices&lang=en');
    const target = document.createElement('div');
    document.body.append(target);
    view = mount(RootView, { target });
    await flush();
    flushSync();
  });

  afterEach(() => {
    if (view) unmount(view);
    view = null;
    document.body.innerHTML = '';
    appState.dialog = null;
    appState.snap = null;
    resetTransport();
  });

  it('show an incoming verification request, and accepting it answers the flow', async () => {
    expect(appState.snap).not.toBe(null);
    shell.emit('brelk://verify', {
      flow_id: 'f1', user_id: '@me:x', device_id: 'LAPTOP', device_name: null, state: 'incoming',
      emojis: [], decimals: null, we_started: false, reason: null,
    });
    await settleViews();
    expect(document.querySelector('[data-verify-state]')?.getAttribute('data-verify-state')).toBe('incoming');
    const accept = [...document.querySelectorAll<HTMLButtonElement>('.zorv-dialog__actions button')].find(
      (b) => b.textContent?.trim() === 'Accept',
    );
    accept?.click();
    await flush();
    expect(shell.last('brelk_verify_accept')?.args).toEqual({ flowId: 'f1' });
  });

  it('still show the server dialogs beside it', async () => {
    appState.scene = 'channels';
    appState.dialog = { kind: 'server' };
    await settleViews();
    expect(document.querySelector('.zorv-dialog [data-create=server]')).not.toBe(null);
    expect(document.querySelector('[data-verify-state]')).toBe(null);
  });
});
