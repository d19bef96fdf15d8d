// A Discord server template turned into the layout a new server is made from.

/** Discord's template short-link host, its web hosts (current and former) and its invite host. */
export const DISCORD_TEMPLATE_HOST = 'discord.new';
export const DISCORD_WEB_HOSTS = ['discord.com', 'discordapp.com'] as const;
export const DISCORD_INVITE_HOST = 'discord.gg';

const hostPattern = (host: string) => host.replace(/[.]/g, '\\.');
const WEB_HOSTS = DISCORD_WEB_HOSTS.map(hostPattern).join('|');
const TEMPLATE_LINK = new RegExp(
  `(?:https?://)?(?:www\\.)?(?:${hostPattern(DISCORD_TEMPLATE_HOST)}|(?:${WEB_HOSTS})/template)/([A-Za-z0-9]{2,32})\\b`,
  'i',
);
const INVITE_LINK = new RegExp(`(?:${hostPattern(DISCORD_INVITE_HOST)}/|(?:${WEB_HOSTS})/invite/)`, 'i');

/** The template code of a pasted Discord template link; nothing for anything else. */
export function discordTemplateCode(text: string): string | null {
  return TEMPLATE_LINK.exec(text.trim())?.[1] ?? null;
}

/** The text is a Discord server invite, not a template link. */
export const isDiscordInvite = (text: string): boolean => INVITE_LINK.test(text.trim());

export interface TemplateChannel {
  name: string;
  voice?: true;
  private?: true;
  readOnly?: true;
  topic?: string;
  limit?: number;
}
export interface TemplateCategory {
  name: string;
  channels: TemplateChannel[];
}
export interface TemplateRole {
  name: string;
  color: string;
  level: number;
}
export interface ImportReport {
  channels: number;
  categories: number;
  roles: number;
  skipped: string[];
  simplified: string[];
  lost: string[];
}
export interface ConvertedTemplate {
  categories: TemplateCategory[];
  roles: TemplateRole[];
  topic: string;
  report: ImportReport;
}

const KICK_MEMBERS = 1n << 1n;
const BAN_MEMBERS = 1n << 2n;
const ADMINISTRATOR = 1n << 3n;
const MANAGE_CHANNELS = 1n << 4n;
const VIEW_CHANNEL = 1n << 10n;
const SEND_MESSAGES = 1n << 11n;
const MANAGE_MESSAGES = 1n << 13n;
const MANAGE_ROLES = 1n << 28n;
const MODERATOR_BITS = ADMINISTRATOR | KICK_MEMBERS | BAN_MEMBERS | MANAGE_MESSAGES | MANAGE_CHANNELS | MANAGE_ROLES;

const TEXT_TYPES = new Set([0, 5, 15]);
const VOICE_TYPES = new Set([2, 13]);
const CATEGORY_TYPE = 4;
const ANNOUNCEMENT_TYPE = 5;
const STAGE_TYPE = 13;
const FORUM_TYPE = 15;

const MAX_CHANNELS = 150;
const MAX_ROLES = 12;
const NO_COLOUR = '#8a8f98';

type Json = Record<string, unknown>;
const asObject = (value: unknown): Json => (value && typeof value === 'object' && !Array.isArray(value) ? (value as Json) : {});
const asList = (value: unknown): Json[] => (Array.isArray(value) ? value.map(asObject) : []);
const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const idText = (value: unknown): string => (typeof value === 'string' || typeof value === 'number' ? String(value) : '');
const cut = (value: string, n: number): string => value.slice(0, n);

/** Discord permission bits from their decimal text; missing or unreadable counts as none. */
export function permissionBits(value: unknown): bigint {
  const digits = typeof value === 'number' && Number.isSafeInteger(value) ? String(value) : text(value).trim();
  return /^[0-9]+$/.test(digits) ? BigInt(digits) : 0n;
}
const holds = (bits: bigint, wanted: bigint) => (bits & wanted) !== 0n;

interface Overwrite {
  id: string;
  type: number;
  allow: bigint;
  deny: bigint;
}
const overwritesOf = (channel: Json): Overwrite[] =>
  asList(channel.overwrites).map((o) => ({ id: idText(o.id), type: Number(o.type), allow: permissionBits(o.allow), deny: permissionBits(o.deny) }));

function colourOf(value: unknown): string {
  const colour = typeof value === 'number' && Number.isInteger(value) && value > 0 ? value : 0;
  return colour === 0 ? NO_COLOUR : '#' + colour.toString(16).toLowerCase().padStart(6, '0');
}

/** Levels from the top of a band down, never below its floor. */
const bandLevels = (count: number, top: number, floor: number): number[] =>
  Array.from({ length: count }, (_, i) => Math.max(floor, top - i));

/** The template as a new server's document with the report of what changed on the way. */
export function convertDiscordTemplate(template: unknown, ru: boolean): ConvertedTemplate {
  const say = (r: string, e: string) => (ru ? r : e);
  const source = asObject(template);
  const roles = asList(source.roles);
  const everyone = roles.length > 0 ? idText(roles[0].id) : '0';
  const roleNames = new Map(roles.map((r) => [idText(r.id), text(r.name)]));
  const moderatorRoles = new Set(roles.filter((r) => holds(permissionBits(r.permissions), MODERATOR_BITS)).map((r) => idText(r.id)));

  const all = asList(source.channels).map((channel, order) => ({ channel, order }));
  all.sort((a, b) => (Number(a.channel.position) || 0) - (Number(b.channel.position) || 0) || a.order - b.order);
  const byId = new Map(all.map(({ channel }) => [idText(channel.id), channel]));
  const everyoneDeny = (channel: Json): bigint => {
    const own = overwritesOf(channel).find((o) => o.type === 0 && o.id === everyone);
    if (own) return own.deny;
    const parent = byId.get(idText(channel.parent_id));
    return overwritesOf(parent ?? {}).find((o) => o.type === 0 && o.id === everyone)?.deny ?? 0n;
  };

  const categories = new Map<string, TemplateCategory>();
  for (const { channel } of all) {
    if (Number(channel.type) === CATEGORY_TYPE) categories.set(idText(channel.id), { name: cut(text(channel.name), 40), channels: [] });
  }
  const loose: TemplateChannel[] = [];
  const report: ImportReport = { channels: 0, categories: 0, roles: 0, skipped: [], simplified: [], lost: [] };
  let imported = 0;
  for (const { channel } of all) {
    const type = Number(channel.type);
    if (type === CATEGORY_TYPE) continue;
    const name = text(channel.name);
    const textLike = TEXT_TYPES.has(type);
    if (!textLike && !VOICE_TYPES.has(type)) {
      report.skipped.push(name);
      continue;
    }
    if (type === FORUM_TYPE) report.simplified.push('#' + name + say(': форум → обычный канал', ': forum → regular channel'));
    if (type === STAGE_TYPE) report.simplified.push(name + say(': трибуна → голосовой', ': stage → voice channel'));
    if (type === ANNOUNCEMENT_TYPE) report.simplified.push('#' + name + say(': объявления → «только чтение»', ': announcements → read-only'));
    const deny = everyoneDeny(channel);
    const hidden = holds(deny, VIEW_CHANNEL);
    if (hidden) {
      const own = overwritesOf(channel);
      const parent = byId.get(idText(channel.parent_id));
      const looked = asList(channel.overwrites).length > 0 ? own : overwritesOf(parent ?? {});
      const seers = looked
        .filter((o) => o.type === 0 && o.id !== everyone && !moderatorRoles.has(o.id) && holds(o.allow, VIEW_CHANNEL))
        .map((o) => roleNames.get(o.id))
        .filter((n): n is string => n !== undefined);
      if (seers.length > 0) {
        const list = seers.slice(0, 3).join(', ') + (seers.length > 3 ? '…' : '');
        const prefix = (textLike ? '#' : '') + name;
        report.lost.push(
          ru
            ? `${prefix}: в Discord ${seers.length === 1 ? 'видела роль' : 'видели роли'} ${list} — в Brelk увидят только модераторы и владелец (людям с ролью можно дать модератора или сделать канал открытым)`
            : `${prefix}: in Discord, ${seers.length === 1 ? 'role' : 'roles'} ${list} could see it — in Brelk only moderators and the owner will (make those people moderators or open the channel)`,
        );
      }
    }
    const record: TemplateChannel = { name: cut(name, 48) };
    if (!textLike) record.voice = true;
    if (hidden) record.private = true;
    if ((textLike && holds(deny, SEND_MESSAGES)) || type === ANNOUNCEMENT_TYPE) record.readOnly = true;
    const topic = text(channel.topic);
    if (topic) record.topic = cut(topic, 300);
    const limit = Number(channel.user_limit);
    if (!textLike && Number.isFinite(limit) && limit > 0) record.limit = Math.min(99, Math.floor(limit));
    if (imported >= MAX_CHANNELS) {
      report.skipped.push(name);
      continue;
    }
    imported += 1;
    const category = categories.get(idText(channel.parent_id));
    (category ? category.channels : loose).push(record);
  }

  const documentCategories: TemplateCategory[] = [];
  if (loose.length > 0) documentCategories.push({ name: '', channels: loose });
  for (const category of categories.values()) if (category.channels.length > 0) documentCategories.push(category);

  const kept = roles.slice(1).filter((r) => text(r.name) !== '' && !text(r.name).startsWith('@'));
  const admins = kept.filter((r) => holds(permissionBits(r.permissions), ADMINISTRATOR));
  const moderators = kept.filter((r) => !holds(permissionBits(r.permissions), ADMINISTRATOR) && holds(permissionBits(r.permissions), MODERATOR_BITS));
  const rest = kept.filter((r) => !holds(permissionBits(r.permissions), MODERATOR_BITS));
  if (kept.length > MAX_ROLES) {
    report.simplified.push(ru ? `ролей ${kept.length} — перенесены первые 12` : `${kept.length} roles — the first 12 were imported`);
  }
  const banded = (band: Json[], top: number, floor: number): TemplateRole[] => {
    const reversed = [...band].reverse();
    const levels = bandLevels(reversed.length, top, floor);
    return reversed.map((r, i) => ({ name: cut(text(r.name), 32), color: colourOf(r.color), level: levels[i] }));
  };
  const importedRoles = [...banded(admins, 99, 90), ...banded(moderators, 89, 60), ...banded(rest, 49, 10)].slice(0, MAX_ROLES);
  if (admins.length + moderators.length > 0) {
    report.simplified.push(
      say(
        'права ролей перенесены упрощённо: администраторы и модераторы — выше «Модератора», остальные — ниже',
        'role permissions are simplified: admins and moderators rank above “Moderator”, the rest below',
      ),
    );
  }

  report.channels = documentCategories.reduce((n, c) => n + c.channels.length, 0);
  report.categories = documentCategories.filter((c) => c.name !== '').length;
  report.roles = importedRoles.length;
  return { categories: documentCategories, roles: importedRoles, topic: cut(text(source.description), 300), report };
}

/** The imported server's name: the Discord server's, else the template's. */
export function templateServerName(template: unknown): string {
  const source = asObject(template);
  return text(source.guild) || text(source.name) || 'Discord';
}

/** The name field's preset: at most 48 characters, a long name cut at a word and marked with "…". */
export function presetServerName(name: string): string {
  if (name.length <= 48) return name;
  return name.slice(0, 47).replace(/\s+\S*$/, '') + '…';
}

/** The import form's line for a failed fetch. */
export function templateErrorText(failure: string, userText: string, ru: boolean): string {
  const say = (r: string, e: string) => (ru ? r : e);
  if (failure.includes('discord_template_not_found'))
    return say('Шаблон не найден: проверьте ссылку — возможно, его удалили в Discord.', 'Template not found: check the link — it may have been deleted in Discord.');
  if (failure.includes('discord_template_busy')) return say('Слишком много попыток — подождите пару минут.', 'Too many attempts — wait a couple of minutes.');
  if (failure.includes('discord_template_unavailable') || failure.includes('discord_template_bad'))
    return say('Discord сейчас не отвечает — попробуйте позже.', 'Discord isn’t responding right now — try again later.');
  return userText;
}

const ruPlural = (n: number, one: string, few: string, many: string): string => {
  const tens = n % 100;
  const last = n % 10;
  if (tens >= 11 && tens <= 14) return many;
  if (last === 1) return one;
  if (last >= 2 && last <= 4) return few;
  return many;
};

/** The preview's summary line: categories, channels and roles, leaving out no categories or roles. */
export function templateSummary(report: ImportReport, ru: boolean): string {
  const parts: string[] = [];
  const count = (n: number, ruForms: [string, string, string], en: [string, string]) =>
    `${n} ${ru ? ruPlural(n, ...ruForms) : en[n === 1 ? 0 : 1]}`;
  if (report.categories > 0) parts.push(count(report.categories, ['категория', 'категории', 'категорий'], ['category', 'categories']));
  parts.push(count(report.channels, ['канал', 'канала', 'каналов'], ['channel', 'channels']));
  if (report.roles > 0) parts.push(count(report.roles, ['роль', 'роли', 'ролей'], ['role', 'roles']));
  return parts.join(' · ');
}

/** The preview's notes: what was lost, what was simplified, what was skipped, what never comes along. */
export function templateNotes(report: ImportReport, ru: boolean): { warn: boolean; text: string }[] {
  const notes = [...report.lost.map((text) => ({ warn: true, text })), ...report.simplified.map((text) => ({ warn: false, text }))];
  if (report.skipped.length > 0) {
    const names = report.skipped.slice(0, 6).join(', ') + (report.skipped.length > 6 ? '…' : '');
    notes.push({ warn: false, text: (ru ? 'пропущено: ' : 'skipped: ') + names });
  }
  notes.push({
    warn: false,
    text: ru
      ? 'сообщения, участники, боты и эмодзи не переносятся — их нет в шаблоне Discord'
      : 'messages, members, bots and emoji aren’t imported — Discord templates don’t include them',
  });
  return notes;
}
