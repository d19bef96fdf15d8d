// A signed-in user sets the status and opens the settings from the rail, then manages the account
// from the settings pages in the real window: renames this device on the devices page and another
// device of the account sees the new name in its session list, both on the server and in the devices
// page of a second program signed in to the same account; blocks a user on the privacy page and the block reaches the account on the server; changes
// the display name, custom status and about text on the account page, and the profile colour and name
// style in its profile style section, and another client reads them all from the profile.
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
  await window.until('the status shown as do not disturb', 'return document.querySelector(".brelk-me")?.dataset.status === "dnd";');
  await window.click('.brelk-me__gear');
  await window.until('the settings view', 'return !!document.querySelector("[data-view=settings]")');

  await lab.reloadPage(window, '', '?scene=settings&page=devices&lang=en');
  const listed = await window.until(
    'both devices on the devices page',
    `const p = document.querySelector("[data-page=devices]"); return p && p.dataset.devices.includes(${JSON.stringify(phoneDevice)}) && p.dataset.devices;`,
  );
  const thisDevice = await window.run('return document.querySelector("[data-page=devices] [data-current=true]")?.dataset.device');
  if (!thisDevice || !listed.split(' ').includes(thisDevice)) throw new Error(`this device ${thisDevice} not in ${listed}`);

  await window.click('[data-page=devices] [data-current=true] [data-action=rename]');
  await window.type('[data-page=devices] input[name=device-name]', NEW_NAME);
  await window.clickText('Save');
  await window.until(
    'the new name in the list',
    `return document.querySelector("[data-page=devices] [data-current=true] [data-name]")?.textContent === ${JSON.stringify(NEW_NAME)};`,
  );
  const seen = (await phone.call('GET', '/devices')).devices.find((d) => d.device_id === thisDevice);
  if (seen?.display_name !== NEW_NAME) throw new Error(`the phone sees ${JSON.stringify(seen)}`);

  // A second program of alice's lists the renamed device among its other devices.
  const laptopLab = await lab.person('alice-laptop');
  const laptop = await laptopLab.openSignedIn('alice', 'demo');
  await laptopLab.reloadPage(laptop, '', '?scene=settings&page=devices&lang=en');
  const renamed = `document.querySelector('[data-page=devices] [data-current=false][data-device=${JSON.stringify(thisDevice)}] [data-name]')`;
  await laptop.until(
    'the renamed device in the second program’s devices page',
    `return ${renamed}?.textContent === ${JSON.stringify(NEW_NAME)};`,
  );
  await laptopLab.close(laptop);

  await lab.reloadPage(window, '', '?scene=settings&page=privacy&lang=en');
  await window.until('the privacy page', 'return !!document.querySelector("[data-page=privacy]")');
  await window.type('[data-page=privacy] input[name=block-login]', ' @bob ');
  await window.clickText('Block');
  await window.until('bob in the blocked list', 'return document.querySelector("[data-page=privacy]")?.dataset.blocked === "@bob:localhost";');
  const ignored = await phone.call('GET', '/user/@alice:localhost/account_data/m.ignored_user_list');
  if (!ignored.ignored_users?.['@bob:localhost']) throw new Error(`the server holds ${JSON.stringify(ignored)}`);

  await lab.reloadPage(window, '', '?scene=settings&page=account&lang=en');
  await window.until('the account page', 'return document.querySelector("[data-page=account]")?.dataset.displayName === "alice";');
  await window.type('[data-page=account] input[name=display-name]', 'Alice W.');
  await window.until('the extended fields loaded', 'return !!document.querySelector("[data-page=account] [data-profile-style] [data-style-part=name]")');
  await window.type('[data-page=account] input[name=custom-status]', 'ranked games');
  await window.type('[data-page=account] textarea[name=about]', 'Plays on weekends');
  await window.click('[data-page=account] [data-action=save-profile]');
  await window.until('the saved name', 'return document.querySelector("[data-page=account]")?.dataset.displayName === "Alice W.";');
  await window.until('the saved extended fields', 'return !document.querySelector("[data-page=account] [data-unsaved]");');
  await window.click('[data-page=account] [data-swatches=accent] [data-colour="#e0457b"]');
  await window.until('the saved profile colour', 'return document.querySelector("[data-profile-style]")?.dataset.accent === "#e0457b";');
  await window.run(`[...document.querySelectorAll("[data-style-part=name] button")].find((b) => b.textContent.trim() === "Gradient").click()`);
  await window.until('the saved name style', 'return document.querySelector("[data-profile-style]")?.dataset.nameStyle === "grad:#f5b942:#e0457b";');
  const profile = await phone.call('GET', '/profile/@alice:localhost');
  const wanted = {
    displayname: 'Alice W.', 'org.zorv.status': 'ranked games', 'org.zorv.about': 'Plays on weekends',
    'org.zorv.accent': '#e0457b', 'org.zorv.name_style': 'grad:#f5b942:#e0457b',
  };
  for (const [field, value] of Object.entries(wanted)) {
    if (profile[field] !== value) throw new Error(`the profile's ${field} is ${JSON.stringify(profile[field])}: ${JSON.stringify(profile)}`);
  }
  await lab.close(window);
});
