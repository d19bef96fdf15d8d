// alice's settings take effect at once: "who can invite you" set to Nobody declines bob's next invitation
// by itself, and a channel muted for an hour from the notifications page shows its mute's end there.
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
  await window.run('location.search = "?lang=en"');
  await window.until('alice signed in again', present('.brelk-rail [data-server]'), 60_000);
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
  await window.until('the channel’s rule', present('[data-rule-room]'), 30_000);
  const muteFrom = Date.now();
  await window.click('[data-rule-room] .zorv-select__button');
  await pickOption(window, 'For 1 hour');
  await window.until(
    'the channel muted for an hour',
    `const until = Number(document.querySelector('[data-rule-room]')?.dataset.mutedUntil ?? 0);
     return until >= ${muteFrom + 3_540_000} && until <= Date.now() + 3_600_000
       && document.querySelector('[data-rule-room]').textContent.includes('Muted until');`,
    30_000,
  );
});
