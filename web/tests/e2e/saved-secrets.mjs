// alice keeps a secret entry in her saved messages: a login in view and a PIN sealed under a code she
// types twice. The entry shows the PIN as dots; a wrong code leaves it shut, the right one opens it, and
// the quick switcher finds the entry by its label without the PIN.
// Usage (under dbus-run-session): node saved-secrets.mjs <program> <homeserver double>
import { runScenario } from './program.mjs';

const q = (css) => JSON.stringify(css);
const present = (css) => `return !!document.querySelector(${q(css)})`;
const absent = (css) => `return !document.querySelector(${q(css)})`;
const textOf = (css) => `return document.querySelector(${q(css)})?.textContent ?? ''`;

await runScenario('saved-secrets', async (lab) => {
  const window = await lab.openSignedIn('alice', 'demo');
  await lab.reloadPage(window, '', '?lang=en');
  await window.until('alice signed in again', present('.brelk-rail [data-server]'));

  await window.click('.brelk-rail__home');
  await window.until('the conversation list', present('[data-conversation-list] [data-open-saved]'));
  await window.click('[data-conversation-list] [data-open-saved]');
  await window.until('the saved messages', present('[data-view=chat] [data-action=secret]'));

  await window.click('[data-view=chat] [data-action=secret]');
  await window.until('the entry form', present('[data-view=secretDialog]'));
  await window.type('[data-view=secretDialog] input[name=secret-label]', 'Bank');
  await window.type('[data-secret-row="0"] input[name=secret-value]', 'ann');
  await window.type('[data-secret-row="1"] input[name=secret-name]', 'PIN');
  await window.type('[data-secret-row="1"] input[name=secret-value]', '4321');
  await window.type('[data-view=secretDialog] input[name=secret-note]', 'blue card');
  await window.click('[data-secret-save]');

  await window.until('the code dialog for a new code', present('[data-code-lock=set]'));
  await window.type('[data-code-lock=set] input[name=code]', '2468');
  await window.type('[data-code-lock=set] input[name=again]', '2468');
  await window.click('[data-code-submit]');
  await window.until('the code dialog closed', absent('[data-code-lock]'));

  const pin = '[data-secret-entry] [data-secret-field=PIN]';
  await window.until('the entry in the saved messages', present(`${pin}[data-hidden=shut]`));
  const login = await window.run(textOf('[data-secret-entry] [data-secret-field=Login] .brelk-secret__value'));
  if (login !== 'ann') throw new Error(`the login reads ${JSON.stringify(login)}`);
  const chat = await window.run(textOf('[data-view=chat]'));
  if (chat.includes('4321')) throw new Error('the PIN shows in the chat before the code opened it');

  await window.click('[data-secret-show]');
  await window.until('the code dialog for the entry', present('[data-code-lock=open]'));
  await window.type('[data-code-lock=open] input[name=code]', '1111');
  await window.click('[data-code-submit]');
  await window.until('the wrong code refused', `return (document.querySelector('.zorv-dialog')?.textContent ?? '').includes('Wrong code')`);
  if (!(await window.run(present(`${pin}[data-hidden=shut]`)))) throw new Error('a wrong code opened the entry');
  await window.type('[data-code-lock=open] input[name=code]', '2468');
  await window.click('[data-code-submit]');
  await window.until('the PIN open', `return document.querySelector(${q(`${pin}[data-hidden=open] .brelk-secret__value`)})?.textContent === '4321'`);
  await window.until('the code dialog closed again', absent('[data-code-lock]'));

  await window.run('document.dispatchEvent(new KeyboardEvent("keydown", { key: "k", code: "KeyK", ctrlKey: true, bubbles: true }))');
  await window.until('the quick switcher', present('.brelk-qs__input'));
  await window.type('.brelk-qs__input', 'Bank');
  await window.until('the entry among the hits', `return [...document.querySelectorAll('.brelk-qs__hit')].some((h) => h.textContent.includes('🔐 Bank · Login: ann · blue card'))`);
  const hits = await window.run(`return [...document.querySelectorAll('.brelk-qs__hit')].map((h) => h.textContent).join('\\n')`);
  if (hits.includes('4321')) throw new Error('the search shows the PIN');
  await lab.close(window);
});
