// Signing this device out, after asking: the session ends on the homeserver and the sign-in view shows.
import { backend } from '../bridge/backend';
import { errorText } from '../lib/errors';
import { tr } from '../lib/lang.svelte';
import { confirmDialog } from '../stores/confirm.svelte';
import { appState } from '../stores/state.svelte';
import { showToast } from '../stores/toasts';

export async function signOutHere(): Promise<void> {
  const sure = await confirmDialog({
    title: ['Выйти из аккаунта?', 'Sign out?'],
    message: ['На этом устройстве нужно будет войти снова. Сообщения останутся на сервере.', 'You will have to sign in again on this device. Your messages stay on the server.'],
    accept: ['Выйти', 'Sign out'],
    cancel: ['Отмена', 'Cancel'],
    danger: true,
  });
  if (!sure) return;
  try {
    await backend.logout();
  } catch (e) {
    showToast('error', tr('Не получилось выйти: ', 'Could not sign out: ') + errorText(e));
    return;
  }
  appState.snap = null;
  appState.scene = 'login';
}
