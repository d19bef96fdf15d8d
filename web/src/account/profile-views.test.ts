// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { setLang } from '../lib/lang.svelte';
import { toastState } from '../stores/state.svelte';
import { FakeShell, flush, installFakeShell, resetTransport } from '../testing/fake-shell';
import '../testing/quiet-motion';
import ProfileBanner from './ProfileBanner.svelte';
import ProfileCard from './ProfileCard.svelte';
import ProfileStyleSection from './ProfileStyleSection.svelte';

let shell: FakeShell;
let target: HTMLElement;
let view: Record<string, unknown> | null = null;
const profile = { userId: '@me:x', displayName: 'Me', avatarUrl: null, avatar: null, verified: true, recovery: 'enabled' };
let me = 0;

beforeEach(() => {
  shell = installFakeShell();
  setLang('ru');
  toastState.toasts = [];
  target = document.createElement('div');
  document.body.appendChild(target);
});
afterEach(() => {
  if (view) unmount(view);
  view = null;
  target.remove();
  resetTransport();
});

async function settle() {
  for (let i = 0; i < 4; i++) {
    await flush();
    flushSync();
  }
}
const q = <T extends HTMLElement>(css: string) => target.querySelector(css) as T;
function type(css: string, value: string) {
  const field = q<HTMLInputElement>(css);
  field.value = value;
  field.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
}
const sets = () => shell.named('brelk_profile_extra_set').map((c) => c.args);

describe('the profile card’s extended fields', () => {
  it('loads about and status, saves their trimmed text after the name, and resets', async () => {
    const id = `@me${me++}:x`;
    shell.answer('brelk_profile_extra', { about: 'old about', status: 'away' });
    view = mount(ProfileCard, { target, props: { profile: { ...profile, userId: id }, onchanged: () => {} } });
    await settle();
    expect(q<HTMLTextAreaElement>('textarea[name=about]').value).toBe('old about');
    expect(q('[data-unsaved]')).toBeNull();
    type('input[name=custom-status]', ' away ');
    expect(q('[data-unsaved]')).toBeNull();
    type('textarea[name=about]', '  new about ');
    expect(q('[data-about-count]').textContent).toBe('12 / 1500');
    type('input[name=display-name]', 'New me');
    q<HTMLButtonElement>('[data-action=save-profile]').click();
    await settle();
    expect(shell.calls.map((c) => c.cmd).filter((c) => c !== 'brelk_profile_extra')).toEqual(['brelk_set_display_name', 'brelk_profile_extra_set']);
    expect(sets()).toEqual([{ about: 'new about', status: 'away', banner: null, accent: null, nameColor: null, joinSound: null, nameStyle: null }]);
    expect(target.textContent).toContain('Сохранено — видно в вашем профиле');
  });

  it('shows a refused save under the fields and saves what is left on leaving', async () => {
    const id = `@me${me++}:x`;
    shell.answer('brelk_profile_extra', { about: '', status: '' });
    shell.fail('brelk_profile_extra_set', 'profile field: HTTP 403');
    view = mount(ProfileCard, { target, props: { profile: { ...profile, userId: id }, onchanged: () => {} } });
    await settle();
    type('input[name=custom-status]', 'gaming');
    q<HTMLButtonElement>('[data-action=save-profile]').click();
    await settle();
    expect(q('.brelk-profile__error').textContent).toContain('HTTP 403');
    shell.answer('brelk_profile_extra_set', null);
    unmount(view);
    view = null;
    await settle();
    expect(sets().at(-1)).toMatchObject({ status: 'gaming' });
    expect(toastState.toasts.map((t) => t.text)).toEqual(['Изменения профиля сохранены']);
  });
});

describe('the profile style editor', () => {
  it('saves a profile colour, a name colour and a gradient pair, each at once', async () => {
    const id = `@me${me++}:x`;
    shell.answer('brelk_profile_extra', { nameColor: '#3fbf7f' });
    view = mount(ProfileStyleSection, { target, props: { userId: id, name: 'Me' } });
    await settle();
    expect(q('[data-style-part=name] [data-swatches=name]')).toBeTruthy();
    q<HTMLButtonElement>('[data-swatches=accent] [data-colour="#e0457b"]').click();
    await settle();
    expect(sets().at(-1)).toMatchObject({ accent: '#e0457b', nameStyle: null });
    expect(q('[data-profile-style]').dataset.accent).toBe('#e0457b');
    expect(q('[data-style-saved]').textContent).toBe('Сохранено — видно в вашем профиле');
    const gradient = [...target.querySelectorAll<HTMLButtonElement>('[data-style-part=name] button')].find((b) => b.textContent?.trim() === 'Градиент')!;
    gradient.click();
    await settle();
    expect(sets().at(-1)).toMatchObject({ nameStyle: 'grad:#f5b942:#e0457b', nameColor: '' });
    q<HTMLButtonElement>('[data-pair="#22d3ee:#a3e635"]').click();
    await settle();
    expect(sets().at(-1)).toMatchObject({ nameStyle: 'grad:#22d3ee:#a3e635', nameColor: '' });
    expect(q('[data-style-part=name] [data-name-style]').dataset.nameStyle).toBe('grad');
    [...target.querySelectorAll<HTMLButtonElement>('[data-style-part=accent] button')].find((b) => b.textContent?.trim() === 'Сбросить')!.click();
    await settle();
    expect(sets().at(-1)).toMatchObject({ accent: '' });
  });

  it('opens in shimmer with the default pair when nothing is stored', async () => {
    const id = `@me${me++}:x`;
    shell.answer('brelk_profile_extra', {});
    view = mount(ProfileStyleSection, { target, props: { userId: id, name: 'Me' } });
    await settle();
    expect(q('[data-pair="#f5b942:#e0457b"]').classList.contains('is-on')).toBe(true);
    expect(target.textContent).toContain('Загрузить');
  });
});

describe('a profile header', () => {
  it.each([
    [{ banner: 'mxc://hs/pic', accent: '#3fbf7f' }, 20, 'image'],
    [{ banner: '', accent: '#3fbf7f' }, 20, 'accent'],
    [{ banner: '', accent: '' }, 20, 'hue'],
    [{ banner: '', accent: '' }, null, 'plain'],
    [null, 20, 'hue'],
  ])('%o with hue %s shows %s', async (extra, hue, shown) => {
    shell.answer('brelk_sound_bytes', [71, 73, 70]);
    view = mount(ProfileBanner, { target, props: { extra, hue } });
    await settle();
    expect(q('[data-banner-shown]').dataset.bannerShown).toBe(shown);
  });
});

describe('the avatar picker', () => {
  function choose(file: File) {
    const input = q<HTMLInputElement>('input[type=file]');
    Object.defineProperty(input, 'files', { value: [file], configurable: true });
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }

  it('refuses what is neither a picture nor a video, and cuts the rest to a 512 px circle', async () => {
    const { cropState, endCrop } = await import('../crop/crop.svelte');
    shell.answer('brelk_profile_extra', {});
    shell.answer('brelk_set_avatar', 'mxc://x/a');
    view = mount(ProfileCard, { target, props: { profile: { ...profile, userId: `@me${me++}:x` }, onchanged: () => {} } });
    await settle();
    expect(q<HTMLInputElement>('input[type=file]').accept).toBe('image/png,image/jpeg,image/webp,image/gif,video/*');
    choose(new File(['x'], 'song.mp3', { type: 'audio/mpeg' }));
    await settle();
    expect(target.textContent).toContain('Нужна картинка, GIF или видео.');
    expect(cropState.request).toBeNull();

    choose(new File(['clip'], 'clip.mp4', { type: 'video/mp4' }));
    await settle();
    expect(cropState.request).toMatchObject({ shape: 'circle', size: 512, animation: 'video', title: 'Аватарка' });
    endCrop(new File(['GIF89a'], 'clip.gif', { type: 'image/gif' }));
    await settle();
    await settle();
    expect(shell.named('brelk_set_avatar').map((c) => (c.args as { mime?: string }).mime)).toEqual(['image/gif']);
  });
});
