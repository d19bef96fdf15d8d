// Replies, threads, a server's sticker and a large upload in the real window, read by Bob's client:
// Bob answers a message far back in the history and Alice's window quotes it as an earlier message;
// Alice answers Bob's message, Bob deletes it and her quote says so, in English and in Russian. Alice
// writes in the thread of Bob's message and Bob's client reads the thread relation; Bob's answer to her
// inside the thread, sent as other clients send it, keeps its quote in her window. Alice sends the
// server's sticker from the Stickers tab, and a large file whose bar moves while it uploads.
// Usage (under dbus-run-session): node replies.mjs <program> <homeserver double>
import { Matrix } from './matrix.mjs';
import { runScenario } from './program.mjs';

const ENTER = '\uE007';
const COMPOSER = '[data-view=chat] textarea[name=composer]';
const ALICE = '@alice:localhost';
const BIG_FILE_BYTES = 45 * 1024 * 1024;
// Later messages that push the answered one beyond the pages the program loads at first.
const FILLERS = 300;

const row = (id) => `[data-view=chat] [data-message-id=${JSON.stringify(id)}]`;
const click = (css) => `const el = document.querySelector(${JSON.stringify(css)}); if (!el) return false; el.click(); return true;`;
const quoteIs = (id, text) =>
  `return document.querySelector(${JSON.stringify(`${row(id)} .brelk-msg__reply-text`)})?.textContent === ${JSON.stringify(text)};`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

await runScenario('replies', async (lab) => {
  const bob = await Matrix.signIn(lab.homeserver, 'bob', 'demo');
  const owner = await Matrix.signIn(lab.homeserver, 'alice', 'demo');
  const general = await bob.roomNamed('general');
  const space = await owner.roomNamed('Zorv Demo');
  const say = async (content) => (await bob.send(general, { 'm.mentions': {}, ...content })).event_id;

  const old = await say({ msgtype: 'm.text', body: 'the very first plan' });
  for (let i = 0; i < FILLERS; i++) await say({ msgtype: 'm.text', body: `filler ${i}` });
  const aboutOld = await say({ msgtype: 'm.text', body: 'about the first plan', 'm.relates_to': { 'm.in_reply_to': { event_id: old } } });
  const doomed = await say({ msgtype: 'm.text', body: 'this will be deleted' });
  const root = await say({ msgtype: 'm.text', body: 'a thread about lunch' });
  await owner.call('PUT', `/rooms/${encodeURIComponent(space)}/state/org.zorv.brelk.stickers/`, {
    list: [{ name: 'wave', mxc: 'mxc://localhost/wave', mime: 'image/png', w: 128, h: 128 }],
  });

  // Bob's client reads the room's newest events.
  const newest = async () =>
    (await bob.call('GET', `/rooms/${encodeURIComponent(general)}/messages?dir=b&limit=30`)).chunk.filter((e) => e.type === 'm.room.message');
  const aliceSent = async (what, test) => {
    for (let i = 0; i < 150; i++) {
      const found = (await newest()).find((e) => e.sender === ALICE && test(e));
      if (found) return found;
      await sleep(200);
    }
    throw new Error(`bob never read alice's ${what}: ${JSON.stringify(await newest())}`);
  };

  const window = await lab.openSignedIn('alice', 'demo', COMPOSER);
  // The message actions below are pressed in the buttons shown under the mouse.
  await lab.setAppearance(window, { hoverBar: true, lang: 'en' }, '');
  await window.until('bob’s answer to the old message', `return !!document.querySelector(${JSON.stringify(row(aboutOld))});`, 60_000);
  await window.until('the old message quoted as an earlier one', quoteIs(aboutOld, 'An earlier message'), 30_000);

  // Alice answers the message Bob then deletes.
  await window.until('the reply action', click(`${row(doomed)} [data-action=reply]`), 30_000);
  await window.type(COMPOSER, `answering that${ENTER}`);
  const answer = await aliceSent('answer', (e) => e.content?.['m.relates_to']?.['m.in_reply_to']?.event_id === doomed);
  if (answer.content.body !== 'answering that') throw new Error(`alice's answer reads ${JSON.stringify(answer.content)}`);
  await bob.call('PUT', `/rooms/${encodeURIComponent(general)}/redact/${encodeURIComponent(doomed)}/e2e-redact-${Date.now()}`, {});
  await window.until('the deleted message in alice’s quote', quoteIs(answer.event_id, 'Message deleted'), 30_000);
  const jump = await window.run(`return document.querySelector(${JSON.stringify(`${row(answer.event_id)} [data-reply-to]`)})?.title;`);
  if (jump !== 'Jump to message') throw new Error(`the quote is titled ${JSON.stringify(jump)}`);

  await lab.setAppearance(window, { lang: 'ru' });
  await window.until('alice’s answer after the reload', `return !!document.querySelector(${JSON.stringify(row(answer.event_id))});`, 60_000);
  await window.until('the deleted message in Russian', quoteIs(answer.event_id, 'Сообщение удалено'), 30_000);
  await window.until('the earlier message in Russian', quoteIs(aboutOld, 'Сообщение выше в истории'), 30_000);
  const jumpRu = await window.run(`return document.querySelector(${JSON.stringify(`${row(answer.event_id)} [data-reply-to]`)})?.title;`);
  if (jumpRu !== 'Перейти к сообщению') throw new Error(`the Russian quote is titled ${JSON.stringify(jumpRu)}`);
  await lab.setAppearance(window, { lang: 'en' });
  await window.until('the chat after the reload', `return !!document.querySelector(${JSON.stringify(row(root))}) && !!document.querySelector(${JSON.stringify(COMPOSER)});`, 60_000);

  // Alice writes in the thread; Bob answers her there as other clients do.
  await window.until('the thread action', click(`${row(root)} [data-action=thread]`), 30_000);
  await window.until('the composer in the thread', `return document.querySelector('[data-view=chat] .brelk-composer')?.dataset.thread === ${JSON.stringify(root)};`, 10_000);
  await window.type(COMPOSER, `soup for me${ENTER}`);
  const inThread = await aliceSent('thread message', (e) => e.content?.['m.relates_to']?.rel_type === 'm.thread');
  const relation = inThread.content['m.relates_to'];
  if (relation.event_id !== root || relation.is_falling_back !== true || relation['m.in_reply_to']?.event_id !== root) {
    throw new Error(`alice's thread message relates as ${JSON.stringify(relation)}`);
  }
  const bobInThread = await say({
    msgtype: 'm.text',
    body: 'soup it is',
    'm.relates_to': { rel_type: 'm.thread', event_id: root, 'm.in_reply_to': { event_id: inThread.event_id } },
  });
  await window.until(
    'bob’s answer in the thread, quoting alice',
    `const r = document.querySelector(${JSON.stringify(row(bobInThread))});
     return !!r && r.querySelector('[data-thread]')?.dataset.thread === ${JSON.stringify(root)}
       && r.querySelector('[data-reply-to]')?.dataset.replyTo === ${JSON.stringify(inThread.event_id)}
       && r.querySelector('.brelk-msg__reply-text')?.textContent === 'soup for me';`,
    30_000,
  );
  await window.run(`document.querySelector(${JSON.stringify(COMPOSER)}).dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));`);
  await window.until('the composer out of the thread', `return document.querySelector('[data-view=chat] .brelk-composer')?.dataset.mode === 'new';`, 10_000);

  // The server's sticker, from the Stickers tab.
  await window.run(click('[data-view=chat] [data-action=picker]'));
  await window.until('the Stickers tab', click('[data-picker] [data-tab=stickers]'), 10_000);
  await window.until('the server’s sticker', click('[data-picker] [data-server-sticker="wave"]'), 30_000);
  const sticker = await aliceSent('sticker', (e) => e.content?.['org.zorv.brelk.sticker'] === true);
  if (sticker.content.url !== 'mxc://localhost/wave' || sticker.content.body !== 'wave' || sticker.content.info?.w !== 128) {
    throw new Error(`alice's sticker reads ${JSON.stringify(sticker.content)}`);
  }

  // A large file: the page notes every percentage its bar shows while it uploads.
  await window.run(`
    window.__shownPercent = new Set();
    const note = () => {
      for (const line of document.querySelectorAll('[data-pending-file] .brelk-pending__line')) {
        const m = /(\\d+) %/.exec(line.textContent);
        if (m) window.__shownPercent.add(Number(m[1]));
      }
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
    const input = document.querySelector('[data-view=chat] input[type=file][name=attach]');
    const list = new DataTransfer();
    list.items.add(new File([new Uint8Array(${BIG_FILE_BYTES})], 'big.bin', { type: 'application/octet-stream' }));
    input.files = list.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));`);
  await window.until('the file in the tray', `return !!document.querySelector('[data-view=chat] [data-tray-item="big.bin"]');`, 30_000);
  await window.type(COMPOSER, ENTER);
  const file = await aliceSent('file', (e) => e.content?.body === 'big.bin');
  if (file.content.info?.size !== BIG_FILE_BYTES) throw new Error(`alice's file reads ${JSON.stringify(file.content)}`);
  const shown = await window.run('return [...window.__shownPercent].sort((a, b) => a - b);');
  if (!shown.some((p) => p > 0 && p < 100)) throw new Error(`the bar showed only ${JSON.stringify(shown)}`);
  await lab.close(window);
});
