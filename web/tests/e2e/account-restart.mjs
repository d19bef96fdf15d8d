// A new user registers in the real window, the program restarts, and the user is signed in
// again from the saved session without typing anything.
// Usage (under dbus-run-session): node account-restart.mjs <program> <homeserver double>
import { runScenario } from './program.mjs';

const signedInAs = `
  const login = document.querySelector('.brelk-empty__login b');
  return !document.querySelector('[data-view=signIn]') && !!document.querySelector('.brelk-rail') && login?.textContent;`;

await runScenario('account-restart', async (lab) => {
  let window = await lab.open();
  await window.until('the sign-in form', 'return !!document.querySelector("[data-view=signIn][data-mode=login]")');
  await window.clickText('Create an account');
  await window.until('the account step', 'return !!document.querySelector("[data-mode=register] input[name=user]")');
  await window.type('[data-mode=register] input[name=user]', 'dana');
  await window.type('[data-mode=register] input[name=password]', 'a long enough password');
  await window.clickText('Create');
  const key = await window.until('the recovery key', 'return document.querySelector(".brelk-auth__key")?.textContent.trim()', 90_000);
  if (key.replace(/\s/g, '').length < 40) throw new Error(`the recovery key looks wrong: ${key}`);
  await window.clickText('Continue');
  const first = await window.until('the signed-in view', signedInAs, 60_000);
  if (first !== 'dana:localhost') throw new Error(`signed in as ${first}, not dana:localhost`);
  await lab.close(window);

  window = await lab.open();
  const again = await window.until('the restored session', signedInAs, 60_000);
  if (again !== first) throw new Error(`restored as ${again}, not ${first}`);
  await lab.close(window);
});
