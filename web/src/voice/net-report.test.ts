import { describe, expect, it } from 'vitest';
import { historyBars, jitterIsBad, networkName, plottedHistory, relayLabel, routeKind } from './net-report';

describe('the network report', () => {
  it.each([
    ['udp', 'udp'],
    ['tcp', 'tcp'],
    ['relay', 'relay'],
    ['', 'detecting'],
    ['quic', 'detecting'],
  ])('reads the route %j as %s', (route, kind) => expect(routeKind(route)).toBe(kind));

  it.each([
    [{ relayHost: 'turn.example.org', relayProto: 'tls' }, 'TURN · TLS'],
    [{ relayHost: 'eu1.x', relayProto: null }, 'EU1'],
    [{ relayHost: null, relayProto: 'udp' }, 'UDP'],
    [{ relayHost: null, relayProto: null }, null],
  ])('shows the relay %j as %j', (report, label) => expect(relayLabel(report)).toBe(label));

  it('names the known network kinds only', () => {
    expect(['wifi', 'ethernet', 'cellular', 'vpn', 'loopback'].map((n) => networkName(n)?.[1])).toEqual([
      'Wi-Fi', 'Ethernet', 'cellular', 'VPN', 'loopback',
    ]);
    expect(networkName('unknown')).toBeNull();
    expect(networkName(null)).toBeNull();
  });

  it('plots the last 15 positive samples', () => {
    const history = [0, ...Array.from({ length: 20 }, (_, i) => i + 1), 0];
    expect(plottedHistory(history)).toEqual(Array.from({ length: 15 }, (_, i) => i + 6));
    expect(historyBars([10, 0, 20])).toEqual([0.5, 1]);
    expect(historyBars([])).toEqual([]);
  });

  it.each([
    [null, false],
    [20, false],
    [20.1, true],
  ])('counts a jitter of %j as bad: %s', (jitter, bad) => expect(jitterIsBad(jitter)).toBe(bad));
});
