// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { setLang } from '../lib/lang.svelte';
import type { Snapshot } from '../stores/snapshot';
import { appState } from '../stores/state.svelte';
import { FakeShell, flush, installFakeShell, resetTransport } from '../testing/fake-shell';
import ConversationProfile from './ConversationProfile.svelte';
import { mutualServers, partnerOf, userCard } from './user-profile';

const snap = {
  me: '@me:x',
  users: { '@bob:x': { name: 'Bob', hue: 120 }, '@eve:x': {} },
  servers: [
    { id: 's1', name: 'Games', memberIds: ['@me:x', '@bob:x'] },
    { id: 's2', name: 'Work', memberIds: ['@me:x'] },
    { id: 'other', name: 'Other', memberIds: ['@bob:x'] },
  ],
  channels: {},
  dms: [{ roomId: '!dm-bob', userId: '@bob:x' }, { roomId: '!dm-eve', userId: '@eve:x' }],
  groups: [{ roomId: '!g' }],
  voice: null,
} as unknown as Snapshot;

describe('what the profile panel reads of the snapshot', () => {
  it('names the user, else by login, and lists shared servers but “other”', () => {
    expect(userCard(snap, '@bob:x')).toEqual({ name: 'Bob', login: 'bob', hue: 120, avatar: '' });
    expect(userCard(snap, '@eve:x')).toEqual({ name: 'eve', login: 'eve', hue: 0, avatar: '' });
    expect(mutualServers(snap, '@bob:x').map((s) => s.id)).toEqual(['s1']);
  });

  it('finds the partner of a direct conversation only', () => {
    expect([partnerOf(snap, '!dm-bob'), partnerOf(snap, '!g'), partnerOf(null, '!dm-bob')]).toEqual(['@bob:x', null, null]);
  });
});

describe('the profile panel', () => {
  let shell: FakeShell;
  let target: HTMLElement;
  let view: Record<string, unknown> | null = null;
  beforeEach(() => {
    shell = installFakeShell();
    setLang('en');
    appState.snap = structuredClone(snap);
    target = document.createElement('div');
    document.body.appendChild(target);
  });
  afterEach(() => {
    if (view) unmount(view);
    target.remove();
    appState.snap = null;
    resetTransport();
  });
  const settle = async () => {
    for (let i = 0; i < 3; i++) {
      await flush();
      flushSync();
    }
  };

  it('shows the partner’s status, about text, styled name and accent header, and opens a shared server', async () => {
    shell.answer('brelk_profile_extra', { about: 'a'.repeat(1600), status: '🎮 ranked', accent: '#3fbf7f', nameStyle: 'shine:#111111:#222222' });
    appState.dmId = '!dm-bob';
    view = mount(ConversationProfile, { target });
    await settle();
    const q = (css: string) => target.querySelector(css) as HTMLElement;
    expect(shell.last('brelk_profile_extra')?.args).toEqual({ userId: '@bob:x' });
    expect(q('[data-user-status]').textContent).toBe('🎮 ranked');
    expect(q('[data-user-about]').textContent).toHaveLength(1500);
    expect(q('[data-name-style]').dataset.nameStyle).toBe('shine');
    expect(q('[data-banner-shown]').dataset.bannerShown).toBe('accent');
    q('[data-mutual-server=s1]').click();
    expect(appState.serverId).toBe('s1');
  });

  it('draws the hue header without a profile and nothing beside a group', async () => {
    shell.fail('brelk_profile_extra', 'not logged in');
    appState.dmId = '!dm-eve';
    view = mount(ConversationProfile, { target });
    await settle();
    expect((target.querySelector('[data-banner-shown]') as HTMLElement).dataset.bannerShown).toBe('hue');
    expect(target.querySelector('[data-user-about]')).toBeNull();
    appState.dmId = '!g';
    flushSync();
    expect(target.querySelector('[data-user-profile]')).toBeNull();
  });
});
