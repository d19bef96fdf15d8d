// A member's context menu in a server: the moderation entries, then the friend part every user menu has.
import { backend } from '../bridge/backend';
import { tr } from '../lib/lang.svelte';
import { cleanSeparators, type MenuItem, type MenuSubEntry } from '../menu/menu';
import { friendMenuItems } from '../people/room-menu';
import type { ServerView, Snapshot } from '../stores/snapshot';
import {
  canAssignRole, canBan, canKick, canTimeout, displayName, levelOf, myLevelIn, timeoutActive, timeoutUntil,
} from './moderation';
import { openPeopleDialog, openTimeoutDialog, runModeration } from './moderation-ui.svelte';
import { assignableRoles, builtinClass, customRoles, modToast, roleOfLevel, roleToast } from './roles';
import { untilText } from './timeout-texts';
import { voiceModerationItems, type VoiceModDeps } from './voice-moderation';
import { markMoving } from './voice-moves.svelte';

const MOD_LEVEL = 50;

export interface MemberMenuDeps {
  run: typeof runModeration;
  openPeople: typeof openPeopleDialog;
  openTimeout: typeof openTimeoutDialog;
  setRole: (serverId: string, userId: string, level: number) => Promise<unknown>;
  untimeout: (serverId: string, userId: string) => Promise<unknown>;
  voiceMod: VoiceModDeps['voiceMod'];
  markMoving: VoiceModDeps['markMoving'];
  friendItems: (userId: string) => MenuItem[];
}

const liveDeps: MemberMenuDeps = {
  run: runModeration,
  openPeople: openPeopleDialog,
  openTimeout: openTimeoutDialog,
  setRole: (s, u, l) => backend.people.role(s, u, l),
  untimeout: (s, u) => backend.people.untimeout(s, u),
  voiceMod: (r, u, a, to) => backend.people.voiceMod(r, u, a, to),
  markMoving,
  friendItems: friendMenuItems,
};

export function memberMenuItems(
  snap: Snapshot | null,
  server: ServerView | null | undefined,
  userId: string,
  now: number,
  deps: MemberMenuDeps = liveDeps,
): MenuItem[] {
  const me = snap?.me ?? '';
  if (!server) return [];
  const name = displayName(snap, userId);
  const target = { serverId: server.id, userId };
  const items: MenuItem[] = [];
  const moderation: MenuSubEntry[] = [];

  if (canTimeout(server, userId, me)) {
    if (timeoutActive(server, userId, now)) {
      const time = untilText(timeoutUntil(server, userId), now);
      moderation.push({
        label: tr(`Снять тайм-аут (до ${time})`, `Remove timeout (until ${time})`),
        icon: 'clock',
        run: () => void deps.run('untimeout', () => deps.untimeout(server.id, userId), tr(`Тайм-аут снят: ${name}`, `Timeout removed: ${name}`)),
      });
    } else {
      moderation.push({ label: tr('Тайм-аут…', 'Timeout…'), icon: 'clock', run: () => deps.openTimeout(target) });
    }
  }

  const assign = canAssignRole(server, userId, me);
  const setLevel = (level: number, text: string) =>
    void deps.run('role', () => deps.setRole(server.id, userId, level), text, { reload: true });
  if (assign && customRoles(server).length === 0) {
    const cls = builtinClass(levelOf(server, userId));
    if (cls === 'member' && myLevelIn(server) > MOD_LEVEL)
      moderation.push({ label: tr('Сделать модератором', 'Make moderator'), icon: 'shield', run: () => setLevel(MOD_LEVEL, modToast(name, MOD_LEVEL)) });
    if (cls === 'mod')
      moderation.push({ label: tr('Снять модератора', 'Remove moderator'), icon: 'shield', run: () => setLevel(0, modToast(name, 0)) });
  }
  if (moderation.length) items.push({ label: tr('Модерация', 'Moderation'), icon: 'shield', sub: moderation });

  if (assign && customRoles(server).length > 0) {
    const current = roleOfLevel(server, levelOf(server, userId)).id;
    items.push({
      label: tr('Роль', 'Role'),
      icon: 'users',
      sub: assignableRoles(server).map((role) => ({
        label: role.name,
        checked: role.id === current,
        run: () => setLevel(role.level, roleToast(name, role)),
      })),
    });
  }

  const voice = voiceModerationItems(snap, server, userId, { run: deps.run, voiceMod: deps.voiceMod, markMoving: deps.markMoving });
  if (voice.length) items.push({ sep: true }, ...voice, { sep: true });

  if (canKick(server, userId, me))
    items.push({ label: tr('Выгнать с сервера', 'Kick from server'), icon: 'logout', danger: true, run: () => deps.openPeople('kick', target) });
  if (canBan(server, userId, me))
    items.push({ label: tr('Забанить', 'Ban'), icon: 'close', danger: true, run: () => deps.openPeople('ban', target) });
  items.push({ sep: true }, ...deps.friendItems(userId));
  return cleanSeparators(items);
}
