// alice's settings take effect at once: "who can invite you" set to Nobody declines bob's next invitation
// by itself, and a channel muted for an hour from the notifications page shows its mute's end there and
// tells her nothing of bob's next message in it, while his message in the other channel still reaches her.
// Usage (under dbus-run-session): node people-settings.mjs <program> <homeserver double>
import { Matrix } from './matrix.mjs';
import { runScenario } from './program.mjs';

const ALICE = '@alice:localhost';
const q = (css) => JSON.stringify(css);
const present = (css) => `return !!document.querySelector(${q(css)})`;

/** Clicks the open list's option whose text is `label` (or starts with it, with `prefix`). */
function pickOption(window, label, prefix = false) {
  return window.until(`the option ${label}`, `
    const option = [...document.querySelectorAll('[role=option]')]
      .find((o) => ${prefix ? `o.textContent.trim().startsWith(${q(label)})` : `o.textContent.trim() === ${q(label)}`} && o.getAttribute('aria-disabled') !== 'true');
    if (!option) return false;
    option.click();
    return true;`);
}

await runScenario('people-settings', async (lab) => {
  const window = await lab.openSignedIn('alice', 'demo');
  await lab.reloadPage(window, '', '?lang=en');
  await window.until('alice signed in again', present('.brelk-rail [data-server]'));
  const bob = await Matrix.signIn(lab.homeserver, 'bob', 'demo');

  // Privacy: nobody may invite alice; bob's invitation right after is declined by itself.
  await window.click('.brelk-me__gear');
  await window.until('the settings', present('[data-view=settings]'));
  await window.clickText('Privacy');
  await window.until('the privacy page', present('[data-page=privacy]'));
  await window.clickText('Nobody');
  const { room_id: room } = await bob.call('POST', '/createRoom', { name: 'Declined by itself', invite: [ALICE] });
  const membership = async () => (await bob.call('GET', `/rooms/${encodeURIComponent(room)}/state/m.room.member/${encodeURIComponent(ALICE)}`)).membership;
  const deadline = Date.now() + 60_000;
  while ((await membership()) !== 'leave') {
    if (Date.now() > deadline) throw new Error(`alice's membership stayed ${await membership()}`);
    await new Promise((resolve) => setTimeout(resolve, 250));
  }

  // Notifications: a channel gets a rule of its own and is muted for an hour.
  await window.clickText('Notifications');
  await window.until('the notifications page', present('[data-page=notifications]'));
  await window.click('.brelk-notify__add .zorv-select__button');
  await window.until('a channel among the choices', `return [...document.querySelectorAll('[role=option]')].some((o) => o.textContent.includes('#'))`);
  await window.run(`[...document.querySelectorAll('[role=option]')].find((o) => o.textContent.includes('#')).click()`);
  await window.until('the channel’s rule', present('[data-rule-room]'));
  const muteFrom = Date.now();
  await window.click('[data-rule-room] .zorv-select__button');
  await pickOption(window, 'For 1 hour');
  await window.until(
    'the channel muted for an hour',
    `const until = Number(document.querySelector('[data-rule-room]')?.dataset.mutedUntil ?? 0);
     return until >= ${muteFrom + 3_540_000} && until <= Date.now() + 3_600_000
       && document.querySelector('[data-rule-room]').textContent.includes('Muted until');`,
  );

  // A message in the muted channel, then one in the other channel: only the second one is told, as a
  // notice in the window or a desktop notification (whose sound notice carries no room).
  const muted = await window.run(`return document.querySelector('[data-rule-room]').dataset.ruleRoom`);
  const general = await bob.roomNamed('general');
  const other = muted === general ? await bob.roomNamed('random') : general;
  await window.run(`
    const registry = window.__brelkRegistry;
    if (!registry.has('brelk://notice')) registry.set('brelk://notice', new Set());
    window.__messageNotices = [];
    registry.get('brelk://notice').add((notice) => {
      if (notice?.code === 'message' || notice?.code === 'message_sound') window.__messageNotices.push(notice);
    });`);
  await bob.send(muted, { msgtype: 'm.text', body: 'in the muted channel' });
  await bob.send(other, { msgtype: 'm.text', body: 'in the other channel' });
  // The messages are handled in order, so a notice of the muted one would come first. A notice in the
  // window names its room; a desktop notification's sound notice does not, so its count is read again
  // after a while for a second one.
  const told = await window.until(
    'the other channel’s message told',
    `return (window.__messageNotices ?? []).length > 0 ? JSON.stringify(window.__messageNotices) : null`,
  );
  let notices = JSON.parse(told);
  if (notices[0].code === 'message_sound') {
    await new Promise((resolve) => setTimeout(resolve, 3_000));
    notices = JSON.parse(await window.run('return JSON.stringify(window.__messageNotices)'));
  }
  if (notices.length !== 1 || (notices[0].code === 'message' && notices[0].args?.room !== other)) {
    throw new Error(`expected one notice, of ${other}, got ${JSON.stringify(notices)}`);
  }
});
