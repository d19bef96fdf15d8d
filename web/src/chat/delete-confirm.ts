// Deleting a delivered message asks first, as it goes for everyone; Shift held on the click skips the question.
import { confirmDialog } from '../stores/confirm.svelte';

export async function confirmDeletion(skip: boolean, ask: typeof confirmDialog = confirmDialog): Promise<boolean> {
  if (skip) return true;
  return ask({
    title: ['Удалить сообщение?', 'Delete message?'],
    message: [
      'Сообщение удалится у всех. Чтобы удалять без этого вопроса, держите Shift.',
      'The message is deleted for everyone. Hold Shift to delete without this question.',
    ],
    accept: ['Удалить', 'Delete'],
    cancel: ['Отмена', 'Cancel'],
    danger: true,
  });
}
