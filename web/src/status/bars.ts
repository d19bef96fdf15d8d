// Which status bars show, in order of precedence; at most two are on screen.
import type { Snapshot, SyncStatus } from '../stores/snapshot';

export type BarKind = 'info' | 'warn' | 'danger';
export interface Bar {
  key: string;
  kind: BarKind;
  icon: string;
  text: readonly [string, string];
  /** The connection state behind a "conn" bar, the recovery state behind "rec". */
  state?: string;
  second?: readonly [string, string];
  device?: { id: string; name: string };
}

export type ConnRecord = Omit<SyncStatus, 'softLogout'>;

/** The snapshot's connection record, or "offline" when the browser has no network. */
export function effectiveConn(conn: ConnRecord | null | undefined, osOffline: boolean): ConnRecord | null {
  const c = conn ?? null;
  if (osOffline && (!c || c.state === 'online' || c.state === 'slow')) {
    return { state: 'offline', retryInMs: 0, attempt: 0, detail: 'navigator.onLine = false' };
  }
  return c;
}

export function micHint(ua: string): readonly [string, string] {
  if (ua.includes('Win')) return ['Параметры → Конфиденциальность → Микрофон → «Разрешить приложениям»', 'Settings → Privacy → Microphone → “Let apps access”'];
  if (ua.includes('Mac')) return ['Системные настройки → Конфиденциальность → Микрофон → Brelk', 'System Settings → Privacy → Microphone → Brelk'];
  return ['Проверьте, что микрофон не выключен в системе и выбран в Настройках Brelk', 'Make sure the mic isn’t muted in the system and is selected in Brelk Settings'];
}

export interface BarInput {
  snap: Snapshot | null;
  signInScene: boolean;
  sessionEnded: boolean;
  osOffline: boolean;
  hidden: Record<string, true>;
  poorVoice: boolean;
  ua: string;
}

export function buildBars(i: BarInput): Bar[] {
  if (!i.snap || i.signInScene) {
    return i.sessionEnded
      ? [{ key: 'ended', kind: 'warn', icon: 'logout', text: ['Вы вышли из Brelk на этом устройстве: возможно, нажали «Выйти везде» или сменили пароль. Войдите снова.', 'You were signed out on this device — maybe “Sign out everywhere” or a password change. Please sign in again.'] }]
      : [];
  }
  const bars: Bar[] = [];
  const conn = effectiveConn(i.snap.conn, i.osOffline);
  switch (conn?.state) {
    case 'offline':
      bars.push({ key: 'conn', state: 'offline', kind: 'warn', icon: 'wifiOff', text: ['Нет интернета. Сообщения отправятся, когда связь вернётся.', 'No internet. Messages will be sent when you’re back online.'] });
      break;
    case 'server_down':
      bars.push({ key: 'conn', state: 'server_down', kind: 'warn', icon: 'netOff', text: ['Сервер Brelk не отвечает. Сообщения подождут — отправим сами.', 'The Brelk server isn’t responding. Messages will wait — we’ll send them.'] });
      break;
    case 'connecting':
      bars.push({ key: 'conn', state: 'connecting', kind: 'info', icon: 'refresh', text: ['Подключаемся…', 'Connecting…'] });
      break;
    case 'slow':
      bars.push({ key: 'slow', kind: 'info', icon: 'wifiWeak', text: ['Медленная связь — сообщения могут приходить с задержкой.', 'Slow connection — messages may arrive late.'] });
      break;
  }
  const voice = i.snap.voice;
  if (voice) {
    if (voice.net?.reconnecting) {
      bars.push({ key: 'vrec', kind: 'warn', icon: 'headphones', text: ['Голос переподключается… Вас пока не слышно.', 'Voice is reconnecting… nobody can hear you yet.'] });
    } else if (i.poorVoice) {
      bars.push({ key: 'vpoor', kind: 'info', icon: 'wifiWeak', text: ['Плохая связь в голосовом — вас может быть плохо слышно.', 'Poor voice connection — you may sound choppy.'] });
    }
    const mic = voice.mic?.state;
    if (mic === 'denied') {
      bars.push({ key: 'micdenied', kind: 'danger', icon: 'micOff', text: ['Brelk не может слушать микрофон — разрешите доступ в настройках системы.', 'Brelk can’t use the microphone — allow access in system settings.'], second: micHint(i.ua) });
    } else if (mic === 'missing') {
      bars.push({ key: 'micmissing', kind: 'warn', icon: 'micOff', text: ['Микрофон не найден — вас не слышно.', 'No microphone — nobody can hear you.'] });
    } else if (voice.monitoring) {
      bars.push({ key: 'monitor', kind: 'info', icon: 'headphones', text: ['Идёт «Послушать себя» — в звонке вас сейчас не слышно.', '“Hear myself” is on — nobody in the call can hear you now.'] });
    } else if (voice.speakingMuted) {
      bars.push({ key: 'spkmuted', kind: 'info', icon: 'micOff', text: ['Вы говорите, но микрофон выключен.', 'You’re talking, but your microphone is off.'] });
    }
  }
  const dev = i.snap.newDevices?.[0];
  if (dev) {
    const name = dev.name || 'Brelk';
    bars.push({
      key: 'dev:' + dev.id, kind: 'danger', icon: 'shield', device: { id: dev.id, name },
      text: [`Новый вход в ваш аккаунт: «${name}» (${dev.id}). Это вы?`, `New sign-in to your account: “${name}” (${dev.id}). Was it you?`],
    });
  }
  if (i.snap.recovery === 'disabled') {
    bars.push({ key: 'rec', state: 'disabled', kind: 'info', icon: 'key', text: ['Нет ключа восстановления — на новом устройстве старые сообщения не откроются.', 'No recovery key — old messages won’t open on a new device.'] });
  } else if (i.snap.recovery === 'incomplete') {
    bars.push({ key: 'rec', state: 'incomplete', kind: 'info', icon: 'key', text: ['Старые сообщения на этом устройстве закрыты. Введите ключ восстановления.', 'Old messages are locked on this device. Enter your recovery key.'] });
  }
  return bars.filter((b) => !i.hidden[b.key]);
}

export const shownBars = (bars: Bar[]) => bars.slice(0, 2);

/** Poor call quality counts only after 3 s without interruption. */
export class PoorVoice {
  private since: number | null = null;
  observe(quality: string | undefined, now: number): void {
    const bad = quality === 'poor' || quality === 'lost';
    if (!bad) this.since = null;
    else if (this.since === null) this.since = now;
  }
  shown(now: number): boolean {
    return this.since !== null && now - this.since >= 3000;
  }
  /** Milliseconds until it shows, or null when it never will without a change. */
  dueIn(now: number): number | null {
    return this.since === null ? null : Math.max(0, this.since + 3000 - now);
  }
}

/** Minutes left before a lonely call is left. */
export const aloneMinutes = (aloneSecs: number, leaveMin: number) => Math.max(1, Math.ceil(leaveMin - aloneSecs / 60));

export const retryRemaining = (retryInMs: number, changedAt: number, now: number) => Math.max(0, retryInMs - (now - changedAt));
