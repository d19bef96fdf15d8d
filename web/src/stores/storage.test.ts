import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MemoryStorage } from '../testing/memory-storage';
import { readJson, readLocal, readStringList, STORAGE_KEYS, writeLocal } from './storage';

afterEach(() => vi.unstubAllGlobals());

describe('local storage', () => {
  it('never throws: reads fall back, writes are dropped', () => {
    const broken = new MemoryStorage();
    broken.broken = true;
    vi.stubGlobal('localStorage', broken);
    expect(readLocal('brelk.members', '1')).toBe('1');
    expect(() => writeLocal('brelk.members', '0')).not.toThrow();
    expect(readJson('brelk.folded', {})).toEqual({});
  });

  it('unreadable JSON gives the fallback', () => {
    vi.stubGlobal('localStorage', new MemoryStorage({ 'brelk.folded': '{' }));
    expect(readJson('brelk.folded', { a: 1 })).toEqual({ a: 1 });
  });

  it('reads the strings of a stored list and nothing from other values', () => {
    vi.stubGlobal('localStorage', new MemoryStorage({ 'brelk.heard': '["$a",2,"$b"]', 'brelk.previewHosts': '{"a":1}', 'brelk.pick': '[' }));
    expect(readStringList('brelk.heard')).toEqual(['$a', '$b']);
    expect(readStringList('brelk.previewHosts')).toEqual([]);
    expect(readStringList('brelk.pick')).toEqual([]);
    expect(readStringList('brelk.emojiRecent')).toEqual([]);
  });

  it('every key used in the code is registered, and none twice', () => {
    expect(new Set(STORAGE_KEYS).size).toBe(STORAGE_KEYS.length);
    const used = new Set<string>();
    const walk = (dir: string) => {
      for (const name of readdirSync(dir)) {
        const path = join(dir, name);
        if (statSync(path).isDirectory()) walk(path);
        else if (/\.(ts|svelte)$/.test(name) && !name.endsWith('.test.ts')) {
          for (const m of readFileSync(path, 'utf8').matchAll(/'(brelk\.[A-Za-z]+)'/g)) used.add(m[1]);
        }
      }
    };
    walk(resolve(import.meta.dirname, '..'));
    for (const key of used) expect(STORAGE_KEYS as readonly string[]).toContain(key);
  });
});
