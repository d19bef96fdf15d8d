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

export interface EnterPress {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  isComposing: boolean;
}

/** Whether a key press sends: Enter, or with the "Ctrl+Enter" setting only Ctrl (or Cmd) with Enter, plain Enter then
 * breaking the line. Shift+Enter always breaks it. */
export function pressSends(e: EnterPress, sendKey: 'enter' | 'ctrl'): boolean {
  if (e.key !== 'Enter' || e.isComposing || e.shiftKey) return false;
  return sendKey === 'enter' || e.ctrlKey || e.metaKey;
}

/** The send button's context menu. */
export function sendMenuItems(sendSilently: () => void, tr: (ru: string, en: string) => string): MenuItem[] {
  return [{ label: tr('Отправить без звука', 'Send without sound'), icon: '🔕', run: sendSilently }];
}
