// The run command's second start: Alice signs in and writes in #general; the program ends, and so does the
// homeserver double, which starts again on the world file it kept in the home's data folder. The program's
// next start finds her signed in from the saved session, without the sign-in form, with her message there;
// the double still holds that message, and what Bob writes now reaches her window.
// Usage (under dbus-run-session): node demo-world-restart.mjs <program> <homeserver double>
import { Matrix } from './matrix.mjs';
import { runScenario } from './program.mjs';

const ENTER = '\uE007';
const signedIn = 'return !document.querySelector("[data-view=signIn]") && !!document.querySelector(".brelk-rail [data-server]")';
const messageShown = (id) =>
  `return document.querySelector(${JSON.stringify(`[data-view=chat] [data-message-id="${id}"] .brelk-msg__text`)})?.textContent ?? null;`;

await runScenario(
  'demo-world-restart',
  async (lab) => {
    let window = await lab.openSignedIn('alice', 'demo');
    const text = `kept across runs ${Date.now()}`;
    await window.until('the composer of #general', 'return !!document.querySelector("[data-view=chat] textarea[name=composer]")', 60_000);
    await window.type('[data-view=chat] textarea[name=composer]', `${text}${ENTER}`);
    const id = await window.until(
      'alice’s message, sent',
      `const m = [...document.querySelectorAll('[data-view=chat] [data-author="@alice:localhost"]')].find((r) => r.querySelector('.brelk-msg__text')?.textContent === ${JSON.stringify(text)} && r.dataset.messageId.startsWith('$'));
       return m ? m.dataset.messageId : null;`,
      30_000,
    );
    await lab.close(window);

    await lab.restartHomeserver();
    window = await lab.open();
    await window.until('the session restored on the kept world', signedIn, 60_000);
    if (await window.run('return !!document.querySelector("[data-view=signIn]")')) {
      throw new Error('the second start asked to sign in again');
    }
    const shown = await window.until('the message of the first run', messageShown(id), 60_000);
    if (shown !== text) throw new Error(`the message shows as ${JSON.stringify(shown)}`);

    const bob = await Matrix.signIn(lab.homeserver, 'bob', 'demo');
    const general = await bob.roomNamed('general');
    const recent = await bob.call('GET', `/rooms/${encodeURIComponent(general)}/messages?dir=b&limit=20`);
    if (!recent.chunk.some((e) => e.event_id === id && e.content?.body === text)) {
      throw new Error('the restarted homeserver double lost alice’s message');
    }
    const answer = (await bob.send(general, { msgtype: 'm.text', body: 'welcome back' })).event_id;
    const answered = await window.until('bob’s message after the restart', messageShown(answer), 60_000);
    if (answered !== 'welcome back') throw new Error(`bob’s message shows as ${JSON.stringify(answered)}`);
    await lab.close(window);
  },
  { world: true },
);
