// The extended profile fields of users as the page knows them: one record per user, fetched at most
// every five minutes, retried 30 s after a failure, and updated in place when the own fields are saved.
import { backend } from '../bridge/backend';
import type { ProfileExtra } from '../bridge/records';

export type { ProfileExtra };

export const EMPTY_EXTRA: ProfileExtra = { about: '', status: '', banner: '', accent: '', nameColor: '', joinSound: '', nameStyle: '' };
const isExtraKey = (key: string): key is keyof ProfileExtra => Object.hasOwn(EMPTY_EXTRA, key);

export const ABOUT_MAX = 1500;
export const STATUS_MAX = 60;
export const FRESH_MS = 300_000;
export const RETRY_AFTER_MS = 30_000;

export interface ExtraSource {
  fetch: (userId: string) => Promise<unknown>;
  save: (patch: Partial<ProfileExtra>) => Promise<void>;
  now: () => number;
}

interface Entry {
  extra: ProfileExtra;
  at: number;
}

/** Only the seven texts of an answer; anything else reads as empty. */
export function extraOf(answer: unknown): ProfileExtra {
  const out = { ...EMPTY_EXTRA };
  if (answer && typeof answer === 'object') {
    for (const [key, value] of Object.entries(answer)) {
      if (isExtraKey(key) && typeof value === 'string') out[key] = value;
    }
  }
  return out;
}

export class ProfileExtraCache {
  private readonly entries = $state<Record<string, Entry>>({});
  private readonly running = new Map<string, Promise<void>>();

  constructor(private readonly source: ExtraSource) {}

  /** The known record (or null), fetching it anew when there is none or it is stale. */
  get(userId: string): ProfileExtra | null {
    const entry = this.entries[userId];
    if (!entry || this.source.now() - entry.at >= FRESH_MS) void this.refresh(userId);
    return entry?.extra ?? null;
  }

  /** The record once any fetch it needs has ended. */
  async load(userId: string): Promise<ProfileExtra> {
    const entry = this.entries[userId];
    if (!entry || this.source.now() - entry.at >= FRESH_MS) await this.refresh(userId);
    return this.entries[userId]?.extra ?? { ...EMPTY_EXTRA };
  }

  /** The record fetched anew whatever its age (a failure keeps the old one). */
  async reload(userId: string): Promise<ProfileExtra> {
    await this.refresh(userId);
    return this.entries[userId]?.extra ?? { ...EMPTY_EXTRA };
  }

  /** Saves the given own fields (the others stay as they are) and keeps them as the own record. */
  async save(me: string, patch: Partial<ProfileExtra>): Promise<void> {
    await this.source.save(patch);
    const old = this.entries[me]?.extra ?? EMPTY_EXTRA;
    this.entries[me] = { extra: { ...old, ...patch }, at: this.source.now() };
  }

  private refresh(userId: string): Promise<void> {
    let run = this.running.get(userId);
    if (!run) {
      run = this.fetchOnce(userId).finally(() => this.running.delete(userId));
      this.running.set(userId, run);
    }
    return run;
  }

  private async fetchOnce(userId: string): Promise<void> {
    try {
      const answer = await this.source.fetch(userId);
      this.entries[userId] = { extra: { ...EMPTY_EXTRA, ...extraOf(answer) }, at: this.source.now() };
    } catch {
      const old = this.entries[userId]?.extra ?? { ...EMPTY_EXTRA };
      this.entries[userId] = { extra: old, at: this.source.now() - (FRESH_MS - RETRY_AFTER_MS) };
    }
  }
}

export const profileExtras = new ProfileExtraCache({
  fetch: (userId) => backend.profileExtra(userId),
  save: (patch) => backend.profileExtraSet(patch),
  now: () => Date.now(),
});
