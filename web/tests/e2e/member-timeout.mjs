// alice makes a server that bob joins, and times bob out for an hour from his context menu in the
// members list: the time-out dialog sends it, the homeserver holds the record and bob's level -1, and
// the members list marks bob with a clock.
// Usage (under dbus-run-session): node member-timeout.mjs <program> <homeserver double>
import { runScenario } from './program.mjs';
import { BOB, clickMenuEntry, serverWithBob } from './server-world.mjs';

const SERVER = 'Timeout Guild';
const bobEntry = `[data-view=members] [data-member="${BOB}"]`;

await runScenario('member-timeout', async (lab) => {
  const { window, alice, space, channel } = await serverWithBob(lab, SERVER);

  await window.click('[data-server-channels] .brelk-channels__title');
  await window.until('bob in the members list', `return !!document.querySelector(${JSON.stringify(bobEntry)})`);
  await window.run(`document.querySelector(${JSON.stringify(bobEntry)})
    .dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 400, clientY: 300 }))`);
  await clickMenuEntry(window, 'Moderation');
  await clickMenuEntry(window, 'Timeout…');
  await window.until('the time-out dialog', `return !!document.querySelector('[data-timeout-dialog="${BOB}"]')`);
  await window.click('[data-timeout-dialog] input[value="60"]');
  const started = Date.now();
  await window.click('[data-timeout-confirm]');
  await window.until('the time-out dialog closed', 'return !document.querySelector("[data-timeout-dialog]")');

  const record = await alice.call('GET', `/rooms/${encodeURIComponent(space)}/state/org.zorv.brelk.timeout/${encodeURIComponent(`u:${BOB}`)}`);
  const hour = 3_600_000;
  if (!(record.until >= started + hour - 60_000 && record.until <= Date.now() + hour) || record.by !== '@alice:localhost')
    throw new Error(`the time-out record is ${JSON.stringify(record)}`);
  const levels = await alice.call('GET', `/rooms/${encodeURIComponent(space)}/state/m.room.power_levels/`);
  if (levels.users?.[BOB] !== -1) throw new Error(`bob's level in the space is ${JSON.stringify(levels.users)}`);

  await alice.send(channel, { msgtype: 'm.text', body: 'bob is timed out' });
  await window.until('the clock beside bob', `return !!document.querySelector('[data-view=members] [data-timeout-mark="${BOB}"]')`);
  await lab.close(window);
});
