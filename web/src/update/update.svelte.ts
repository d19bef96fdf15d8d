// The page side of updates: the last check, install with progress, the re-check
// schedule and the notice after the program was updated.
import { backend } from '../bridge/backend';
import { onEvent } from '../bridge/events';
import { invokeCommand } from '../bridge/invoke';
import type { UpdateCurrent, UpdateOffer } from '../bridge/records';
import { errorText } from '../lib/errors';
import { tr } from '../lib/lang.svelte';
import { getVersion } from '../shell';
import { confirmDialog } from '../stores/confirm.svelte';
import { openSettingsPage } from '../stores/navigation';
import { appState } from '../stores/state.svelte';
import { readLocal, writeLocal } from '../stores/storage';
import { showToast } from '../stores/toasts';

export type UpdatePhase = 'idle' | 'checking' | 'downloading' | 'installing' | 'error';

export const updateState = $state({
  phase: 'idle' as UpdatePhase,
  available: false,
  mandatory: false,
  current: '',
  version: '',
  notes: '' as string | null,
  done: 0,
  total: 0 as number | null,
  error: '',
});

/** Only an answer that offers an update carries its version. */
const isOffer = (answer: UpdateCurrent | UpdateOffer): answer is UpdateOffer => answer.available;

/** The failure of the last check, for telling a missing connection from other failures. */
export let lastCheckFailure: unknown = null;

/** Asks the back end for an update; a late answer after the limit is ignored. */
export async function checkForUpdates(limitMs = 6000): Promise<void> {
  updateState.phase = 'checking';
  updateState.error = '';
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject('timeout'), limitMs);
  });
  try {
    const answer = await Promise.race([invokeCommand('brelk_update_check'), limit]);
    const offer = isOffer(answer) ? answer : null;
    updateState.current = answer.current;
    updateState.available = answer.available;
    updateState.version = offer?.version ?? '';
    updateState.notes = offer?.notes ?? null;
    updateState.mandatory = Boolean(offer?.mandatory);
    updateState.phase = 'idle';
    lastCheckFailure = null;
  } catch (err) {
    updateState.phase = 'idle';
    updateState.error = errorText(err);
    lastCheckFailure = err;
  } finally {
    clearTimeout(timer);
  }
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export async function installUpdate(): Promise<void> {
  if (appState.snap?.voice) {
    appState.snap = { ...appState.snap, voice: null };
    await Promise.race([backend.leaveVoice().catch(() => {}), wait(3000)]);
    showToast('info', tr('Вы вышли из голосового на время обновления', 'You left voice for the update'), { ttl: 4000, key: 'upd-voice' });
  }
  updateState.phase = 'downloading';
  updateState.done = 0;
  const stop = onEvent('brelk://update-progress', (p) => {
    if (!('done' in p)) return;
    updateState.done = p.done;
    updateState.total = p.total;
  });
  try {
    await invokeCommand('brelk_update_install');
    updateState.phase = 'installing';
  } catch (err) {
    updateState.phase = 'error';
    updateState.error = errorText(err);
  } finally {
    stop();
  }
}

let running: Promise<void> | null = null;

/** The user's update action: one at a time, confirmed first during a call. */
export function requestUpdate(): Promise<void> {
  if (running) return running;
  if (updateState.phase === 'downloading' || updateState.phase === 'installing') return Promise.resolve();
  running = (async () => {
    try {
      if (appState.snap?.voice) {
        const yes = await confirmDialog({
          title: ['Обновить Brelk?', 'Update Brelk?'],
          message: ['Brelk перезапустится и завершит текущий звонок.', 'Brelk will restart and end your current call.'],
          accept: ['Обновить и перезапустить', 'Update and restart'],
          cancel: ['Позже', 'Later'],
        });
        if (!yes) return;
      }
      await installUpdate();
    } finally {
      running = null;
    }
  })();
  return running;
}

/** After the program was updated: one toast with the way to the release notes. */
export async function announceNewVersion(): Promise<void> {
  try {
    const version = await getVersion();
    const before = readLocal('brelk.lastVersion');
    writeLocal('brelk.lastVersion', version);
    if (!before || before === version) return;
    showToast('ok', tr('Brelk обновлён до ', 'Brelk was updated to ') + version, {
      ttl: 12_000,
      actions: [{ label: tr('Что нового', 'What’s new'), run: () => openSettingsPage('about') }],
    });
  } catch {
    // no version known: nothing to announce
  }
}

export const MINUTE = 60_000;

/** Re-checks every 30 minutes, and on focus or when shown after 5 minutes. */
export function scheduleUpdateChecks(): () => void {
  let last = Date.now();
  const recheck = (gap: number) => {
    if (updateState.phase !== 'idle' || Date.now() - last < gap) return;
    last = Date.now();
    void checkForUpdates(15_000);
  };
  const timer = setInterval(() => recheck(25 * MINUTE), 30 * MINUTE);
  const focus = () => recheck(5 * MINUTE);
  const visible = () => {
    if (document.visibilityState === 'visible') recheck(5 * MINUTE);
  };
  if (typeof window !== 'undefined') window.addEventListener('focus', focus);
  if (typeof document !== 'undefined') document.addEventListener('visibilitychange', visible);
  return () => {
    clearInterval(timer);
    if (typeof window !== 'undefined') window.removeEventListener('focus', focus);
    if (typeof document !== 'undefined') document.removeEventListener('visibilitychange', visible);
  };
}

/** For tests. */
export function resetUpdateState(): void {
  running = null;
  Object.assign(updateState, {
    phase: 'idle', available: false, mandatory: false, current: '', version: '', notes: '', done: 0, total: 0, error: '',
  });
}

/** The update panel covers the window while downloading or installing, or after a failed install. */
export const updateShown = () =>
  updateState.phase === 'downloading' || updateState.phase === 'installing' || (updateState.phase === 'error' && updateState.available);
