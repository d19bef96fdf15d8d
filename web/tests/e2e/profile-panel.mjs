// Bob dresses up his profile (status, about text, profile colour, shimmering name) from another
// client; Alice opens their direct conversation from the quick switcher in the real window and the
// panel beside it shows Bob's profile as he set it.
// Usage (under dbus-run-session): node profile-panel.mjs <program> <homeserver double>
import { Matrix } from './matrix.mjs';
import { runScenario } from './program.mjs';

const BOB = '@bob:localhost';
const FIELDS = {
  'org.zorv.status': 'rehearsing',
  'org.zorv.about': 'Drums on Fridays',
  'org.zorv.accent': '#3fbf7f',
  'org.zorv.name_style': 'shine:#f5b942:#e0457b',
};

await runScenario('profile-panel', async (lab) => {
  const bob = await Matrix.signIn(lab.homeserver, 'bob', 'demo');
  for (const [field, value] of Object.entries(FIELDS)) {
    await bob.call('PUT', `/profile/${encodeURIComponent(BOB)}/${field}`, { [field]: value });
  }

  const window = await lab.openSignedIn('alice', 'demo');
  // Wide enough for the panel beside the conversation, and the panel wanted.
  await window.call('POST', '/window/rect', { width: 1600, height: 1000 });
  await lab.reloadPage(window, 'localStorage.setItem("brelk.dmProfile", "1");', '?lang=en');
  await window.until('the signed-in page again', 'return !!document.querySelector(".brelk-rail [data-server]")');

  await window.run('document.dispatchEvent(new KeyboardEvent("keydown", { key: "k", code: "KeyK", ctrlKey: true, bubbles: true }))');
  await window.until('the quick switcher', 'return !!document.querySelector(".brelk-qs__input")');
  await window.type('.brelk-qs__input', 'bob');
  await window.until('Bob in the switcher', 'return !!document.querySelector(".brelk-qs__row[data-kind=user]")');
  await window.run('document.querySelector(".brelk-qs__row[data-kind=user]").click()');

  const panel = `document.querySelector('[data-dm-profile=${JSON.stringify(BOB)}]')`;
  await window.until('Bob’s profile beside the conversation', `return !!${panel}?.querySelector('[data-user-status]')`);
  const shown = await window.run(`const p = ${panel}; return {
    status: p.querySelector('[data-user-status]')?.textContent,
    about: p.querySelector('[data-user-about]')?.textContent,
    name: p.querySelector('[data-name-style]')?.dataset.nameStyle,
    header: p.querySelector('[data-banner-shown]')?.dataset.bannerShown,
  };`);
  const wanted = { status: FIELDS['org.zorv.status'], about: FIELDS['org.zorv.about'], name: 'shine', header: 'accent' };
  // WebDriver hands the object back with its keys in an order of its own: compare them one by one.
  if (Object.entries(wanted).some(([key, value]) => shown[key] !== value)) throw new Error(`the panel shows ${JSON.stringify(shown)}`);
  await lab.close(window);
});
