import { describe, expect, it } from 'vitest';
import { callRates, cpuPercent, percentText, rateText, type UsageSample } from './usage';

const sample = (at: number, cpu: number, ui: number, net: UsageSample['net'] = null): UsageSample => ({
  usage: { rss_kib: 0, pss_kib: 0, cpu_ms: cpu, threads: 1, ui_rss_kib: 0, ui_cpu_ms: ui, ui_processes: 0, cpus: 4 },
  net,
  inVoice: net !== null,
  at,
});

describe('performance figures', () => {
  it('the processor share is of the whole machine and waits for a second answer', () => {
    expect(cpuPercent(null, sample(0, 0, 0))).toBe(null);
    // 400 ms of work in 2 s on 4 processors: 5 %.
    expect(cpuPercent(sample(0, 1000, 0), sample(2000, 1300, 100))).toBe(5);
    expect(cpuPercent(sample(0, 1000, 0), sample(2000, 900, 0))).toBe(0);
    expect([percentText(null), percentText(5), percentText(12.4)]).toEqual(['…', '5.0', '12']);
  });

  it('call rates need a call in both answers', () => {
    const net = (sent: number, received: number) => ({ bytes_sent: sent, bytes_received: received, rtt_ms: 0 });
    expect(callRates(sample(0, 0, 0), sample(2000, 0, 0, net(0, 0)))).toBe(null);
    expect(callRates(sample(0, 0, 0, net(0, 0)), sample(2000, 0, 0, net(25_000, 250_000)))).toEqual({ down: 1000, up: 100 });
    expect([rateText(999, true), rateText(1500, false)]).toEqual(['999 кбит/с', '1.5 Mbps']);
  });
});
