// Pop-out stream windows in the real program: the page asks for one and a window of its own opens with
// the stream viewer, titled as asked (Cyrillic included) and labelled with the run's counter; a second
// call opens a second window; the viewer of a stream that does not exist says it waits for the picture;
// the window's own close button closes it and leaves the main window. The app's name is shown once.
// Usage (under dbus-run-session, with the test sound server):
//   node stream-popout.mjs <program> <homeserver double> <media-server double>
import { waitFor } from '../support/processes.mjs';
import { runScenario } from './program.mjs';

const popout = (sid, title) =>
  `return fetch('ipc://localhost/brelk_popout', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ sid: ${JSON.stringify(sid)}, title: ${JSON.stringify(title)} }) }).then((r) => r.status);`;

/** Switches to the window whose address passes `test`. */
async function switchTo(browser, what, test) {
  await waitFor(what, async () => {
    for (const handle of await browser.call('GET', '/window/handles')) {
      await browser.call('POST', '/window', { handle });
      if (test(await browser.call('GET', '/url'))) return true;
    }
    return false;
  }, 30_000);
}

const shown = 'return [window.__BRELK_SHELL__?.label, document.querySelector(".zorv-titlebar__title")?.textContent]';

await runScenario('stream-popout', async (lab) => {
  const main = await lab.open();
  for (const title of ['Экран Боба', '']) {
    const status = await main.run(popout('TR a/b', title));
    if (status !== 200) throw new Error(`brelk_popout answered ${status}`);
  }

  const first = 'index.html?popout=TR%20a%2Fb&title=%D0%AD%D0%BA%D1%80%D0%B0%D0%BD%20%D0%91%D0%BE%D0%B1%D0%B0';
  await switchTo(main, 'the first pop-out', (url) => url.endsWith(first));
  await main.until('the viewer of the stream', 'return !!document.querySelector(\'[data-stream-viewer="TR a/b"]\')', 30_000);
  const one = await main.run(shown);
  if (one[0] !== 'stream-0' || one[1] !== 'Экран Боба') throw new Error(`the first pop-out: ${JSON.stringify(one)}`);
  await main.until('the waiting text', 'return !!document.querySelector("[data-stream-waiting]")', 10_000);

  // The second window: the next number, and for an empty title the app's name once, with nothing after it.
  await switchTo(main, 'the second pop-out', (url) => url.endsWith('popout=TR%20a%2Fb&title='));
  await main.until('its title bar', 'return !!document.querySelector(".zorv-titlebar__app")', 30_000);
  const two = await main.run(
    'return [window.__BRELK_SHELL__?.label, document.querySelector(".zorv-titlebar__app")?.textContent, document.querySelector(".zorv-titlebar__title")?.textContent ?? null]',
  );
  if (two[0] !== 'stream-1' || two[1] !== 'Brelk' || two[2] !== null) throw new Error(`the second pop-out: ${JSON.stringify(two)}`);

  // Its own close button closes it; the others stay.
  const before = (await main.call('GET', '/window/handles')).length;
  // The window goes with the click, so the click's own answer may find no window.
  await main.click('.zorv-winbtn--close').catch((error) => {
    if (!String(error).includes('no such window')) throw error;
  });
  await waitFor('the pop-out to close', async () => (await main.call('GET', '/window/handles')).length === before - 1, 20_000);
  await switchTo(main, 'the main window', (url) => !url.includes('popout='));
  await lab.close(main);
});
