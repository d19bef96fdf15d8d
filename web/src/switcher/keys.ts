// Page-wide keys of the main window. Letters and digits are matched by physical key
// code, so they work in any keyboard layout.
import { services } from '../app/services';
import { confirmation } from '../stores/confirm.svelte';
import { appState, isFullPage, panelState, viewState } from '../stores/state.svelte';

/** Any overlay on screen: menus, cards, dialogs, the switcher or the shortcut list. */
export function overlayOpen(): boolean {
  if (panelState.menu || panelState.profile || panelState.spaceSettings || panelState.confirm || panelState.groupDialog) return true;
  if (viewState.switcher || viewState.keys || appState.dialog || appState.prejoin) return true;
  if (typeof document === 'undefined') return false;
  return !!document.querySelector('[aria-modal="true"], [role="menu"]');
}

function dialogOnScreen(): boolean {
  if (appState.dialog || panelState.groupDialog || panelState.spaceSettings || viewState.keys) return true;
  return typeof document !== 'undefined' && !!document.querySelector('[aria-modal="true"]');
}

/** Opens the previous or next channel or conversation; true when the key was used. */
export function cycleConversation(direction: 1 | -1, unreadOnly: boolean): boolean {
  const snap = appState.snap;
  if (!snap) return false;
  type Place = { id: string; unread: boolean; open: () => void };
  let list: Place[];
  let current = -1;
  if (appState.serverId !== null) {
    const serverId = appState.serverId;
    list = (snap.channels?.[serverId] ?? [])
      .filter((c) => c.kind === 'text')
      .map((c) => ({
        id: c.id,
        unread: c.unread === true || (Number(c.mentions) || 0) > 0 || (Number(c.unreadCount) || 0) > 0,
        open: () => {
          appState.serverId = serverId;
          services.openTextChannel(c.id);
        },
      }));
    if (appState.scene === 'channels') current = list.findIndex((p) => p.id === appState.channelId);
  } else {
    list = services.conversationList(snap).map((e) => ({ id: e.id, unread: e.unread, open: () => services.openConversation(e.id) }));
    if (appState.scene === 'dm') current = list.findIndex((p) => p.id === appState.dmId);
  }
  if (list.length === 0) return false;
  const n = list.length;
  const steps = current < 0 ? n : n - 1;
  const start = current < 0 ? (direction > 0 ? -1 : n) : current;
  for (let k = 1; k <= steps; k++) {
    const place = list[(((start + direction * k) % n) + n) % n];
    if (!unreadOnly || place.unread) {
      place.open();
      return true;
    }
  }
  return unreadOnly;
}

export function handlePageKeys(e: KeyboardEvent): void {
  if (confirmation.current) return;
  const snap = appState.snap;
  const usable = !!snap && !isFullPage(appState.scene);
  const ctrl = e.ctrlKey || e.metaKey;
  if (ctrl && e.code === 'KeyK' && !e.shiftKey && !e.altKey && usable && (viewState.switcher || !dialogOnScreen())) {
    e.preventDefault();
    viewState.switcher = !viewState.switcher;
    return;
  }
  const digit = /^Digit([1-8])$/.exec(e.code);
  if (ctrl && digit && !e.shiftKey && !e.altKey && usable) {
    const room = (snap!.favs ?? [])[Number(digit[1]) - 1];
    if (room) {
      e.preventDefault();
      services.openConversation(room);
    }
    return;
  }
  if (!usable) return;
  if (e.altKey && !ctrl && (e.key === 'ArrowUp' || e.key === 'ArrowDown')) {
    if (!overlayOpen() && cycleConversation(e.key === 'ArrowUp' ? -1 : 1, e.shiftKey)) e.preventDefault();
    return;
  }
  if (ctrl && !e.altKey && (e.key === '/' || e.code === 'Slash')) {
    viewState.keys = !viewState.keys;
    e.preventDefault();
  }
}
