import { afterEach, describe, expect, it } from 'vitest';
import { setLang } from './lang.svelte';
import { peopleErrorText } from './people-errors';

afterEach(() => setLang('ru'));

describe('peopleErrorText', () => {
  it.each([
    ['bad user id', 'Use Latin letters, digits, dot, dash or underscore.'],
    ['ban: M_FORBIDDEN: not allowed', 'You don’t have permission to do this.'],
    ['code:timeout_forbidden: Нельзя дать тайм-аут тому, у кого роль не ниже вашей', 'You don’t have permission to do this.'],
    ['only the owner may', 'You don’t have permission to do this.'],
    ['kick: M_LIMIT_EXCEEDED', 'Too many requests — try again in a minute.'],
    ['HTTP 429', 'Too many requests — try again in a minute.'],
    ['group is full', 'The group already has 10 people.'],
    ['yourself', 'That’s you 🙂'],
    ['unknown room !x:y', 'Failed: unknown room !x:y'],
    ['code:emoji_full: На сервере уже 50 эмодзи — удалите какой-нибудь', 'Failed: На сервере уже 50 эмодзи — удалите какой-нибудь'],
  ])('%s', (failure, wanted) => {
    setLang('en');
    expect(peopleErrorText(new Error(failure))).toBe(wanted);
  });

  it('keeps the first 200 characters of other failures', () => {
    expect(peopleErrorText('x'.repeat(300))).toBe('Не получилось: ' + 'x'.repeat(200));
  });
});
