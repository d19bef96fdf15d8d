// Turns the back end's `brelk://notice` into toasts, sounds and scene changes.
import { tr } from '../lib/lang.svelte';
import { dndActive, playCue } from '../stores/cues';
import { openNoticeRoom } from '../stores/navigation';
import { showToast } from '../stores/toasts';
import type { ToastKind } from '../stores/state.svelte';

type Args = Record<string, unknown>;

/** What a notice needs of the rest of the page, passed in so tests can watch it. */
export interface NoticeOutlet {
  toast(kind: ToastKind, text: string, opts?: { key?: string; open?: () => void }): void;
  cue(kind: string): void;
  openRoom(roomId: string): void;
  dnd(): boolean;
}

const text = (v: unknown): string => (typeof v === 'string' ? v : '');

function voiceEndedText(reason: string): string {
  switch (reason) {
    case 'kicked':
      return tr('Вас отключили от голосового канала', 'You were removed from the voice channel');
    case 'network':
      return tr('Голосовой звонок прервался: нет связи', 'The voice call dropped: the connection was lost');
    default:
      return tr('Голосовой звонок прервался', 'Your voice call dropped');
  }
}

function deviceText(code: string, name: string, now: string): string {
  const device = name ? tr(` «${name}»`, ` “${name}”`) : '';
  const then = now ? tr(`, теперь «${now}»`, `, now “${now}”`) : '';
  switch (code) {
    case 'mic_missing':
      return tr(`Микрофон${device} не найден, выбран другой`, `Microphone${device} not found, another one is used`);
    case 'out_missing':
      return tr(`Устройство вывода${device} не найдено, выбрано другое`, `Output${device} not found, another one is used`);
    case 'no_mic':
      return tr('Микрофон не найден: вас не слышно', 'No microphone found: nobody can hear you');
    case 'mic_gone':
      return tr(`Микрофон${device} отключён`, `Microphone${device} was unplugged`) + then;
    default:
      return tr(`Устройство вывода${device} отключено`, `Output${device} was unplugged`) + then;
  }
}

/** Handles one notice; an unknown code or a malformed one is ignored. */
export function handleNotice(code: string, args: Args, out: NoticeOutlet): void {
  switch (code) {
    case 'back_online':
      out.toast('ok', tr('Связь восстановлена', 'Back online'), { key: 'connection' });
      return;
    case 'invited': {
      const room = text(args.room);
      const name = text(args.name) || room;
      out.toast('info', tr(`Вас добавили в «${name}»`, `You were added to “${name}”`), {
        open: room ? () => out.openRoom(room) : undefined,
      });
      return;
    }
    case 'message': {
      const room = text(args.room);
      const mention = args.mention === true;
      if (!out.dnd()) out.cue(mention ? 'mention' : 'message');
      if (!mention) return;
      const who = text(args.who);
      const place = text(args.place);
      out.toast('info', tr(`${who} упоминает вас в ${place}`, `${who} mentioned you in ${place}`), {
        open: room ? () => out.openRoom(room) : undefined,
      });
      return;
    }
    case 'message_sound':
      if (!out.dnd()) out.cue(args.mention === true ? 'mention' : 'message');
      return;
    case 'sfu_fallback': {
      const to = text(args.to);
      out.toast('warn', tr(`Основной голосовой сервер недоступен, звонок идёт через ${to}`, `The main voice server is down, the call goes through ${to}`), { key: 'voice' });
      return;
    }
    case 'mic_missing':
    case 'out_missing':
    case 'no_mic':
    case 'mic_gone':
    case 'out_gone':
      out.toast('warn', deviceText(code, text(args.name), text(args.now)), { key: code });
      return;
    case 'voice_elsewhere':
      out.toast('info', tr('Вы вошли в этот звонок с другого устройства', 'You joined this call from another device'));
      return;
    case 'voice_back':
      out.cue('voiceBack');
      out.toast('ok', tr('Голосовая связь восстановлена', 'Voice is back'), { key: 'voice' });
      return;
    case 'voice_ended':
      out.cue('voiceLost');
      out.toast('warn', voiceEndedText(text(args.reason)), { key: 'voice' });
      return;
    case 'left_alone':
      out.cue('voiceLost');
      out.toast('info', tr('Вы были одни в канале, и Brelk вышел из него', 'You were alone in the channel, so Brelk left it'), { key: 'voice' });
      return;
    case 'camera_lost': {
      const name = text(args.name);
      out.toast('warn', name ? tr(`Камера «${name}» перестала отвечать и выключена`, `Camera “${name}” stopped responding and was turned off`) : tr('Камера перестала отвечать и выключена', 'The camera stopped responding and was turned off'), { key: 'camera' });
      return;
    }
    case 'server_muted':
      out.toast('warn', tr('Модератор выключил вам микрофон', 'A moderator muted you'), { key: 'server-mute' });
      return;
    default:
      return;
  }
}

/** The page's outlet: real toasts, sounds and navigation. */
export function pageNoticeOutlet(soundOn: () => boolean): NoticeOutlet {
  return {
    toast: (kind, message, opts = {}) => {
      const actions = opts.open ? [{ label: tr('Открыть', 'Open'), run: opts.open }] : [];
      showToast(kind, message, { key: opts.key, actions });
    },
    cue: (kind) => playCue(kind, !soundOn(), { dnd: dndActive() }),
    openRoom: openNoticeRoom,
    dnd: dndActive,
  };
}

/** The payload of `brelk://notice` as sent: {code, args}. */
export function readNotice(payload: unknown): { code: string; args: Args } | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const { code, args } = payload as { code?: unknown; args?: unknown };
  if (typeof code !== 'string') return null;
  return { code, args: typeof args === 'object' && args !== null && !Array.isArray(args) ? (args as Args) : {} };
}

/** Makes this module the page's handler of `brelk://notice`. */
export function installNoticeHandler(install: (handler: (payload: unknown) => void) => void, soundOn: () => boolean): void {
  const outlet = pageNoticeOutlet(soundOn);
  install((payload) => {
    const notice = readNotice(payload);
    if (notice) handleNotice(notice.code, notice.args, outlet);
  });
}
