// Upload progress of pending files from the back end's progress events, keyed by the outbox item's id.
export const uploadProgress = $state<Record<string, number>>({});

/** Records one `brelk://progress` payload {id, sent, total}. */
export function recordProgress(payload: unknown): void {
  if (!payload || typeof payload !== 'object') return;
  const { id, sent, total } = payload as Record<string, unknown>;
  if (typeof id !== 'string' || typeof sent !== 'number') return;
  uploadProgress[id] = progressFraction(sent, typeof total === 'number' ? total : 0);
}

export const progressFraction = (sent: number, total: number): number => (total > 0 ? Math.min(1, Math.max(0, sent / total)) : 0);

/** The bar's width in percent: at least 3. */
export const barPercent = (fraction: number): number => Math.max(3, Math.round(fraction * 100));
