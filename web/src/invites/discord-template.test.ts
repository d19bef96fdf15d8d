import { describe, expect, it } from 'vitest';
import {
  convertDiscordTemplate,
  discordTemplateCode,
  isDiscordInvite,
  presetServerName,
  templateErrorText,
  templateNotes,
  templateServerName,
  templateSummary,
} from './discord-template';

describe('discordTemplateCode', () => {
  it.each([
    ['https://discord.new/AbCd1234', 'AbCd1234'],
    ['  look: HTTPS://WWW.Discord.com/template/xYz9?ref=1  ', 'xYz9'],
    ['discordapp.com/template/Q1w2E3/', 'Q1w2E3'],
    ['https://discord.new/' + 'a'.repeat(32), 'a'.repeat(32)],
    ['https://discord.new/' + 'a'.repeat(33), null],
    ['https://discord.new/a', null],
    ['https://discord.gg/AbCd1234', null],
    ['https://example.org/template/AbCd1234', null],
  ])('%s', (text, code) => {
    expect(discordTemplateCode(text)).toBe(code);
  });

  it('tells server invites apart', () => {
    expect(isDiscordInvite('https://discord.gg/abc')).toBe(true);
    expect(isDiscordInvite('https://discord.com/invite/abc')).toBe(true);
    expect(isDiscordInvite('https://discord.new/abc')).toBe(false);
  });
});

const everyone = { id: '1', name: '@everyone', permissions: '0' };
const channel = (id: number, type: number, name: string, more: Record<string, unknown> = {}) => ({ id, type, name, position: id, parent_id: null, ...more });

describe('convertDiscordTemplate', () => {
  it('takes access from the channel, else its category, and reads announcements and voice limits', () => {
    const hide = [{ id: '1', type: 0, allow: '0', deny: String(1 << 10) }];
    const mute = [{ id: '1', type: 0, allow: '0', deny: String(1 << 11) }];
    const { categories, report } = convertDiscordTemplate(
      {
        roles: [everyone],
        channels: [
          channel(10, 4, 'Staff', { overwrites: hide }),
          channel(11, 0, 'inherits', { parent_id: 10 }),
          channel(12, 0, 'own-open', { parent_id: 10, overwrites: [{ id: '1', type: 0, allow: '0', deny: '0' }] }),
          channel(1, 0, 'rules', { overwrites: mute, topic: 'Be nice' }),
          channel(2, 5, 'news'),
          channel(3, 2, 'Lounge', { user_limit: 150 }),
          channel(4, 2, 'Open mic', { user_limit: 0 }),
          channel(5, 0, 'chat', { user_limit: 5 }),
          channel(6, 15, 'help'),
          channel(7, 13, 'Stage'),
          channel(8, 6, 'store'),
          channel(20, 4, 'Empty'),
        ],
      },
      true,
    );
    expect(categories).toEqual([
      {
        name: '',
        channels: [
          { name: 'rules', readOnly: true, topic: 'Be nice' },
          { name: 'news', readOnly: true },
          { name: 'Lounge', voice: true, limit: 99 },
          { name: 'Open mic', voice: true },
          { name: 'chat' },
          { name: 'help' },
          { name: 'Stage', voice: true },
        ],
      },
      { name: 'Staff', channels: [{ name: 'inherits', private: true }, { name: 'own-open' }] },
    ]);
    expect(report).toMatchObject({ channels: 9, categories: 1, roles: 0, skipped: ['store'], lost: [] });
    expect(report.simplified).toEqual(['#news: объявления → «только чтение»', '#help: форум → обычный канал', 'Stage: трибуна → голосовой']);
  });

  it('bands the roles and keeps the first twelve', () => {
    const admin = String(1 << 3);
    const plain = { id: '9', name: 'C', permissions: '0', color: 0x00ff }; // colour padded
    const small = convertDiscordTemplate(
      { roles: [everyone, { id: '2', name: 'A', permissions: admin, color: 0xabcdef }, { id: '3', name: 'B', permissions: admin }, plain, { id: '5', name: '@here' }, { id: '6', name: '' }], channels: [] },
      false,
    );
    expect(small.roles).toEqual([
      { name: 'B', color: '#8a8f98', level: 99 },
      { name: 'A', color: '#abcdef', level: 98 },
      { name: 'C', color: '#0000ff', level: 49 },
    ]);
    expect(small.report.simplified).toEqual(['role permissions are simplified: admins and moderators rank above “Moderator”, the rest below']);

    // Bit 28 and above survive: MANAGE_ROLES makes a moderator.
    const many = Array.from({ length: 15 }, (_, i) => ({ id: String(100 + i), name: `r${i}`, permissions: admin }));
    const big = convertDiscordTemplate({ roles: [everyone, ...many, { id: '7', name: 'mods', permissions: String(2 ** 28 + 2 ** 40) }], channels: [] }, true);
    expect(big.roles.map((r) => r.level)).toEqual([99, 98, 97, 96, 95, 94, 93, 92, 91, 90, 90, 90]);
    expect(big.roles[0].name).toBe('r14');
    expect(big.report.roles).toBe(12);
    expect(big.report.simplified[0]).toBe('ролей 16 — перенесены первые 12');
  });

  it('names the roles that lose sight of a private channel, and skips past 150 channels', () => {
    const hide = { id: '1', type: 0, allow: '0', deny: String(1 << 10) };
    const see = (id: string) => ({ id, type: 0, allow: String(1 << 10), deny: '0' });
    const roles = [everyone, { id: '2', name: 'VIP', permissions: '0' }, { id: '3', name: 'Mod', permissions: String(1 << 1) }, { id: '4', name: 'Fans', permissions: '0' }];
    const { report } = convertDiscordTemplate(
      {
        roles,
        channels: [
          channel(1, 0, 'vip', { overwrites: [hide, see('2'), see('3'), see('404')] }),
          channel(2, 2, 'Backstage', { overwrites: [hide, see('2'), see('4')] }),
        ],
      },
      true,
    );
    expect(report.lost).toEqual([
      '#vip: в Discord видела роль VIP — в Brelk увидят только модераторы и владелец (людям с ролью можно дать модератора или сделать канал открытым)',
      'Backstage: в Discord видели роли VIP, Fans — в Brelk увидят только модераторы и владелец (людям с ролью можно дать модератора или сделать канал открытым)',
    ]);

    const channels = [channel(0, 4, 'Cat'), ...Array.from({ length: 152 }, (_, i) => channel(i + 1, 0, `c${i}`, { parent_id: i < 150 ? 999 : 0 }))];
    const cut = convertDiscordTemplate({ roles: [], channels }, true);
    expect(cut.report.channels).toBe(150);
    expect(cut.report.skipped).toEqual(['c150', 'c151']);
    expect(cut.categories.map((c) => c.name)).toEqual(['']);
  });

  it('cuts names and the topic, and reports templates without channels', () => {
    const { categories, topic, report } = convertDiscordTemplate(
      { description: 'd'.repeat(301), channels: [channel(1, 4, 'x'.repeat(41)), channel(2, 0, 'y'.repeat(49), { parent_id: 1, topic: 't'.repeat(301) })] },
      true,
    );
    expect(categories[0].name).toHaveLength(40);
    expect(categories[0].channels[0].name).toHaveLength(48);
    expect(categories[0].channels[0].topic).toHaveLength(300);
    expect(topic).toHaveLength(300);
    expect(report.categories).toBe(1);
    expect(convertDiscordTemplate({ channels: [channel(1, 4, 'only')] }, true).report.channels).toBe(0);
    expect(convertDiscordTemplate({}, true).topic).toBe('');
  });
});

describe('the import texts', () => {
  it('names the server and presets a long name at a word', () => {
    expect(templateServerName({ guild: 'G', name: 'T' })).toBe('G');
    expect(templateServerName({ guild: '', name: 'T' })).toBe('T');
    expect(templateServerName({})).toBe('Discord');
    expect(presetServerName('short')).toBe('short');
    expect(presetServerName('word '.repeat(12))).toBe('word word word word word word word word word…');
  });

  it.each([
    ['code:discord_template_not_found: x', 'Шаблон не найден: проверьте ссылку — возможно, его удалили в Discord.'],
    ['code:discord_template_busy: x', 'Слишком много попыток — подождите пару минут.'],
    ['code:discord_template_unavailable: x', 'Discord сейчас не отвечает — попробуйте позже.'],
    ['code:discord_template_bad: x', 'Discord сейчас не отвечает — попробуйте позже.'],
    ['discord template: timed out', 'own text'],
  ])('%s', (failure, shown) => {
    expect(templateErrorText(failure, 'own text', true)).toBe(shown);
  });

  it('sums up and notes the report', () => {
    const report = { channels: 5, categories: 0, roles: 1, skipped: ['a', 'b', 'c', 'd', 'e', 'f', 'g'], simplified: ['s'], lost: ['l'] };
    expect(templateSummary(report, true)).toBe('5 каналов · 1 роль');
    expect(templateSummary({ ...report, categories: 2, channels: 1, roles: 0 }, false)).toBe('2 categories · 1 channel');
    expect(templateNotes(report, false)).toEqual([
      { warn: true, text: 'l' },
      { warn: false, text: 's' },
      { warn: false, text: 'skipped: a, b, c, d, e, f…' },
      { warn: false, text: 'messages, members, bots and emoji aren’t imported — Discord templates don’t include them' },
    ]);
  });
});
