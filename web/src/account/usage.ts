// The performance page's arithmetic over two answers of `brelk_usage_full`.
import type { CallStats, UsageFull } from '../bridge/records';

/** What the page shows of an answer, and when it arrived (ms). */
export interface UsageSample extends Pick<UsageFull, 'usage' | 'inVoice'> {
  net: Pick<CallStats, 'bytes_sent' | 'bytes_received' | 'rtt_ms'> | null;
  at: number;
}

export const mb = (kib: number) => Math.round(kib / 1024);

/** The share of the whole machine in percent between two samples; nothing until there are two. */
export function cpuPercent(before: UsageSample | null, now: UsageSample): number | null {
  if (!before) return null;
  const seconds = (now.at - before.at) / 1000;
  if (seconds <= 0) return null;
  const spent = now.usage.cpu_ms + now.usage.ui_cpu_ms - (before.usage.cpu_ms + before.usage.ui_cpu_ms);
  return Math.max(0, spent / 10 / seconds / Math.max(1, now.usage.cpus));
}

export const percentText = (p: number | null) => (p === null ? '…' : p < 10 ? p.toFixed(1) : String(Math.round(p)));

/** Download and upload in kbit/s; nothing unless both samples come from a call. */
export function callRates(before: UsageSample | null, now: UsageSample): { down: number; up: number } | null {
  if (!before?.net || !now.net) return null;
  const seconds = (now.at - before.at) / 1000;
  if (seconds <= 0) return null;
  const rate = (a: number, b: number) => Math.max(0, ((b - a) * 8) / 1000 / seconds);
  return { down: rate(before.net.bytes_received, now.net.bytes_received), up: rate(before.net.bytes_sent, now.net.bytes_sent) };
}

export const rateText = (kbps: number, ru: boolean) =>
  kbps < 1000 ? `${Math.round(kbps)} ${ru ? 'кбит/с' : 'kbps'}` : `${(kbps / 1000).toFixed(1)} ${ru ? 'Мбит/с' : 'Mbps'}`;
