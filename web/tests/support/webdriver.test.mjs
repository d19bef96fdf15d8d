import http from 'node:http';
import { afterEach, describe, expect, it } from 'vitest';
import { Browser, SessionNotStarted } from './webdriver.mjs';

/** A WebDriver service that takes the new-session request and never answers it, as one whose program
 * never became reachable. */
async function silentService() {
  const requests = [];
  const server = http.createServer((request) => requests.push(request));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, requests, base: `http://127.0.0.1:${server.address().port}` };
}

describe('starting a session', () => {
  let service;
  afterEach(() => {
    service?.server.closeAllConnections();
    service?.server.close();
  });

  it('reports a given-up start as not started, with the reason, so that it can be tried again', async () => {
    service = await silentService();
    const giveUp = new AbortController();
    const start = Browser.start(service.base, '/bin/program', giveUp.signal);
    await expect.poll(() => service.requests.length).toBe(1);
    giveUp.abort('no session 45000 ms after the program came up');
    const error = await start.catch((thrown) => thrown);
    expect(error).toBeInstanceOf(SessionNotStarted);
    expect(error.message).toBe('no session 45000 ms after the program came up');
  });
});
