import { afterEach, describe, expect, it, vi } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import type { MenuEntry } from '../menu/menu';
import type { ServerView, Snapshot } from '../stores/snapshot';
import { memberMenuItems, type MemberMenuDeps } from './member-menu';
import { sketch, type Sketch } from '../testing/fixtures/records';

afterEach(() => setLang('en'));

const fakeDeps = (): MemberMenuDeps => ({
  run: vi.fn(async () => true),
  openPeople: vi.fn(),
  openTimeout: vi.fn(),
  setRole: vi.fn(async () => undefined),
  untimeout: vi.fn(async () => undefined),
  voiceMod: vi.fn(async () => undefined),
  markMoving: vi.fn(),
  friendItems: vi.fn(() => []),
});
const server = (extra: Sketch<ServerView> = {}): ServerView => sketch<ServerView>({
  id: '!s', name: 'S', memberIds: ['@me:x', '@m:x', '@mod:x'], roles: { '@me:x': 100, '@mod:x': 50 }, myLevel: 100, ...extra,
});
const snap = (s: ServerView) => ({ me: '@me:x', users: { '@m:x': { name: 'Mia' } }, servers: [s] }) as unknown as Snapshot;
const labels = (items: unknown[]) =>
  (items as MenuEntry[]).map((i) => ('sep' in i ? '-' : i.sub ? `${i.label}[${i.sub.map((e) => ('label' in e ? e.label : '-')).join(',')}]` : i.label));

describe('memberMenuItems', () => {
  it.each([
    ['an owner on a member', server(), '@m:x', ['Moderation[Timeout…,Make moderator]', 'Kick from server', 'Ban']],
    ['an owner on a moderator', server(), '@mod:x', ['Moderation[Timeout…,Remove moderator]', 'Kick from server', 'Ban']],
    ['a moderator on a member', server({ myLevel: 50, roles: { '@me:x': 50 } }), '@m:x', ['Moderation[Timeout…]', 'Kick from server', 'Ban']],
    ['a moderator on a moderator', server({ myLevel: 50, roles: { '@me:x': 50, '@mod:x': 50 } }), '@mod:x', []],
    ['anyone on themselves', server(), '@me:x', []],
    ['a moderator who may not ban', server({ myLevel: 50, levels: { ban: 70 } }), '@m:x', ['Moderation[Timeout…]', 'Kick from server']],
  ])('%s', (_n, s, who, wanted) => {
    setLang('en');
    expect(labels(memberMenuItems(snap(s), s, who, 0, fakeDeps()))).toEqual(wanted);
  });

  it('offers lifting a running time-out instead', () => {
    setLang('en');
    const s = server({ timeouts: { '@m:x': 10_000 } });
    const deps = fakeDeps();
    const [moderation] = memberMenuItems(snap(s), s, '@m:x', 5000, deps) as MenuEntry[];
    const lift = moderation.sub![0] as MenuEntry;
    expect(lift.label).toMatch(/^Remove timeout \(until .+\)$/);
    lift.run!();
    expect(deps.run).toHaveBeenCalledWith('untimeout', expect.any(Function), 'Timeout removed: Mia');
  });

  it('lists the assignable roles with the current one checked when the server has its own', () => {
    setLang('en');
    const s = server({ customRoles: [{ id: 'h', name: 'Helper', color: '', level: 30 }], roles: { '@me:x': 100, '@m:x': 30 } });
    const deps = fakeDeps();
    const role = (memberMenuItems(snap(s), s, '@m:x', 0, deps) as MenuEntry[]).find((i) => i.label === 'Role')!;
    expect(role.sub!.map((e) => [(e as MenuEntry).label, (e as MenuEntry).checked])).toEqual([
      ['Moderator', false], ['Helper', true], ['Member', false],
    ]);
    (role.sub![0] as MenuEntry).run!();
    expect(deps.run).toHaveBeenCalledWith('role', expect.any(Function), 'Mia is now Moderator', { reload: true });
  });

  it('ends with the friend part of the user menu', () => {
    setLang('en');
    const deps = { ...fakeDeps(), friendItems: vi.fn(() => [{ label: 'Message' }, { label: 'Block' }]) };
    expect(labels(memberMenuItems(snap(server()), server(), '@m:x', 0, deps))).toEqual(['Moderation[Timeout…,Make moderator]', 'Kick from server', 'Ban', '-', 'Message', 'Block']);
    expect(labels(memberMenuItems(snap(server()), server(), '@me:x', 0, deps))).toEqual(['Message', 'Block']);
    expect(deps.friendItems.mock.calls).toEqual([['@m:x'], ['@me:x']]);
  });

  it('opens the shared dialogs', () => {
    const deps = fakeDeps();
    setLang('en');
    const items = memberMenuItems(snap(server()), server(), '@m:x', 0, deps) as MenuEntry[];
    items.find((i) => i.label === 'Ban')!.run!();
    expect(deps.openPeople).toHaveBeenCalledWith('ban', { serverId: '!s', userId: '@m:x' });
  });

  describe('in a voice channel', () => {
    // `serverMuted`: muted for everyone by a moderator, as the call shows them; `selfMuted`: by themselves.
    const voiceSnap = (s: ServerView, mine: string | null, serverMuted: string[] = [], selfMuted: string[] = []) => ({
      ...snap(s),
      voice: mine ? { channelId: mine, members: ['@m:x', '@mod:x'].map((userId) => ({ userId, serverMuted: serverMuted.includes(userId) })) } : null,
      channels: {
        '!s': [
          { id: '!t', name: 'general', kind: 'text' },
          { id: 'voice:!a', name: 'Lounge', kind: 'voice', voice: ['@m:x', '@mod:x'], voiceMuted: selfMuted },
          { id: 'voice:!b', name: 'Games', kind: 'voice', voice: [] },
        ],
      },
    }) as unknown as Snapshot;
    const voiceLabels = (items: unknown[]) => labels(items).slice(2, -3);

    it.each([
      ['in my call', 'voice:!a', [], [], ['Mute for everyone', 'Disconnect', 'Games']],
      ['in my call and muted for everyone', 'voice:!a', ['@m:x'], [], ['Unmute for everyone', 'Disconnect', 'Games']],
      ['in my call and muted by himself', 'voice:!a', [], ['@m:x'], ['Mute for everyone', 'Disconnect', 'Games']],
      ['in another channel than mine', 'voice:!b', [], [], ['Disconnect', 'Games']],
      ['while I am in no call', null, [], [], ['Disconnect', 'Games']],
    ])('offers %s', (_n, mine, serverMuted, selfMuted, wanted) => {
      setLang('en');
      const s = server();
      expect(voiceLabels(memberMenuItems(voiceSnap(s, mine, serverMuted, selfMuted), s, '@m:x', 0, fakeDeps()))).toEqual(wanted);
    });

    it('offers nothing on a member outside voice, nor to whom may not kick', () => {
      setLang('en');
      const s = server();
      const out = { ...voiceSnap(s, 'voice:!a'), channels: { '!s': [] } } as unknown as Snapshot;
      expect(labels(memberMenuItems(out, s, '@m:x', 0, fakeDeps()))).toEqual(['Moderation[Timeout…,Make moderator]', 'Kick from server', 'Ban']);
      const weak = server({ myLevel: 40, roles: { '@me:x': 40 } });
      expect(memberMenuItems(voiceSnap(weak, 'voice:!a'), weak, '@m:x', 0, fakeDeps())).toEqual([]);
      expect(memberMenuItems(voiceSnap(s, 'voice:!a'), s, '@mod:x', 0, fakeDeps()).map((i) => ('label' in i ? i.label : '-')))
        .toContain('Mute for everyone');
    });

    it.each([
      ['en', 'Mute for everyone', 'mute', null, 'Mia is muted for everyone'],
      ['ru', 'Заглушить для всех', 'mute', null, 'Mia заглушён(а) для всех'],
      ['en', 'Disconnect', 'disconnect', null, 'Mia was disconnected'],
      ['ru', 'Отключить из канала', 'disconnect', null, 'Mia отключён(а) от канала'],
      ['en', 'Games', 'move', 'voice:!b', 'Mia → “Games”'],
      ['ru', 'Games', 'move', 'voice:!b', 'Mia → «Games»'],
    ] as const)('%s: "%s" sends %s with its notice', async (lang, label, action, to, notice) => {
      setLang(lang);
      const s = server();
      const deps = fakeDeps();
      const entry = (memberMenuItems(voiceSnap(s, 'voice:!a'), s, '@m:x', 0, deps) as MenuEntry[]).find((i) => i.label === label)!;
      entry.run!();
      expect(deps.run).toHaveBeenCalledWith(`voice-${action}`, expect.any(Function), notice);
      await (deps.run as ReturnType<typeof vi.fn>).mock.calls[0][1]();
      expect(deps.voiceMod).toHaveBeenCalledWith('voice:!a', '@m:x', action, to);
    });

    it('marks a member moving only once the move succeeded', async () => {
      setLang('en');
      const s = server();
      for (const moved of [true, false]) {
        const deps = { ...fakeDeps(), run: vi.fn(async () => moved) };
        const entry = (memberMenuItems(voiceSnap(s, 'voice:!a'), s, '@m:x', 0, deps) as MenuEntry[]).find((i) => i.label === 'Games')!;
        entry.run!();
        await vi.waitFor(() => expect(deps.run).toHaveBeenCalled());
        await Promise.resolve();
        if (moved) expect(deps.markMoving).toHaveBeenCalledWith('@m:x', 'voice:!b');
        else expect(deps.markMoving).not.toHaveBeenCalled();
      }
    });

    it('unmutes without a notice', () => {
      setLang('en');
      const s = server();
      const deps = fakeDeps();
      const entry = (memberMenuItems(voiceSnap(s, 'voice:!a', ['@m:x']), s, '@m:x', 0, deps) as MenuEntry[])
        .find((i) => i.label === 'Unmute for everyone')!;
      entry.run!();
      expect(deps.run).toHaveBeenCalledWith('voice-unmute', expect.any(Function), null);
    });
  });
});
