// Alice and Bob chat in the real window: Alice's formatted message reaches Bob as the renderer's HTML;
// Bob's reply, its edit and his reaction appear in Alice's window; Alice's reaction shows as hers; and
// scrolling to the top loads older pages back to the room's start, in order and each message once, while
// the messages in view stay where they were.
// Usage (under dbus-run-session): node chat.mjs <program> <homeserver double>
import { Matrix } from './matrix.mjs';
import { runScenario } from './program.mjs';

const OLDER = 150;
const ENTER = '\uE007';
const row = (id) => `[data-view=chat] [data-message-id=${JSON.stringify(id)}]`;
const shownTexts = `return [...document.querySelectorAll('[data-view=chat] [data-message-id] .brelk-msg__text')].map((t) => t.textContent);`;

await runScenario('chat', async (lab) => {
  const bob = await Matrix.signIn(lab.homeserver, 'bob', 'demo');
  const general = await bob.roomNamed('general');
  for (let i = 0; i < OLDER; i++) await bob.send(general, { msgtype: 'm.text', body: `older ${i}` });

  const window = await lab.open();
  await lab.showHoverButtons(window);
  await window.until('the sign-in form', 'return !!document.querySelector("[data-view=signIn][data-mode=login]")');
  await window.type('[data-mode=login] input[name=user]', 'alice');
  await window.type('[data-mode=login] input[name=password]', 'demo');
  await window.clickText('Sign in');
  await window.until(
    'the newest message in #general',
    `const t = (() => { ${shownTexts} })(); return t.includes('older ${OLDER - 1}');`,
    60_000,
  );

  // Alice writes with markdown; the page shows it as the renderer's HTML and Bob gets the formatted body.
  await window.type('[data-view=chat] textarea[name=composer]', `hello **bob**${ENTER}`);
  const mine = await window.until(
    'alice’s message, sent',
    `const m = [...document.querySelectorAll('[data-view=chat] [data-author="@alice:localhost"]')].find((r) => r.querySelector('.brelk-msg__html strong')?.textContent === 'bob' && r.dataset.messageId.startsWith('$'));
     return m ? m.dataset.messageId : null;`,
    30_000,
  );
  const recent = await bob.call('GET', `/rooms/${encodeURIComponent(general)}/messages?dir=b&limit=5`);
  const sent = recent.chunk.find((e) => e.event_id === mine);
  if (sent?.content?.formatted_body !== 'hello <strong>bob</strong>') {
    throw new Error(`bob got ${JSON.stringify(sent?.content)}`);
  }

  // Bob answers, edits his answer and reacts to Alice's message.
  const reply = (await bob.send(general, {
    msgtype: 'm.text',
    body: '> <@alice:localhost> hello **bob**\n\nhi alice',
    'm.relates_to': { 'm.in_reply_to': { event_id: mine } },
  })).event_id;
  await bob.send(general, {
    msgtype: 'm.text',
    body: '* hi alice, edited',
    'm.new_content': { msgtype: 'm.text', body: 'hi alice, edited' },
    'm.relates_to': { rel_type: 'm.replace', event_id: reply },
  });
  await bob.call('PUT', `/rooms/${encodeURIComponent(general)}/send/m.reaction/e2e-react-${Date.now()}`, {
    'm.relates_to': { rel_type: 'm.annotation', event_id: mine, key: '👍' },
  });
  await window.until(
    'bob’s edited reply quoting alice',
    `const r = document.querySelector(${JSON.stringify(row(reply))});
     return !!r && r.querySelector('[data-reply-to]')?.dataset.replyTo === ${JSON.stringify(mine)} &&
       r.querySelector('.brelk-msg__text')?.textContent === 'hi alice, edited' && !!r.querySelector('.brelk-msg__edited');`,
    30_000,
  );
  await window.until(
    'bob’s reaction on alice’s message',
    `const b = document.querySelector(${JSON.stringify(`${row(mine)} [data-reaction="👍"]`)});
     return !!b && b.querySelector('.brelk-reaction__count')?.textContent === '1' && !b.classList.contains('is-mine');`,
    30_000,
  );

  // Alice reacts to the reply from its action bar.
  await window.run(`document.querySelector(${JSON.stringify(`${row(reply)} [data-action=react]`)}).click();`);
  await window.until(
    'alice’s own reaction on the reply',
    `return !!document.querySelector(${JSON.stringify(`${row(reply)} [data-reaction="👍"].is-mine`)});`,
    30_000,
  );

  // At the top an older page is added above the messages in view, which stay where they were.
  const listJs = `const list = document.querySelector('[data-view=chat] .brelk-chat__list');`;
  const seen = await window.run(`${listJs}
    list.scrollTop = 0;
    list.dispatchEvent(new Event('scroll'));
    const top = list.getBoundingClientRect().top;
    const first = [...list.querySelectorAll('[data-message-id]')].find((r) => r.getBoundingClientRect().bottom > top + 4);
    return { id: first.dataset.messageId, offset: first.getBoundingClientRect().top - top };`);
  const kept = await window.until(
    'the older page above the message in view',
    `${listJs}
     const row = list.querySelector('[data-message-id=' + JSON.stringify(${JSON.stringify(seen.id)}) + ']');
     if (!row || list.dataset.loading !== 'false' || list.scrollTop < 200) return null;
     return { offset: row.getBoundingClientRect().top - list.getBoundingClientRect().top };`,
    30_000,
  );
  if (Math.abs(kept.offset - seen.offset) > 80) {
    throw new Error(`the message in view moved from ${seen.offset} to ${kept.offset} px`);
  }

  // Scrolling to the top loads older pages until the room's start.
  const start = await window.until(
    'the start of the room',
    `const list = document.querySelector('[data-view=chat] .brelk-chat__list');
     list.scrollTop = 0;
     list.dispatchEvent(new Event('scroll'));
     const t = (() => { ${shownTexts} })();
     return t[0] === 'Welcome to Zorv Demo!' && list.dataset.loading === 'false' ? t : null;`,
    90_000,
  );
  const expected = ['Welcome to Zorv Demo!', 'Hi everyone', 'Hello from Carol', 'older 0', 'older 1', 'older 2'];
  if (JSON.stringify(start.slice(0, expected.length)) !== JSON.stringify(expected)) {
    throw new Error(`the room starts with ${JSON.stringify(start.slice(0, 10))}`);
  }
  await lab.close(window);
});
