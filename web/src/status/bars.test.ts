import { describe, expect, it } from 'vitest';
import type { Snapshot } from '../stores/snapshot';
import { fixtureSnapshot } from '../testing/fixtures/snapshot';
import { aloneMinutes, buildBars, effectiveConn, micHint, PoorVoice, retryRemaining, shownBars, type BarInput } from './bars';
import { snapshotOf, type Sketch } from '../testing/fixtures/records';

const input = (patch: Sketch<Snapshot> = {}, more: Partial<BarInput> = {}): BarInput => ({
  snap: snapshotOf({ ...fixtureSnapshot(), ...patch }),
  signInScene: false,
  sessionEnded: false,
  osOffline: false,
  hidden: {},
  poorVoice: false,
  ua: 'Linux',
  ...more,
});
const keys = (i: BarInput) => buildBars(i).map((b) => b.key);
const voice = (v: Record<string, unknown>) => ({ voice: { serverId: '!s1', channelId: 'voice:!talk', streams: [], members: [], ...v } });

describe('status bars', () => {
  it('the system offline while the snapshot says online shows the offline bar with its detail', () => {
    expect(effectiveConn({ state: 'online', retryInMs: 0, attempt: 0, detail: '' }, true)).toEqual({
      state: 'offline', retryInMs: 0, attempt: 0, detail: 'navigator.onLine = false',
    });
    expect(effectiveConn({ state: 'server_down', retryInMs: 5, attempt: 1, detail: 'x' }, true)?.state).toBe('server_down');
    expect(buildBars(input({}, { osOffline: true }))[0]).toMatchObject({ key: 'conn', state: 'offline', icon: 'wifiOff' });
  });

  it('offline, voice reconnecting, missing microphone and a new device: only the first two show', () => {
    const i = input({
      conn: { state: 'offline', retryInMs: 1000, attempt: 1, detail: '' },
      ...voice({ net: { reconnecting: true, quality: 'lost' }, mic: { state: 'missing' } }),
      newDevices: [{ id: 'DEV1', name: '' }],
    });
    expect(keys(i)).toEqual(['conn', 'vrec', 'micmissing', 'dev:DEV1']);
    expect(shownBars(buildBars(i)).map((b) => b.key)).toEqual(['conn', 'vrec']);
    expect(buildBars(i)[3].text[1]).toBe('New sign-in to your account: “Brelk” (DEV1). Was it you?');
  });

  it.each([
    [{ mic: { state: 'denied' }, monitoring: true }, ['micdenied']],
    [{ mic: { state: 'ok' }, monitoring: true, speakingMuted: true }, ['monitor']],
    [{ mic: { state: 'ok' }, speakingMuted: true }, ['spkmuted']],
    [{ net: { quality: 'poor' } }, []],
  ])('voice %j → %j', (v, want) => {
    expect(keys(input(voice(v)))).toEqual(want);
  });

  it('hidden keys go; the ended bar stands alone without a snapshot', () => {
    expect(keys(input({ recovery: 'disabled' }))).toEqual(['rec']);
    expect(keys(input({ recovery: 'disabled' }, { hidden: { rec: true } }))).toEqual([]);
    expect(keys(input({}, { snap: null, sessionEnded: true, osOffline: true }))).toEqual(['ended']);
    expect(keys(input({}, { signInScene: true }))).toEqual([]);
  });

  it('picks the microphone hint by platform', () => {
    expect(micHint('Windows NT')[1]).toContain('Let apps access');
    expect(micHint('Macintosh')[1]).toContain('System Settings');
    expect(micHint('X11; Linux')[1]).toContain('Make sure');
  });
});

describe('timed rules', () => {
  it('poor quality shows only after 3 s without interruption', () => {
    const p = new PoorVoice();
    p.observe('poor', 0);
    expect(p.shown(2000)).toBe(false);
    p.observe('good', 2000);
    expect(p.shown(5000)).toBe(false);
    p.observe('lost', 5000);
    p.observe('poor', 6000);
    expect(p.dueIn(6000)).toBe(2000);
    expect(p.shown(8000)).toBe(true);
  });

  it.each([
    [90, 10, 9],
    [599, 10, 1],
    [0, 10, 10],
    [900, 10, 1],
  ])('alone for %d s with a %d-minute limit says %d', (secs, min, want) => expect(aloneMinutes(secs, min)).toBe(want));

  it('counts the retry down from the last change', () => {
    expect(retryRemaining(30_000, 1000, 11_000)).toBe(20_000);
    expect(retryRemaining(3000, 0, 9000)).toBe(0);
  });
});
