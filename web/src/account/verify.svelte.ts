// The verification flow on screen: one per page, fed by `brelk://verify`.
import { backendExtras } from '../bridge/extras';
import type { VerificationFlow } from '../bridge/records';
import { onEvent } from '../bridge/events';
import { errorText } from '../lib/errors';

export type { VerificationFlow };

export const verifyState = $state<{ current: VerificationFlow | null; doneCount: number; busy: boolean; error: string }>({
  current: null,
  doneCount: 0,
  busy: false,
  error: '',
});

const finished = (flow: VerificationFlow | null) => !flow || flow.state === 'done' || flow.state === 'cancelled';

/** One flow event: a second request while one runs is declined; other flows' events are ignored then. */
export function takeFlow(flow: VerificationFlow): void {
  const current = verifyState.current;
  if (current && current.flow_id !== flow.flow_id && !finished(current)) {
    if (flow.state === 'incoming') void backendExtras.verifyCancel(flow.flow_id).catch(() => {});
    return;
  }
  verifyState.current = flow;
  if (flow.state === 'done') verifyState.doneCount += 1;
}

let stop: (() => void) | null = null;
/** Subscribes once per page. */
export function startVerificationListener(): void {
  stop ??= onEvent('brelk://verify', takeFlow);
}

/** Closing cancels an unfinished flow without waiting. */
export function closeVerification(): void {
  const current = verifyState.current;
  if (current && !finished(current)) void backendExtras.verifyCancel(current.flow_id).catch(() => {});
  verifyState.current = null;
  verifyState.error = '';
}

/** Runs a dialog button's call with the busy flag; a refusal shows in the dialog. */
export async function verifyAction(run: () => Promise<unknown>): Promise<void> {
  verifyState.busy = true;
  verifyState.error = '';
  try {
    await run();
  } catch (failure) {
    verifyState.error = errorText(failure);
  } finally {
    verifyState.busy = false;
  }
}

export const deviceLabelOf = (flow: VerificationFlow, lang: 'ru' | 'en') =>
  flow.device_name || flow.device_id || (lang === 'ru' ? 'другое устройство' : 'the other device');

const RU_EMOJI: Record<string, string> = {
  Dog: 'Собака', Cat: 'Кошка', Lion: 'Лев', Horse: 'Лошадь', Unicorn: 'Единорог', Pig: 'Свинья', Elephant: 'Слон',
  Rabbit: 'Кролик', Panda: 'Панда', Rooster: 'Петух', Penguin: 'Пингвин', Turtle: 'Черепаха', Fish: 'Рыба',
  Octopus: 'Осьминог', Butterfly: 'Бабочка', Flower: 'Цветок', Tree: 'Дерево', Cactus: 'Кактус', Mushroom: 'Гриб',
  Globe: 'Глобус', Moon: 'Луна', Cloud: 'Облако', Fire: 'Огонь', Banana: 'Банан', Apple: 'Яблоко',
  Strawberry: 'Клубника', Corn: 'Кукуруза', Pizza: 'Пицца', Cake: 'Торт', Heart: 'Сердце', Smiley: 'Улыбка',
  Robot: 'Робот', Hat: 'Шляпа', Glasses: 'Очки', Spanner: 'Гаечный ключ', Wrench: 'Гаечный ключ', Santa: 'Санта',
  'Thumbs Up': 'Палец вверх', Umbrella: 'Зонт', Hourglass: 'Песочные часы', Clock: 'Часы', Gift: 'Подарок',
  'Light Bulb': 'Лампочка', Book: 'Книга', Pencil: 'Карандаш', 'Paper Clip': 'Скрепка', Scissors: 'Ножницы',
  Lock: 'Замок', Key: 'Ключ', Hammer: 'Молоток', Telephone: 'Телефон', Flag: 'Флаг', Train: 'Поезд',
  Bicycle: 'Велосипед', Aeroplane: 'Самолёт', Rocket: 'Ракета', Trophy: 'Кубок', Ball: 'Мяч', Guitar: 'Гитара',
  Trumpet: 'Труба', Bell: 'Колокольчик', Anchor: 'Якорь', Headphones: 'Наушники', Folder: 'Папка', Pin: 'Булавка',
};

export const emojiName = (name: string, lang: 'ru' | 'en') => (lang === 'ru' ? (RU_EMOJI[name] ?? name) : name);
