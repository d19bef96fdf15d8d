import { afterEach, describe, expect, it } from 'vitest';
import { setLang } from './lang.svelte';
import { soundProblem, soundProblemLine } from './sound-errors';

afterEach(() => setLang('ru'));

describe('sound server problems', () => {
  it.each([
    ['en', 'звуковой сервер не ответил', 'the sound server didn’t answer'],
    ['ru', 'звуковой сервер не ответил', 'звуковой сервер не ответил'],
    ['en', 'звуковой сервер недоступен (sound server: Connection refused)', 'the sound server isn’t available'],
    ['ru', 'sound server: Connection refused', 'звуковой сервер недоступен'],
    ['ru', 'sound server connection lost: Connection terminated', 'связь со звуковым сервером прервалась'],
    ['ru', 'open output: open playback: No such entity', 'выбранное устройство не найдено'],
    ['en', 'open the microphone: open capture: No such entity', 'selected device not found'],
  ] as const)('in %s reads “%s” as “%s”, keeping the back end’s text as the detail', (lang, raw, text) => {
    setLang(lang);
    expect(soundProblem(raw)).toEqual({ text, detail: raw });
  });

  it('leaves other texts as they are, without a detail, and capitalises only a text said anew', () => {
    setLang('en');
    expect(soundProblem('no microphone')).toEqual({ text: 'no microphone', detail: '' });
    expect(soundProblemLine('no microphone').text).toBe('no microphone');
    expect(soundProblemLine('sound server: x').text).toBe('The sound server isn’t available');
    expect(soundProblemLine('')).toEqual({ text: '', detail: '' });
    expect(soundProblemLine('open output: open playback: No such entity').text).toBe('Selected device not found');
  });
});
