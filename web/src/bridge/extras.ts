// Further bridge methods kept beside the stores. The shell module is loaded on the
// first call and reused afterwards.
import type { EventHandler, EventName } from './events';
import type { Answers, CommandName } from './records';

type ShellModule = typeof import('../shell');
let shellModule: Promise<ShellModule> | null = null;
const shell = () => (shellModule ??= import('../shell'));

type Args = Record<string, unknown>;
/** A command's answer, typed as the back end declares it (./records.ts). */
const call = async <C extends CommandName>(cmd: C, args?: Args): Promise<Answers[C]> =>
  (await shell()).invoke(cmd, args) as Promise<Answers[C]>;
const opt = <T>(value: T | undefined | null): T | null => (value === undefined ? null : value);

let counter = 0;
let lastSeq = 0;
/** Milliseconds × 1000 plus a wrapping counter, and never below the last one plus 1: grows within one
 *  millisecond, past 1000 calls in it, and when the system clock steps back. */
export function nextSeq(now: number = Date.now()): number {
  counter = (counter + 1) % 1000;
  lastSeq = Math.max(now * 1000 + counter, lastSeq + 1);
  return lastSeq;
}

/** Loads the bridge's events with the shell module, on the first subscription. */
const listenTo = async <E extends EventName>(event: E, handler: EventHandler<E>) =>
  (await import('./events')).listenTo(event, handler);

export const backendExtras = {
  profile: () => call('brelk_profile'),
  setDisplayName: (name: string) => call('brelk_set_display_name', { name }),
  setAvatar: (data: unknown, mime: string) => call('brelk_set_avatar', { data, mime }),
  removeAvatar: () => call('brelk_remove_avatar'),
  changePassword: (old: string, next: string, logoutOthers: boolean) =>
    call('brelk_change_password', { old, new: next, logoutOthers }),
  newRecoveryKey: (password: string) => call('brelk_new_recovery_key', { password }),
  recover: (key: string) => call('brelk_recover', { key }),
  saveRecoveryKey: (key: string, user: string) => call('brelk_save_recovery_key', { key, user }),
  sessions: () => call('brelk_sessions'),
  renameSession: (deviceId: string, name: string) => call('brelk_rename_session', { deviceId, name }),
  deactivateAccount: (password: string) => call('brelk_deactivate_account', { password }),
  signOutSessions: (deviceIds: string[], password: string) =>
    call('brelk_sign_out_sessions', { deviceIds, password }),
  verifyDevice: (deviceId: string) => call('brelk_verify_device', { deviceId }),
  verifyThisDevice: () => call('brelk_verify_this_device'),
  verifyAccept: (flowId: string) => call('brelk_verify_accept', { flowId }),
  verifyConfirm: (flowId: string, matches: boolean) => call('brelk_verify_confirm', { flowId, matches }),
  verifyCancel: (flowId: string) => call('brelk_verify_cancel', { flowId }),
  inviteAccept: (roomId: string) => call('brelk_invite_accept', { roomId }),
  inviteDecline: (roomId: string) => call('brelk_invite_decline', { roomId }),
  ignored: () => call('brelk_ignored'),
  ignore: (who: string) => call('brelk_ignore', { who }),
  unignore: (userId: string) => call('brelk_unignore', { userId }),
  accountSettings: () => call('brelk_account_settings'),
  setAccountSettings: (value: unknown) => call('brelk_set_account_settings', { value }),
  typing: (roomId: string, on: boolean) => call('brelk_typing', { roomId, on }),
  audioDevices: () => call('brelk_audio_devices'),
  audioSettings: (settings: Record<string, unknown>) => call('brelk_audio_settings', { settings }),
  micTest: (on: boolean) => call('brelk_mic_test', { on, seq: nextSeq() }),
  micMonitor: (on: boolean, live = false) => call('brelk_mic_monitor', { on, live, seq: nextSeq() }),
  micRecord: (secs: number) => call('brelk_mic_record', { secs }),
  micRecordStop: () => call('brelk_mic_record_stop'),
  voiceTestRecord: (secs = 8) => call('brelk_voice_test_record', { secs }),
  voiceTestPlay: (kind: string) => call('brelk_voice_test_play', { kind }),
  voiceTestCancel: () => call('brelk_voice_test_cancel'),
  voiceTestSave: () => call('brelk_voice_test_save'),
  testSound: () => call('brelk_test_sound'),
  cameras: () => call('brelk_cameras'),
  cameraOn: (device?: string | null) => call('brelk_camera_on', { device: device ? device : null }),
  cameraOff: () => call('brelk_camera_off'),
  startup: (enable?: boolean | null, minimized?: boolean | null) =>
    call('brelk_startup', { enable: opt(enable), minimized: opt(minimized) }),
  userVolume: (userId: string, volume: number, muted: boolean) => call('brelk_user_volume', { userId, volume, muted }),
  hotkeys: (keys: Record<string, string>) => call('brelk_hotkeys', { keys }),
  deafen: (deaf: boolean) => call('brelk_voice_deafen', { deaf }),
  usage: () => call('brelk_usage_full'),
  testNotification: (title: string, body: string) => call('brelk_test_notification', { title, body }),
  onMicLevel: (handler: EventHandler<'brelk://mic-level'>) => listenTo('brelk://mic-level', handler),
  onVoiceTest: (handler: EventHandler<'brelk://voice-test'>) => listenTo('brelk://voice-test', handler),
  onMicRecord: (handler: EventHandler<'brelk://mic-record'>) => listenTo('brelk://mic-record', handler),
  onHotkey: (handler: EventHandler<'brelk://hotkey'>) => listenTo('brelk://hotkey', handler),
};
