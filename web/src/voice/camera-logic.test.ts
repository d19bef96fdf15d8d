import { describe, expect, it } from 'vitest';
import { cameraChoices, cameraErrorText, cameraPress } from './camera-logic';

describe('camera choices', () => {
  it('names a camera by its name, or by its id when two share the name', () => {
    expect(
      cameraChoices([
        { id: '0', name: 'HD Webcam' },
        { id: '2', name: 'HD Webcam' },
        { id: 'test', name: 'Test camera' },
      ]),
    ).toEqual([
      { value: '0', name: 'HD Webcam' },
      { value: '2', name: 'HD Webcam' },
      { value: 'Test camera', name: 'Test camera' },
    ]);
  });
  it('reads nothing from a broken list', () => {
    expect(cameraChoices(null)).toEqual([]);
    expect(cameraChoices([{ id: 1 }, 'x'])).toEqual([]);
  });
});

describe('camera button', () => {
  it.each([
    [true, true, 'off'],
    [true, false, 'off'],
    [false, true, 'prompt'],
    [false, false, 'on'],
  ] as const)('on %s, preview first %s: %s', (on, preview, action) => {
    expect(cameraPress(on, preview)).toBe(action);
  });
});

describe('camera errors', () => {
  it.each([
    ['Камера занята другой программой — закройте Zoom', 'ru', 'Камера занята другой программой — закройте Zoom'],
    ['Windows не даёт доступ к камере', 'ru', 'Windows не даёт доступ к камере'],
    ['Нет доступа к камере', 'en', 'Нет доступа к камере'],
    ['not in voice', 'ru', 'Камера не включилась: not in voice'],
    ['publish camera: refused', 'en', 'Camera didn’t start: publish camera: refused'],
  ] as const)('%s', (error, lang, shown) => {
    expect(cameraErrorText(error, lang)).toBe(shown);
  });
});
