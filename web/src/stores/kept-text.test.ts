import { afterEach, describe, expect, it, vi } from 'vitest';
import { keptTextReader } from './kept-text';
import { outline } from './json-outline';
import { mergeSnapshot, type Snapshot } from './snapshot';

type Entry = Record<string, unknown>;

const record = (over: Entry = {}) => ({
  rev: 1,
  me: '@me:x',
  dnd: false,
  servers: [
    { id: '!a', name: 'A', unread: 0 },
    { id: '!b', name: 'Б "quoted" \\ {brace}', unread: 2 },
  ],
  channels: { '!a': [{ id: '!a1', name: 'general' }], '!b': [{ id: '!b1', name: 'chat' }] },
  messages: { '!a1': [{ id: '$1', text: 'hi [' }], '!b1': [] },
  voice: null,
  ...over,
});

/** A reader over a held record that takes what the reader gives, as the page does with each push. */
function pushes(start: unknown = {}) {
  let held: unknown = start;
  const read = keptTextReader(() => held);
  return {
    hold: (value: unknown) => (held = value),
    push: (text: string) => (held = read(text)) as Entry,
  };
}

describe('outline', () => {
  it('finds each top key and the members of its object or list, skipping strings and nesting', () => {
    const text = ' { "a" : [1, {"x":"]"} ] , "b":{"k\\"":"}","n":{"m":[]}}, "c": -1.5e3 } ';
    const parts = outline(text);
    const spans = parts?.map((p) => [p.key, text.slice(p.start, p.end), p.members?.map((m) => [m.key, text.slice(m.start, m.end)])]);
    expect(spans).toEqual([
      ['"a"', '[1, {"x":"]"} ]', [[null, '1'], [null, '{"x":"]"}']]],
      ['"b"', '{"k\\"":"}","n":{"m":[]}}', [['"k\\""', '"}"'], ['"n"', '{"m":[]}']]],
      ['"c"', '-1.5e3', undefined],
    ]);
  });

  it.each([
    ['a list', '[1]'],
    ['a string', '"x"'],
    ['an unclosed object', '{"a":{"b":1}'],
    ['an unclosed string', '{"a":"b}'],
    ['a missing colon', '{"a" 1}'],
    ['a missing comma', '{"a":1 "b":2}'],
    ['mismatched brackets', '{"a":[1}]}'],
    ['text after the object', '{"a":1} x'],
    ['an empty value', '{"a":}'],
  ])('gives nothing for %s', (_case, text) => {
    expect(outline(text)).toBeNull();
  });
});

describe('keptTextReader', () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it('reads what JSON.parse reads, push after push, whatever changed', () => {
    const steps: Entry[] = [
      record(),
      record({ rev: 2 }),
      record({ rev: 3, messages: { '!a1': [{ id: '$1', text: 'hi [' }, { id: '$2', text: 'new' }], '!b1': [] } }),
      record({ rev: 4, servers: [{ id: '!c', name: 'C', unread: 0 }, ...record().servers] }),
      record({ rev: 5, channels: { '!b': [{ id: '!b1', name: 'chat' }] }, voice: { channelId: '!a1' } }),
      { rev: 6, servers: 'not a list', channels: [1, 2], extra: { '__proto__': { polluted: true } } },
      record({ rev: 7 }),
    ];
    const { push } = pushes();
    push(JSON.stringify(record({ rev: 0 })));
    for (const step of steps) {
      const text = JSON.stringify(step, null, step.rev === 5 ? 2 : undefined);
      const read = push(text);
      expect(read).toEqual(JSON.parse(text));
      expect(Object.keys(read)).toEqual(Object.keys(JSON.parse(text)));
    }
    expect(({} as Entry).polluted).toBeUndefined();
  });

  it('gives the held objects of every part whose text did not change', () => {
    const { push } = pushes();
    const first = push(JSON.stringify(record()));
    const messages = { '!a1': [{ id: '$1', text: 'hi [' }, { id: '$2', text: 'new' }], '!b1': [] };
    const servers = [{ id: '!a', name: 'A', unread: 1 }, record().servers[1]];
    const next = push(JSON.stringify(record({ rev: 2, messages, servers })));
    expect(next.channels).toBe(first.channels);
    expect((next.messages as Entry)['!b1']).toBe((first.messages as Entry)['!b1']);
    expect((next.messages as Entry)['!a1']).not.toBe((first.messages as Entry)['!a1']);
    expect((next.servers as unknown[])[1]).toBe((first.servers as unknown[])[1]);
    expect((next.servers as unknown[])[0]).toEqual(servers[0]);
  });

  it('parses only the parts whose text changed', () => {
    const { push } = pushes();
    push(JSON.stringify(record()));
    const parse = vi.spyOn(JSON, 'parse');
    const changed = [{ id: '$1', text: 'hi [' }, { id: '$2', text: 'new' }];
    push(JSON.stringify(record({ rev: 2, messages: { '!a1': changed, '!b1': [] } })));
    const values = parse.mock.calls.map(([text]) => text).filter((text) => !/^"[^"]*"$/.test(text));
    expect(values).toEqual(['2', JSON.stringify(changed)]);
  });

  it.each([
    ['held as it was read', (first: Entry) => first, false],
    ['not taken: nothing held', () => null, true],
    ['not taken: an equal record of its own held instead', () => record(), true],
  ])('takes a part of the last record again only while the page holds it: %s', (_case, holding, parsed) => {
    const { hold, push } = pushes(null);
    const first = push(JSON.stringify(record()));
    const held = hold(holding(first)) as Entry | null;
    const parse = vi.spyOn(JSON, 'parse');
    const next = push(JSON.stringify(record({ rev: 2 })));
    expect(parse.mock.calls.some(([text]) => text === JSON.stringify(record().servers[0]))).toBe(parsed);
    expect(next).toEqual(record({ rev: 2 }));
    if (held) expect(next.servers).toBe(held.servers);
  });

  it('parses a part changed by the last push no more once the page merged that push', () => {
    let held = JSON.parse(JSON.stringify(record())) as Snapshot;
    const read = keptTextReader(() => held);
    const merge = (text: string) => (held = mergeSnapshot(held, read(text) as Snapshot));
    merge(JSON.stringify(record()));
    const changed = { '!a1': [{ id: '$1', text: 'hi [' }, { id: '$2', text: 'new' }], '!b1': [] };
    merge(JSON.stringify(record({ rev: 2, messages: changed })));
    const parse = vi.spyOn(JSON, 'parse');
    merge(JSON.stringify(record({ rev: 3, messages: changed })));
    expect(parse.mock.calls.map(([text]) => text).filter((text) => !/^"[^"]*"$/.test(text))).toEqual(['3']);
    expect(held).toEqual(record({ rev: 3, messages: changed }));
  });

  it('keeps each key\'s last text through records that carry some keys only', () => {
    let held = JSON.parse(JSON.stringify(record())) as Snapshot;
    const read = keptTextReader(() => held);
    const merge = (text: string) => (held = mergeSnapshot(held, read(text) as Snapshot));
    merge(JSON.stringify(record()));
    merge(JSON.stringify({ dnd: true, rev: 2 }));
    const servers = held.servers;
    const parse = vi.spyOn(JSON, 'parse');
    merge(JSON.stringify({ dnd: true, rev: 3, servers: record().servers }));
    expect(parse.mock.calls.map(([text]) => text).filter((text) => !/^"[^"]*"$/.test(text))).toEqual(['3']);
    expect(held).toEqual(record({ rev: 3, dnd: true }));
    expect(held.servers).toBe(servers);
  });

  it('takes the held record where it changed apart from the texts, and parses what is not equal to it', () => {
    const { hold, push } = pushes();
    push(JSON.stringify(record()));
    // A command's answer replaced the record meanwhile: one channel list is new, the rest equal.
    const answered = JSON.parse(JSON.stringify(record({ channels: { '!a': [], '!b': record().channels['!b'] } })));
    hold(answered);
    const next = push(JSON.stringify(record({ rev: 2 })));
    expect(next).toEqual(record({ rev: 2 }));
    expect(next.servers).toBe(answered.servers);
    expect((next.channels as Entry)['!b']).toBe(answered.channels['!b']);
    expect((next.channels as Entry)['!a']).toEqual(record().channels['!a']);
  });

  it.each([
    ['is not JSON', 'not json'],
    ['is cut short', JSON.stringify(record()).slice(0, 40)],
    ['has a bad value in a changed part', JSON.stringify(record()).replace('"dnd":false', '"dnd":fals')],
  ])('fails as JSON.parse does when the text %s', (_case, text) => {
    const { push } = pushes();
    push(JSON.stringify(record()));
    expect(() => push(text)).toThrow(SyntaxError);
  });

  it('reads a text that is not one object as JSON.parse does', () => {
    const { hold, push } = pushes();
    hold(record());
    expect(push('[1,2]')).toEqual([1, 2]);
    expect(push('null')).toBeNull();
  });
});
