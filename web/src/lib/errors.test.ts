import { afterEach, describe, expect, it, vi } from 'vitest';
import { classifyError, errorCode, errorText, isCancelled, parseCommandError } from './errors';
import { setLang } from './lang.svelte';

afterEach(() => {
  setLang('ru');
  vi.unstubAllGlobals();
});

const TAKEN = 'code:username_taken: это имя уже занято';

describe('parseCommandError', () => {
  it.each([
    ['ru', TAKEN, 'username_taken', 'это имя уже занято', 'это имя уже занято'],
    ['en', TAKEN, 'username_taken', 'это имя уже занято', 'This name is already taken'],
    ['en', 'code:emoji_full: На сервере уже 50 эмодзи', 'emoji_full', 'На сервере уже 50 эмодзи', 'На сервере уже 50 эмодзи'],
    ['ru', 'send failed: code:file_too_large: Файл больше 12 МБ', 'file_too_large', 'send failed: Файл больше 12 МБ', 'send failed: Файл больше 12 МБ'],
    ['ru', 'plain text retry_after_ms=30000', '', 'plain text retry_after_ms=30000', 'plain text'],
    ['en', 'code:register_failed: регистрация не удалась: M_FORBIDDEN', 'register_failed', 'регистрация не удалась: M_FORBIDDEN', 'Registration failed: M_FORBIDDEN'],
    ['en', 'code:update_failed: не удалось', 'update_failed', 'не удалось', 'Couldn’t update'],
    ['en', 'code:server_refused: сервер ответил странно (HTTP 418)', 'server_refused', 'сервер ответил странно (HTTP 418)', 'Server error (HTTP 418)'],
    ['en', 'code:server_refused: сервер ответил странно', 'server_refused', 'сервер ответил странно', 'The server returned an unexpected response'],
    ['en', 'code:share_limit: не больше 3 трансляций', 'share_limit', 'не больше 3 трансляций', 'You can share at most 3 screens at once'],
    ['en', 'code:share_limit: хватит', 'share_limit', 'хватит', 'You can’t share any more screens at once'],
  ])('%s %j', (lang, failure, code, raw, text) => {
    setLang(lang);
    expect(parseCommandError(failure)).toEqual({ code, raw, text });
  });

  it('reads an error object and drops a leading "Error: "', () => {
    expect(parseCommandError(new Error('code:mic_silent: тишина'))).toEqual({
      code: 'mic_silent',
      raw: 'тишина',
      text: 'тишина',
    });
    expect(errorCode('Error: code:pack_full: полон')).toBe('pack_full');
    expect(errorText('closed')).toBe('closed');
  });

  it.each([
    [' cancelled ', true],
    ['cancelled', true],
    ['cancelled by user', false],
    ['not cancelled', false],
  ])('isCancelled(%j) = %s', (text, expected) => {
    expect(isCancelled(text)).toBe(expected);
  });
});

describe('classifyError', () => {
  it.each([
    // [lang, failure, context, kind, title, retryAfterMs]
    ['ru', 'M_LIMIT_EXCEEDED: slow down retry_after_ms=30000', 'generic', 'rate', 'Слишком много попыток', 30000],
    ['ru', 'M_LIMIT_EXCEEDED: wait retry_after_ms=1000', 'generic', 'rate', 'Слишком много попыток', 1000],
    ['ru', 'code:rate_limited: слишком часто: M_LIMIT_EXCEEDED retry_after_ms=5000', 'generic', 'rate', 'Слишком много попыток', 5000],
    ['en', 'interrupted: Brelk closed while sending', 'send', 'interrupted', 'Brelk closed while sending', 0],
    ['en', 'error sending request for url', 'generic', 'network', 'Can’t reach the server', 0],
    ['en', 'Failed to fetch', 'generic', 'network', 'Can’t reach the server', 0],
    ['en', 'HTTP 502 from server', 'generic', 'server', 'The Brelk server isn’t responding', 0],
    ['en', 'upstream [503] busy', 'generic', 'server', 'The Brelk server isn’t responding', 0],
    ['en', 'HTTP 501 nope', 'generic', 'unknown', 'Something went wrong', 0],
    ['en', TAKEN, 'generic', 'coded', 'This name is already taken', 0],
    ['ru', TAKEN, 'generic', 'coded', 'Это имя уже занято', 0],
    ['ru', 'code:emoji_full: на сервере уже 50 эмодзи — удалите какой-нибудь', 'generic', 'unknown', 'На сервере уже 50 эмодзи — удалите какой-нибудь', 0],
    ['en', 'code:emoji_full: на сервере уже 50 эмодзи', 'generic', 'unknown', 'На сервере уже 50 эмодзи', 0],
    ['en', 'M_TOO_LARGE: upload > 12582912 bytes', 'generic', 'too_large', 'The file is too big', 0],
    ['en', 'M_UNKNOWN_TOKEN: token gone', 'generic', 'auth', 'You were signed out on this device', 0],
    ['en', 'not logged in', 'generic', 'auth', 'You were signed out on this device', 0],
    ['en', 'M_FORBIDDEN: Invalid username or password', 'login', 'auth', 'Wrong login, e-mail or password', 0],
    ['en', 'M_USER_DEACTIVATED', 'login', 'auth', 'This account is deactivated', 0],
    ['en', 'HTTP 403 on join', 'voice', 'forbidden', 'No access to this voice channel', 0],
    ['en', 'livekit connect: refused by peer', 'voice', 'server', 'Couldn’t connect to the voice server', 0],
    ['en', 'M_FORBIDDEN: not allowed', 'generic', 'forbidden', 'You’re not allowed to do this', 0],
    ['en', 'code:register_failed: регистрация не удалась: M_FORBIDDEN', 'generic', 'forbidden', 'You’re not allowed to do this', 0],
    ['en', 'code:register_failed: регистрация не удалась: нет', 'generic', 'coded', 'Registration failed: нет', 0],
    ['en', 'unknown room !abc', 'generic', 'not_found', 'Channel not found', 0],
    ['en', 'megolm session missing', 'generic', 'e2ee', 'Encryption error', 0],
    ['en', 'closed', 'generic', 'unknown', 'Closed', 0],
    ['en', 'something exploded: os error 5', 'generic', 'unknown', 'Something went wrong', 0],
    ['en', '   ', 'generic', 'unknown', 'Something went wrong', 0],
  ] as const)('%s %j (%s)', (lang, failure, context, kind, title, retryAfterMs) => {
    setLang(lang);
    const c = classifyError(failure, context);
    expect(c.kind).toBe(kind);
    expect(c.title).toBe(title);
    expect(c.retryAfterMs).toBe(retryAfterMs);
    expect(c.details).not.toContain('retry_after_ms');
  });

  it('gives the size bound of a too-large failure', () => {
    setLang('en');
    expect(classifyError('file too large: > 12582912 bytes').text).toBe(
      'Up to 12 MB. Compress it or share a link.',
    );
    setLang('ru');
    expect(classifyError('413 Payload').text).toBe('Сервер не принимает такие большие файлы.');
  });

  it('says offline for a file even when the failure is coded', () => {
    vi.stubGlobal('navigator', { onLine: false });
    expect(classifyError(TAKEN, 'file').kind).toBe('network');
    expect(classifyError(TAKEN, 'send').kind).toBe('coded');
  });

  it('keeps the rate-limit suffix out of text and details', () => {
    const c = classifyError('M_LIMIT_EXCEEDED retry_after_ms=30000');
    expect(c.details).toBe('M_LIMIT_EXCEEDED');
    expect(parseCommandError('M_LIMIT_EXCEEDED retry_after_ms=30000').text).toBe('M_LIMIT_EXCEEDED');
  });
});
