import { describe, expect, it } from 'vitest';
import { MemoryStorage } from '../testing/memory-storage';
import { forgetLocalAccountData } from './local-data';

describe('local account data', () => {
  it('drops only the deleted account’s drafts and lock PIN', () => {
    const storage = new MemoryStorage();
    for (const key of ['brelk.drafts.@a:hs', 'brelk.drafts.@a:hs.!room', 'brelk.pin.@a:hs', 'brelk.drafts.@b:hs', 'brelk.prefs'])
      storage.setItem(key, 'x');
    forgetLocalAccountData(storage, '@a:hs');
    expect(Array.from({ length: storage.length }, (_, i) => storage.key(i)).sort()).toEqual(['brelk.drafts.@b:hs', 'brelk.prefs']);
  });
});
