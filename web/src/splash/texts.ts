// Texts and progress figures of the splash page.
export type SplashLang = 'ru' | 'en';

export function splashLang(language: string | undefined): SplashLang {
  return (language || 'ru').toLowerCase().startsWith('ru') ? 'ru' : 'en';
}

const pick = (lang: SplashLang, ru: string, en: string) => (lang === 'en' ? en : ru);

export const PROGRESS_PHASES = ['checking', 'downloading', 'installing'];

/** The status line of a phase, or null when the phase keeps the current text. */
export function statusText(phase: string, version: string, lang: SplashLang): string | null {
  switch (phase) {
    case 'checking':
      return pick(lang, 'Проверяем обновления…', 'Checking for updates…');
    case 'downloading':
      return version
        ? pick(lang, `Скачиваем Brelk ${version}…`, `Downloading Brelk ${version}…`)
        : pick(lang, 'Скачиваем обновление…', 'Downloading update…');
    case 'installing':
      return pick(lang, 'Устанавливаем — Brelk сейчас перезапустится', 'Installing — Brelk will restart');
    case 'starting':
      return pick(lang, 'Запускаем Brelk…', 'Starting Brelk…');
    case 'connecting':
      return pick(lang, 'Загружаем серверы и переписку…', 'Loading your servers and chats…');
    case 'offline':
      return pick(lang, 'Нет сети — запускаем без проверки', 'Offline — starting without the check');
    default:
      return null;
  }
}

export function megabytes(done: number): string {
  const mb = done / 1_048_576;
  return done > 104_857_600 ? String(Math.round(mb)) : mb.toFixed(1);
}

export interface ProgressView {
  text: string;
  percent: number | null;
}

export function progressView(done: number, total: number | null | undefined, version: string, lang: SplashLang): ProgressView {
  if (total) {
    const percent = Math.round((done / total) * 100);
    const what = version ? `Brelk ${version}` : pick(lang, 'обновление', 'update');
    return { text: `${pick(lang, 'Скачиваем', 'Downloading')} ${what} · ${percent}%`, percent };
  }
  return { text: `${pick(lang, 'Скачиваем', 'Downloading')} · ${megabytes(done)} ${pick(lang, 'МБ', 'MB')}`, percent: null };
}

export function tips(webUrl: string): ReadonlyArray<readonly [string, string]> {
  return [
    ['Удерживайте микрофон в поле ввода — запишется голосовое', 'Hold the mic in the message box to record a voice message'],
    ['Квадратик рядом с микрофоном — видеосообщение до минуты', 'The square next to the mic records a video message up to a minute'],
    ['Всё шифруется на вашем устройстве — сервер видит только шум', 'Everything is encrypted on your device — the server only sees noise'],
    ['Ctrl+K — быстрый переход к каналу или человеку', 'Ctrl+K — jump to any channel or person'],
    ['Долгое нажатие на сообщение в телефоне — реакции и ответ', 'Long-press a message on your phone for reactions and reply'],
    [
      'Brelk работает и в браузере телефона' + (webUrl ? ` — ${webUrl}` : ''),
      'Brelk also runs in your phone’s browser' + (webUrl ? ` — ${webUrl}` : ''),
    ],
    ['Alt+щелчок по сообщению — отметить непрочитанным', 'Alt+click a message to mark it unread'],
  ];
}
