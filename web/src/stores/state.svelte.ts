// The page-wide stores. Views read their fields; the helpers beside them change them.
import type { AudioStatus, NotifyPrefs } from '../bridge/records';
import type { Snapshot } from './snapshot';
import { readJson, readLocal } from './storage';

export type Scene =
  | 'login' | 'register' | 'forgot' | 'recover' | 'settings'
  | 'channels' | 'servers' | 'friends' | 'dm' | 'voice' | 'screen' | 'share';

export const SIGN_IN_SCENES: readonly Scene[] = ['login', 'register', 'recover', 'forgot'];
export const CALL_SCENES: readonly Scene[] = ['voice', 'screen', 'share'];
export const SCENES: readonly Scene[] = [
  'login', 'register', 'forgot', 'recover', 'settings',
  'channels', 'servers', 'friends', 'dm', 'voice', 'screen', 'share',
];
export const isFullPage = (scene: Scene) => scene === 'settings' || SIGN_IN_SCENES.includes(scene);

// Ids no room or server can have: Matrix ids start with "!", "@" or "#".
export const NO_SERVER = 'none:server';
export const NO_CHANNEL = 'none:channel';
export const NO_DM = 'none:dm';
export const CALL_PLACEHOLDER_CHANNEL = 'voice:none:call';

export type Dialog =
  | { kind: 'server' }
  | { kind: 'join'; link?: string; auto?: boolean }
  | { kind: 'discover' }
  | { kind: 'invite'; serverId: string; channelId?: string; fresh?: boolean }
  | { kind: 'channel'; serverId: string; voice?: boolean; categoryId?: string }
  | { kind: 'leave'; serverId: string }
  | { kind: 'spaceDelete'; serverId: string }
  | { kind: 'channelRename'; serverId: string; channelId: string; name: string }
  | { kind: 'channelDelete'; serverId: string; channelId: string; name: string }
  | { kind: 'categoryCreate'; serverId: string }
  | { kind: 'categoryRename'; serverId: string; categoryId: string; name: string }
  | { kind: 'categoryDelete'; serverId: string; categoryId: string; name: string };

export interface AppState {
  scene: Scene;
  dark: boolean;
  snap: Snapshot | null;
  serverId: string | null;
  channelId: string;
  dmId: string;
  chatOpen: boolean;
  reload: () => Promise<void>;
  dialog: Dialog | null;
  joining: { id: string; error?: string } | null;
  prejoin: { id: string } | null;
  back: Scene;
}

// The snapshot is replaced whole on every update, never changed in place, and keeps the objects of its
// unchanged parts (see keepUnchanged): it is held as it is, without a reactive proxy over each of its
// objects, which for a large account would outweigh the snapshot itself.
class AppStateStore implements AppState {
  scene: Scene = $state('login');
  dark = $state(true);
  snap: Snapshot | null = $state.raw(null);
  serverId: string | null = $state(NO_SERVER);
  channelId = $state(NO_CHANNEL);
  dmId = $state(NO_DM);
  chatOpen = $state(true);
  reload: () => Promise<void> = $state(async () => {});
  dialog: Dialog | null = $state(null);
  joining: { id: string; error?: string } | null = $state(null);
  prejoin: { id: string } | null = $state(null);
  back: Scene = $state('channels');
}

export const appState: AppState = new AppStateStore();

export type ToastKind = 'ok' | 'info' | 'warn' | 'error';
export interface ToastAction {
  label: string;
  run: () => void;
}
export interface Toast {
  id: number;
  kind: ToastKind;
  text: string;
  actions: ToastAction[];
  key?: string;
  details?: string;
}

export const BANNER_HIDE_MS = 604_800_000;

export function loadHiddenBanners(now: number = Date.now()): Record<string, true> {
  const stored = readJson<unknown>('brelk.bannersHidden', {});
  const hidden: Record<string, true> = {};
  if (stored && typeof stored === 'object' && !Array.isArray(stored)) {
    for (const [key, at] of Object.entries(stored)) {
      if (typeof at === 'number' && now - at < BANNER_HIDE_MS) hidden[key] = true;
    }
  }
  return hidden;
}

const documentFocused = () =>
  typeof document === 'undefined' || (document.hasFocus() && document.visibilityState !== 'hidden');

export const toastState = $state({
  toasts: [] as Toast[],
  sessionEnded: null as { soft: boolean } | null,
  focused: documentFocused(),
  prefs: null as NotifyPrefs | null,
  hidden: loadHiddenBanners(),
  osOffline: typeof navigator !== 'undefined' && navigator.onLine === false,
});

export const audioUiState = $state({
  status: null as AudioStatus | null,
  hotkeys: '',
  hotkeysError: '',
  pttError: '',
});

const flag = (key: string, missing: boolean) => {
  const value = readLocal(key);
  return value === null ? missing : value === '1';
};

export const panelState = $state({
  groupDialog: null as unknown,
  menu: null as unknown,
  profile: null as unknown,
  volume: null as { userId: string; x: number; y: number } | null,
  spaceSettings: null as unknown,
  confirm: null as unknown,
  addFriend: false,
  voiceChat: false,
  voiceChatView: null as string | null,
  friendsTab: 'online' as 'online' | 'all' | 'pending',
  membersDrawer: false,
  members: flag('brelk.members', true),
  rightTab: 'chat' as 'chat' | 'members',
  busy: '',
});

const startWidth = () => (typeof window !== 'undefined' ? window.innerWidth : 1600);

function loadFolded(): Record<string, boolean> {
  const v = readJson<unknown>('brelk.folded', {});
  return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, boolean>) : {};
}

export const viewState = $state({
  switcher: false,
  profile: flag('brelk.dmProfile', startWidth() >= 1300),
  watching: null as unknown,
  watchReq: null as unknown,
  fullSid: null as string | null,
  fullCamsHidden: false,
  overview: false,
  keys: false,
  voiceSince: null as { id: string; at: number } | null,
  folded: loadFolded(),
  pane: 'list' as 'list' | 'main',
  thread: false,
});
