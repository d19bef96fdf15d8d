// Texts of the About page's update line.
import { errorCode } from '../lib/errors';
import type { updateState } from './update.svelte';

type State = typeof updateState;

export interface AboutStatus {
  text: readonly [string, string] | string;
  danger?: boolean;
}

const NO_CONNECTION = new Set(['update_unreachable']);

/** The no-connection sentence only when the failure was one; other failures show their own text. */
export function checkFailedText(raw: unknown, text: string): AboutStatus {
  const code = errorCode(raw);
  const network = NO_CONNECTION.has(code) || (!code && /timeout|timed out|network|connect|dns|fetch/i.test(String(raw ?? '')));
  return network
    ? { text: ['Не удалось проверить: нет связи с сервером обновлений.', 'Couldn’t check: no connection to the update server.'] }
    : { text, danger: true };
}

export function aboutStatus(s: State, checked: boolean, checkError: unknown): AboutStatus {
  if (s.phase === 'downloading') return { text: ['Скачиваем обновление…', 'Downloading the update…'] };
  if (s.phase === 'error') return { text: s.error, danger: true };
  if (s.available) {
    const req = s.mandatory ? [' Её нужно установить — старая версия больше не поддерживается.', ' It’s required — this version is no longer supported.'] : ['', ''];
    return { text: [`Доступна версия ${s.version}.${req[0]}`, `Version ${s.version} is available.${req[1]}`] };
  }
  if (checked && s.error) return checkFailedText(checkError, s.error);
  if (checked) return { text: ['У вас последняя версия.', 'You’re up to date.'] };
  return {
    text: [
      'Brelk проверяет сам при запуске и каждые 6 часов. Файлы обновлений подписаны — подменённый не установится.',
      'Brelk checks on start and every 6 hours. Updates are signed — a tampered file won’t install.',
    ],
  };
}

export function platformLine(ua: string): string {
  if (ua.includes('Win')) return 'Windows';
  if (ua.includes('Mac')) return 'macOS';
  return 'Linux · Zorv';
}
