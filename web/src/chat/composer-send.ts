// What pressing send does with the composer's text: nothing, the long-text offer, or a send.

import { LONG_TEXT_CHARS } from '../attach/tray';
import type { MenuItem } from '../menu/menu';

export type SendStep = { kind: 'nothing' } | { kind: 'long'; text: string } | { kind: 'send'; text: string };

export function sendStep(text: string, editing: boolean, attachments: number): SendStep {
  const typed = text.replace(/\s+$/u, '');
  if (typed.length > LONG_TEXT_CHARS) return { kind: 'long', text: typed };
  if (!typed && (editing || attachments === 0)) return { kind: 'nothing' };
  return { kind: 'send', text: typed };
}

/** The send button's context menu. */
export function sendMenuItems(sendSilently: () => void, tr: (ru: string, en: string) => string): MenuItem[] {
  return [{ label: tr('Отправить без звука', 'Send without sound'), icon: '🔕', run: sendSilently }];
}
