// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { appState } from '../stores/state.svelte';
import { installFakeShell, resetTransport } from '../testing/fake-shell';
import { snapshotOf } from '../testing/fixtures/records';
import MeCorner from './MeCorner.svelte';

let view: Record<string, unknown> | null = null;

afterEach(() => {
  if (view) unmount(view);
  view = null;
  document.body.innerHTML = '';
  appState.snap = null;
  resetTransport();
});

function render(me: Record<string, unknown>) {
  installFakeShell();
  appState.snap = snapshotOf({ me: '@me:x', users: { '@me:x': me }, servers: [], channels: {}, dms: [], groups: [], voice: null, messages: {} });
  const target = document.createElement('div');
  document.body.appendChild(target);
  view = mount(MeCorner, { target });
  flushSync();
  return target.querySelector<HTMLElement>('.brelk-me__avatar')!;
}

describe('the own corner of the rail', () => {
  it('shows the own picture once the snapshot has one', () => {
    const avatar = render({ name: 'Mira', avatar: 'data:image/png;base64,AAAA' });
    expect(avatar.querySelector('img')?.getAttribute('src')).toBe('data:image/png;base64,AAAA');
    expect(avatar.textContent).toBe('');
  });

  it('shows the first letter of the name without a picture', () => {
    const avatar = render({ name: 'mira' });
    expect(avatar.querySelector('img')).toBeNull();
    expect(avatar.textContent).toBe('M');
  });
});
