// The one voice player of the page: starting a message stops the one playing; the speed and the heard
// list are kept in page storage; when a message ends the next unplayed one of someone else plays.
import type { ChatMessage } from '../chat/timeline';
import { appState } from '../stores/state.svelte';
import { readLocal, readStringList, writeLocal } from '../stores/storage';
import { loadAttachment } from './media-cache.svelte';
import { markHeard, nextRate, nextToPlay, storedRate } from './voice';
import { roomMessages } from '../chat/timeline';

interface Current {
  roomId: string;
  id: string;
  author: string;
}

export const player = $state<{ current: Current | null; playing: boolean; position: number; length: number; rate: number; heard: string[] }>({
  current: null,
  playing: false,
  position: 0,
  length: 0,
  rate: storedRate(readLocal('brelk.voiceRate')),
  heard: readStringList('brelk.heard'),
});

let audio: HTMLAudioElement | null = null;
/** Pauses whatever video note plays with sound when a voice message starts. */
export const pauseNotes = new Set<() => void>();

function element(): HTMLAudioElement {
  if (audio) return audio;
  audio = new Audio();
  audio.addEventListener('timeupdate', () => (player.position = audio!.currentTime));
  audio.addEventListener('durationchange', () => (player.length = Number.isFinite(audio!.duration) ? audio!.duration : 0));
  audio.addEventListener('play', () => (player.playing = true));
  audio.addEventListener('pause', () => (player.playing = false));
  audio.addEventListener('ended', () => void playNext());
  return audio;
}

function heard(id: string) {
  player.heard = markHeard(player.heard, id);
  writeLocal('brelk.heard', JSON.stringify(player.heard));
}

export async function playMessage(roomId: string, m: Pick<ChatMessage, 'id' | 'author'>): Promise<void> {
  const a = element();
  for (const pause of pauseNotes) pause();
  if (player.current?.id === m.id) {
    if (a.paused) await a.play().catch(() => {});
    else a.pause();
    return;
  }
  a.pause();
  player.current = { roomId, id: m.id, author: m.author };
  player.position = 0;
  player.length = 0;
  const url = await loadAttachment(roomId, m.id);
  if (!url || player.current?.id !== m.id) return;
  a.src = url;
  a.playbackRate = player.rate;
  heard(m.id);
  setMediaSession(m.author);
  await a.play().catch(() => {});
}

async function playNext(): Promise<void> {
  const ended = player.current;
  player.playing = false;
  if (!ended) return;
  const list = roomMessages(appState.snap?.messages?.[ended.roomId]);
  const next = nextToPlay(list, ended.id, String(appState.snap?.me ?? ''), player.heard);
  if (next) await playMessage(ended.roomId, next);
  else player.current = null;
}

export function stopPlayer(): void {
  audio?.pause();
  player.current = null;
  player.playing = false;
}

export function cycleRate(): void {
  player.rate = nextRate(player.rate);
  writeLocal('brelk.voiceRate', String(player.rate));
  if (audio) audio.playbackRate = player.rate;
}

export function seek(seconds: number): void {
  if (audio) audio.currentTime = seconds;
}

function setMediaSession(author: string): void {
  const session = typeof navigator !== 'undefined' ? navigator.mediaSession : undefined;
  if (!session || typeof MediaMetadata === 'undefined') return;
  const name = appState.snap?.users?.[author]?.name;
  session.metadata = new MediaMetadata({ title: typeof name === 'string' && name ? name : author, artist: 'Zorv Brelk', album: 'Голосовое сообщение' });
  session.setActionHandler('play', () => void audio?.play());
  session.setActionHandler('pause', () => audio?.pause());
  session.setActionHandler('nexttrack', () => void playNext());
}
