import { describe, expect, it, vi } from 'vitest';
import { createStreamDucking } from './stream-ducking';

describe('createStreamDucking', () => {
  it('sends the choice to each call as it starts and on every change during it', async () => {
    const send = vi.fn(async () => undefined);
    const ducking = createStreamDucking(send);
    ducking.follow(null, { on: true, strength: 50 });
    expect(send).not.toHaveBeenCalled();
    ducking.follow('voice:!a', { on: true, strength: 50 });
    ducking.follow('voice:!a', { on: true, strength: 50 });
    expect(send.mock.calls).toEqual([[true, 50]]);
    ducking.follow('voice:!a', { on: false, strength: 50 });
    ducking.follow('voice:!a', { on: false, strength: 140 });
    ducking.follow(null, { on: false, strength: 100 });
    ducking.follow('voice:!a', { on: false, strength: 100 });
    expect(send.mock.calls).toEqual([[true, 50], [false, 50], [false, 100], [false, 100]]);
  });

  it('tries again after a send that failed', async () => {
    const send = vi.fn().mockRejectedValueOnce(new Error('not in a call')).mockResolvedValue(undefined);
    const ducking = createStreamDucking(send);
    ducking.follow('voice:!a', { on: true, strength: 30 });
    await vi.waitFor(() => expect(send).toHaveBeenCalledTimes(1));
    await Promise.resolve();
    ducking.follow('voice:!a', { on: true, strength: 30 });
    expect(send).toHaveBeenCalledTimes(2);
  });
});
