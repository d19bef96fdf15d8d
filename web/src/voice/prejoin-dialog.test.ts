// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { setLang } from '../lib/lang.svelte';
import type { Snapshot } from '../stores/snapshot';
import { appState } from '../stores/state.svelte';
import { type FakeShell, installFakeShell, resetTransport } from '../testing/fake-shell';
import '../testing/quiet-motion';
import { settle } from '../testing/settle';
import PrejoinDialog from './PrejoinDialog.svelte';
import JoinPhaseList from './JoinPhaseList.svelte';

let shell: FakeShell;
let shown: Record<string, unknown> | null = null;
const commands = () => shell.calls.map((c) => c.cmd);

beforeEach(() => {
  setLang('en');
  shell = installFakeShell().answer('brelk_mic_test', { denoise: 'webrtc' });
  appState.snap = { me: '@me:x', channels: { '!s': [{ id: 'voice:!v', kind: 'voice', name: 'Lounge' }] }, voice: null } as unknown as Snapshot;
  appState.prejoin = { id: 'voice:!v' };
});
afterEach(() => {
  if (shown) unmount(shown);
  shown = null;
  document.body.innerHTML = '';
  appState.prejoin = null;
  appState.joining = null;
  resetTransport();
});

function render() {
  const target = document.createElement('div');
  document.body.append(target);
  shown = mount(PrejoinDialog, { target, props: {} });
  flushSync();
}

describe('the check before joining a voice channel', () => {
  it('runs the level, hears the user, plays the test sound, and joins muted when asked', async () => {
    render();
    await settle();
    expect(shell.calls.find((c) => c.cmd === 'brelk_mic_test')?.args).toMatchObject({ on: true });
    expect(document.querySelector('[data-check=monitor]')?.textContent).toContain('Hear myself');
    expect(document.querySelector('[data-check=level]')).toBeNull();
    document.querySelector<HTMLButtonElement>('[data-prejoin-test-sound]')!.click();
    await settle();
    expect(commands()).toContain('brelk_test_sound');

    document.querySelector<HTMLInputElement>('[data-prejoin-muted]')!.click();
    flushSync();
    [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Join')!.click();
    await settle();
    const order = commands().filter((c) => c === 'brelk_voice_mute' || c === 'brelk_voice_join');
    expect(order).toEqual(['brelk_voice_mute', 'brelk_voice_join']);
    expect(shell.calls.find((c) => c.cmd === 'brelk_voice_mute')?.args).toEqual({ muted: true });
  });

  it('joins with the microphone as it was when not asked to mute', async () => {
    render();
    [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Join')!.click();
    await settle();
    expect(commands()).toContain('brelk_voice_join');
    expect(commands()).not.toContain('brelk_voice_mute');
  });
});

describe('the joining phases', () => {
  it('are told in words, not by their names', () => {
    const target = document.createElement('div');
    document.body.append(target);
    shown = mount(JoinPhaseList, { target, props: { phases: [{ phase: 'token', ms: 3 }, { phase: 'connect', ms: 40 }] } });
    flushSync();
    expect([...target.querySelectorAll('li')].map((li) => li.textContent)).toEqual(['Media server access · 3 ms', 'Connection · 40 ms']);
  });
});
