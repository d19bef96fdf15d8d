// The page-wide language. Russian is the default and the language of the first paint.
export type Lang = 'ru' | 'en';
/** A text pair (Russian, English) or a plain string used in both languages. */
export type Text = string | readonly [string, string];

export const langState = $state<{ lang: Lang }>({ lang: 'ru' });

/** The kit's own guess, used until the application sets the language. */
export function detectKitLang(): Lang {
  const root = typeof document !== 'undefined' ? document.documentElement.lang.toLowerCase() : '';
  if (root.startsWith('en')) return 'en';
  const nav = typeof navigator !== 'undefined' ? (navigator.language ?? '').toLowerCase() : '';
  if (root.startsWith('ru') || nav.startsWith('ru')) return 'ru';
  return 'en';
}

export const kitLang = $state<{ lang: Lang }>({ lang: detectKitLang() });

export const normLang = (value: unknown): Lang => (value === 'en' ? 'en' : 'ru');

export function currentLang(): Lang {
  return langState.lang;
}

export function setLang(lang: string): void {
  const l = normLang(lang);
  langState.lang = l;
  kitLang.lang = l;
  if (typeof document !== 'undefined') document.documentElement.lang = l;
}

function pick(text: Text, lang: Lang): string {
  if (typeof text === 'string') return text;
  return lang === 'en' ? text[1] : text[0];
}

export function localize(text: Text): string {
  return pick(text, langState.lang);
}

/** Two-argument choice against the current language, Russian first. */
export function tr(ru: string, en: string): string {
  return langState.lang === 'en' ? en : ru;
}

export function localizeKit(text: Text): string {
  return pick(text, kitLang.lang);
}

/** "auto": Russian for browsers preferring Russian, Ukrainian, Belarusian or Kazakh. */
export function autoLang(languages: readonly string[], single: string | undefined): Lang {
  const list = languages.length ? languages : single ? [single] : [];
  return list.some((l) => /^(ru|uk|be|kk)/i.test(l)) ? 'ru' : 'en';
}

export function chooseLang(pref: unknown): Lang {
  if (pref === 'ru' || pref === 'en') return pref;
  const nav = typeof navigator !== 'undefined' ? navigator : undefined;
  return autoLang(nav?.languages ?? [], nav?.language);
}
