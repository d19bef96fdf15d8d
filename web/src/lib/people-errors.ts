// One line for a failed people or community action: the few failures a user can act on get their own
// words, everything else the start of the failure's text.
import { errorText } from './errors';
import { tr } from './lang.svelte';

const FAILED_TEXT_MAX = 200;

export function peopleErrorText(failure: unknown): string {
  const raw = failure && typeof failure === 'object' && 'message' in failure ? String((failure as Error).message) : String(failure ?? '');
  const lower = raw.toLowerCase();
  if (raw.includes('no such user'))
    return tr(
      'Такого пользователя нет. Введите имя, с которым человек входит в Brelk, например anna.',
      'There’s no such user. Enter the name they sign in to Brelk with, for example anna.',
    );
  if (raw.includes('bad user id'))
    return tr('Имя — латиница, цифры, точка, дефис или подчёркивание.', 'Use Latin letters, digits, dot, dash or underscore.');
  if (raw.includes('yourself')) return tr('Это вы 🙂', 'That’s you 🙂');
  if (raw.includes('friend request pending'))
    return tr('Сначала дождитесь, когда примут заявку в друзья.', 'Wait until your friend request is accepted.');
  if (raw.includes('friend request incoming'))
    return tr(
      'Сначала примите заявку в друзья — тогда можно писать и звонить.',
      'Accept the friend request first — then you can message and call.',
    );
  if (lower.includes('forbidden') || raw.includes('only the owner'))
    return tr('Нет прав на это действие.', 'You don’t have permission to do this.');
  if (raw.includes('group is full')) return tr('В группе уже 10 человек — больше нельзя.', 'The group already has 10 people.');
  if (raw.includes('M_LIMIT_EXCEEDED') || raw.includes('429'))
    return tr('Слишком часто — попробуйте через минуту.', 'Too many requests — try again in a minute.');
  return tr('Не получилось: ', 'Failed: ') + errorText(failure).slice(0, FAILED_TEXT_MAX);
}
