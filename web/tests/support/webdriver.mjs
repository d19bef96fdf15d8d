// The few W3C WebDriver calls the window tests make, over fetch.
import { PATIENCE_MS, waitFor } from './processes.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {}

/** The new session was given up: the program the service started is not reachable. */
export class SessionNotStarted extends Error {}

export class Browser {
  /** Starts `program` through the WebDriver service at `base`; the program is told it is driven.
   * Throws `SessionNotStarted` when `giveUp` aborts before the service has answered. */
  static async start(base, program, giveUp) {
    const body = {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: program, args: ['--automation'] } } },
    };
    try {
      const answer = await call(base, 'POST', '/session', body, giveUp);
      return new Browser(base, answer.sessionId);
    } catch (error) {
      // An abort with a reason rejects with the reason itself, not with an AbortError.
      if (giveUp?.aborted) throw new SessionNotStarted(String(giveUp.reason));
      throw error;
    }
  }

  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  call(method, path, body) {
    return call(this.base, method, `/session/${this.id}${path}`, body);
  }

  /** Switches to the window whose page is `page` (the program's splash closes on its own). */
  async useWindow(page) {
    await waitFor(`the ${page} window`, async () => {
      for (const handle of await this.call('GET', '/window/handles')) {
        await this.call('POST', '/window', { handle });
        if ((await this.call('GET', '/url')).includes(page)) return true;
      }
      return false;
    });
  }

  run(script, ...args) {
    return this.call('POST', '/execute/sync', { script, args });
  }

  /** Waits until `script` returns something truthy in the page and returns it. */
  until(what, script, timeoutMs) {
    return waitFor(what, () => this.run(script), timeoutMs);
  }

  /** The element `css` names, once the page shows it: a view the page fetches when it is first opened
   * comes a moment after the click that opened it. */
  async find(css) {
    return this.#findShown({ using: 'css selector', value: css });
  }

  async #findShown(query, timeoutMs = PATIENCE_MS) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        return (await this.call('POST', '/element', query))[ELEMENT];
      } catch (error) {
        if (!(error instanceof WebDriverError) || !error.message.includes('no such element') || Date.now() > deadline) throw error;
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
    }
  }

  async type(css, text) {
    const element = await this.find(css);
    await this.call('POST', `/element/${element}/clear`, {});
    await this.call('POST', `/element/${element}/value`, { text });
  }

  async click(css) {
    await this.call('POST', `/element/${await this.find(css)}/click`, {});
  }

  /** Presses and releases one key through the WebDriver key actions (`key` as WebDriver codes it). */
  async pressKey(key) {
    await this.call('POST', '/actions', {
      actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
    });
  }

  /** Clicks the button whose visible text is exactly `text`. */
  async clickText(text) {
    const found = await this.#findShown({ using: 'xpath', value: `//button[normalize-space(.)=${JSON.stringify(text)}]` });
    await this.call('POST', `/element/${found}/click`, {});
  }

  /** Ends the session; the service ends the program with it. */
  async quit() {
    try {
      await this.call('DELETE', '');
    } catch {
      // the program may already have closed its last window
    }
  }
}

async function call(base, method, path, body, signal = undefined) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal,
  });
  const answer = await response.json();
  if (!response.ok) {
    throw new WebDriverError(`${method} ${path}: ${answer.value?.error} ${answer.value?.message ?? ''}`.trim());
  }
  return answer.value;
}
