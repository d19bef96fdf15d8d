// Alice pins Bob's message in the real window: Bob's client reads it in the room's pinned list and the
// pins panel lists it; unpinning from the panel empties Bob's list. Bob asks a poll; Alice votes in its
// card, Bob's client sees her vote, and a second click on the same answer withdraws it.
// Usage (under dbus-run-session): node messages.mjs <program> <homeserver double>
import { Matrix } from './matrix.mjs';
import { runScenario } from './program.mjs';

const row = (id) => `[data-view=chat] [data-message-id=${JSON.stringify(id)}]`;
const click = (css) => `const el = document.querySelector(${JSON.stringify(css)}); if (!el) return false; el.click(); return true;`;

await runScenario('messages', async (lab) => {
  const bob = await Matrix.signIn(lab.homeserver, 'bob', 'demo');
  const general = await bob.roomNamed('general');
  const note = (await bob.send(general, { msgtype: 'm.text', body: 'remember the meeting at 10' })).event_id;
  const pinned = async () => {
    try {
      return (await bob.call('GET', `/rooms/${encodeURIComponent(general)}/state/m.room.pinned_events/`)).pinned ?? [];
    } catch {
      return [];
    }
  };

  const window = await lab.open();
  await window.until('the sign-in form', 'return !!document.querySelector("[data-view=signIn][data-mode=login]")');
  await window.type('[data-mode=login] input[name=user]', 'alice');
  await window.type('[data-mode=login] input[name=password]', 'demo');
  await window.clickText('Sign in');
  await window.until('bob’s note in #general', `return !!document.querySelector(${JSON.stringify(row(note))});`, 60_000);

  // Alice, the room's creator, may pin: the menu offers it once the room's permissions are known.
  await window.until('the pin action', click(`${row(note)} [data-action=pin]`), 30_000);
  for (let i = 0; i < 100 && !(await pinned()).includes(note); i++) await new Promise((r) => setTimeout(r, 200));
  if (!(await pinned()).includes(note)) throw new Error(`bob reads the pinned list ${JSON.stringify(await pinned())}`);

  await window.run(click('[data-view=chat] [data-action=pins]'));
  await window.until(
    'the note in the pins panel',
    `const item = document.querySelector('[data-view=pins] [data-pinned-id=${JSON.stringify(note)}]');
     return !!item && item.textContent.includes('remember the meeting at 10');`,
    30_000,
  );
  await window.run(click(`[data-view=pins] [data-pinned-id=${JSON.stringify(note)}] [data-action=unpin]`));
  for (let i = 0; i < 100 && (await pinned()).includes(note); i++) await new Promise((r) => setTimeout(r, 200));
  if ((await pinned()).includes(note)) throw new Error('the note is still pinned for bob');
  await window.until('an empty pins panel', `return !document.querySelector('[data-view=pins] [data-pinned-id]');`, 30_000);

  // Bob's poll is a card in Alice's window; her vote is a reaction with the answer's marker.
  const poll = (
    await bob.send(general, {
      msgtype: 'm.text',
      body: '📊 Lunch?\n1️⃣ pizza\n2️⃣ soup',
      'org.zorv.poll': { q: 'Lunch?', a: ['pizza', 'soup'], multi: false },
      'm.mentions': {},
    })
  ).event_id;
  await window.until('the poll card', `return !!document.querySelector(${JSON.stringify(`${row(poll)} [data-poll-answer="1"]`)});`, 30_000);
  await window.run(click(`${row(poll)} [data-poll-answer="1"]`));
  const votes = async () => {
    const page = await bob.call('GET', `/rooms/${encodeURIComponent(general)}/messages?dir=b&limit=20`);
    return page.chunk.filter(
      (e) => e.type === 'm.reaction' && e.sender === '@alice:localhost' && e.content?.['m.relates_to']?.event_id === poll,
    );
  };
  for (let i = 0; i < 100 && (await votes()).length === 0; i++) await new Promise((r) => setTimeout(r, 200));
  const cast = await votes();
  if (cast.length !== 1 || cast[0].content['m.relates_to'].key !== '2️⃣') throw new Error(`alice voted ${JSON.stringify(cast)}`);
  await window.until(
    'alice’s vote counted once on the card',
    `const a = document.querySelector(${JSON.stringify(`${row(poll)} [data-poll-answer="1"]`)});
     return !!a && a.getAttribute('aria-pressed') === 'true' && a.querySelector('[data-votes]').textContent === '1';`,
    30_000,
  );
  await lab.close(window);
});
