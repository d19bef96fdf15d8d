import { describe, expect, it } from 'vitest';
import { EMPTY_EXTRA, extraOf, ProfileExtraCache, type ProfileExtra } from './profile-extra.svelte';

function rig(answers: Array<unknown | Error>) {
  let now = 1_000_000;
  const fetched: string[] = [];
  const saved: Array<Partial<ProfileExtra>> = [];
  const pending: Array<() => void> = [];
  const cache = new ProfileExtraCache({
    fetch: (userId) => {
      fetched.push(userId);
      const answer = answers.shift();
      return new Promise((resolve, reject) => pending.push(() => (answer instanceof Error ? reject(answer) : resolve(answer))));
    },
    save: async (patch) => void saved.push(patch),
    now: () => now,
  });
  const settle = async () => {
    for (const go of pending.splice(0)) go();
    await new Promise((r) => setTimeout(r, 0));
  };
  return { cache, fetched, saved, settle, advance: (ms: number) => (now += ms) };
}

describe('the profile cache', () => {
  it('fetches once per user while a fetch runs and keeps the record for five minutes', async () => {
    const r = rig([{ about: 'hi', status: 'busy', extra: 1 }, { about: 'later' }]);
    expect(r.cache.get('@a:x')).toBeNull();
    expect(r.cache.get('@a:x')).toBeNull();
    await r.settle();
    expect(r.fetched).toEqual(['@a:x']);
    expect(r.cache.get('@a:x')).toEqual({ ...EMPTY_EXTRA, about: 'hi', status: 'busy' });
    r.advance(299_999);
    r.cache.get('@a:x');
    expect(r.fetched).toHaveLength(1);
    r.advance(1);
    expect(r.cache.get('@a:x')?.about).toBe('hi');
    await r.settle();
    expect(r.fetched).toHaveLength(2);
    expect(r.cache.get('@a:x')).toEqual({ ...EMPTY_EXTRA, about: 'later' });
  });

  it('keeps the old record after a failure and tries again 30 s later', async () => {
    const r = rig([{ about: 'old' }, new Error('offline'), { about: 'new' }]);
    r.cache.get('@a:x');
    await r.settle();
    r.advance(300_000);
    r.cache.get('@a:x');
    await r.settle();
    expect(r.cache.get('@a:x')?.about).toBe('old');
    r.advance(29_999);
    r.cache.get('@a:x');
    expect(r.fetched).toHaveLength(2);
    r.advance(1);
    r.cache.get('@a:x');
    await r.settle();
    expect(r.fetched).toHaveLength(3);
    expect(r.cache.get('@a:x')?.about).toBe('new');
  });

  it('reloads a fresh record on demand', async () => {
    const r = rig([{ about: 'one' }, { about: 'two' }]);
    const first = r.cache.reload('@a:x');
    await r.settle();
    expect((await first).about).toBe('one');
    const second = r.cache.reload('@a:x');
    await r.settle();
    expect((await second).about).toBe('two');
    expect(r.fetched).toHaveLength(2);
  });

  it('merges saved own fields into the own record', async () => {
    const r = rig([{ about: 'me', accent: '#123456' }]);
    const loading = r.cache.load('@me:x');
    await r.settle();
    await loading;
    await r.cache.save('@me:x', { accent: '', nameStyle: 'grad:#f5b942:#e0457b' });
    expect(r.saved).toEqual([{ accent: '', nameStyle: 'grad:#f5b942:#e0457b' }]);
    expect(r.cache.get('@me:x')).toEqual({ ...EMPTY_EXTRA, about: 'me', nameStyle: 'grad:#f5b942:#e0457b' });
  });

  it('reads only the seven texts of an answer', () => {
    expect(extraOf(null)).toEqual(EMPTY_EXTRA);
    expect(extraOf({ about: 5, status: 's', joinSound: 'mxc://a/b', displayname: 'x' })).toEqual({ ...EMPTY_EXTRA, status: 's', joinSound: 'mxc://a/b' });
  });
});
