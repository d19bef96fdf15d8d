// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { setLang } from '../lib/lang.svelte';
import { FakeShell, flush, installFakeShell, resetTransport } from '../testing/fake-shell';
import InviteCard from '../invites/InviteCard.svelte';
import LinkCards from './LinkCards.svelte';
import { allowedHosts } from './previews.svelte';

let shell: FakeShell;
let views: Record<string, unknown>[] = [];
let target: HTMLElement;

beforeEach(() => {
  localStorage.clear();
  allowedHosts.list = [];
  shell = installFakeShell();
  shell.answer('brelk_link_preview', ({ args }: { args?: Record<string, unknown> }) => {
    if (String(args?.url).includes('broken')) throw 'link preview: no page';
    return { title: `Title of ${args?.url}`, desc: '', site: '', image: null };
  });
  setLang('en');
  target = document.createElement('div');
  document.body.appendChild(target);
});

afterEach(() => {
  for (const v of views) unmount(v);
  views = [];
  target.remove();
  resetTransport();
});

const show = (text: string) => {
  views.push(mount(LinkCards, { target, props: { text } }));
  flushSync();
};
const settle = async () => {
  for (let i = 0; i < 4; i++) await flush();
  flushSync();
};
const cards = () => [...target.querySelectorAll('[data-link-card]')].map((c) => (c as HTMLElement).dataset.linkCard);

describe('link cards', () => {
  it('cards the first two of three links and previews a listed site at once', async () => {
    show('https://youtu.be/abc https://unknown.example/a https://third.example/');
    await settle();
    expect(cards()).toEqual(['preview', 'web']);
    expect(shell.named('brelk_link_preview').map((c) => c.args?.url)).toEqual(['https://youtu.be/abc']);
    expect(target.textContent).toContain('Title of https://youtu.be/abc');
    expect(target.textContent).toContain('The site will see your IP.');
  });

  it('waits for the button, then previews every link to that host by itself', async () => {
    show('https://unknown.example/a');
    await settle();
    expect(shell.named('brelk_link_preview')).toEqual([]);
    (target.querySelector('[data-action=show-preview]') as HTMLButtonElement).click();
    await settle();
    expect(cards()).toEqual(['preview']);
    expect(JSON.parse(localStorage.getItem('brelk.previewHosts')!)).toEqual(['unknown.example']);
    show('and https://www.unknown.example/b');
    await settle();
    expect(shell.named('brelk_link_preview').map((c) => c.args?.url)).toEqual(['https://unknown.example/a', 'https://www.unknown.example/b']);
  });

  it('says there is no preview after a failure and shows GIF links as animations', async () => {
    show('https://github.com/broken https://media.tenor.com/x/a.gif');
    await settle();
    expect(cards()).toEqual(['web', 'gif']);
    expect(target.textContent).toContain('no preview');
  });
});

describe('sticker pack links', () => {
  it('show the pack’s sticker count', async () => {
    shell.answer('brelk_sticker_api', () => ({ id: 'abc0123456', name: 'Cats', items: [{ k: 1, m: 'mxc://x/1' }, { k: 2, m: 'mxc://x/2' }] }));
    show('my cats https://join.zorv.org/app/?stickers=abc0123456');
    await settle();
    expect(target.querySelector('[data-link-card=pack]')?.textContent).toContain('Sticker pack · 2 stickers');
    expect(shell.last('brelk_sticker_api')?.args).toEqual({ path: 'pack/abc0123456', body: null });
  });
});

describe('short invite links', () => {
  it('show loading, then the invalid-invite card when the code cannot be resolved', async () => {
    let fail: (why: string) => void = () => {};
    shell.answer('brelk_link_info', () => new Promise((_, reject) => (fail = reject)));
    views.push(mount(InviteCard, { target, props: { text: 'join https://brelk.zorv.org/t/Zz99Yy88' } }));
    flushSync();
    expect(target.querySelector('[data-invite-card-state]')?.textContent).toBe('Loading…');
    fail('code:link_gone: gone');
    await settle();
    expect(target.querySelector('[data-invite-card-state=invalid]')?.textContent).toContain('Invalid invite');
  });
});
