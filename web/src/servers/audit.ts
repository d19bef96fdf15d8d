// The audit log as the page shows it: one sentence per entry, the entries of the invite-link service
// account left out, and the search over names and sentences.
import type { AuditEntry } from '../bridge/records';
import { currentLang, tr, type Lang } from '../lib/lang.svelte';
import type { ServerView } from '../stores/snapshot';
import { roleOfLevel } from './roles';

export type { AuditEntry };

/** The service account that manages invite links on the homeserver; its user id begins this way. */
export const SERVICE_ACCOUNT_PREFIX = '@brelk-gate:';

/** Entries done by or to the service account are housekeeping. Only who acted and on whom count:
 * a reason typed by a moderator must not hide the entry. */
export const auditShown = (entry: AuditEntry): boolean =>
  !entry.actor.startsWith(SERVICE_ACCOUNT_PREFIX) && !entry.target.startsWith(SERVICE_ACCOUNT_PREFIX);

const locale = (lang: Lang) => (lang === 'en' ? 'en-US' : 'ru-RU');

export function auditTime(ts: number, lang: Lang = currentLang()): string {
  return new Intl.DateTimeFormat(locale(lang), { day: 'numeric', month: 'short', hour: 'numeric', minute: '2-digit' }).format(new Date(ts));
}

export interface AuditContext {
  server: ServerView | null | undefined;
  /** The name of a user id as the page shows it. */
  nameOf: (userId: string) => string;
}

const targetShown = (target: string, ctx: AuditContext) => (target.startsWith('@') ? ctx.nameOf(target) : target);

function split(detail: string): [string, string] {
  const at = detail.indexOf('|');
  return at < 0 ? [detail, ''] : [detail.slice(0, at), detail.slice(at + 1)];
}

const withTail = (base: string, tail: string) => (tail ? `${base} — ${tail}` : base);

/** The entry's description (the part after the actor's name). */
export function describeAudit(entry: AuditEntry, ctx: AuditContext): string {
  const target = targetShown(entry.target, ctx);
  const detail = entry.detail;
  switch (entry.action) {
    case 'kick':
      return withTail(tr(`выгнал(а) ${target}`, `kicked ${target}`), detail);
    case 'ban':
      return withTail(tr(`забанил(а) ${target}`, `banned ${target}`), detail);
    case 'unban':
      return tr(`разбанил(а) ${target}`, `unbanned ${target}`);
    case 'role': {
      const arrow = detail.indexOf('→');
      const level = arrow < 0 ? 0 : Number.parseInt(detail.slice(arrow + 1), 10) || 0;
      if (level <= 0) return tr(`снял(а) роль с ${target}`, `removed ${target}’s role`);
      const role = roleOfLevel(ctx.server, level).name;
      return tr(`выдал(а) ${target} роль «${role}»`, `gave ${target} the “${role}” role`);
    }
    case 'timeout': {
      const [untilPart, reason] = split(detail);
      const until = untilPart && Number(untilPart) > 0 ? auditTime(Number(untilPart)) : '?';
      return withTail(tr(`дал(а) тайм-аут ${target} до ${until}`, `timed out ${target} until ${until}`), reason);
    }
    case 'untimeout':
      return tr(`снял(а) тайм-аут с ${target}`, `removed the timeout from ${target}`);
    case 'channel_create':
      return tr(`создал(а) канал «${detail}»`, `created channel “${detail}”`);
    case 'channel_delete':
      return tr('удалил(а) канал', 'deleted a channel') + (detail ? tr(` «${detail}»`, ` “${detail}”`) : '');
    case 'channel_rename':
      return tr(`переименовал(а) канал: ${detail}`, `renamed a channel: ${detail}`);
    case 'channel_access':
      if (detail === 'private') return tr(`сделал(а) канал «${target}» приватным`, `made “${target}” private`);
      if (detail === 'public') return tr(`открыл(а) канал «${target}» для всех`, `opened “${target}” to everyone`);
      if (detail === 'readonly') return tr(`сделал(а) канал «${target}» только для чтения`, `made “${target}” read-only`);
      return tr(`разрешил(а) всем писать в «${target}»`, `let everyone post in “${target}”`);
    case 'link_create':
      return tr('создал(а) ссылку-приглашение', 'created an invite link');
    case 'link_revoke':
      return tr('отозвал(а) ссылку-приглашение', 'revoked an invite link');
    case 'server_rename':
      return tr(`переименовал(а) сервер: ${detail}`, `renamed the server: ${detail}`);
    case 'server_perms':
      return detail.includes('invite 50')
        ? tr('закрыл(а) сервер: приглашают только модераторы', 'closed the server: only moderators invite')
        : tr('открыл(а) сервер: приглашать могут все', 'opened the server: everyone can invite');
    case 'server_community':
      return tr('сделал(а) сервер сообществом (публичным)', 'made the server a public community');
    case 'server_private':
      return tr('убрал(а) сервер из каталога (не сообщество)', 'removed the server from the directory');
    case 'category_create':
      return tr(`создал(а) категорию «${detail}»`, `created category “${detail}”`);
    case 'category_rename':
      return tr(`переименовал(а) категорию в «${detail}»`, `renamed a category to “${detail}”`);
    case 'category_delete':
      return tr(`удалил(а) категорию «${detail}»`, `deleted category “${detail}”`);
    case 'category_move':
      return tr('перенёс(ла) канал в другую категорию', 'moved a channel to another category');
    case 'voice_mute':
      return tr(`заглушил(а) ${target} для всех в «${detail}»`, `muted ${target} for everyone in “${detail}”`);
    case 'voice_unmute':
      return tr(`вернул(а) звук ${target} в «${detail}»`, `unmuted ${target} in “${detail}”`);
    case 'voice_move': {
      const [from, to] = split(detail);
      return tr(`переместил(а) ${target} из «${from}» в «${to}»`, `moved ${target} from “${from}” to “${to}”`);
    }
    case 'voice_disconnect':
      return tr(`отключил(а) ${target} от «${detail}»`, `disconnected ${target} from “${detail}”`);
    default:
      return tr('изменил(а) настройки сервера', 'changed server settings');
  }
}

/** The entries to list: the shown ones, narrowed to those whose actor name and description hold the
 * search text when one is given. */
export function auditFilter(entries: readonly AuditEntry[], search: string, ctx: AuditContext): AuditEntry[] {
  const needle = search.trim().toLowerCase();
  return entries.filter(
    (e) => auditShown(e) && (!needle || `${ctx.nameOf(e.actor)} ${describeAudit(e, ctx)}`.toLowerCase().includes(needle)),
  );
}
