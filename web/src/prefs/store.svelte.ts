// The preference document: loaded once, saved locally, pushed to the back end and
// roamed through the account.
import { backend } from '../bridge/backend';
import { backendExtras } from '../bridge/extras';
import { errorText } from '../lib/errors';
import { applyAppearance } from '../theme/appearance';
import { appState, audioUiState } from '../stores/state.svelte';
import { readLocal, writeLocal } from '../stores/storage';
import { defaultPrefs, mergePrefs, ROAMING_SECTIONS, type Prefs, type Section } from './defaults';
import { normaliseBitrate, toProcessingV1, toProcessingV2 } from './migrations';

type Plain = Record<string, unknown>;
const isMap = (v: unknown): v is Plain => typeof v === 'object' && v !== null && !Array.isArray(v);

export function loadPrefs(): Prefs {
  try {
    const text = readLocal('brelk.prefs');
    if (text !== null) {
      const stored = JSON.parse(text) as Plain;
      const doc = mergePrefs(defaultPrefs(), stored);
      const storedVoice = isMap(stored?.voice) ? stored.voice : undefined;
      const v1 = toProcessingV1(storedVoice);
      Object.assign(doc.voice, v1);
      Object.assign(doc.voice, toProcessingV2(storedVoice ? { ...storedVoice, ...v1 } : undefined));
      Object.assign(doc.voice, normaliseBitrate(storedVoice));
      writeLocal('brelk.prefs', JSON.stringify(doc));
      return doc;
    }
    const doc = defaultPrefs();
    const legacy = readLocal('brelk.voice');
    if (legacy !== null) {
      const old = JSON.parse(legacy) as Plain;
      doc.voice.mode = typeof old?.mode === 'string' ? old.mode : 'vad';
      doc.voice.pttKey = typeof old?.pttKey === 'string' ? old.pttKey : 'Mouse4';
    }
    return doc;
  } catch {
    return defaultPrefs();
  }
}

export const prefs: Prefs = $state(loadPrefs());

/** Re-reads storage into the live document (page start, tests). */
export function reloadPrefs(): void {
  Object.assign(prefs, loadPrefs());
}

export function savePrefs(): void {
  writeLocal('brelk.prefs', JSON.stringify($state.snapshot(prefs)));
}

export function corePrefsRecord(p: Prefs = prefs) {
  return {
    invites: p.privacy.invites,
    desktop: p.notify.desktop,
    mentionsOnly: p.notify.mentionsOnly,
    dnd: p.notify.dnd,
    voiceSounds: p.notify.soundVoice,
    preview: p.notify.preview,
    aloneLeaveMin: p.voice.aloneLeaveMin,
    ringVolume: p.notify.ringVolume,
  };
}

export function audioSettingsRecord(p: Prefs = prefs) {
  const v = p.voice as Prefs['voice'] & { inputRaw?: string };
  return {
    input: v.input,
    output: v.output,
    inputVolume: v.inputVolume,
    outputVolume: v.outputVolume,
    noise: v.noise,
    echo: v.echo,
    echoAuto: v.echoAuto,
    agc: v.agc,
    vadEnabled: v.vadEnabled,
    vadAuto: v.vadAuto,
    vadThreshold: v.vadThreshold,
    pttReleaseMs: v.pttReleaseMs,
    bitrate: v.bitrate,
    inputRaw: typeof v.inputRaw === 'string' ? v.inputRaw : 'auto',
  };
}

export const pttKeyOf = (p: Prefs = prefs) => (p.voice.mode === 'ptt' ? p.voice.pttKey : null);
export const hotkeysRecord = (p: Prefs = prefs) => ({ ...$state.snapshot(p.keys) });

const pushCore = () => backend.notifyPrefs(corePrefsRecord()).catch(() => {});

async function pushHotkeys() {
  audioUiState.hotkeysError = '';
  try {
    audioUiState.hotkeys = (await backendExtras.hotkeys(hotkeysRecord())) || '';
  } catch (err) {
    audioUiState.hotkeys = '';
    audioUiState.hotkeysError = errorText(err);
  }
}

let systemThemeWatch = false;
function watchSystemTheme() {
  if (systemThemeWatch || typeof window === 'undefined' || !window.matchMedia) return;
  systemThemeWatch = true;
  window.matchMedia('(prefers-color-scheme: light)').addEventListener('change', () => {
    if (prefs.appearance.theme === 'system') applyAppearanceSection();
  });
}

function applyAppearanceSection() {
  applyAppearance($state.snapshot(prefs.appearance));
}

export async function applyPrefs(section: Section, resendPtt = true): Promise<void> {
  switch (section) {
    case 'appearance':
      applyAppearanceSection();
      if (prefs.appearance.theme === 'system') watchSystemTheme();
      return;
    case 'voice':
      try {
        audioUiState.status = await backendExtras.audioSettings(audioSettingsRecord());
      } catch {
        // keep the previous status
      }
      if (appState.snap?.voice && resendPtt) {
        audioUiState.pttError = '';
        try {
          await backend.ptt(pttKeyOf());
        } catch (err) {
          audioUiState.pttError = errorText(err);
        }
      }
      await pushCore();
      return;
    case 'keys':
      await pushHotkeys();
      return;
    case 'privacy':
    case 'notify':
      await pushCore();
      return;
    case 'stream':
      return;
  }
}

export async function applyAllPrefs(): Promise<void> {
  void applyPrefs('appearance');
  // The voice step pushes the audio settings, the push-to-transmit key and the core preferences.
  await applyPrefs('voice', true);
}

// Timers of the slider case and of the roaming push.
let saveTimer: ReturnType<typeof setTimeout> | undefined;
let applyTimer: ReturnType<typeof setTimeout> | undefined;
let roamTimer: ReturnType<typeof setTimeout> | undefined;

export function roamingRecord() {
  const p = $state.snapshot(prefs);
  return { v: 1, ts: p.roamTs, stream: p.stream, privacy: p.privacy, notify: p.notify, appearance: p.appearance };
}

function sendRoaming() {
  roamTimer = undefined;
  if (!appState.snap) return;
  backendExtras.setAccountSettings(roamingRecord()).catch(() => {});
}

function scheduleRoamingPush() {
  if (roamTimer !== undefined) clearTimeout(roamTimer);
  roamTimer = setTimeout(sendRoaming, 1000);
}

/** Sends a scheduled roaming push at once (the page is being hidden). */
export function flushRoaming(): void {
  if (roamTimer === undefined) return;
  clearTimeout(roamTimer);
  sendRoaming();
}

if (typeof document !== 'undefined') {
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') flushRoaming();
  });
}

const isRoaming = (s: Section): boolean => (ROAMING_SECTIONS as readonly string[]).includes(s);

export function setPrefs(section: Section, patch: Record<string, unknown>): void {
  Object.assign(prefs[section] as Plain, patch);
  if (isRoaming(section)) {
    prefs.roamTs = Date.now();
    scheduleRoamingPush();
  }
  const values = Object.values(patch);
  const slider =
    section === 'voice' &&
    values.length > 0 &&
    values.every((v) => typeof v === 'number') &&
    !('mode' in patch) &&
    !('pttKey' in patch);
  if (slider) {
    if (saveTimer !== undefined) clearTimeout(saveTimer);
    saveTimer = setTimeout(() => {
      saveTimer = undefined;
      savePrefs();
    }, 300);
    if (applyTimer === undefined) {
      applyTimer = setTimeout(() => {
        applyTimer = undefined;
        void applyPrefs('voice', false);
      }, 50);
    }
    return;
  }
  savePrefs();
  const resend = section !== 'voice' || 'mode' in patch || 'pttKey' in patch;
  void applyPrefs(section, resend);
}

export async function pullRoaming(): Promise<void> {
  try {
    const record = await backendExtras.accountSettings();
    const ts = record?.ts ?? 0;
    if (record && ts > prefs.roamTs) {
      const defaults = defaultPrefs();
      for (const s of ROAMING_SECTIONS) {
        (prefs as Plain)[s] = mergePrefs(defaults[s] as Plain, record[s]);
      }
      prefs.roamTs = ts;
      savePrefs();
      applyPrefs('appearance');
    } else if (!record || ts < prefs.roamTs) {
      if (prefs.roamTs === 0) prefs.roamTs = Date.now();
      scheduleRoamingPush();
    }
  } catch {
    // the next change pushes again
  }
  await Promise.all([pushCore(), pushHotkeys()]);
}
