// The quote above an answer: the text it shows for the answered message, in the page's language.

import type { Lang } from '../lib/lang.svelte';
import type { ReplyView } from '../stores/snapshot';

const STICKER_PREVIEW = '🏷 Стикер';

/**
 * `answeredDeleted` is whether the answered message, as the page lists it, is deleted; an answered
 * message not in the list keeps the back end's two-language "earlier message" text.
 */
export function replyPreviewText(reply: ReplyView, answeredDeleted: boolean, lang: Lang): string {
  if (answeredDeleted) return lang === 'en' ? 'Message deleted' : 'Сообщение удалено';
  const text = reply.text;
  if (typeof text !== 'string') return lang === 'en' ? text[1] : text[0];
  if (text === STICKER_PREVIEW && lang === 'en') return '🏷 Sticker';
  return text;
}

export const replyJumpTitle = (lang: Lang): string => (lang === 'en' ? 'Jump to message' : 'Перейти к сообщению');
