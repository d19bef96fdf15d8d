import { describe, expect, it } from 'vitest';
import { keepUnchanged } from './keep-unchanged';

const server = (id: string, name = id) => ({ id, name, categories: [{ id: `${id}/c`, name: 'c' }] });
const message = (id: string, text = id) => ({ id, author: '@a:x', text, reactions: [] as string[] });

describe('keepUnchanged', () => {
  it('returns the previous value itself when the next one is equal', () => {
    const previous = { servers: [server('!a'), server('!b')], dnd: false, voice: null };
    expect(keepUnchanged(previous, structuredClone(previous))).toBe(previous);
  });

  it('keeps every unchanged entry and replaces only the changed one and its containers', () => {
    const previous = { servers: [server('!a'), server('!b'), server('!c')], dnd: false };
    const next = structuredClone(previous);
    next.servers[1].name = 'renamed';
    const kept = keepUnchanged(previous, next);
    expect(kept).not.toBe(previous);
    expect(kept).toEqual(next);
    expect(kept.servers).not.toBe(previous.servers);
    expect(kept.servers[0]).toBe(previous.servers[0]);
    expect(kept.servers[2]).toBe(previous.servers[2]);
    expect(kept.servers[1]).not.toBe(previous.servers[1]);
    expect(kept.servers[1].categories).toBe(previous.servers[1].categories);
  });

  it('gives a changed value itself, not a copy, when every part of it is its own', () => {
    const previous = { servers: [server('!a'), server('!b')], dnd: false };
    const next = { servers: [server('!c'), server('!d')], dnd: true };
    const kept = keepUnchanged(previous, next);
    expect(kept).toBe(next);
    expect(kept.servers).toBe(next.servers);
  });

  it.each([
    ['a message appended', ['$1', '$2'], ['$1', '$2', '$3'], [0, 1, null]],
    ['a message inserted before the others', ['$2', '$3'], ['$1', '$2', '$3'], [null, 0, 1]],
    ['the oldest message dropped', ['$1', '$2', '$3'], ['$2', '$3'], [1, 2]],
    ['two messages swapped', ['$1', '$2'], ['$2', '$1'], [1, 0]],
  ])('matches list entries by key: %s', (_case, before, after, sources) => {
    const previous = { messages: { '!r': before.map((id) => message(id)) } };
    const next = { messages: { '!r': after.map((id) => message(id)) } };
    const kept = keepUnchanged(previous, next).messages['!r'];
    expect(kept).toEqual(next.messages['!r']);
    kept.forEach((entry, index) => {
      const source = sources[index];
      if (source === null) expect(previous.messages['!r']).not.toContain(entry);
      else expect(entry).toBe(previous.messages['!r'][source]);
    });
  });

  it.each([
    ['a key added', { a: 1 }, { a: 1, b: 2 }],
    ['a key removed', { a: 1, b: 2 }, { a: 1 }],
    ['a key renamed', { a: 1 }, { b: 1 }],
    ['a value turned null', { a: { x: 1 } }, { a: null }],
    ['an entry turned a list', { a: { 0: 1 } }, { a: [1] }],
    ['a list shortened', { a: [1, 2] }, { a: [1] }],
  ])('takes the next value where the shape changed: %s', (_case, previous, next) => {
    const kept = keepUnchanged<Record<string, unknown>>(previous, next);
    expect(kept).not.toBe(previous);
    expect(kept).toEqual(next);
  });

  it('never changes either argument', () => {
    const previous = { servers: [server('!a')], typing: { '!r': ['@b:x'] } };
    const next = { servers: [server('!a', 'new'), server('!b')], typing: {} };
    const before = structuredClone(previous);
    const nextBefore = structuredClone(next);
    keepUnchanged(previous, next);
    expect(previous).toEqual(before);
    expect(next).toEqual(nextBefore);
  });
});
