// The bridge against the back end's command table (commands.json, exported by the native build
// and kept equal to it by a native test): every bridge method is called with sample arguments
// through the fake shell, and every call it makes must name a command of the table, with keys
// the command knows and every key it requires.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { type Call, type FakeShell, flush, installFakeShell, resetTransport } from '../testing/fake-shell';
import { backend } from './backend';
import { backendExtras } from './extras';

interface Key {
  name: string;
  optional: boolean;
  type: string;
}
interface Command {
  name: string;
  mode: string;
  body: string;
  answer: string;
  keys: Key[];
}

const table = new Map<string, Command>(
  (JSON.parse(readFileSync(resolve(import.meta.dirname, 'commands.json'), 'utf8')) as Command[]).map((c) => [
    c.name,
    c,
  ]),
);

const file = { name: 'a.png', type: 'image/png', arrayBuffer: async () => new ArrayBuffer(2) };
const watchOptions = { quality: 'high', maxWidth: 1280, fps: 30 };

/** Arguments for the methods a text cannot stand in for; every other parameter gets a text. */
const samples: Record<string, unknown[]> = {
  sendFile: ['!r', file, { w: 1 }, { replyTo: '$e' }],
  emojiAdd: ['!s', file, 'name'],
  stickerAdd: ['!s', file, 'name', 64, 32],
  soundAdd: ['!s', file, 'name', 'e'],
  mediaUpload: [file, 'image/png'],
  'people.spaceAvatar': ['!s', file],
  playPcm: [new Int16Array(4)],
  screenStart: [{ sourceId: 1, window: false, fps: 30, title: 't', maxHeight: 720, text: true, audio: true }],
  stickerSend: ['!r', { name: 'n', mxc: 'mxc://a/b', w: 1, h: 2, mime: 'image/webp' }],
  inviteLinkCreate: ['!s', { ttlHours: 24, maxUses: 5, channel: '!c', newcomer: true }],
  watch: ['sid', watchOptions, () => {}],
  setWatch: [1, watchOptions],
  cameraPreview: ['cam', 640, () => {}],
};
const TEXT_ARGUMENTS = 7;

type Method = (...args: unknown[]) => unknown;

/** Every method of the bridge objects, named by its path ("people.ban", "extras.usage"). */
function methods(owner: Record<string, unknown>, prefix: string): Array<[string, Method, object]> {
  const found: Array<[string, Method, object]> = [];
  for (const [name, value] of Object.entries(owner)) {
    if (typeof value === 'function') found.push([prefix + name, value as Method, owner]);
    else if (value && typeof value === 'object') found.push(...methods(value as Record<string, unknown>, `${prefix}${name}.`));
  }
  return found;
}

/** What the real transport sends: members left undefined do not travel. */
const sentKeys = (args: Record<string, unknown> | undefined) =>
  Object.entries(args ?? {}).filter(([, value]) => value !== undefined);

function problemsOf(method: string, call: Call): string[] {
  const command = table.get(call.cmd);
  if (!command) return [`${method}: ${call.cmd} is not a command`];
  const raw = call.body !== undefined;
  if (raw !== (command.body !== 'json')) {
    return [`${method}: ${call.cmd} takes a ${command.body} body, the bridge sends ${raw ? 'bytes' : 'JSON'}`];
  }
  if (raw) return [];
  const sent = new Map(sentKeys(call.args));
  const known = new Set(command.keys.map((k) => k.name));
  const problems = [...sent.keys()].filter((k) => !known.has(k)).map((k) => `${method}: ${call.cmd} has no key ${k}`);
  for (const key of command.keys) {
    if (!key.optional && (sent.get(key.name) ?? null) === null) problems.push(`${method}: ${call.cmd} requires ${key.name}`);
  }
  return problems;
}

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
  shell.answer('brelk_watch', { id: 1, mailbox: 2 });
  shell.answer('brelk_camera_preview', { id: 3, mailbox: 4 });
  shell.fail('brelk_frame', 'closed');
});
afterEach(() => resetTransport());

/** What the page receives undeclared, each with why: outside data handed through as it came, which the
 *  page reads as such. Anything else the back end sends the page is a declared record. */
const undeclaredByDesign: Record<string, string> = {
  'MessageView.poll': "a copy of the message event's poll object, as whichever client sent it wrote it",
  brelk_discord_template: "the link service's answer, unchanged",
  brelk_gif_search: "the GIF service's reply, unread by the back end",
  brelk_sticker_api: "the sticker-pack service's reply, unread by the back end",
};

/** Where the exported page types leave a value open: "Record.key" in a record, the command or event
 *  name in the answers and events. */
function undeclaredIn(types: string): string[] {
  const open: string[] = [];
  let owner = '';
  for (const line of types.split('\n')) {
    const start = /^export interface (\w+)/.exec(line);
    if (start) owner = start[1];
    const member = /^\s+'?([\w:/-]+)'?\??:\s*(.*);$/.exec(line);
    if (!member || !/\bunknown\b|\bany\b/.test(member[2])) continue;
    open.push(owner === 'Answers' || owner === 'Events' ? member[1] : `${owner}.${member[1]}`);
  }
  return open;
}

describe('what the page receives', () => {
  const types = readFileSync(resolve(import.meta.dirname, 'records.ts'), 'utf8');

  it('every answer, event payload and snapshot part is a declared record, unless it comes from outside as it is', () => {
    expect(undeclaredIn(types).filter((place) => !(place in undeclaredByDesign))).toEqual([]);
    expect(Object.keys(undeclaredByDesign).filter((place) => !undeclaredIn(types).includes(place))).toEqual([]);
  });

  it('finds an open answer, an open payload and an open member', () => {
    const sample = [
      'export interface Pin {',
      '  at?: unknown;',
      '  list: unknown[];',
      '  ok: boolean;',
      '}',
      'export interface Answers {',
      '  brelk_pins: unknown[];',
      '  brelk_account_settings: Record<string, unknown> | null;',
      '  brelk_pin: null;',
      '}',
      'export interface Events {',
      "  'brelk://x': unknown;",
      "  'brelk://y': Pin;",
      '}',
    ].join('\n');
    expect(undeclaredIn(sample)).toEqual(['Pin.at', 'Pin.list', 'brelk_pins', 'brelk_account_settings', 'brelk://x']);
  });
});

describe('the bridge against the command table', () => {
  it('every call names a command with its known and required keys', async () => {
    const all = [...methods(backend, ''), ...methods(backendExtras, 'extras.')];
    const problems: string[] = [];
    const called = new Set<string>();
    for (const [name, method, owner] of all) {
      shell.calls = [];
      const args = samples[name] ?? Array.from({ length: TEXT_ARGUMENTS }, (_, i) => `sample${i}`);
      try {
        const result = await method.apply(owner, args);
        // Stoppers and unsubscribers make their own calls (a preview's stop, a puller's close).
        if (typeof result === 'function') await (result as () => unknown)();
        await flush();
      } catch (err) {
        problems.push(`${name}: threw ${String(err)}`);
      }
      for (const call of shell.calls) {
        called.add(call.cmd);
        problems.push(...problemsOf(name, call));
      }
    }
    expect(problems).toEqual([]);
    // The check reached the long-poll puller and the uploads, not only the plain calls.
    for (const cmd of ['brelk_frame', 'brelk_frame_close', 'brelk_send_file', 'brelk_camera_preview_stop']) {
      expect(called).toContain(cmd);
    }
  });

  it('every command name written elsewhere in the page is in the table', () => {
    const unknown: string[] = [];
    const walk = (dir: string) => {
      for (const name of readdirSync(dir)) {
        const path = join(dir, name);
        if (statSync(path).isDirectory()) walk(path);
        else if (/\.(ts|svelte)$/.test(name) && !name.endsWith('.test.ts')) {
          for (const m of readFileSync(path, 'utf8').matchAll(/['"`](brelk_[a-z0-9_]+)['"`]/g)) {
            if (!table.has(m[1])) unknown.push(`${path}: ${m[1]}`);
          }
        }
      }
    };
    walk(resolve(import.meta.dirname, '..'));
    expect(unknown).toEqual([]);
  });

  it('finds a wrong name, an unknown key and a missing required key', () => {
    expect(problemsOf('m', { cmd: 'brelk_nope' })).toEqual(['m: brelk_nope is not a command']);
    expect(problemsOf('m', { cmd: 'brelk_pin', args: { roomId: '!r', eventId: '$e', on: true, pinned: 1 } })).toEqual([
      'm: brelk_pin has no key pinned',
    ]);
    expect(problemsOf('m', { cmd: 'brelk_pin', args: { roomId: '!r', eventId: undefined, on: null } })).toEqual([
      'm: brelk_pin requires eventId',
      'm: brelk_pin requires on',
    ]);
    expect(problemsOf('m', { cmd: 'brelk_send_file', args: {} })).toEqual([
      'm: brelk_send_file takes a raw body, the bridge sends JSON',
    ]);
  });
});
