// The volume each stream owner was last given, applied to their streams as they appear.
import type { StreamView } from '../stores/snapshot';

export type StoredVolumes = Record<string, [number, boolean]>;

export function createStreamVolumes(stored: () => StoredVolumes, apply: (sid: string, volume: number, muted: boolean) => Promise<void>) {
  let seen = new Set<string>();
  return {
    /** Each stream of another participant seen for the first time gets its owner's stored volume. */
    applyStreamVolumes(streams: readonly StreamView[]) {
      const now = new Set<string>();
      for (const stream of streams) {
        if (stream.mine === true) continue;
        now.add(stream.id);
        if (seen.has(stream.id)) continue;
        const choice = stored()[stream.owner];
        if (Array.isArray(choice) && typeof choice[0] === 'number') {
          void apply(stream.id, choice[0], choice[1] === true).catch(() => {});
        }
      }
      seen = now;
    },
  };
}
