// Alice pins Bob's message in the real window: Bob's client reads it in the room's pinned list and the
// pins panel lists it; unpinning from the panel empties Bob's list. Bob asks a poll; Alice votes in its
// card and Bob's client sees her vote, counted once. Alice forwards Bob's note into #random,
// reports it, sees that Bob read her message, finds Bob's mention in her inbox, pins the chat to the top
// and archives it, and Bob's client sees her typing. She saves Bob's file under a safe name in her home
// folder (it has no Downloads folder) and finally clears the room's history for herself.
// Usage (under dbus-run-session): node messages.mjs <program> <homeserver double>
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { Matrix } from './matrix.mjs';
import { runScenario } from './program.mjs';

const row = (id) => `[data-view=chat] [data-message-id=${JSON.stringify(id)}]`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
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
  await lab.showHoverButtons(window);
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

  // Forwarding: the copy reaches #random and names Bob as its first author.
  const direct = await bob.roomNamed('random');
  await window.run(click(`${row(note)} [data-action=forward]`));
  await window.until('the forward dialog', click(`[data-view=forward] [data-forward-target=${JSON.stringify(direct)}]`), 30_000);
  await window.clickText('Forward');
  const forwarded = async () => {
    const page = await bob.call('GET', `/rooms/${encodeURIComponent(direct)}/messages?dir=b&limit=10`);
    return page.chunk.find((e) => e.type === 'm.room.message' && e.content?.['org.zorv.forwarded']?.event_id === note);
  };
  for (let i = 0; i < 100 && !(await forwarded()); i++) await sleep(200);
  const copy = await forwarded();
  if (copy?.content?.body !== 'remember the meeting at 10' || copy.content['org.zorv.forwarded'].sender !== '@bob:localhost') {
    throw new Error(`bob got the copy ${JSON.stringify(copy)}`);
  }

  // Reporting thanks the user once the server took the report.
  await window.run(click(`${row(note)} [data-action=report]`));
  await window.until('the report dialog', 'return !!document.querySelector("[data-view=report] textarea[name=report-reason]")', 30_000);
  await window.type('[data-view=report] textarea[name=report-reason]', 'spam');
  await window.clickText('Send report');
  await window.until('the thanks', 'return !!document.querySelector("[data-view=report] [data-report-done]")', 30_000);
  await window.clickText('Done');

  // Read by: Bob's receipt on Alice's message lists him.
  await window.type('[data-view=chat] textarea[name=composer]', 'did you read this?\uE007');
  const mine = await window.until(
    'alice’s question, sent',
    `const m = [...document.querySelectorAll('[data-view=chat] [data-author="@alice:localhost"]')].find((r) => r.textContent.includes('did you read this?') && r.dataset.messageId.startsWith('$'));
     return m ? m.dataset.messageId : null;`,
    30_000,
  );
  await bob.call('POST', `/rooms/${encodeURIComponent(general)}/receipt/m.read/${encodeURIComponent(mine)}`, {});
  await window.until(
    'bob among the readers',
    `const panel = document.querySelector('[data-view=readBy]');
     if (panel?.querySelector('[data-reader="@bob:localhost"]')) return true;
     if (!panel) document.querySelector(${JSON.stringify(`${row(mine)} [data-action=read-by]`)})?.click();
     else if (panel.querySelector('.brelk-readby__note')) panel.querySelector('button').click(); // asked before the receipt came
     return false;`,
    30_000,
  );

  // Bob's typing notice, then his mention of Alice in her inbox.
  await window.type('[data-view=chat] textarea[name=composer]', 'typing away');
  let typing = false;
  for (let i = 0; i < 50 && !typing; i++) {
    const sync = await bob.call('GET', '/sync?timeout=0');
    typing = (sync.rooms?.join?.[general]?.ephemeral?.events ?? []).some(
      (e) => e.type === 'm.typing' && e.content?.user_ids?.includes('@alice:localhost'),
    );
    if (!typing) await sleep(200);
  }
  if (!typing) throw new Error('bob never saw alice typing');
  const mention = (await bob.send(general, { msgtype: 'm.text', body: 'alice: look', 'm.mentions': { user_ids: ['@alice:localhost'] } })).event_id;
  await window.until(
    'the mention in the inbox',
    `if (!document.querySelector('[data-view=inbox]')) document.querySelector('.brelk-rail__inbox')?.click();
     return !!document.querySelector(${JSON.stringify(`[data-view=inbox] [data-inbox-item=${JSON.stringify(mention)}]`)});`,
    30_000,
  );
  await window.run(click('[data-view=inbox] [data-inbox-item]'));

  // Pinning the chat to the top, then archiving it, which unpins it. The tags are Alice's on the server,
  // and the page shows them in a snapshot built after the sync brought them back.
  const aliceElsewhere = await Matrix.signIn(lab.homeserver, 'alice', 'demo');
  const tags = async () =>
    Object.keys((await aliceElsewhere.call('GET', `/user/%40alice%3Alocalhost/rooms/${encodeURIComponent(general)}/tags`)).tags ?? {});
  const tagged = async (wanted) => {
    for (let i = 0; i < 100 && JSON.stringify(await tags()) !== JSON.stringify(wanted); i++) await sleep(200);
    if (JSON.stringify(await tags()) !== JSON.stringify(wanted)) throw new Error(`alice's tags are ${JSON.stringify(await tags())}`);
  };
  const pressed = (action) => `document.querySelector('[data-view=chat] [data-action=${action}]')?.getAttribute('aria-pressed')`;
  await window.until('the chat bar', click('[data-view=chat] [data-action=favourite]'), 30_000);
  await tagged(['m.favourite']);
  await bob.send(general, { msgtype: 'm.text', body: 'noted' }); // a later snapshot, built after the tags came
  await window.until('a favourite chat', `return ${pressed('favourite')} === 'true';`, 30_000);
  await window.run(click('[data-view=chat] [data-action=archive]'));
  await tagged(['m.lowpriority']);
  await bob.send(general, { msgtype: 'm.text', body: 'noted again' });
  await window.until(
    'an archived chat, no longer a favourite',
    `return ${pressed('archive')} === 'true' && ${pressed('favourite')} === 'false';`,
    30_000,
  );

  // Downloading Bob's file: its name is made safe and the file lands in the user's own folder.
  const upload = await fetch(`${lab.homeserver}/_matrix/media/v3/upload?filename=x`, {
    method: 'POST',
    headers: { 'content-type': 'text/plain', authorization: `Bearer ${bob.token}` },
    body: 'agenda: lunch',
  }).then((r) => r.json());
  const file = (await bob.send(general, { msgtype: 'm.file', body: '../plan.txt', url: upload.content_uri })).event_id;
  await window.until('the download action', click(`${row(file)} [data-action=download]`), 30_000);
  const saved = join(lab.env.HOME, 'brelk-.._plan.txt');
  let bytes = null;
  for (let i = 0; i < 100 && bytes === null; i++) {
    bytes = await readFile(saved, 'utf8').catch(() => null);
    if (bytes === null) await sleep(200);
  }
  if (bytes !== 'agenda: lunch') throw new Error(`saved ${JSON.stringify(bytes)} at ${saved}`);

  // Clearing the history hides every message so far, for Alice only.
  await window.run(click('[data-view=chat] [data-action=clear-history]'));
  await window.until('an empty room', 'return !document.querySelector("[data-view=chat] [data-message-id]");', 30_000);
  if (!(await bob.call('GET', `/rooms/${encodeURIComponent(general)}/messages?dir=b&limit=5`)).chunk.length) {
    throw new Error('the room lost its messages on the server');
  }
  await lab.close(window);
});
