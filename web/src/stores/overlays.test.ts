// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { closeOnBack, createOverlayStack } from './overlays';

function stackWith(...names: string[]) {
  const stack = createOverlayStack();
  const closed: string[] = [];
  const off = names.map((name) => stack.register(name, () => closed.push(name)));
  return { stack, closed, off };
}

describe('overlay stack', () => {
  it('closes the dialog opened last, one per back action', () => {
    const { stack, closed } = stackWith('join-dialog', 'invite-dialog');
    expect(stack.closeTop()).toBe(true);
    expect(stack.closeTop()).toBe(true);
    expect(stack.closeTop()).toBe(false);
    expect(closed).toEqual(['invite-dialog', 'join-dialog']);
  });

  it('forgets a dialog that closed by itself, also one below the top', () => {
    const { stack, closed, off } = stackWith('join-dialog', 'invite-dialog');
    off[0]();
    off[0]();
    expect(stack.names()).toEqual(['invite-dialog']);
    off[1]();
    expect(stack.closeTop()).toBe(false);
    expect(closed).toEqual([]);
  });

  it.each([
    ['Escape', true, new KeyboardEvent('keydown', { key: 'Escape', cancelable: true })],
    ['the back key', true, new KeyboardEvent('keydown', { key: 'BrowserBack', cancelable: true })],
    ['the mouse back button', true, new MouseEvent('mouseup', { button: 3, cancelable: true })],
    ['another key', false, new KeyboardEvent('keydown', { key: 'Enter', cancelable: true })],
    ['the main mouse button', false, new MouseEvent('mouseup', { button: 0, cancelable: true })],
  ])('%s closes the top dialog: %s', (_, closes, event) => {
    const { stack, closed } = stackWith('invite-dialog');
    expect(closeOnBack(event, stack)).toBe(closes);
    expect(closed).toEqual(closes ? ['invite-dialog'] : []);
    expect(event.defaultPrevented).toBe(closes);
  });

  it('leaves an Escape that another handler took, and one with no dialog open', () => {
    const { stack, closed } = stackWith('invite-dialog');
    const taken = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true });
    taken.preventDefault();
    expect(closeOnBack(taken, stack)).toBe(false);
    expect(closed).toEqual([]);
    const empty = createOverlayStack();
    const free = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true });
    expect(closeOnBack(free, empty)).toBe(false);
    expect(free.defaultPrevented).toBe(false);
  });
});
