// A signed-in user sets the status and opens the settings from the rail, then manages the account
// from the settings pages in the real window: renames this device on the devices page and another
// device of the account sees the new name in its session list; blocks a user on the privacy page and the block reaches the account on the server; changes
// the display name on the account page and another client reads it from the profile.
// Usage (under dbus-run-session): node settings-devices.mjs <program> <homeserver double>
import { Matrix } from './matrix.mjs';
import { runScenario } from './program.mjs';

const NEW_NAME = 'Рабочий ноутбук';

await runScenario('settings-devices', async (lab) => {
  const window = await lab.openSignedIn('alice', 'demo');

  // Another device of alice's, signed in after the window.
  const phone = await Matrix.signIn(lab.homeserver, 'alice', 'demo');
  const phoneDevice = (await phone.call('GET', '/account/whoami')).device_id;

  // The rail's foot sets the status and opens the settings.
  await window.click('.brelk-me__avatar');
  await window.click('.brelk-me__menu button[data-status=dnd]');
  await window.until('the status shown as do not disturb', 'return document.querySelector(".brelk-me")?.dataset.status === "dnd";', 20_000);
  await window.click('.brelk-me__gear');
  await window.until('the settings view', 'return !!document.querySelector("[data-view=settings]")', 20_000);

  await window.run('location.search = "?scene=settings&page=devices&lang=en"');
  const listed = await window.until(
    'both devices on the devices page',
    `const p = document.querySelector("[data-page=devices]"); return p && p.dataset.devices.includes(${JSON.stringify(phoneDevice)}) && p.dataset.devices;`,
    30_000,
  );
  const thisDevice = await window.run('return document.querySelector("[data-page=devices] [data-current=true]")?.dataset.device');
  if (!thisDevice || !listed.split(' ').includes(thisDevice)) throw new Error(`this device ${thisDevice} not in ${listed}`);

  await window.click('[data-page=devices] [data-current=true] [data-action=rename]');
  await window.type('[data-page=devices] input[name=device-name]', NEW_NAME);
  await window.clickText('Save');
  await window.until(
    'the new name in the list',
    `return document.querySelector("[data-page=devices] [data-current=true] [data-name]")?.textContent === ${JSON.stringify(NEW_NAME)};`,
    20_000,
  );
  const seen = (await phone.call('GET', '/devices')).devices.find((d) => d.device_id === thisDevice);
  if (seen?.display_name !== NEW_NAME) throw new Error(`the phone sees ${JSON.stringify(seen)}`);

  await window.run('location.search = "?scene=settings&page=privacy&lang=en"');
  await window.until('the privacy page', 'return !!document.querySelector("[data-page=privacy]")', 20_000);
  await window.type('[data-page=privacy] input[name=block-login]', ' @bob ');
  await window.clickText('Block');
  await window.until('bob in the blocked list', 'return document.querySelector("[data-page=privacy]")?.dataset.blocked === "@bob:localhost";', 20_000);
  const ignored = await phone.call('GET', '/user/@alice:localhost/account_data/m.ignored_user_list');
  if (!ignored.ignored_users?.['@bob:localhost']) throw new Error(`the server holds ${JSON.stringify(ignored)}`);

  await window.run('location.search = "?scene=settings&page=account&lang=en"');
  await window.until('the account page', 'return document.querySelector("[data-page=account]")?.dataset.displayName === "alice";', 20_000);
  await window.type('[data-page=account] input[name=display-name]', 'Alice W.');
  await window.clickText('Save');
  await window.until('the saved name', 'return document.querySelector("[data-page=account]")?.dataset.displayName === "Alice W.";', 20_000);
  const profile = await phone.call('GET', '/profile/@alice:localhost');
  if (profile.displayname !== 'Alice W.') throw new Error(`the profile says ${JSON.stringify(profile)}`);
  await lab.close(window);
});
