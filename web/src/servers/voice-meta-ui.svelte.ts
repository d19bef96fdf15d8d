// Which voice channel's menu or editor is open, and where: the channel list opens them, one layer shows them.
export interface VoiceMetaSpot {
  channelId: string;
  x: number;
  y: number;
}

export const voiceMetaUi: { menu: VoiceMetaSpot | null; editor: (VoiceMetaSpot & { kind: 'status' | 'limit' }) | null } =
  $state({ menu: null, editor: null });

export function openVoiceMenu(event: MouseEvent, channelId: string): void {
  event.preventDefault();
  voiceMetaUi.editor = null;
  voiceMetaUi.menu = { channelId, x: event.clientX, y: event.clientY };
}

export function openVoiceEditor(spot: VoiceMetaSpot, kind: 'status' | 'limit'): void {
  voiceMetaUi.menu = null;
  voiceMetaUi.editor = { ...spot, kind };
}
