// Upload progress of pending files from the back end's progress events, keyed by the outbox item's id.
import type { UploadProgress } from '../bridge/records';

export const uploadProgress = $state<Record<string, number>>({});

/** Records one `brelk://progress` payload. */
export function recordProgress({ id, sent, total }: UploadProgress): void {
  uploadProgress[id] = progressFraction(sent, total);
}

export const progressFraction = (sent: number, total: number): number => (total > 0 ? Math.min(1, Math.max(0, sent / total)) : 0);

/** The bar's width in percent: at least 3. */
export const barPercent = (fraction: number): number => Math.max(3, Math.round(fraction * 100));
