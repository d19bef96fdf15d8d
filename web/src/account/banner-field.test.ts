// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { setLang } from '../lib/lang.svelte';
import { FakeShell, flush, installFakeShell, resetTransport } from '../testing/fake-shell';
import BannerField from './BannerField.svelte';

const cut = vi.hoisted(() => ({ size: 0, cancelled: false }));
vi.mock('../crop/crop.svelte', () => ({
  requestCrop: async () => (cut.cancelled ? null : new File([new Uint8Array(cut.size)], 'b.gif', { type: 'image/gif' })),
}));

let shell: FakeShell;
let target: HTMLElement;
let view: Record<string, unknown> | null = null;
beforeEach(() => {
  shell = installFakeShell().answer('brelk_media_upload', 'mxc://hs/b');
  setLang('en');
  target = document.createElement('div');
  document.body.appendChild(target);
});
afterEach(() => {
  if (view) unmount(view);
  target.remove();
  resetTransport();
});

async function choose(size: number, cancelled = false) {
  Object.assign(cut, { size, cancelled });
  const saved: unknown[] = [];
  const errors: string[] = [];
  view = mount(BannerField, { target, props: { banner: '', save: async (p: unknown) => void saved.push(p), onerror: (t: string) => void errors.push(t) } });
  flushSync();
  const input = target.querySelector<HTMLInputElement>('[data-banner-file]')!;
  Object.defineProperty(input, 'files', { value: [new File(['x'], 'pick.gif', { type: 'image/gif' })], configurable: true });
  input.dispatchEvent(new Event('change', { bubbles: true }));
  // Done once the button is no longer busy (the 10 MB file takes a few turns to read).
  const busy = () => target.querySelector('[aria-busy=true]') !== null;
  for (let i = 0; i < 4 || (busy() && i < 200); i++) {
    await flush();
    flushSync();
  }
  return { saved, errors, uploads: shell.named('brelk_media_upload').length };
}

describe('the banner field', () => {
  it.each([
    ['a cut of exactly 10 MB is uploaded and saved', 10_485_760, false, { saved: [{ banner: 'mxc://hs/b' }], errors: [], uploads: 1 }],
    ['a larger cut is refused before any upload', 10_485_761, false, { saved: [], errors: ['The banner is over 10 MB'], uploads: 0 }],
    ['a cancelled cut does nothing', 10, true, { saved: [], errors: [], uploads: 0 }],
  ])('%s', async (_name, size, cancelled, outcome) => {
    expect(await choose(size, cancelled)).toEqual(outcome);
  });
});
