export const ROAMING_SECTIONS = ['stream', 'privacy', 'notify', 'appearance'] as const;
export type RoamingSection = (typeof ROAMING_SECTIONS)[number];
export type Section = 'voice' | 'keys' | RoamingSection;

export function defaultPrefs() {
  return {
    voice: {
      input: '',
      output: '',
      inputVolume: 100,
      outputVolume: 100,
      noise: 'standard',
      echo: true,
      echoAuto: true,
      agc: true,
      vadEnabled: true,
      vadAuto: true,
      vadThreshold: -50,
      pttReleaseMs: 150,
      bitrate: 64,
      processingVersion: 2,
      mode: 'vad',
      pttKey: 'Mouse4',
      prejoin: true,
      aloneLeaveMin: 10,
      users: {} as Record<string, [number, boolean]>,
      streams: {} as Record<string, [number, boolean]>,
      camera: '',
      cameraPreview: true,
      spaceUnmute: true,
      soundboard: 70,
      soundboardBefore: 70,
    },
    keys: { mute: 'Ctrl+Shift+M', deafen: 'Ctrl+Shift+D', stopShare: 'Ctrl+Shift+S', camera: '', disconnect: '' },
    stream: { res: '1080', fps: 60, text: false, audio: true, duck: true, duckStrength: 50 },
    privacy: { invites: 'everyone', typing: true, receipts: true },
    notify: {
      desktop: true,
      preview: true,
      mentionsOnly: false,
      dnd: false,
      soundMessage: true,
      soundVoice: true,
      ringVolume: 80,
    },
    appearance: { theme: 'dark', accent: '', text: 'normal', compact: false, lang: 'auto' },
    roamTs: 0,
  };
}

export type Prefs = ReturnType<typeof defaultPrefs>;
type Plain = Record<string, unknown>;

const isMap = (v: unknown): v is Plain => typeof v === 'object' && v !== null && !Array.isArray(v);
const kind = (v: unknown) => (Array.isArray(v) ? 'array' : v === null ? 'null' : typeof v);

/** The stored document laid over the defaults: wrong types fall back, unknown plain values stay. */
export function mergePrefs<T extends Plain>(defaults: T, stored: unknown): T {
  const out: Plain = structuredClone(defaults);
  if (!isMap(stored)) return out as T;
  for (const [key, def] of Object.entries(defaults)) {
    const value = stored[key];
    if (value === undefined || value === null) continue;
    if (isMap(def) && Object.keys(def).length === 0) {
      if (isMap(value)) out[key] = structuredClone(value);
    } else if (isMap(def)) {
      out[key] = mergePrefs(def, value);
    } else if (kind(value) === kind(def)) {
      out[key] = value;
    }
  }
  for (const [key, value] of Object.entries(stored)) {
    if (key in defaults) continue;
    if (typeof value === 'string' || typeof value === 'number' || typeof value === 'boolean') out[key] = value;
  }
  return out as T;
}
