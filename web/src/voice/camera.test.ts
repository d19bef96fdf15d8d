import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import { prefs, setPrefs } from '../prefs/store.svelte';
import { FakeShell, flush, installFakeShell, resetTransport } from '../testing/fake-shell';
import { cameraHotkey, cameraIsOn, cameraState, chooseCamera, pressCamera, turnCameraOn } from './camera.svelte';

let shell: FakeShell;
const ON = { name: 'Test camera', device: 'test', width: 1280, height: 720 };

beforeEach(() => {
  shell = installFakeShell();
  shell.answer('brelk_camera_on', ON).answer('brelk_camera_off', null);
  Object.assign(cameraState, { turningOn: false, prompt: false, error: '', on: null });
  setPrefs('voice', { camera: '', cameraPreview: false });
  setLang('en');
});
afterEach(() => {
  resetTransport();
  setLang('ru');
});
const sent = (cmd: string) => shell.calls.filter((c) => c.cmd === cmd);

describe('the camera in the call', () => {
  it('goes on at once without the preview prompt, and off again', async () => {
    pressCamera();
    await flush();
    expect(sent('brelk_camera_on')).toEqual([{ cmd: 'brelk_camera_on', args: { device: null } }]);
    expect(cameraIsOn()).toBe(true);
    pressCamera();
    await flush();
    expect(sent('brelk_camera_off')).toHaveLength(1);
    expect(cameraIsOn()).toBe(false);
  });

  it('opens the prompt first when asked to', async () => {
    setPrefs('voice', { cameraPreview: true });
    pressCamera();
    expect(cameraState.prompt).toBe(true);
    expect(sent('brelk_camera_on')).toHaveLength(0);
    // The hotkey skips the prompt.
    cameraHotkey();
    await flush();
    expect(cameraState.prompt).toBe(false);
    expect(sent('brelk_camera_on')).toHaveLength(1);
  });

  it('makes one attempt at a time', async () => {
    let release: (v: unknown) => void = () => {};
    shell.answer('brelk_camera_on', () => new Promise((resolve) => (release = resolve)));
    const first = turnCameraOn();
    const second = await turnCameraOn();
    expect(second).toBe(false);
    release(ON);
    expect(await first).toBe(true);
    expect(sent('brelk_camera_on')).toHaveLength(1);
  });

  it('shows the back end’s own sentence or its prefix, and stays off', async () => {
    shell.fail('brelk_camera_on', 'Камера занята другой программой — закройте Zoom');
    expect(await turnCameraOn()).toBe(false);
    expect(cameraState.error).toBe('Камера занята другой программой — закройте Zoom');
    shell.fail('brelk_camera_on', 'publish camera: refused');
    await turnCameraOn();
    expect(cameraState.error).toBe('Camera didn’t start: publish camera: refused');
    expect(cameraIsOn()).toBe(false);
  });

  it('keeps a new choice and takes it at once while on', async () => {
    chooseCamera('HD Webcam');
    await flush();
    expect(prefs.voice.camera).toBe('HD Webcam');
    expect(sent('brelk_camera_on')).toHaveLength(0);
    await turnCameraOn();
    chooseCamera('0');
    await flush();
    expect(sent('brelk_camera_on').at(-1)?.args).toEqual({ device: '0' });
  });
});
