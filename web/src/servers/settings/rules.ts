// The two rules of the permissions tab: who may invite (and make links), and who manages channels.
import type { ServerView } from '../../bridge/records';
import { rightLevel } from '../moderation';

export type RuleKey = 'invite' | 'channels';

export interface RuleOption {
  value: number;
  label: readonly [string, string];
}

export interface Rule {
  key: RuleKey;
  title: readonly [string, string];
  options: readonly [RuleOption, RuleOption];
}

export const RULES: readonly Rule[] = [
  {
    key: 'invite',
    title: ['Кто может приглашать', 'Who can invite'],
    options: [
      { value: 0, label: ['Все участники', 'Every member'] },
      { value: 50, label: ['Модераторы и владелец', 'Moderators and the owner'] },
    ],
  },
  {
    key: 'channels',
    title: ['Кто управляет каналами', 'Who manages channels'],
    options: [
      { value: 50, label: ['Модераторы и владелец', 'Moderators and the owner'] },
      { value: 100, label: ['Только владелец', 'Only the owner'] },
    ],
  },
];

/** The option the server's level matches: the first up to its level, else the last. */
export function chosenOption(server: ServerView, rule: Rule): number {
  const level = rightLevel(server, rule.key);
  const [low, high] = rule.options;
  return level <= low.value ? low.value : high.value;
}
