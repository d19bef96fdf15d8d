// Turning command failure texts into what the page shows.
import { formatSize } from './format';
import { currentLang, localize } from './lang.svelte';

export interface ParsedError {
  code: string;
  raw: string;
  text: string;
}

export type ErrorKind =
  | 'rate' | 'interrupted' | 'network' | 'server' | 'coded' | 'too_large'
  | 'auth' | 'forbidden' | 'not_found' | 'e2ee' | 'unknown';

export type ErrorContext = 'generic' | 'login' | 'voice' | 'file' | 'send';

export interface ClassifiedError {
  kind: ErrorKind;
  title: string;
  text: string;
  details: string;
  retryAfterMs: number;
}

type CodeText = string | ((detail: string) => string);

/** Detail of a labelled code: the sentence after its first ": ". */
function labelled(label: string): (detail: string) => string {
  return (detail) => {
    const at = detail.indexOf(': ');
    const rest = at >= 0 ? detail.slice(at + 2).trim() : '';
    return rest ? `${label}: ${rest}` : label;
  };
}

export const codeTextsEn: Readonly<Record<string, CodeText>> = {
  register_email_required: 'Registration on this server requires e-mail confirmation',
  register_unsupported: 'The server requires a registration method that Brelk doesn’t support yet',
  invite_required: 'An invite is required: registration on this server is by invite code only',
  invite_invalid: 'The invite code didn’t work (it has expired or was already used)',
  email_required: 'An e-mail address is required',
  email_not_confirmed:
    'The e-mail isn’t confirmed yet — enter the code from the e-mail or click “Confirm” in it',
  register_incomplete: 'Registration didn’t complete',
  username_taken: 'This name is already taken',
  username_invalid: 'The name can only contain Latin letters, digits and . _ = - /',
  password_weak: 'The password is too simple',
  register_closed: 'Registration is closed on this server',
  register_failed: labelled('Registration failed'),
  cross_signing_failed: labelled('Cross-signing failed'),
  key_backup_failed: labelled('Key backup failed'),
  recovery_key_wrong: labelled('The recovery key didn’t work'),
  email_in_use: 'This e-mail is already linked to another account',
  email_not_found: 'There’s no account with this e-mail',
  email_denied: 'This e-mail can’t be used',
  email_unsupported: 'The server doesn’t support registration by e-mail yet',
  email_invalid: 'The e-mail address looks wrong',
  email_unavailable: 'Sending e-mails is temporarily unavailable — try again later',
  email_link_in_browser: 'Open this link in your browser — or enter the 6 digits from the e-mail here',
  email_code_missing: 'Enter the code from the e-mail',
  email_code_wrong:
    'The code is wrong or has expired — check the digits or request the e-mail again',
  password_short: 'The password must be at least 8 characters',
  rate_limited: 'Too many attempts — wait a few minutes and try again',
  access_denied: 'Access denied (wrong password?)',
  server_refused: (detail) => {
    const m = /\(([^()]*)\)\s*$/.exec(detail);
    return m ? `Server error (${m[1]})` : 'The server returned an unexpected response';
  },
  update_tampered:
    'The update file is damaged or has been tampered with — nothing was installed. Try again later',
  update_unreachable: 'Can’t reach the update server — check your internet connection',
  update_unavailable: 'There’s no update for your system yet',
  update_write_failed: 'Couldn’t write the update file (out of disk space?)',
  update_failed: labelled('Couldn’t update'),
  update_none: 'There are no updates',
  recording_busy: 'A recording is already in progress',
  mic_silent: 'The microphone produced no sound — check the device',
  voice_test_cancelled: 'The check was cancelled',
  voice_test_settings_changed: 'The settings changed — record your voice again',
  denoise_not_ready: 'The selected noise suppression isn’t ready yet — try a lighter option',
  denoise_too_slow: 'The selected noise suppression can’t keep up — try a lighter option',
  voice_test_empty: 'Record your voice first',
  voice_test_bad_kind: 'Unknown option',
  share_limit: (detail) => {
    const m = /\d+/.exec(detail);
    return m
      ? `You can share at most ${m[0]} screens at once`
      : 'You can’t share any more screens at once';
  },
  no_such_stream: 'There’s no such stream',
  capture_no_frames: 'Screen capture produced no frames (no access, or the selection was cancelled)',
  share_not_ready: 'The stream encoder isn’t ready yet',
  share_quality_failed: labelled('Couldn’t change the stream quality'),
  pack_name: 'Enter a pack name',
  packs_full: 'You already have 20 packs — delete one you don’t need',
  pack_full: 'This pack already has 120 stickers',
  pack_unknown: 'There’s no such pack — its author may have deleted it',
  stk_open: 'Couldn’t open this file — try PNG, JPG, GIF, WebP, MP4 or WebM',
  stk_video:
    'This browser can’t turn videos into stickers — use Brelk on a computer or Chrome on Android',
  stk_big: 'This sticker is too big even after compression — try a shorter or simpler clip',
  camera_in_call: 'The camera is already on in the call — turn it off to check another one',
  busy: 'Brelk is overloaded with requests — try again in a few seconds',
};

export const genericCodes: ReadonlySet<string> = new Set([
  'register_failed',
  'cross_signing_failed',
  'key_backup_failed',
]);

const CODE = /code:([a-z0-9_]+):\s*/;
const RATE_SUFFIX = /\s+retry_after_ms=\d+/g;

function failureText(failure: unknown): string {
  let text: string;
  if (failure && typeof failure === 'object' && 'message' in failure) {
    text = String((failure as { message: unknown }).message);
  } else {
    text = String(failure ?? '');
  }
  return text.startsWith('Error: ') ? text.slice('Error: '.length) : text;
}

const withoutRate = (text: string) => text.replace(RATE_SUFFIX, '');

export function parseCommandError(failure: unknown): ParsedError {
  const whole = failureText(failure);
  const m = CODE.exec(whole);
  if (!m) return { code: '', raw: whole, text: withoutRate(whole) };
  const code = m[1];
  const before = whole.slice(0, m.index);
  const detail = withoutRate(whole.slice(m.index + m[0].length));
  const raw = before + whole.slice(m.index + m[0].length);
  const en = codeTextsEn[code];
  let text: string;
  if (currentLang() === 'en' && en !== undefined) text = typeof en === 'string' ? en : en(detail);
  else text = withoutRate(raw);
  return { code, raw, text };
}

export const errorCode = (failure: unknown): string => parseCommandError(failure).code;
export const errorText = (failure: unknown): string => parseCommandError(failure).text;
export const isCancelled = (failure: unknown): boolean =>
  parseCommandError(failure).raw.trim() === 'cancelled';

const capitalise = (text: string) => (text ? text[0].toUpperCase() + text.slice(1) : text);
const hasAny = (text: string, needles: readonly string[]) => needles.some((n) => text.includes(n));

type Pair = readonly [string, string];
const NETWORK_WORDS = [
  'failed to fetch', 'fetch failed', 'load failed', 'networkerror', 'connectionerror',
  'dns error', 'failed to lookup', 'network is unreachable', 'no route to host', 'timed out',
  'timeout', 'connection reset', 'os error 101', 'error sending request', 'nodename',
];

function browserOffline(): boolean {
  return typeof navigator !== 'undefined' && navigator.onLine === false;
}

export function classifyError(failure: unknown, context: ErrorContext = 'generic'): ClassifiedError {
  const parsed = parseCommandError(failure);
  const { raw, code, text } = parsed;
  const lower = raw.toLowerCase();
  const retry = /retry_after_ms=(\d+)/.exec(raw);
  const retryAfterMs = retry ? Number(retry[1]) : 0;
  const details = withoutRate(raw);
  const make = (kind: ErrorKind, title: Pair | string, second: Pair | '' = ''): ClassifiedError => ({
    kind,
    title: typeof title === 'string' ? title : localize(title),
    text: second ? localize(second) : '',
    details,
    retryAfterMs,
  });

  if (hasAny(lower, ['m_limit_exceeded', '429', 'too many requests', 'слишком часто']))
    return make('rate', ['Слишком много попыток', 'Too many attempts'], [
      'Сервер просит подождать — кнопка оживёт сама.',
      'The server asks to wait — the button will come back by itself.',
    ]);
  if (lower.startsWith('interrupted: brelk closed while sending'))
    return make('interrupted', ['Brelk закрылся во время отправки', 'Brelk closed while sending'], [
      'Неизвестно, дошло ли сообщение. Если его нет в ленте у собеседников — «Повторить».',
      'It’s unknown whether it got through. If others don’t see it — “Retry”.',
    ]);
  if (context === 'file' && browserOffline())
    return make('network', ['Нет связи — файл не отправлен', 'You’re offline — the file wasn’t sent'], [
      'Он остался в поле сообщения: отправьте, когда связь вернётся.',
      'It’s still in the message box: send it once you’re back online.',
    ]);
  if (hasAny(lower, NETWORK_WORDS))
    return make('network', ['Нет связи с сервером', 'Can’t reach the server'], [
      'Проверьте интернет — Brelk повторит сам, как только связь вернётся.',
      'Check your internet — Brelk will retry as soon as you’re back online.',
    ]);
  if (
    hasAny(lower, ['connection refused', 'bad gateway', 'service unavailable']) ||
    /(http 50|\[50)[234]/.test(lower)
  )
    return make('server', ['Сервер Brelk не отвечает', 'The Brelk server isn’t responding'], [
      'Скорее всего, это ненадолго. Попробуйте через минуту.',
      'Probably for a moment. Try again in a minute.',
    ]);
  if (code && code in codeTextsEn && !genericCodes.has(code)) return make('coded', capitalise(text));
  if (hasAny(lower, ['file too large', 'm_too_large', '413'])) {
    const size = /> (\d+) bytes/.exec(raw);
    return make(
      'too_large',
      ['Файл слишком большой', 'The file is too big'],
      size
        ? [
            `Можно до ${formatSize(Number(size[1]), 'ru')}. Сожмите файл или отправьте ссылкой.`,
            `Up to ${formatSize(Number(size[1]), 'en')}. Compress it or share a link.`,
          ]
        : ['Сервер не принимает такие большие файлы.', 'The server doesn’t accept files this big.'],
    );
  }
  if (hasAny(lower, ['m_unknown_token', 'not logged in']))
    return make('auth', ['Вы вышли из Brelk на этом устройстве', 'You were signed out on this device'], [
      'Войдите снова.',
      'Please sign in again.',
    ]);
  if (context === 'login' && hasAny(lower, ['m_forbidden', 'invalid username or password', '403']))
    return make('auth', ['Неверный логин, почта или пароль', 'Wrong login, e-mail or password'], [
      'Проверьте раскладку и Caps Lock. Забыли пароль — «Забыли пароль?».',
      'Check the keyboard layout and Caps Lock. Forgot it? Use “Forgot password?”.',
    ]);
  if (context === 'login' && lower.includes('m_user_deactivated'))
    return make('auth', ['Учётная запись отключена', 'This account is deactivated']);
  if (context === 'voice' && hasAny(lower, ['http 403', 'm_forbidden']))
    return make('forbidden', ['Нет доступа к этому голосовому каналу', 'No access to this voice channel'], [
      'Возможно, вас убрали из сервера.',
      'You may have been removed from the server.',
    ]);
  if (context === 'voice' && hasAny(lower, ['livekit connect', 'engine', 'signal']))
    return make('server', ['Не удалось подключиться к серверу голоса', 'Couldn’t connect to the voice server'], [
      'Проверьте интернет и попробуйте ещё раз.',
      'Check your internet and try again.',
    ]);
  if (hasAny(lower, ['m_forbidden', 'http 403', '403']))
    return make('forbidden', ['Нет прав на это действие', 'You’re not allowed to do this']);
  if (hasAny(lower, ['unknown room', 'm_not_found', '404']))
    return make('not_found', ['Канал не найден', 'Channel not found'], [
      'Возможно, его удалили или вы из него вышли.',
      'It may have been deleted, or you left it.',
    ]);
  if (hasAny(lower, ['m_room_key', 'olm', 'megolm', 'decrypt', 'encrypt']))
    return make('e2ee', ['Ошибка шифрования', 'Encryption error'], [
      'Сообщение не отправлено в открытом виде. Попробуйте ещё раз.',
      'Nothing was sent unencrypted. Try again.',
    ]);
  if (genericCodes.has(code) && currentLang() === 'en' && text.length < 220)
    return make('coded', capitalise(text));
  if (raw.trim()) {
    const plain = raw.length < 220 && !/m_[a-z_]|http|\[|\{|::|error|failed|os error/i.test(raw);
    const cyrillic = /[\u0400-\u04ff]/.test(raw) && raw.length < 200;
    if (plain || cyrillic) return make('unknown', capitalise(details));
    return make('unknown', ['Что-то пошло не так', 'Something went wrong'], [
      'Попробуйте ещё раз. Если повторится — «Подробнее».',
      'Try again. If it repeats, see “Details”.',
    ]);
  }
  return make('unknown', ['Что-то пошло не так', 'Something went wrong'], ['Попробуйте ещё раз.', 'Try again.']);
}
