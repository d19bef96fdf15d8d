// Signing this device out, after asking: the session ends on the homeserver and the sign-in view shows.
// The back end has ended the session here whatever the homeserver answered (it may be down or slow), so
// its failure keeps no one signed in.
import { backend } from '../bridge/backend';
import { confirmDialog } from '../stores/confirm.svelte';
import { appState } from '../stores/state.svelte';

export async function signOutHere(): Promise<void> {
  const sure = await confirmDialog({
    title: ['Выйти из аккаунта?', 'Sign out?'],
    message: ['На этом устройстве нужно будет войти снова. Сообщения останутся на сервере.', 'You will have to sign in again on this device. Your messages stay on the server.'],
    accept: ['Выйти', 'Sign out'],
    cancel: ['Отмена', 'Cancel'],
    danger: true,
  });
  if (!sure) return;
  await backend.logout().catch(() => {});
  appState.snap = null;
  appState.scene = 'login';
}
