// How the call's network report reads on the page: the route, the relay, the kind of network, the
// round-trip samples worth plotting and whether the jitter is bad.
import type { NetReport } from '../bridge/records';

export type RouteKind = 'udp' | 'tcp' | 'relay' | 'detecting';

const ROUTES: readonly string[] = ['udp', 'tcp', 'relay'];
const NETWORKS: Record<string, readonly [string, string]> = {
  wifi: ['Wi-Fi', 'Wi-Fi'],
  ethernet: ['Ethernet', 'Ethernet'],
  cellular: ['мобильная сеть', 'cellular'],
  vpn: ['VPN', 'VPN'],
  loopback: ['loopback', 'loopback'],
};
const PLOTTED = 15;
const BAD_JITTER_MS = 20;

export const routeKind = (route: string): RouteKind => (ROUTES.includes(route) ? (route as RouteKind) : 'detecting');

/** The relay as "HOST · PROTO": the first label of its host and its protocol, upper case; null without one. */
export function relayLabel(report: Pick<NetReport, 'relayHost' | 'relayProto'>): string | null {
  const host = report.relayHost?.split('.')[0]?.toUpperCase() ?? '';
  const proto = report.relayProto?.toUpperCase() ?? '';
  const parts = [host, proto].filter((p) => p);
  return parts.length ? parts.join(' · ') : null;
}

/** The network kind by its name, in both languages; null for kinds the page does not name. */
export const networkName = (network: string | null): readonly [string, string] | null =>
  (network && NETWORKS[network]) || null;

/** The last 15 positive round trips, oldest first. */
export const plottedHistory = (history: readonly number[]): number[] => history.filter((ms) => ms > 0).slice(-PLOTTED);

export const jitterIsBad = (jitter: number | null): boolean => jitter !== null && jitter > BAD_JITTER_MS;

/** The bar heights of the plotted samples, 0 to 1 of the largest. */
export function historyBars(history: readonly number[]): number[] {
  const samples = plottedHistory(history);
  const top = Math.max(...samples, 1);
  return samples.map((ms) => ms / top);
}
