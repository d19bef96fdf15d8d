// The list of keys the interface knows, with the user's own hotkeys.
import type { Prefs } from '../prefs/defaults';

export type ShortcutGroup = 'nav' | 'chat' | 'voice' | 'stream';
export interface ShortcutRow {
  keys: string;
  ru: string;
  en: string;
  group: ShortcutGroup;
}

export const GROUP_TITLES: ReadonlyArray<[ShortcutGroup, readonly [string, string]]> = [
  ['nav', ['Навигация', 'Navigation']],
  ['chat', ['Сообщения', 'Messages']],
  ['voice', ['Голос', 'Voice']],
  ['stream', ['Трансляции', 'Streams']],
];

export function shortcutRows(p: Pick<Prefs, 'keys' | 'voice'>): ShortcutRow[] {
  const dash = (k: string) => k || '—';
  const ptt = p.voice.mode === 'ptt' ? dash(p.voice.pttKey) : '—';
  return [
    { keys: 'Ctrl+K', ru: 'Найти или начать беседу', en: 'Find or start a conversation', group: 'nav' },
    { keys: 'Alt+↑ / Alt+↓', ru: 'Предыдущий / следующий канал или личка', en: 'Previous / next channel or DM', group: 'nav' },
    { keys: 'Alt+Shift+↑ / ↓', ru: 'К ближайшему непрочитанному', en: 'Jump to the nearest unread', group: 'nav' },
    { keys: 'Ctrl+/', ru: 'Список горячих клавиш', en: 'Keyboard shortcuts', group: 'nav' },
    { keys: 'Esc', ru: 'Закрыть окно, меню или отменить правку', en: 'Close a dialog or menu, cancel editing', group: 'nav' },
    { keys: 'Enter', ru: 'Отправить сообщение', en: 'Send the message', group: 'chat' },
    { keys: 'Shift+Enter', ru: 'Новая строка', en: 'New line', group: 'chat' },
    { keys: '↑', ru: 'Изменить своё последнее сообщение (поле пустое)', en: 'Edit your last message (empty field)', group: 'chat' },
    { keys: 'PageUp / PageDown', ru: 'Листать ленту', en: 'Scroll the feed', group: 'chat' },
    { keys: '@', ru: 'Упомянуть человека', en: 'Mention someone', group: 'chat' },
    { keys: dash(p.keys.mute), ru: 'Микрофон вкл/выкл', en: 'Toggle mute', group: 'voice' },
    { keys: dash(p.keys.deafen), ru: 'Звук вкл/выкл', en: 'Toggle deafen', group: 'voice' },
    { keys: ptt, ru: 'Говорить, пока нажата (рация)', en: 'Push to talk', group: 'voice' },
    { keys: dash(p.keys.stopShare), ru: 'Остановить показ экрана', en: 'Stop sharing your screen', group: 'stream' },
    { keys: dash(p.keys.camera), ru: 'Камера вкл/выкл', en: 'Camera on/off', group: 'voice' },
    { keys: dash(p.keys.disconnect), ru: 'Отключиться от голосового', en: 'Disconnect from voice', group: 'voice' },
    { keys: 'F', ru: 'Трансляция на весь экран', en: 'Stream fullscreen', group: 'stream' },
    { keys: '↑ / ↓', ru: 'Громкость звука трансляции', en: 'Stream sound volume', group: 'stream' },
    { keys: 'M', ru: 'Выключить / включить звук трансляции', en: 'Mute / unmute the stream sound', group: 'stream' },
    { keys: '1 / 2 / 3', ru: 'Трансляции: одна / рядом / сетка', en: 'Streams: one / side by side / grid', group: 'stream' },
    { keys: '2× щелчок', ru: 'Трансляция крупно (в сетке) или в звонок (в мини-окне)', en: 'Stream big (in grid) or back to the call (mini window)', group: 'stream' },
    { keys: 'Колесо', ru: 'Зум трансляции', en: 'Zoom the stream', group: 'stream' },
  ];
}

export function filterRows(rows: ShortcutRow[], query: string): ShortcutRow[] {
  const q = query.trim().toLowerCase();
  if (!q) return rows;
  return rows.filter((r) => `${r.ru} ${r.en} ${r.keys}`.toLowerCase().includes(q));
}

/** Key caps of a keys text: alternatives split at " / ", "+" dropped. */
export function keyCaps(keys: string): string[][] {
  return keys.split(' / ').map((alt) => alt.split('+').filter((k) => k !== ''));
}
