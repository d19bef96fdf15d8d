// Ties back-end notices and the browser's focus and network state to the stores.
import { backend } from '../bridge/backend';
import type { Notice } from '../bridge/records';
import { currentLang } from '../lib/lang.svelte';
import { appState, toastState } from './state.svelte';

type NoticeHandler = (notice: Notice) => void;
let noticeHandler: NoticeHandler = () => {};

/** The notifications subsystem installs its handler of `brelk://notice` here. */
export function setNoticeHandler(handler: NoticeHandler): void {
  noticeHandler = handler;
}

export function startShellListeners(): () => void {
  const stops: Array<() => void> = [];
  stops.push(backend.onNotice((notice) => noticeHandler(notice)));
  stops.push(
    backend.onSessionEnded((soft) => {
      toastState.sessionEnded = { soft };
      appState.snap = null;
      appState.joining = null;
      appState.scene = 'login';
    }),
  );
  stops.push(
    backend.onPrefs((prefs) => {
      toastState.prefs = prefs;
    }),
  );

  void (async () => {
    try {
      const prefs = await backend.getNotifyPrefs();
      toastState.prefs = prefs;
      const lang = currentLang();
      if (prefs.lang !== lang) await backend.notifyPrefs({ ...prefs, lang });
    } catch {
      // keep what we had
    }
  })();

  if (typeof window !== 'undefined' && typeof document !== 'undefined') {
    const focus = () => {
      toastState.focused = document.hasFocus() && document.visibilityState !== 'hidden';
    };
    const online = () => {
      toastState.osOffline = false;
      backend.connRetry().catch(() => {});
    };
    const offline = () => {
      toastState.osOffline = true;
    };
    window.addEventListener('focus', focus);
    window.addEventListener('blur', focus);
    document.addEventListener('visibilitychange', focus);
    window.addEventListener('online', online);
    window.addEventListener('offline', offline);
    stops.push(() => {
      window.removeEventListener('focus', focus);
      window.removeEventListener('blur', focus);
      document.removeEventListener('visibilitychange', focus);
      window.removeEventListener('online', online);
      window.removeEventListener('offline', offline);
    });
  }
  return () => {
    for (const stop of stops.splice(0)) stop();
  };
}
