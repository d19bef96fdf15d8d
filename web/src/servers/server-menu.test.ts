import { describe, expect, it, vi } from 'vitest';
import type { Snapshot } from '../stores/snapshot';
import { serverSettingsItems } from './server-menu';

const snap = (myLevel: number) => ({ me: '@me:x', servers: [{ id: '!s', name: 'S', myLevel }] }) as unknown as Snapshot;

describe('serverSettingsItems', () => {
  it('offers the settings to those who may manage the server', () => {
    const open = vi.fn();
    const [item] = serverSettingsItems(snap(50), '!s', open) as Array<{ run: () => void }>;
    item.run();
    expect(open).toHaveBeenCalledWith('!s');
  });
  it.each([[0], [-1]])('offers nothing at level %i', (level) => expect(serverSettingsItems(snap(level), '!s')).toEqual([]));
  it('offers nothing for an unknown server', () => expect(serverSettingsItems(snap(100), '!x')).toEqual([]));
});
