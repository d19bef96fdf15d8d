// A new user's second device is verified by comparing emoji: the user signs up in one program (which
// sets up the recovery key and the signing identity), signs in to a second program, asks for the
// check from its recovery screen, accepts it in the first window, sees the same emoji in the same order in
// both windows and confirms in both; both dialogs end verified and the second device lists itself as
// verified.
// Usage (under dbus-run-session): node verify-emoji.mjs <program> <homeserver double>
import { runScenario } from './program.mjs';

const USER = 'vera';
const PASSWORD = 'a long enough password';

/** A script that is true once the verification dialog shows `state`. */
const dialogIn = (state) => `return document.querySelector("[data-verify-state]")?.dataset.verifyState === ${JSON.stringify(state)}`;
const emojisShown = 'const grid = document.querySelector("[data-verify-state] [data-emojis]"); return grid && grid.dataset.emojis';

/** Clicks the verification dialog's button whose visible text is `text`. */
async function pressInDialog(window, text) {
  const pressed = await window.run(`
    const dialog = document.querySelector("[data-verify-state]")?.closest(".zorv-dialog");
    const button = [...(dialog?.querySelectorAll(".zorv-dialog__actions button") ?? [])].find((b) => b.textContent.trim() === ${JSON.stringify(text)});
    button?.click();
    return !!button;`);
  if (!pressed) throw new Error(`no “${text}” in the verification dialog`);
}

await runScenario('verify-emoji', async (lab) => {
  const first = await lab.open();
  await first.until('the sign-in form', 'return !!document.querySelector("[data-view=signIn][data-mode=login]")');
  await first.clickText('Create an account');
  await first.until('the account step', 'return !!document.querySelector("[data-mode=register] input[name=user]")');
  await first.type('[data-mode=register] input[name=user]', USER);
  await first.type('[data-mode=register] input[name=password]', PASSWORD);
  await first.clickText('Create');
  await first.until('the recovery key', 'return !!document.querySelector(".brelk-auth__key")?.textContent.trim()');
  await first.clickText('Continue');
  await first.until('the signed-in view', 'return !document.querySelector("[data-view=signIn]") && !!document.querySelector(".brelk-rail")');

  // The second program opens on its recovery screen: it has not been verified yet.
  const secondLab = await lab.person('vera-laptop');
  const second = await secondLab.openSignedIn(USER, PASSWORD, '[data-view=signIn][data-mode=recover]');
  await lab.reloadPage(first, '', '?scene=settings&page=devices&lang=en');
  await first.until('the first program’s devices page', 'return !!document.querySelector("[data-page=devices] [data-current=true]")');

  // The second device asks from its recovery screen; the first one is asked and accepts.
  await second.until(
    'the button to verify from another device',
    'return [...document.querySelectorAll("[data-mode=recover] button")].some((b) => b.textContent.trim() === "Verify from another device")',
  );
  await second.clickText('Verify from another device');
  await first.until('the request in the first window', dialogIn('incoming'));
  await pressInDialog(first, 'Accept');

  const shownFirst = await first.until('emoji in the first window', emojisShown);
  const shownSecond = await second.until('emoji in the second window', emojisShown);
  if (shownFirst !== shownSecond || shownFirst.split(',').length !== 7) {
    throw new Error(`the windows show different emoji: ${shownFirst} / ${shownSecond}`);
  }
  await pressInDialog(first, 'They match');
  await pressInDialog(second, 'They match');
  await first.until('the first dialog verified', dialogIn('done'));
  await second.until('the second dialog verified', dialogIn('done'));
  await pressInDialog(second, 'Done');
  await second.until('the second program past its recovery screen', 'return !document.querySelector("[data-view=signIn]")');
  await secondLab.reloadPage(second, '', '?scene=settings&page=devices&lang=en');
  const secondDevice = await second.until(
    'the second program’s own device',
    'return document.querySelector("[data-page=devices] [data-current=true]")?.dataset.device',
  );
  await second.until(
    'the second device listed as verified',
    `return document.querySelector('[data-page=devices] [data-device=${JSON.stringify(secondDevice)}] [data-trust]')?.dataset.trust === "verified";`,
  );
  await first.until(
    'the second device verified in the first window',
    `return document.querySelector('[data-page=devices] [data-device=${JSON.stringify(secondDevice)}] [data-trust]')?.dataset.trust === "verified";`,
  );

  await secondLab.close(second);
  await lab.close(first);
});
