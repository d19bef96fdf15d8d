// The root view's conversation with the back end: start, snapshot loading, update
// merging, open-room and join-link routing, history preloading and the window title.
import { backend } from '../bridge/backend';
import type { LinkJoined } from '../bridge/records';
import { enterAwaitedChannel } from '../invites/join-place';
import { prepareDayLabels } from '../lib/day-label';
import { currentLang, localize, tr } from '../lib/lang.svelte';
import { uiText } from '../lib/texts';
import { applyAllPrefs, prefs, pullRoaming } from '../prefs/store.svelte';
import { invoke, readTextWith } from '../shell';
import { serverName } from '../servers/servers';
import { firstChannelToOpen, openRoom } from '../stores/navigation';
import { takeRestore } from './early-restore';
import { isRefusedSession, retryRestore } from './restore-retry.svelte';
import { isOlderRecord, mergeSnapshot, screenStreams, type Snapshot, type SnapshotUpdate } from '../stores/snapshot';
import {
  appState, CALL_PLACEHOLDER_CHANNEL, CALL_SCENES, isFullPage, SCENES, SIGN_IN_SCENES, toastState, viewState, type Scene,
} from '../stores/state.svelte';
import { keepUnchanged } from '../stores/keep-unchanged';
import { keptTextReader } from '../stores/kept-text';
import { readLocal, removeLocal, writeLocal } from '../stores/storage';
import { showToast } from '../stores/toasts';

export const PRODUCT = 'Zorv Brelk';

export const rootState = $state({
  ready: false,
  pendingOpenRoom: '',
  lastUserId: '',
  noEmail: false,
  width: 1600,
});

const requestedChannels = new Set<string>();
const requestedDms = new Set<string>();
let uiReadySent = false;

/** Hooks that later subsystems fill (update checks, device verification, ...). */
export const startHooks: Array<() => void | (() => void)> = [];

export function applyQuery(params: URLSearchParams): void {
  const theme = params.get('theme');
  if (theme) prefs.appearance.theme = theme === 'light' ? 'light' : 'dark';
  const lang = params.get('lang');
  if (lang) prefs.appearance.lang = lang === 'en' ? 'en' : 'ru';
}

export function applyQueryScene(params: URLSearchParams): void {
  const wanted = params.get('scene');
  const scene: Scene = wanted && (SCENES as readonly string[]).includes(wanted) ? (wanted as Scene) : 'login';
  appState.scene = scene;
  if (scene === 'dm' || scene === 'servers' || scene === 'friends') appState.serverId = null;
  if (CALL_SCENES.includes(scene)) appState.channelId = CALL_PLACEHOLDER_CHANNEL;
}

function sendUiReady(): void {
  if (uiReadySent) return;
  uiReadySent = true;
  performance.mark('ui-ready');
  invoke('brelk_ui_ready').catch(() => {});
}

function markReady(): void {
  rootState.ready = true;
  sendUiReady();
}

// Updates that come while the page holds no snapshot cannot be merged: they ask for a whole one. A large
// account's snapshot takes a while to build, so while one is on its way (or the start is getting one) they
// ask for no other; once it is in, one more comes if an update came after it was asked for.
let loadsInFlight = 0;
let updatedSinceAsked = false;

async function whileLoading(load: () => Promise<void>): Promise<void> {
  loadsInFlight++;
  try {
    await load();
  } finally {
    loadsInFlight--;
    if (loadsInFlight === 0 && updatedSinceAsked) {
      updatedSinceAsked = false;
      loadForUpdates();
    }
  }
}

// The load updates asked for while the page held no snapshot, until it is in.
let updateLoad: Promise<void> | null = null;

function loadForUpdates(): void {
  const load = whileLoading(loadUnasked).catch(() => {});
  updateLoad = load;
  void load.finally(() => {
    if (updateLoad === load) updateLoad = null;
  });
}

function askSnapshot(): Promise<Snapshot> {
  updatedSinceAsked = false;
  return backend.snapshot();
}

export async function loadSnapshot(): Promise<void> {
  // Entering a session, the page may be getting a snapshot already, asked for by the session's first update
  // and so of that session: it waits for that one rather than asking a large account's again.
  if (!appState.snap && updateLoad) {
    while (!appState.snap && updateLoad) await updateLoad;
    if (appState.snap) return;
  }
  await whileLoading(async () => takeSnapshot(await askSnapshot()));
}

// Sign-in steps that enter the session themselves once done: the recovery key to show or to enter.
const entersSessionItself = () => appState.scene === 'recover' || appState.scene === 'register';

/** A snapshot an update asked for. Sign-in may have reached such a step while it was on its way; it must not
 * replace that step. */
async function loadUnasked(): Promise<void> {
  const loaded = await askSnapshot();
  if (appState.snap || !entersSessionItself()) await takeSnapshot(loaded);
}

async function takeSnapshot(loaded: Snapshot): Promise<void> {
  performance.mark('snapshot-in');
  // Updates merged while the answer was on its way may be newer than it.
  const held = appState.snap;
  const snap = held ? (isOlderRecord(held, loaded) ? held : keepUnchanged(held, loaded)) : loaded;
  const first = appState.snap === null;
  appState.snap = snap;
  if (snap.me !== rootState.lastUserId) {
    rootState.lastUserId = snap.me;
    void pullRoaming();
  }
  const servers = snap.servers ?? [];
  if (first || (appState.serverId !== null && !servers.some((s) => s.id === appState.serverId))) {
    const server = servers[0] ?? null;
    appState.serverId = server ? server.id : null;
    appState.channelId = server ? (firstChannelToOpen(snap.channels?.[server.id] ?? [])?.id ?? '') : '';
  }
  if (SIGN_IN_SCENES.includes(appState.scene)) {
    appState.scene = snap.voice ? (screenStreams(snap.voice) > 0 ? 'screen' : 'voice') : 'channels';
  }
  if (snap.voice) appState.channelId = snap.voice.channelId;
  markReady();
  if (typeof document !== 'undefined') document.documentElement.dataset.ready = '1';

  let room = rootState.pendingOpenRoom;
  if (!room) room = (await backend.takeOpenRoom().catch(() => null)) ?? '';
  rootState.pendingOpenRoom = '';
  if (room && !openRoom(room)) rootState.pendingOpenRoom = room;
  checkPendingJoin();
  backend
    .emails()
    .then((list) => (rootState.noEmail = Array.isArray(list) && list.length === 0))
    .catch(() => {});
}

export function mergeUpdate(payload: SnapshotUpdate): void {
  if (!appState.snap) {
    if (entersSessionItself()) return;
    if (loadsInFlight > 0) updatedSinceAsked = true;
    else loadForUpdates();
    return;
  }
  const before = screenStreams(appState.snap.voice);
  appState.snap = mergeSnapshot(appState.snap, payload);
  if (rootState.pendingOpenRoom && openRoom(rootState.pendingOpenRoom)) rootState.pendingOpenRoom = '';
  enterAwaitedChannel();
  const voice = appState.snap.voice;
  if (screenStreams(voice) > before && appState.scene === 'voice') appState.scene = 'screen';
  if ((!voice || (voice.streams ?? []).length === 0) && appState.scene === 'screen') appState.scene = 'voice';
}

export function handleOpenRoom(roomId: string): void {
  if (appState.snap && openRoom(roomId)) {
    backend.takeOpenRoom().catch(() => {});
  } else {
    rootState.pendingOpenRoom = roomId;
  }
}

function openJoin(link: string) {
  appState.dialog = { kind: 'join', link };
}

export async function handleJoinLink(link: string | null, fromEvent: boolean): Promise<void> {
  if (fromEvent) await backend.takeJoinLink().catch(() => null);
  if (!link) return;
  if (appState.snap) openJoin(link);
  else writeLocal('brelk.pendingJoin', link);
}

export function checkPendingJoin(): void {
  if (!appState.snap) return;
  const link = readLocal('brelk.pendingJoin');
  if (!link) return;
  removeLocal('brelk.pendingJoin');
  openJoin(link);
}

export function linkJoinedText(joined: Pick<LinkJoined, 'serverId' | 'name'>): string {
  const server = appState.snap?.servers?.find((s) => s.id === joined.serverId);
  const name = joined.name;
  return tr(
    `${name} вошёл(а) по ссылке${server ? ` в «${serverName(server)}»` : ''}`,
    `${name} joined with your link${server ? ` — “${serverName(server)}”` : ''}`,
  );
}

/** History of the open text channel and of every DM, asked once per page. */
export function preloadHistory(): void {
  const snap = appState.snap;
  if (!snap) return;
  const ask = (set: Set<string>, id: string) => {
    if (set.has(id)) return;
    set.add(id);
    backend.history(id).catch(() => set.delete(id));
  };
  if (appState.scene === 'channels' && appState.channelId && !appState.channelId.startsWith('voice:')) {
    ask(requestedChannels, appState.channelId);
  }
  for (const dm of snap.dms ?? []) if (dm.roomId) ask(requestedDms, dm.roomId);
}

export function sceneFallbacks(): void {
  const snap = appState.snap;
  if (!snap) return;
  const conversation =
    (snap.dms ?? []).some((d) => d.roomId === appState.dmId) || (snap.groups ?? []).some((g) => g.roomId === appState.dmId);
  if ((appState.scene === 'voice' || appState.scene === 'screen') && !snap.voice && !appState.joining && appState.serverId === null && conversation) {
    appState.scene = 'dm';
  }
  const call = snap.voice?.channelId;
  if (!call) viewState.voiceSince = null;
  else if (viewState.voiceSince?.id !== call) viewState.voiceSince = { id: call, at: Date.now() };
}

export function unreadCount(snap: Snapshot): number {
  let n = 0;
  for (const list of Object.values(snap.channels ?? {})) for (const c of list ?? []) n += Number(c.mentions) || 0;
  for (const d of snap.dms ?? []) n += Number(d.unread) || 0;
  for (const g of snap.groups ?? []) n += Number(g.unread) || 0;
  return n;
}

export function partnerName(snap: Snapshot, dmId: string): string {
  const dm = (snap.dms ?? []).find((d) => d.roomId === dmId);
  if (!dm) return '';
  return snap.users?.[dm.userId]?.name ?? dm.userId;
}

export function windowTitle(): string {
  const snap = appState.snap;
  if (!rootState.ready || !snap || isFullPage(appState.scene)) return PRODUCT;
  const n = unreadCount(snap);
  const head = (n > 0 ? `(${n}) ` : '') + PRODUCT;
  if (appState.serverId === null) {
    let tail: string;
    if (appState.scene === 'dm') {
      const group = (snap.groups ?? []).some((g) => g.roomId === appState.dmId);
      tail = group ? uiText('directMessages') : partnerName(snap, appState.dmId);
    } else if (appState.scene === 'friends') tail = uiText('friends');
    else tail = uiText('servers');
    return `${head} — ${tail}`;
  }
  const server = (snap.servers ?? []).find((s) => s.id === appState.serverId);
  return server ? `${head} — ${serverName(server)}` : head;
}

export function breadcrumb(): string[] {
  const snap = appState.snap;
  if (!snap) return [];
  const call = CALL_SCENES.includes(appState.scene);
  if (appState.serverId === null) {
    const group = (snap.groups ?? []).find((g) => g.roomId === appState.dmId);
    if (appState.scene === 'dm') return [uiText('directMessages'), group?.name ?? partnerName(snap, appState.dmId)];
    if (appState.scene === 'friends') return [localize(['Люди', 'People']), uiText('friends')];
    if (appState.scene === 'servers') return [uiText('servers')];
    if (call && snap.voice) {
      const g = (snap.groups ?? []).find((x) => 'voice:' + x.roomId === snap.voice!.channelId || x.roomId === snap.voice!.channelId);
      const dmRoom = snap.voice.channelId.replace(/^voice:/, '');
      return [uiText('call'), g?.name ?? partnerName(snap, dmRoom)];
    }
    return [uiText('home')];
  }
  const server = (snap.servers ?? []).find((s) => s.id === appState.serverId);
  if (!server) return [];
  const channels = snap.channels?.[server.id] ?? [];
  if (call && snap.voice) {
    const ch = channels.find((c) => c.id === snap.voice!.channelId);
    return [serverName(server), ch?.name ?? ''];
  }
  const channel = channels.find((c) => c.id === appState.channelId);
  if (viewState.overview || !channel || (call && !snap.voice)) return [serverName(server), localize(['Обзор', 'Overview'])];
  return [serverName(server), channel.kind === 'voice' ? channel.name : `#${channel.name}`];
}

/** The start sequence; returns the function that undoes its subscriptions. */
export function startRoot(params: URLSearchParams): () => void {
  // The idle bench prints these marks: where a start's time goes on the page.
  performance.mark('root-start');
  const stops: Array<() => void> = [];
  // The shell pushes and answers the whole record each time: one reader of both parses only what changed.
  stops.push(readTextWith(['brelk://update', 'brelk_snapshot'], keptTextReader(() => appState.snap)));
  applyQuery(params);
  void applyAllPrefs();
  applyQueryScene(params);

  stops.push(
    backend.onOpenRoom((roomId) => {
      if (roomId) handleOpenRoom(roomId);
    }),
  );
  stops.push(backend.onJoinLink((link) => void handleJoinLink(link || null, true)));
  backend.takeJoinLink().then((link) => handleJoinLink(link, false), () => {});
  stops.push(
    backend.onLinkJoined((joined) => {
      showToast('ok', linkJoinedText(joined));
    }),
  );
  for (const hook of startHooks) {
    const stop = hook();
    if (stop) stops.push(stop);
  }

  appState.reload = loadSnapshot;
  void whileLoading(async () => {
    try {
      const answer = takeRestore();
      // The page has nothing to do until the answer comes: what the first view needs is made meanwhile.
      prepareDayLabels(currentLang());
      await answer;
      performance.mark('restore-answered');
    } catch (kept) {
      // The homeserver refused the saved session (the back end forgot it): the sign-in view says it ended.
      const ended = () => {
        toastState.sessionEnded = { soft: false };
      };
      markReady();
      if (isRefusedSession(kept)) {
        ended();
        return;
      }
      // The session is saved but out of reach: the sign-in view shows, saying so, until a try succeeds.
      void retryRestore(kept, {
        restore: () => backend.restore(),
        restored: loadSnapshot,
        wanted: () => appState.snap === null,
        wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
        ended,
      });
      return;
    }
    try {
      // Without a saved session the same call probes for one already active: its answer is the load.
      await loadSnapshot();
    } catch {
      // not signed in: the sign-in view shows
    } finally {
      markReady();
    }
  });

  stops.push(backend.onUpdate(mergeUpdate));
  return () => {
    for (const stop of stops.splice(0)) stop();
  };
}

/** For tests: forget everything this page asked. */
export function resetRootForTests(): void {
  uiReadySent = false;
  loadsInFlight = 0;
  updatedSinceAsked = false;
  updateLoad = null;
  requestedChannels.clear();
  requestedDms.clear();
  Object.assign(rootState, { ready: false, pendingOpenRoom: '', lastUserId: '', noEmail: false });
}
