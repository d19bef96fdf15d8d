// Which images the viewer shows: the room's images, or the album of the opened one.
import type { ChatMessage } from '../chat/timeline';

export interface ViewerImage {
  roomId: string;
  id: string;
  author: string;
  name: string;
  spoiler: boolean;
}

export const viewer = $state<{ list: ViewerImage[]; index: number; onReply: ((m: ChatMessage) => void) | null; onForward: ((m: ChatMessage) => void) | null }>({
  list: [],
  index: 0,
  onReply: null,
  onForward: null,
});

export function openViewer(list: ViewerImage[], id: string, actions: { onReply?: (m: ChatMessage) => void; onForward?: (m: ChatMessage) => void } = {}): void {
  viewer.list = list;
  viewer.index = Math.max(0, list.findIndex((i) => i.id === id));
  viewer.onReply = actions.onReply ?? null;
  viewer.onForward = actions.onForward ?? null;
}

export function closeViewer(): void {
  viewer.list = [];
  viewer.index = 0;
}
