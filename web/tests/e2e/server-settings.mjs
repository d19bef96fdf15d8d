// alice makes a server and bob joins it. alice opens the server's settings from its channel list, bans
// bob from the members tab with a reason, sees him in the banned list and the ban on the homeserver,
// and the audit log tab shows the ban with its reason.
// Usage (under dbus-run-session): node server-settings.mjs <program> <homeserver double>
import { runScenario } from './program.mjs';
import { BOB, serverWithBob } from './server-world.mjs';

const SERVER = 'Settings Guild';

await runScenario('server-settings', async (lab) => {
  const { window, alice, space, channel } = await serverWithBob(lab, SERVER);

  await window.click('[data-server-channels] [data-server-settings-open]');
  await window.until('the overview tab', 'return !!document.querySelector("[data-settings-tab=overview]")');
  await window.click('[data-settings-nav=members]');
  await window.until('the members tab', `return document.querySelector("[data-server-settings]")?.dataset.serverSettings === ${JSON.stringify(space)} && !!document.querySelector("[data-settings-tab=members]")`);
  const bobRow = `[data-settings-tab=members] [data-settings-member="${BOB}"]`;
  await window.until('bob among the members', `return !!document.querySelector(${JSON.stringify(bobRow)})`, 30_000);
  const ownRow = await window.run(`return !!document.querySelector('[data-settings-member="@alice:localhost"] [data-member-ban]')`);
  if (ownRow) throw new Error('alice is offered to ban herself');

  await window.click(`${bobRow} [data-member-ban]`);
  await window.until('the ban dialog', `return document.querySelector("[data-people-dialog=ban]")?.dataset.peopleTarget === ${JSON.stringify(BOB)}`);
  await window.type('[data-people-dialog=ban] input[name=reason]', 'spam');
  await window.click('[data-people-confirm]');
  await window.until('the ban dialog closed', 'return !document.querySelector("[data-people-dialog]")', 30_000);

  const member = await alice.call('GET', `/rooms/${encodeURIComponent(space)}/state/m.room.member/${encodeURIComponent(BOB)}`);
  if (member.membership !== 'ban' || member.reason !== 'spam') throw new Error(`bob's membership is ${JSON.stringify(member)}`);
  // The record lists bob no more once the window has synced the ban; a message makes sure it refreshes.
  await alice.send(channel, { msgtype: 'm.text', body: 'bob is out' });
  await window.until('bob in the banned list', `return !!document.querySelector('[data-banned-list] [data-banned="${BOB}"]') && !document.querySelector(${JSON.stringify(bobRow)})`, 30_000);

  await window.click('[data-settings-nav=audit]');
  const line = await window.until(
    'the ban in the audit log',
    `const row = document.querySelector('[data-settings-tab=audit] [data-audit-action=ban][data-audit-target="${BOB}"]'); return row?.textContent`,
    30_000,
  );
  if (!/banned .+ — spam/.test(line)) throw new Error(`the audit log shows ${JSON.stringify(line)}`);

  await window.click('[data-settings-close]');
  await window.until('the settings closed', 'return !document.querySelector("[data-server-settings]")');
  await lab.close(window);
});
