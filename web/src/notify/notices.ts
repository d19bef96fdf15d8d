// Turns the back end's `brelk://notice` into toasts, sounds and scene changes: one case per notice code,
// and the compiler refuses a code without one.
import type { Notice } from '../bridge/records';
import { tr } from '../lib/lang.svelte';
import { peopleNoticeActions, type PeopleNoticeActions } from '../people/people-notices';
import { services } from '../app/services';
import { dndActive, playCue } from '../stores/cues';
import { openNoticeRoom } from '../stores/navigation';
import { SERVER_JOINED_TOAST, showToast } from '../stores/toasts';
import { appState, type ToastAction, type ToastKind } from '../stores/state.svelte';
import { runVoiceJoin } from '../voice/join-flow.svelte';

export interface NoticeToastOptions {
  /** A keyed toast replaces the one on screen with the same key. */
  key?: string;
  ttl?: number;
  action?: ToastAction;
  /** Not shown while a toast with this key stands. */
  yieldsTo?: string;
}

/** What a notice needs of the rest of the page, passed in so tests can watch it. */
export interface NoticeOutlet extends PeopleNoticeActions {
  toast(kind: ToastKind, text: string, opts?: NoticeToastOptions): void;
  cue(kind: string): void;
  dnd(): boolean;
  openRoom(roomId: string): void;
  /** Joins the voice channel ("voice:" and its room id) as the channel list does. */
  joinVoice(channelId: string): void;
  /** The voice channel the page last saw the user in, if any. */
  voiceChannel(): string | null;
  /** Joins that channel again at once, without the pre-join check. */
  rejoinVoice(channelId: string): void;
}

// Calls that dropped rather than were ended on purpose: the page joins the channel again.
const REJOIN_REASONS = new Set(['server', 'network', 'other']);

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

type DeviceNotice = Extract<Notice, { code: 'mic_missing' | 'out_missing' | 'no_mic' | 'mic_gone' | 'out_gone' }>;

function deviceText(notice: DeviceNotice): string {
  const name = notice.args.name;
  const device = name ? tr(` «${name}»`, ` “${name}”`) : '';
  switch (notice.code) {
    case 'mic_missing':
      return tr(`Микрофон${device} не найден, выбран другой`, `Microphone${device} not found, another one is used`);
    case 'out_missing':
      return tr(`Устройство вывода${device} не найдено, выбрано другое`, `Output${device} not found, another one is used`);
    case 'no_mic':
      return tr('Микрофон не найден: вас не слышно', 'No microphone found: nobody can hear you');
    case 'mic_gone':
      return tr(`Микрофон${device} отключён`, `Microphone${device} was unplugged`) + nowText(notice.args.now);
    case 'out_gone':
      return tr(`Устройство вывода${device} отключено`, `Output${device} was unplugged`) + nowText(notice.args.now);
  }
}

const nowText = (now: string): string => (now ? tr(`, теперь «${now}»`, `, now “${now}”`) : '');

const openAction = (out: NoticeOutlet, room: string): ToastAction | undefined =>
  room ? { label: tr('Открыть', 'Open'), run: () => out.openRoom(room) } : undefined;

/** Handles one notice. */
export function handleNotice(notice: Notice, out: NoticeOutlet): void {
  switch (notice.code) {
    case 'back_online':
      out.toast('ok', tr('Связь восстановлена', 'Back online'), { key: 'connection' });
      return;
    case 'route':
      // The router's own banner belongs to the connection views; this says that the path changed.
      if (notice.args.detour)
        out.toast('info', tr('Прямой путь к серверу закрыт — Brelk подключается в обход', 'The direct path to the server is blocked — Brelk connects another way'), { key: 'route' });
      else out.toast('ok', tr('Прямой путь к серверу снова открыт', 'The direct path to the server is open again'), { key: 'route' });
      return;
    case 'invited': {
      const { room } = notice.args;
      const name = notice.args.name || room;
      // Joining a server adds its rooms one after another: one toast, the latest, stands for them, and
      // none while the toast of the join itself stands.
      out.toast('info', tr(`Вас добавили в «${name}»`, `You were added to “${name}”`), {
        key: 'invited',
        yieldsTo: SERVER_JOINED_TOAST,
        action: openAction(out, room),
      });
      return;
    }
    case 'message': {
      const { room, who, place, mention } = notice.args;
      if (!out.dnd()) out.cue(mention ? 'mention' : 'message');
      if (!mention) return;
      out.toast('info', tr(`${who} упоминает вас в ${place}`, `${who} mentioned you in ${place}`), { action: openAction(out, room) });
      return;
    }
    case 'message_sound':
      if (!out.dnd()) out.cue(notice.args.mention ? 'mention' : 'message');
      return;
    case 'sfu_fallback': {
      const { to } = notice.args;
      out.toast('warn', tr(`Основной голосовой сервер недоступен, звонок идёт через ${to}`, `The main voice server is down, the call goes through ${to}`), { key: 'voice' });
      return;
    }
    case 'mic_missing':
    case 'out_missing':
    case 'no_mic':
    case 'mic_gone':
    case 'out_gone':
      out.toast('warn', deviceText(notice), { key: notice.code });
      return;
    case 'voice_elsewhere': {
      const { room } = notice.args;
      out.toast('info', tr('Вы вошли в этот звонок с другого устройства', 'You joined this call from another device'), {
        action: room ? { label: tr('Подключиться здесь', 'Connect here'), run: () => out.joinVoice(room) } : undefined,
      });
      return;
    }
    case 'voice_back':
      out.cue('voiceBack');
      out.toast('ok', tr('Голосовая связь восстановлена', 'Voice is back'), { key: 'voice' });
      return;
    case 'voice_ended': {
      out.cue('voiceLost');
      out.toast('warn', voiceEndedText(notice.args.reason), { key: 'voice' });
      const channel = out.voiceChannel();
      if (channel && REJOIN_REASONS.has(notice.args.reason)) out.rejoinVoice(channel);
      return;
    }
    case 'voice_moving': {
      const { by, name } = notice.args;
      out.toast('info', name ? tr(`${by} перемещает вас в «${name}»`, `${by} is moving you to “${name}”`) : tr(`${by} перемещает вас в другой голосовой канал`, `${by} is moving you to another voice channel`), { key: 'voice' });
      return;
    }
    case 'voice_moved': {
      const { by, name } = notice.args;
      out.toast('ok', name ? tr(`${by} переместил(а) вас в «${name}»`, `${by} moved you to “${name}”`) : tr(`${by} переместил(а) вас в другой голосовой канал`, `${by} moved you to another voice channel`), { key: 'voice' });
      return;
    }
    case 'left_alone':
      out.cue('voiceLost');
      out.toast('info', tr('Вы были одни в канале, и Brelk вышел из него', 'You were alone in the channel, so Brelk left it'), { key: 'voice' });
      return;
    case 'camera_lost': {
      const { name } = notice.args;
      out.toast('warn', name ? tr(`Камера «${name}» перестала отвечать и выключена`, `Camera “${name}” stopped responding and was turned off`) : tr('Камера перестала отвечать и выключена', 'The camera stopped responding and was turned off'), { key: 'camera' });
      return;
    }
    case 'server_muted':
      out.toast('warn', tr('Модератор выключил вам микрофон', 'A moderator muted you'), { key: 'server-mute' });
      return;
    case 'server_unmuted':
      // Takes the place of the moderator's mute toast.
      out.toast('ok', tr('Модератор вернул вам звук — микрофон можно включить', 'A moderator unmuted you — you can turn your mic on'), { ttl: 5000, key: 'server-mute' });
      return;
    case 'friend_request': {
      const { who } = notice.args;
      out.cue('mention');
      out.toast('info', tr(`${who} хочет добавить вас в друзья`, `${who} wants to be your friend`), {
        ttl: 8000,
        action: { label: tr('Открыть', 'Open'), run: () => out.openRequests() },
      });
      return;
    }
    case 'call_ring':
    case 'call_declined_one':
      // The incoming call shows as the call banner; a group call goes on after one member declines.
      return;
    case 'call_declined':
      out.toast('info', tr(`${notice.args.who} отклонил(а) звонок`, `${notice.args.who} declined the call`), { ttl: 4000 });
      return;
    case 'call_no_answer':
      out.toast('info', tr(`Нет ответа — ${notice.args.who} не взял(а) трубку`, `No answer — ${notice.args.who} didn’t pick up`), { ttl: 5000 });
      return;
    case 'call_ended':
      out.toast('info', tr('Звонок завершён', 'Call ended'), { ttl: 3000 });
      return;
    case 'call_missed': {
      const { who, room } = notice.args;
      out.toast('info', tr(`Пропущенный звонок: ${who}`, `Missed call from ${who}`), {
        ttl: 6000,
        action: room ? { label: tr('Перезвонить', 'Call back'), run: () => out.callBack(room) } : undefined,
      });
      return;
    }
    case 'channel_deleted': {
      // Leaving the deleted channel's view belongs to the channel views.
      const { name } = notice.args;
      out.toast('info', name ? tr(`Канал «${name}» удалён`, `The channel “${name}” was deleted`) : tr('Канал удалён', 'A channel was deleted'));
      return;
    }
    case 'space_deleted': {
      const { name } = notice.args;
      out.toast('info', name ? tr(`Сервер «${name}» удалён`, `The server “${name}” was deleted`) : tr('Сервер удалён', 'A server was deleted'));
      return;
    }
    default: {
      const unhandled: never = notice;
      return unhandled;
    }
  }
}

/** The page's outlet: real toasts, sounds and navigation. */
export function pageNoticeOutlet(soundOn: () => boolean): NoticeOutlet {
  return {
    ...peopleNoticeActions,
    toast: (kind, message, opts = {}) =>
      void showToast(kind, message, { key: opts.key, ttl: opts.ttl, yieldsTo: opts.yieldsTo, actions: opts.action ? [opts.action] : [] }),
    cue: (kind) => playCue(kind, !soundOn(), { dnd: dndActive() }),
    dnd: dndActive,
    openRoom: openNoticeRoom,
    joinVoice: (channelId) => services.openVoiceChannel(channelId),
    // The snapshot still holds the ended call: the back end pushes its update after the notice.
    voiceChannel: () => appState.snap?.voice?.channelId || null,
    rejoinVoice: (channelId) => void runVoiceJoin(channelId).catch(() => {}),
  };
}

/** Makes this module the page's handler of `brelk://notice`. */
export function installNoticeHandler(install: (handler: (notice: Notice) => void) => void, soundOn: () => boolean): void {
  const outlet = pageNoticeOutlet(soundOn);
  install((notice) => handleNotice(notice, outlet));
}
