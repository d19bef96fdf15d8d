import { describe, expect, it, vi } from 'vitest';
import { retrySignIn, unanswered } from './sign-in-retry';

const offline = 'login: error sending request for url (http://hs.test/_matrix/client/v3/login)';

describe('a sign-in the server did not answer', () => {
  it.each([
    ['no network', offline, true],
    ['the server down', 'login: Connection refused', true],
    ['a wrong password', '[403 / M_FORBIDDEN] Invalid username or password', false],
  ])('%s is tried again: %s', (_n, failure, again) => expect(unanswered(failure)).toBe(again));

  it.each([
    ['goes again until it is answered', [offline, offline, null], true, [2000, 4000, 8000], 3, null],
    ['stops at a refusal and shows it', [offline, 'M_FORBIDDEN'], true, [2000, 4000], 2, 'M_FORBIDDEN'],
    ['stops once the form changed', [offline], false, [2000], 0, null],
  ])('%s', async (_n, answers, wanted, waits, attempts, refusedWith) => {
    const queue = [...answers];
    const attempt = vi.fn(async () => {
      const failure = queue.shift();
      if (failure) throw new Error(failure);
    });
    const seen: number[] = [];
    const refused = vi.fn();
    await retrySignIn({ attempt, wanted: () => wanted, wait: async (ms) => void seen.push(ms), refused });
    expect([seen, attempt.mock.calls.length]).toEqual([waits, attempts]);
    expect(refused.mock.calls.map(([e]) => String((e as Error).message))).toEqual(refusedWith ? [refusedWith] : []);
  });
});
