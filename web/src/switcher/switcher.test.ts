// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { resetServices } from '../app/services';
import { localize, setLang } from '../lib/lang.svelte';
import { defaultPrefs } from '../prefs/defaults';
import { confirmation } from '../stores/confirm.svelte';
import { appState, viewState } from '../stores/state.svelte';
import { fixtureSnapshot } from '../testing/fixtures/snapshot';
import { buildEntries, parseQuery, rankEntries, wantsHits } from './entries';
import { cycleConversation, handlePageKeys } from './keys';
import { searchMessages, snippetAround, splitHighlight } from './search';
import { filterRows, keyCaps, shortcutRows } from './shortcuts';
import { snapshotOf } from '../testing/fixtures/records';

beforeEach(() => {
  setLang('ru');
  resetServices();
  Object.assign(appState, { snap: fixtureSnapshot(), scene: 'channels', serverId: '!s1', channelId: '!general', dmId: 'none:dm', dialog: null, prejoin: null });
  Object.assign(viewState, { switcher: false, keys: false, overview: false });
  confirmation.current = null;
});
afterEach(() => setLang('ru'));

const names = (raw: string) => rankEntries(buildEntries(appState.snap!, localize), raw).map((e) => `${e.kind}:${e.name}`);

describe('quick switcher entries', () => {
  it('parses the prefixes', () => {
    expect(parseQuery('@bo')).toEqual({ kind: 'user', text: 'bo' });
    expect(parseQuery('#ge')).toEqual({ kind: 'text', text: 'ge' });
    expect(parseQuery('!ta')).toEqual({ kind: 'voice', text: 'ta' });
    expect(parseQuery('*al')).toEqual({ kind: 'space', text: 'al' });
    expect(parseQuery('plain')).toEqual({ kind: null, text: 'plain' });
  });

  it('the default list: saved first, then DM partners, servers and recent groups', () => {
    expect(names('')).toEqual([
      'saved:Избранное', 'user:Bob', 'user:Cat', 'user:Ann', 'group:Trip', 'space:Alpha', 'space:Beta', 'space:Gamma',
    ]);
  });

  it('a hash prefix finds text channels by name or server, names beginning with it first', () => {
    expect(names('#ga')).toEqual(['text:games', 'text:general']);
    expect(names('#ra')).toEqual(['text:random', 'text:general', 'text:general']);
  });

  it('ranks by name start, then kind, keeping list order; at most 9', () => {
    expect(names('a')).toEqual([
      'user:Ann', 'space:Alpha', 'user:Cat', 'text:general', 'text:games', 'text:random', 'text:news', 'text:general', 'voice:Talk',
    ]);
  });

  it('finds people by local part and status; shows no server "other"', () => {
    expect(names('@играет')).toEqual(['user:Bob']);
    expect(names('*')).toEqual(['space:Alpha', 'space:Beta', 'space:Gamma']);
  });

  it('message hits need three characters and no prefix', () => {
    expect(wantsHits('pl')).toBe(false);
    expect(wantsHits('pla')).toBe(true);
    expect(wantsHits('#pla')).toBe(false);
  });
});

describe('searchMessages', () => {
  it('skips deleted, undecryptable, pending and call-log messages and sorts newest first', () => {
    const hits = searchMessages(appState.snap, 'plan');
    expect(hits.map((h) => h.m.id)).toEqual(['$5', '$2', '$1']);
    expect(hits[0]).toMatchObject({ room: '!dm', who: 'Bob', where: 'Bob', server: null });
    expect(hits[1]).toMatchObject({ snippet: 'plan accepted · plan.pdf', where: '#general', server: '!s1' });
  });

  it('needs two characters and respects the cleared time and the limit', () => {
    expect(searchMessages(appState.snap, ' p ')).toEqual([]);
    appState.snap = snapshotOf({ ...appState.snap!, cleared: { '!general': 2000 } });
    expect(searchMessages(appState.snap, 'plan').map((h) => h.m.id)).toEqual(['$5']);
    expect(searchMessages(null, 'plan')).toEqual([]);
  });

  it('cuts long texts with an ellipsis on both sides', () => {
    const text = 'x'.repeat(100) + 'needle' + '  y'.repeat(60);
    const s = snippetAround(text, 100, 6);
    expect(s.startsWith('…' + 'x'.repeat(30) + 'needle')).toBe(true);
    expect(s.endsWith('…')).toBe(true);
    expect(s).not.toContain('  ');
    expect(snippetAround('short needle', 6, 6)).toBe('short needle');
  });

  it('splits highlights around at most 20 matches, ignoring case', () => {
    expect(splitHighlight('Plan a plan', 'plan')).toEqual(['', 'Plan', ' a ', 'plan', '']);
    expect(splitHighlight('text', '')).toEqual(['text']);
    expect(splitHighlight('a'.repeat(30), 'a').filter((_, i) => i % 2 === 1)).toHaveLength(20);
  });
});

const press = (init: KeyboardEventInit) => {
  const e = new KeyboardEvent('keydown', { cancelable: true, ...init });
  handlePageKeys(e);
  return e.defaultPrevented;
};

describe('page keys', () => {
  it('Ctrl+K by key code toggles the switcher, not on full-page scenes or over a dialog', () => {
    expect(press({ key: 'л', code: 'KeyK', ctrlKey: true })).toBe(true);
    expect(viewState.switcher).toBe(true);
    press({ key: 'k', code: 'KeyK', ctrlKey: true });
    expect(viewState.switcher).toBe(false);
    appState.dialog = { kind: 'server' };
    expect(press({ key: 'k', code: 'KeyK', ctrlKey: true })).toBe(false);
    appState.dialog = null;
    appState.scene = 'settings';
    expect(press({ key: 'k', code: 'KeyK', ctrlKey: true })).toBe(false);
    appState.scene = 'channels';
    confirmation.current = { id: 1, title: 'x' };
    expect(press({ key: 'k', code: 'KeyK', ctrlKey: true })).toBe(false);
  });

  it('Alt+Down wraps from the last text channel to the first', () => {
    appState.channelId = '!random';
    expect(press({ key: 'ArrowDown', altKey: true })).toBe(true);
    expect(appState.channelId).toBe('!general');
    expect(press({ key: 'ArrowUp', altKey: true })).toBe(true);
    expect(appState.channelId).toBe('!random');
  });

  it('Alt+Shift+Down goes to the nearest unread, and with none consumes the key', () => {
    expect(press({ key: 'ArrowDown', altKey: true, shiftKey: true })).toBe(true);
    expect(appState.channelId).toBe('!games');
    appState.serverId = '!s2';
    appState.channelId = '!news';
    expect(cycleConversation(1, true)).toBe(true);
    expect(appState.channelId).toBe('!news');
    expect(cycleConversation(1, false)).toBe(false);
  });

  it('without a server walks the conversations, archived left out', () => {
    appState.serverId = null;
    appState.scene = 'friends';
    expect(cycleConversation(1, false)).toBe(true);
    expect([appState.scene, appState.dmId]).toEqual(['dm', '!dm2']);
    expect(cycleConversation(1, true)).toBe(true);
    expect(appState.dmId).toBe('!dm');
  });

  it('Ctrl+/ toggles the shortcut list; Ctrl+digit opens a favourite', () => {
    expect(press({ key: '/', code: 'Slash', ctrlKey: true })).toBe(true);
    expect(viewState.keys).toBe(true);
    appState.snap = snapshotOf({ ...appState.snap!, favs: ['!g1'] });
    expect(press({ key: '1', code: 'Digit1', ctrlKey: true })).toBe(true);
    expect([appState.scene, appState.dmId]).toEqual(['dm', '!g1']);
    expect(press({ key: '2', code: 'Digit2', ctrlKey: true })).toBe(false);
  });
});

describe('shortcut list', () => {
  it('searching ctrl finds Ctrl+K, Ctrl+/ and hotkeys with Ctrl', () => {
    const rows = filterRows(shortcutRows(defaultPrefs()), 'ctrl');
    expect(rows.map((r) => r.keys)).toEqual(['Ctrl+K', 'Ctrl+/', 'Ctrl+Shift+M', 'Ctrl+Shift+D', 'Ctrl+Shift+S']);
  });

  it('shows a dash for push-to-transmit when it is off, the key when on', () => {
    const p = defaultPrefs();
    expect(shortcutRows(p).find((r) => r.ru.includes('рация'))!.keys).toBe('—');
    p.voice.mode = 'ptt';
    expect(shortcutRows(p).find((r) => r.ru.includes('рация'))!.keys).toBe('Mouse4');
  });

  it('splits keys into caps', () => {
    expect(keyCaps('Alt+↑ / Alt+↓')).toEqual([['Alt', '↑'], ['Alt', '↓']]);
    expect(keyCaps('Ctrl+/')).toEqual([['Ctrl', '/']]);
  });
});
