// The media panel of a room: its four tabs over the loaded messages, newest first.
import type { ChatMessage } from '../chat/timeline';
import { attachmentOf, viewOf } from './files';

export type PanelTab = 'media' | 'files' | 'links' | 'voice';

export interface PanelLink {
  url: string;
  host: string;
  message: ChatMessage;
}

export interface PanelLists {
  media: ChatMessage[];
  files: ChatMessage[];
  links: PanelLink[];
  voice: ChatMessage[];
}

const LINK = /https?:\/\/[^\s<>()"']+/g;
const TRAILING = /[.,;:!?)]+$/;

/** The distinct web links of a text, in order. */
export function panelLinksOf(text: string): string[] {
  const out: string[] = [];
  for (const match of text.matchAll(LINK)) {
    const url = match[0].replace(TRAILING, '');
    if (url.length > 'https://'.length && !out.includes(url)) out.push(url);
  }
  return out;
}

export function hostOf(url: string): string {
  try {
    return new URL(url).hostname.replace(/^www\./, '');
  } catch {
    return '';
  }
}

export function panelLists(messages: readonly ChatMessage[], clearedAt?: number): PanelLists {
  const lists: PanelLists = { media: [], files: [], links: [], voice: [] };
  const seen = new Set<string>();
  for (const m of [...messages].reverse()) {
    if (m.deleted || m.utd || m.local || (typeof clearedAt === 'number' && m.ts <= clearedAt)) continue;
    const file = attachmentOf(m);
    if (file) {
      const view = viewOf(file);
      if ((view === 'image' && !file.sticker) || view === 'video') lists.media.push(m);
      else if (view === 'voice' || view === 'note') lists.voice.push(m);
      else lists.files.push(m);
    }
    for (const url of panelLinksOf(m.text ?? '')) {
      if (seen.has(url)) continue;
      seen.add(url);
      lists.links.push({ url, host: hostOf(url), message: m });
    }
  }
  return lists;
}
